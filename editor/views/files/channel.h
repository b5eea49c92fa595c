// A one-message channel between a reader thread and the UI thread, and the start of a named,
// detached reader. The UI polls with a receive that never waits; dropping the receiver makes the
// reader's send fail, so a result nobody wants any more is lost without a report.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace browser {

template <class T>
class Channel {
  struct Shared {
    std::mutex lock;
    std::optional<T> message;
    bool sender_gone = false;
  };

 public:
  // Any thread (the reader's): holds only a weak handle, so it never keeps the channel alive.
  class Sender {
   public:
    explicit Sender(std::weak_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) { o.s_.reset(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      if (auto s = s_.lock()) {
        std::lock_guard g(s->lock);
        s->sender_gone = true;
      }
    }
    // False when the receiver was dropped.
    bool send(T value) {
      auto s = s_.lock();
      if (!s) return false;
      std::lock_guard g(s->lock);
      s->message = std::move(value);
      return true;
    }

   private:
    std::weak_ptr<Shared> s_;
  };

  enum class Got : uint8_t { Nothing, Message, SenderGone };

  // UI thread.
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    // Never waits: a sender holding the lock this instant counts as nothing yet.
    Got try_receive(T& out) {
      std::unique_lock g(s_->lock, std::try_to_lock);
      if (!g.owns_lock()) return Got::Nothing;
      if (s_->message) {
        out = std::move(*s_->message);
        s_->message.reset();
        return Got::Message;
      }
      return s_->sender_gone ? Got::SenderGone : Got::Nothing;
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

// How many readers are running, for the tests and the benchmark that wait for them to end. Per
// process, not per App: a reader is a detached thread that may outlive the window that started
// it, and the program's end waits for all of them.
inline std::atomic<int>& readers_running() {
  static std::atomic<int> n{0};
  return n;
}

// UI thread, at the program's end: waits up to `ms` milliseconds for the readers still running
// (a listing or a preview may use the store's statics); true when none is left.
inline bool wait_for_readers(int ms = 2000) {
  for (int i = 0; i < ms && readers_running().load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return readers_running().load() == 0;
}

// Starts `body` on a detached thread named `name` (at most 15 characters). False when the
// system refuses a thread; the body is then dropped and its sender with it.
template <class F>
bool start_reader(const char* name, F&& body) {
  readers_running().fetch_add(1);
  try {
    std::thread t([name, body = std::forward<F>(body)]() mutable {
      pthread_setname_np(pthread_self(), name);
      {
        auto run = std::move(body);  // ends, with its sender, before the count drops
        run();
      }
      readers_running().fetch_sub(1);
    });
    t.detach();
    return true;
  } catch (const std::system_error&) {
    readers_running().fetch_sub(1);
    return false;
  }
}

}  // namespace browser
