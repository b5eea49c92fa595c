// The file preview's samples: a fixed single-producer single-consumer ring. The UI side pushes,
// the audio callback pops; neither ever waits or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

class PreviewRing {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;
  // Producer thread (the file preview): appends what fits; gives how many were taken.
  std::size_t push(const int16_t* samples, std::size_t n) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t room = kCapacity - (head - tail_.load(std::memory_order_acquire));
    const std::size_t k = n < room ? n : room;
    for (std::size_t i = 0; i < k; ++i) cells_[(head + i) % kCapacity] = samples[i];
    head_.store(head + k, std::memory_order_release);
    return k;
  }
  // Audio thread: the oldest sample, or false when empty.
  bool pop(int16_t& out) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = cells_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Audio thread: drops everything queued.
  void clear() noexcept { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }
  // Any thread.
  std::size_t size() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<int16_t, kCapacity> cells_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

}  // namespace engine
