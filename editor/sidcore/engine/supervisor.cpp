/*
 * Opens an audio output, publishes the result and waits for a reason to open again, round after
 * round on one thread. Each round copies the settings first and then compares the live values with
 * that copy, so a setter must store its value before it calls wake_supervisor. While no stream is
 * open, the same thread feeds stream_callback itself through clock_step. Each sleep of the
 * program's clock is on the one shared parker, so a single unpark cuts short a clock step, a retry
 * pause or an idle wait alike.
 */
#include "sidcore/engine/supervisor.h"

#include <pthread.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "sidcore/engine/control.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/publish/publish.h"

namespace engine {
namespace {

using std::chrono::steady_clock;

void say(const std::string& line) {
  std::fprintf(stderr, "audio: %s\n", line.c_str());
  std::fflush(stderr);
}

class SteadyPace final : public PaceClock {
 public:
  time_point now() override { return steady_clock::now(); }
  // The two results are opposites: park_until is true for an unpark, sleep_until is true when the
  // time was reached.
  bool sleep_until(time_point t) override { return !SUPERVISOR_PARKER.park_until(t); }
};

// Empty when there is no default, the list fails or the default's id is not in it; the wait
// compares these names, so going from a name to none counts as a change.
std::optional<std::string> default_name(OutputHost& host) {
  const auto id = host.default_output();
  if (!id) return std::nullopt;
  auto listed = host.list();
  if (!listed) return std::nullopt;
  for (const DeviceInfo& d : *listed)
    if (d.id == *id) return d.name;
  return std::nullopt;
}

// The record goes in before the count rises, so a reader that sees the new count finds this record
// or a later one.
void publish(OpenOutput record) {
  SUPERVISOR.open_output.put(std::move(record));
  SUPERVISOR.open_output_count.fetch_add(1);
}

// Why the wait ended: quiet (a setting or a due retry) reopens and leaves playback alone, moved
// stops playback first, stop leaves supervise.
enum class WaitEnd : uint8_t { quiet, moved, stop };

}  // namespace

#if defined(__linux__)
namespace {
// The futex calls on the permit word; an absolute CLOCK_MONOTONIC deadline (the steady clock's).
long futex_wait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* at) {
  // The kernel sleeps only if the word still equals expected, so an unpark just before the call is
  // not lost. The bitset form takes an absolute time, so a retry after a spurious wake reuses the
  // same deadline; null waits without one.
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, at, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}
void futex_wake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
// The kernel reads the permit as a plain 32-bit word, so the casts above need an atomic with no
// extra bytes.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
}  // namespace

bool Parker::park_until(steady_clock::time_point deadline) {
  const auto since = deadline.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec at{};
  // Whole seconds and the rest apart: 5.25 s becomes tv_sec 5 and tv_nsec 250,000,000.
  at.tv_sec = static_cast<time_t>(secs.count());
  at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
  for (;;) {
    // The permit is taken before the deadline is looked at, so one already given returns true even
    // when the deadline has passed.
    if (permit_.exchange(0) != 0) return true;
    if (steady_clock::now() >= deadline) return false;
    futex_wait(permit_, 0, &at);  // returns at an unpark, the deadline or a spurious wake
  }
}

void Parker::park() {
  for (;;) {
    if (permit_.exchange(0) != 0) return;
    futex_wait(permit_, 0, nullptr);
  }
}

void Parker::unpark() noexcept {
  // Only the change from 0 to 1 needs a wake; further unparks find 1 and add nothing, so two in a
  // row still leave one permit.
  if (permit_.exchange(1) == 0) futex_wake(permit_);
}
#else
bool Parker::park_until(steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait_until(lock, deadline, [&] { return permit_; });
  // Read under the lock whatever ended the wait, so a permit that arrives right at the deadline
  // still counts.
  const bool woken = permit_;
  permit_ = false;
  return woken;
}

void Parker::park() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return permit_; });
  permit_ = false;
}

void Parker::unpark() noexcept {
  {
    std::lock_guard<std::mutex> lock(m_);
    permit_ = true;
  }
  cv_.notify_all();
}
#endif

void wake_supervisor() noexcept { SUPERVISOR_PARKER.unpark(); }

PaceClock& steady_pace() {
  static SteadyPace pace;
  return pace;
}

bool clock_step(PlaybackState& state, std::vector<float>& buffer, PaceClock& clock,
                PaceClock::time_point& deadline) {
  // A wake ended the last sleep early: the rest of it is slept first, so that no wake makes a
  // buffer ahead of its time and the clock never runs ahead of real time.
  if (deadline > clock.now() && !clock.sleep_until(deadline)) return false;
  stream_callback(state, SampleFormat::f32, buffer.data(), buffer.size(), true, 0.032);
  SUPERVISOR.clocked_buffers.fetch_add(1, std::memory_order_relaxed);
  // Counted from the old deadline, not from now, so small delays do not add up: due at 64 ms and
  // finished at 70, the next is still due at 96.
  deadline += kClockStep;
  const auto now = clock.now();
  if (deadline > now) return clock.sleep_until(deadline);
  // After a stall, a deadline of 128 ms at time 296 becomes 296: the next buffer is made at once,
  // the one after it at 328, and the missed ones are dropped.
  deadline = now;
  return true;
}

