// The audio supervisor: the thread that owns the audio output. It opens the output, publishes
// what it opened, and opens it again when a setting changes, the device is lost (an error, or a
// stream that stopped by itself), the followed default moves or a missing device returns. With
// MORVANE_SILENT, and while no device can be opened, it runs the stream callback itself on a
// clock of 1,536 stereo frames every 32 ms; a failed open is retried with a growing pause.
//
// Thread contract: supervise runs on its own thread and is the only user of the hosts and the
// streams; the settings below are written by the UI thread (which then calls wake_supervisor)
// and read by the supervisor; OPEN_OUTPUT is replaced under its lock before its counter rises.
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

// A park with a permit: an unpark while nobody waits makes the next park return at once.
class Parker {
 public:
  // Waits until unparked or the deadline; true when unparked.
  bool park_until(std::chrono::steady_clock::time_point deadline);
  void park();
  void unpark();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool permit_ = false;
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

inline std::atomic<uint8_t> SILENT{0};
inline std::atomic<uint8_t> INTERFACE_DRIVER{0};
inline Slot<std::string> OUTPUT_DEVICE_NAME;  // none: the system default
inline Slot<std::string> INTERFACE_NAME;      // none: the host's default driver
inline std::atomic<uint8_t> LOW_LATENCY{0};
inline std::atomic<uint32_t> OUTPUT_REOPENS{0};
inline Slot<std::vector<std::string>> DRIVER_LIST;
inline Slot<OpenOutput> OPEN_OUTPUT;
inline std::atomic<uint32_t> OPEN_OUTPUT_COUNT{0};
inline Parker SUPERVISOR_PARKER;
// Buffers the supervisor's clock has run (tests count frames with it; 1,536 frames each).
inline std::atomic<uint64_t> CLOCKED_BUFFERS{0};

inline constexpr uint32_t kClockFrames = 1536;
inline constexpr uint32_t kClockRate = 48'000;
inline constexpr std::chrono::milliseconds kClockStep{32};

// The clock the supervisor keeps pace with; tests give one of their own.
class PaceClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~PaceClock() = default;
  virtual time_point now() = 0;
  // Sleeps until t; false when woken before it (the supervisor parker).
  virtual bool sleep_until(time_point t) = 0;
};
PaceClock& steady_pace();

// One step of the clock: a 32-bit float callback of 1,536 stereo frames, then the deadline moves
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
SupervisorHooks default_hooks();

// The supervisor's pauses between retries of a failed open: 1 s, doubling to 16 s.
std::chrono::milliseconds retry_pause(unsigned failures);

// The supervisor's body; returns only when stop is requested (tests), never in the program.
void supervise(const AudioHosts& hosts, const SupervisorHooks& hooks, PaceClock& clock,
               std::stop_token stop);
// Thread body of the program's supervisor.
[[noreturn]] void audio_supervisor(AudioHosts hosts);

// Starts the supervisor, scope and replay threads, in this order, detached; a thread that cannot
// be started stops the program with "failed to spawn thread".
void start_engine_threads(AudioHosts hosts);

}  // namespace engine
