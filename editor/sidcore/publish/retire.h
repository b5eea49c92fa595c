// The way back for values the audio thread lets go: a fixed ring with one producer (the audio
// thread) and one consumer (the UI thread). The audio thread must neither allocate nor free, so
// it moves a value it no longer needs into a ring cell that is already there, and the UI thread
// empties the ring, which drops the values there (and frees an image whose last holder that was).
//
// Thread contract: retire from the audio thread only; drain and size from the UI thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

template <class T, std::size_t N>
class RetireRing {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring's capacity is a power of two");

 public:
  RetireRing() = default;
  RetireRing(const RetireRing&) = delete;
  RetireRing& operator=(const RetireRing&) = delete;

  // Audio thread: moves the value into the ring and gives true; never waits, allocates or
  // frees. A full ring gives false and leaves the value with the caller, who keeps it and tries
  // again on a later call.
  bool retire(T& value) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == N) return false;
    // The cell was emptied by drain (moved from and reset), so this drops nothing.
    cells_[head % N] = std::move(value);
    value = T();
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // UI thread: drops every retired value, here on this thread; gives how many there were.
  std::size_t drain() {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t n = head - tail;
    for (; tail != head; ++tail) {
      T gone = std::move(cells_[tail % N]);
      cells_[tail % N] = T();
      tail_.store(tail + 1, std::memory_order_release);
      // `gone` is released here, outside the producer's reach.
    }
    return n;
  }

  // Audio thread: true when retire would refuse (the consumer only ever makes room).
  bool full() const {
    return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) == N;
  }

  // UI thread: the values waiting.
  std::size_t size() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

  static constexpr std::size_t capacity() { return N; }

 private:
  std::array<T, N> cells_{};
  std::atomic<std::size_t> head_{0};  // written by the producer
  std::atomic<std::size_t> tail_{0};  // written by the consumer
};