std::chrono::milliseconds retry_pause(unsigned failures) {
  // No failure and the first both give 1 s, the third 4 s (1000 << 2); the cap of 4 holds the
  // pause at 16 s and keeps the shift in range.
  const unsigned shift = failures == 0 ? 0 : std::min(failures - 1, 4u);
  return std::chrono::milliseconds(1000u << shift);
}

SupervisorHooks default_hooks() {
  SupervisorHooks h;
  // The last good image goes to the new stream again (the song has not changed).
  h.refresh_image = [] {
    std::lock_guard<std::mutex> lock(lib::PUBLISH_LOCK);
    auto image = lib::PUBLISHED.packed_image.get().value_or(nullptr);
    if (!image) return;
    lib::PUBLISHED.pending_image.with([&](std::optional<std::shared_ptr<const lib::BuiltImage>>& v) {
      // An image already waiting is kept; only an empty slot gets the last good one.
      if (!v) v = image;
    });
    lib::TRANSPORT_SHARED.image_ready = 1;
  };
  // As the transport's stop does: silence, no count-in (its plan, clicks, end and the take's
  // wait), no clip loop, rewound and stopped.
  h.stop_playback = [refresh = h.refresh_image] {
    CALLBACK_REQUESTS.silence = 1;
    lib::clear_count_in();
    lib::end_clip_loop();
    CALLBACK_REQUESTS.rewind = 1;
    lib::TRANSPORT_SHARED.transport_state = 0;
    // This is the hook's own copy, so replacing refresh_image in the struct later does not change
    // what a stop does.
    refresh();
    lib::TRANSPORT_SHARED.song_edited = 1;
  };
  return h;
}

