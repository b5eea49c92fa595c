// The audio supervisor: the thread that owns the audio output. It opens the output, publishes
// what it opened, and opens it again when a setting changes, the device is lost (an error, or a
// stream that stopped by itself), the followed default moves or a missing device returns. With
// MORVANE_SILENT, and while no device can be opened, it runs the stream callback itself on a
// clock of 1,536 stereo frames every 32 ms; a failed open is retried with a growing pause.
// An open stream runs for as long as it is open, silent or not (its callback then writes silence
// without clocking the chip): a stream stopped while quiet is taken off the server's graph, and
// starting it again for the next sound can stall a JACK server for its half-second client
// timeout and drops the connections a recorder made to the stream's ports.
//
// Thread contract: supervise runs on its own thread and is the only user of the hosts and the
// streams; the settings below are written by the UI thread (which then calls wake_supervisor)
// and read by the supervisor; SUPERVISOR.open_output is replaced under its lock before its counter rises.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "sidcore/engine/device.h"
#include "sidcore/publish/slot.h"

namespace engine {

// The name the supervisor's thread carries (as the system shows it).
inline constexpr const char* SUPERVISOR_THREAD = "audio-output";

// Any thread: names the calling thread (at most 15 bytes are kept).
void name_this_thread(const char* name) noexcept;

// A park with a permit: an unpark while nobody waits makes the next park return at once. The
// unpark is lock-free and allocation-free (a futex on Linux), so that the MIDI input thread and
// the audio callback may call it.
class Parker {
 public:
  // The parking thread (the supervisor's): waits until unparked or the deadline; true when
  // unparked.
  bool park_until(std::chrono::steady_clock::time_point deadline);
  // The parking thread: waits until unparked.
  void park();
  // Any thread: wakes the parked thread, or makes its next park return at once.
  void unpark() noexcept;

 private:
#if defined(__linux__)
  std::atomic<uint32_t> permit_{0};
#else
  std::mutex m_;
  std::condition_variable cv_;
  bool permit_ = false;
#endif
};

// What the supervisor opened, for the views.
struct OpenOutput {
  enum class Kind : uint8_t { none, open, failed };
  Kind kind = Kind::none;
  std::string name;
  std::optional<std::string> missing;
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::string error;
  // A failed output, or one opened in place of a picked device that is missing.
  bool faulty() const { return kind == Kind::failed || missing.has_value(); }
};

// The supervisor's settings (written by the setters, read at every open) and what it opened.
// One owned struct; reset() (with no supervisor running: a running one would take the changed
// reopen count as a setting change) back to the defaults and nothing opened.
struct SupervisorSettings {
  ResetAtomic<uint8_t> silent{0};
  ResetAtomic<uint8_t> interface_driver{0};
  Slot<std::string> output_device_name;  // none: the system default
  Slot<std::string> interface_name;      // none: the host's default driver
  ResetAtomic<uint8_t> low_latency{0};
  ResetAtomic<uint32_t> output_reopens{0};
  Slot<std::vector<std::string>> driver_list;
  Slot<OpenOutput> open_output;
  ResetAtomic<uint32_t> open_output_count{0};
  // Buffers the supervisor's clock has run (tests count frames with it; 1,536 frames each).
  ResetAtomic<uint64_t> clocked_buffers{0};
  void reset() {
    for (auto* a : {&silent, &interface_driver, &low_latency}) a->reset();
    output_reopens.reset();
    open_output_count.reset();
    clocked_buffers.reset();
    output_device_name.reset();
    interface_name.reset();
    driver_list.reset();
    open_output.reset();
  }
};
inline SupervisorSettings SUPERVISOR;
// The supervisor's wake-up (a lock and a condition: not a value to reset).
inline Parker SUPERVISOR_PARKER;

inline constexpr uint32_t kClockFrames = 1536;
inline constexpr uint32_t kClockRate = 48'000;
inline constexpr std::chrono::milliseconds kClockStep{32};

// The clock the supervisor keeps pace with; tests give one of their own.
class PaceClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~PaceClock() = default;
  // The supervisor's thread.
  virtual time_point now() = 0;
  // The supervisor's thread: sleeps until t; false when woken before it (the supervisor parker).
  virtual bool sleep_until(time_point t) = 0;
};
// Any thread: the steady clock, sleeping on SUPERVISOR_PARKER.
PaceClock& steady_pace();

// The supervisor's thread (the callback's thread in clocked mode): one step of the clock: a 32-bit float callback of 1,536 stereo frames, then the deadline moves
// 32 ms and the clock sleeps until it; a deadline already past is reset to now (no catching up).
// False when the sleep was woken early.
bool clock_step(PlaybackState& state, std::vector<float>& buffer, PaceClock& clock,
                PaceClock::time_point& deadline);

// What the supervisor does to the song side: offer the last good image to a new stream, and
// stop playback when the output moved.
struct SupervisorHooks {
  std::function<void()> refresh_image;
  std::function<void()> stop_playback;
};
// Any thread: the program's hooks (they run on the supervisor's thread).
SupervisorHooks default_hooks();

// Any thread: the supervisor's pauses between retries of a failed open: 1 s, doubling to 16 s.
std::chrono::milliseconds retry_pause(unsigned failures);

// The supervisor's thread (a test's thread in the tests): the supervisor's body; returns only
// when stop is requested (tests), never in the program.
void supervise(const AudioHosts& hosts, const SupervisorHooks& hooks, PaceClock& clock,
               std::stop_token stop);
// Thread body of the program's supervisor: names its thread SUPERVISOR_THREAD, then supervises.
[[noreturn]] void audio_supervisor(AudioHosts hosts);

// UI thread, once at start-up: starts the supervisor, scope and replay threads, in this order,
// detached; a thread that cannot be started stops the program with "failed to spawn thread".
void start_engine_threads(AudioHosts hosts);

}  // namespace engine
