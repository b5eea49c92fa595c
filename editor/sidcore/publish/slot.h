// A process-wide slot: a mutex around an optional value.
#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace slot_watch {

// Store slots held by the calling thread right now, and the most it held at once since the
// last reset; the store never holds two of its slots together.
struct Counts {
  int held = 0;
  int most = 0;
};
inline thread_local Counts counts;
inline void reset() { counts = {}; }
inline int most_held() { return counts.most; }

}  // namespace slot_watch

template <class T>
class Slot {
 public:
  // A watched slot counts towards slot_watch while it is held (the three store slots).
  explicit Slot(bool watched = false) : watched_(watched) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Runs fn(std::optional<T>&) under the lock and gives back what fn returns.
  template <class F>
  decltype(auto) with(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    Watch w(watched_);
    return std::forward<F>(fn)(value_);
  }

  // As with, but only when the lock is free right now; false when it was busy.
  template <class F>
  bool try_with(F&& fn) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    Watch w(watched_);
    std::forward<F>(fn)(value_);
    return true;
  }

  // Takes the content out, leaving the slot empty.
  std::optional<T> take() {
    return with([](std::optional<T>& v) {
      std::optional<T> out = std::move(v);
      v.reset();
      return out;
    });
  }

  // Replaces the content; the old value is dropped outside the lock.
  void put(std::optional<T> next) {
    with([&](std::optional<T>& v) { std::swap(v, next); });
  }

  // A copy of the content.
  std::optional<T> get() {
    return with([](std::optional<T>& v) { return v; });
  }

 private:
  struct Watch {
    explicit Watch(bool on) : on_(on) {
      if (!on_) return;
      auto& c = slot_watch::counts;
      ++c.held;
      if (c.held > c.most) c.most = c.held;
    }
    ~Watch() {
      if (on_) --slot_watch::counts.held;
    }
    bool on_;
  };

  std::mutex mutex_;
  std::optional<T> value_;
  bool watched_;
};
