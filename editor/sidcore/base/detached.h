// Work on threads that are never joined (a background build, a measurement), whose results are
// taken when they come or dropped. The process's exit waits for every such thread still running:
// one cut off would run on into the objects the exit destroys (the player's tables, the chip's)
// and crash the program as it closes.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace morvane {

namespace detached_parts {

struct Running {
  std::mutex lock;
  std::condition_variable ended;
  unsigned count = 0;
};

inline void wait_all();

// Made on the first start, the wait at exit registered right after it: the exit runs that wait
// before it destroys anything made earlier (this state and what the first job's caller built).
inline Running& running() {
  static Running r;
  static const bool registered = (std::atexit(&wait_all), true);
  (void)registered;
  return r;
}

inline void wait_all() {
  Running& r = running();
  std::unique_lock<std::mutex> g(r.lock);
  r.ended.wait(g, [&] { return r.count == 0; });
}

}  // namespace detached_parts

// Starts `job` on a thread of its own named `name` (at most 15 characters), not joined. Throws
// std::system_error when no thread can be made, as std::thread does.
inline void start_detached(const char* name, std::function<void()> job) {
  detached_parts::Running& r = detached_parts::running();
  {
    std::lock_guard<std::mutex> g(r.lock);
    ++r.count;
  }
  try {
    std::thread([name, job = std::move(job), &r] {
      pthread_setname_np(pthread_self(), name);
      job();
      std::lock_guard<std::mutex> g(r.lock);
      --r.count;
      r.ended.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> g(r.lock);
    --r.count;
    throw;
  }
}

// Waits until no thread start_detached made is running.
inline void wait_for_detached() { detached_parts::wait_all(); }

}  // namespace morvane
