/*
 * Starts each default job on its own detached thread, and drops retired images on whichever thread
 * calls the drain.
 */
#include "sidcore/publish/publish.h"

#include "sidcore/base/detached.h"

namespace lib {

void ImageBackend::start_job(std::function<void()> job) { morvane::start_detached(REPUBLISH_THREAD, std::move(job)); }

std::size_t drain_retired_images() { return RETIRED_IMAGES.drain(); }

}  // namespace lib
