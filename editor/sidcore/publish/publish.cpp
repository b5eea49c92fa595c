#include "sidcore/publish/publish.h"

#include <thread>

namespace lib {

void ImageBackend::start_job(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace lib
