#include "sidcore/publish/publish.h"

#include <pthread.h>

#include <thread>

namespace lib {

void ImageBackend::start_job(std::function<void()> job) {
  std::thread([job = std::move(job)] {
    pthread_setname_np(pthread_self(), REPUBLISH_THREAD);
    job();
  }).detach();
}

std::size_t drain_retired_images() { return RETIRED_IMAGES.drain(); }

}  // namespace lib