void supervise(const AudioHosts& hosts, const SupervisorHooks& hooks, PaceClock& clock,
               std::stop_token stop) {
  std::vector<float> buffer(std::size_t{kClockFrames} * 2, 0.0f);
  // Read once: a change made later does not reach a running supervisor, and this mode never asks
  // for a host.
  if (SUPERVISOR.silent.load()) {
    auto state = new_playback_state(kClockRate, 2);
    if (!state) {
      say(state.error());
      return;
    }
    say("no device -- the engine on a clock of " + std::to_string(kClockFrames) +
        " frames at " + std::to_string(kClockRate) + " Hz");
    auto deadline = clock.now();
    while (!stop.stop_requested()) clock_step(**state, buffer, clock, deadline);
    return;
  }
  std::unique_ptr<OutputHost> system = hosts.system ? hosts.system() : nullptr;
  bool first = true;
  unsigned failures = 0;
  std::string last_failure;
  while (!stop.stop_requested()) {
    // Copied before the open, so a change made while the device opens differs from the copy and
    // ends the wait on its first turn.
    const uint8_t low = SUPERVISOR.low_latency.load();
    const uint32_t reopens = SUPERVISOR.output_reopens.load();
    // The wait does not watch the driver choice or either name; a change to them takes effect at
    // once only if output_reopens rises too.
    const bool asio = SUPERVISOR.interface_driver.load() == 1;
    const std::optional<std::string> name = asio ? SUPERVISOR.interface_name.get() : SUPERVISOR.output_device_name.get();
    if (!first) {
      if (hooks.refresh_image) hooks.refresh_image();
      CALLBACK_REQUESTS.restart = 1;
    }
    first = false;
    CALLBACK_READOUTS.output_latency = 0.0f;
    OUTPUT_STATE.fixed_buffer = 0;
    // Cleared after the old stream is gone and before the new one exists, so a loss the new stream
    // reports while opening is kept.
    OUTPUT_STATE.output_lost = 0;

    // Declared before device so that it is destroyed after it: the stream goes before the host
    // that made it.
    std::unique_ptr<OutputHost> iface;
    OutputHost* host = nullptr;
    std::optional<std::string> default_at_open;
    Result<OutputDevice> device = morvane::fail("no default output device");
    if (asio) {
      auto got = hosts.interface ? hosts.interface()
                                 : Result<std::unique_ptr<OutputHost>>(
                                       morvane::fail("this system has none"));
      if (!got) {
        device = morvane::fail("no interface drivers: " + got.error());
      } else if (auto listed = (*got)->list(); !listed) {
        device = morvane::fail("the interface drivers could not be listed: " + listed.error());
      } else {
        std::vector<std::string> names;
        for (const DeviceInfo& d : *listed)
          if (d.channels > 0 && d.name) names.push_back(*d.name);
        // Put out before the open, so the list is there even if the open fails; an empty list
        // replaces an older one.
        SUPERVISOR.driver_list.put(std::move(names));
        iface = std::move(*got);
        host = iface.get();
        device = open_output(*host, name, false);
      }
    } else if (system) {
      host = system.get();
      // Taken before the open, so a default that moves meanwhile shows up as a change in the wait.
      default_at_open = default_name(*host);
      device = open_output(*host, name, low != 0);
    }

    OpenOutput record;
    std::unique_ptr<PlaybackState> clocked;
    if (!device) {
      record.kind = OpenOutput::Kind::failed;
      record.error = device.error();
      // Retries that fail the same way print one line; a different error, or the same one after a
      // move, is printed again.
      if (device.error() != last_failure) say(device.error());
      last_failure = device.error();
      ++failures;
      // Nobody hears it, but the engine plays on while the output is retried.
      if (auto st = new_playback_state(kClockRate, 2)) clocked = std::move(*st);
    } else {
      record.kind = OpenOutput::Kind::open;
      record.name = device->name;
      record.missing = device->missing;
      record.rate = device->rate;
      record.channels = device->channels;
      failures = 0;
      last_failure.clear();
    }
    publish(record);

    // The wait: settings first, then a sleep (or a second of the clock), then the device.
    WaitEnd end = WaitEnd::quiet;
    const auto retry_at = clock.now() + retry_pause(failures);
    auto deadline = clock.now();
    for (;;) {
      if (stop.stop_requested()) {
        end = WaitEnd::stop;
        break;
      }
      if ((SUPERVISOR.low_latency.load() != 0) != (low != 0) || SUPERVISOR.output_reopens.load() != reopens) break;
      // Bounds a turn, since a vanished stream or a moved default may come without a wake. On the
      // clock a turn is 32 steps, because 31 reach only 992 ms, so the first 1 s retry falls at
      // 1.024 s.
      const auto until = clock.now() + std::chrono::seconds(1);
      if (clocked) {
        // A woken step ends the turn early so the settings are checked at once; the next
        // clock_step sleeps what was left.
        while (clock.now() < until && !stop.stop_requested())
          if (!clock_step(*clocked, buffer, clock, deadline)) break;
      } else {
        clock.sleep_until(until);
      }
      // A stream that stopped by itself is lost too: a JACK server that went away closes it
      // without an error.
      const bool lost = OUTPUT_STATE.output_lost.load() != 0 || (device && !device->stream->running());
      const bool changed = !asio && system && default_name(*system) != default_at_open;
      if (lost) {
        end = WaitEnd::moved;
        break;
      }
      if (!device) {
        // A new default is tried without waiting out the pause; failures keeps its count, so the
        // pauses go on growing until an open succeeds.
        if (changed) {
          end = WaitEnd::moved;
          break;
        }
        if (clock.now() >= retry_at) break;  // a quiet retry
        continue;
      }
      // The default matters only when it is what plays: nothing was picked, or it stands in for a
      // missing pick.
      if (!name || device->missing) {
        if (changed) {
          end = WaitEnd::moved;
          break;
        }
      }
      // A list that fails, or an entry of that name without output channels, means not back yet;
      // the next turn looks again.
      if (name && device->missing && !asio && host) {
        bool back = false;
        if (auto listed = host->list())
          for (const DeviceInfo& d : *listed)
            if (d.channels > 0 && d.name == name) back = true;
        if (back) {
          end = WaitEnd::moved;
          break;
        }
      }
    }
    if (end == WaitEnd::moved) {
      say("the output moved; opening it again");
      last_failure.clear();
      if (hooks.stop_playback) hooks.stop_playback();
    }
    // The old stream and its state go before the next one is built.
    if (device) device->stream.reset();
    // Placed after the reset so that a stop also closes the stream before returning.
    if (end == WaitEnd::stop) return;
  }
}

void name_this_thread(const char* name) noexcept {
  // Fifteen bytes and the closing zero; Linux refuses a longer name outright instead of cutting
  // it.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

void audio_supervisor(AudioHosts hosts) {
  name_this_thread(SUPERVISOR_THREAD);
  const SupervisorHooks hooks = default_hooks();
  // A default stop_token has no source behind it, so stop_requested stays false for good.
  supervise(hosts, hooks, steady_pace(), std::stop_token());
  // Only a chip that cannot be made at all ends the clocked mode; the thread then just sleeps.
  for (;;) SUPERVISOR_PARKER.park();
}

void start_engine_threads(AudioHosts hosts) {
  try {
    // Detached threads cannot be joined, so whatever they use must last as long as the process.
    std::thread(audio_supervisor, std::move(hosts)).detach();
    std::thread(scope_thread).detach();
    std::thread(replay_thread).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace engine
