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

bool take_pending_image(std::shared_ptr<const BuiltImage>& playing) {
  if (RETIRED_IMAGES.full()) return false;  // nowhere to put the image it would replace
  bool taken = false;
  PENDING_IMAGE.try_with([&](std::optional<std::shared_ptr<const BuiltImage>>& pending) {
    if (!pending || !*pending) return;
    std::shared_ptr<const BuiltImage> next = std::move(*pending);
    pending.reset();  // a moved-from pointer: nothing is freed
    if (playing) RETIRED_IMAGES.retire(playing);  // room was checked above
    playing = std::move(next);
    taken = true;
  });
  return taken;
}

std::size_t drain_retired_images() { return RETIRED_IMAGES.drain(); }

}  // namespace lib
