// A process-wide slot: a mutex around an optional value.
//
// Thread contract: every member may be called from any thread except where it says otherwise;
// the audio thread uses try_with only, which never waits. The function given to with or try_with
// runs under the slot's lock: it must not take the same slot again. A thread that does is
// stopped at once with a message (in every build: a re-entered lock would otherwise hang the
// program silently), and try_with on a slot the thread holds gives false.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace slot_watch {

// Store slots held by the calling thread right now, and the most it held at once since the
// last reset; the store never holds two of its slots together. Any thread: each thread has
// counts of its own.
struct Counts {
  int held = 0;
  int most = 0;
};
inline thread_local Counts counts;
inline void reset() { counts = {}; }
inline int most_held() { return counts.most; }

// Any thread: a slot taken again by the thread that holds it, a fault in the calling code.
[[noreturn]] inline void reentered() {
  std::fputs("a slot was taken again by the thread that holds it (code running under a store "
             "lock called back into the store)\n", stderr);
  std::abort();
}

}  // namespace slot_watch

// A process-wide atomic value that keeps the value it started with: reset() sets it back. The
// engine's owned state structs are made of these, so that each struct's reset() restores every
// value to its start without repeating it. Any thread.
template <class T>
struct ResetAtomic : std::atomic<T> {
  constexpr ResetAtomic(T initial = T{}) noexcept : std::atomic<T>(initial), initial_(initial) {}
  using std::atomic<T>::operator=;
  void reset() noexcept { this->store(initial_); }
  T initial() const noexcept { return initial_; }

 private:
  T initial_;
};

// Any thread: every atomic of an array back to 0.
template <class A>
void reset_all(A& atomics) noexcept {
  for (auto& a : atomics) a.store({});
}

template <class T>
class Slot {
 public:
  // A watched slot counts towards slot_watch while it is held (the three store slots).
  explicit Slot(bool watched = false) : watched_(watched) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Runs fn(std::optional<T>&) under the lock and gives back what fn returns. Any thread but
  // the audio thread (it waits for the lock).
  template <class F>
  decltype(auto) with(F&& fn) {
    if (held_here()) slot_watch::reentered();
    std::lock_guard<std::mutex> lock(mutex_);
    Owner o(owner_);
    Watch w(watched_);
    return std::forward<F>(fn)(value_);
  }

  // As with, but only when the lock is free right now: never waits, and gives false (fn not
  // run) when the slot was busy. Any thread; the only form the audio thread may use.
  template <class F>
  bool try_with(F&& fn) {
    if (held_here()) return false;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    Owner o(owner_);
    Watch w(watched_);
    std::forward<F>(fn)(value_);
    return true;
  }

  // Takes the content out, leaving the slot empty. Any thread but the audio thread.
  std::optional<T> take() {
    return with([](std::optional<T>& v) {
      std::optional<T> out = std::move(v);
      v.reset();
      return out;
    });
  }

  // Replaces the content; the old value is dropped outside the lock. Any thread but the audio
  // thread.
  void put(std::optional<T> next) {
    with([&](std::optional<T>& v) { std::swap(v, next); });
  }

  // A copy of the content. Any thread but the audio thread.
  std::optional<T> get() {
    return with([](std::optional<T>& v) { return v; });
  }

  // Empties the slot (the value dropped outside the lock). Any thread but the audio thread.
  void reset() { (void)take(); }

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

  // The thread holding the lock, so a second take by the same thread is caught before it
  // locks. Only the holder writes it, so a thread reading its own id here is the holder.
  struct Owner {
    explicit Owner(std::atomic<std::thread::id>& at) : at_(at) {
      at_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Owner() { at_.store(std::thread::id(), std::memory_order_relaxed); }
    std::atomic<std::thread::id>& at_;
  };
  bool held_here() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::optional<T> value_;
  bool watched_;
};
