// The hand-over of player images between the store and the audio thread, as the engine needs it
// until the publish layer carries its own retire ring: the audio thread takes PENDING_IMAGE with
// a try-lock only, and an image it lets go travels back to the UI thread in a fixed ring, so
// that no image is ever freed (and no memory released) on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "sidcore/publish/publish.h"

namespace engine {

template <class T, std::size_t N>
class RetireRing {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring's capacity is a power of two");

 public:
  // Audio thread: moves the value in; false (the value left with the caller) when full.
  bool retire(T& value) noexcept {
    std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == N) return false;
    cells_[head % N] = std::move(value);
    value = T();
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Audio thread: true when retire would refuse.
  bool full() const noexcept {
    return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) == N;
  }
  // UI thread: drops every retired value here; gives how many there were.
  std::size_t drain() {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = head - tail;
    for (; tail != head; ++tail) {
      T gone = std::move(cells_[tail % N]);
      cells_[tail % N] = T();
      tail_.store(tail + 1, std::memory_order_release);
    }
    return n;
  }
  // Any thread: the values waiting.
  std::size_t size() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<T, N> cells_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

using ImageRef = std::shared_ptr<const lib::BuiltImage>;

// The images the audio thread let go, waiting for the UI thread to drop them.
inline RetireRing<ImageRef, 16> RETIRED_IMAGES;

// Audio thread: retires `image` (leaving it empty); false when the ring is full (kept).
inline bool retire_image(ImageRef& image) noexcept {
  if (!image) return true;
  return RETIRED_IMAGES.retire(image);
}

// Audio thread: when PENDING_IMAGE's lock is free, moves its content (possibly none) into
// `out` and gives true; false, leaving everything as it was, when the lock is busy. Never
// waits, allocates or frees.
inline bool try_take_pending(ImageRef& out) noexcept {
  return lib::PENDING_IMAGE.try_with([&](std::optional<ImageRef>& v) {
    if (v) {
      out = std::move(*v);
      v.reset();
    }
  });
}

// UI thread: drops the images the audio thread retired; gives how many there were.
inline std::size_t drain_retired_images() { return RETIRED_IMAGES.drain(); }

}  // namespace engine
