// Vertical sync or self-paced frames: the frame period from the display's refresh rate and
// the wait for the next frame boundary, which ends early when keyboard or MIDI input waits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace app {

using Nanos = std::chrono::nanoseconds;

// The rate the frames are paced at: a reported rate below 20 or above 500 Hz counts as 60.
int paced_rate(int reported_hz);
// "display: swap without vsync, frames paced at 60.000 Hz".
std::string display_line(int rate_hz);
// Vertical sync stays on only when MORVANE_VSYNC is exactly "on" (`value` null when unset).
bool vsync_wanted(const char* value);
// One refresh period for a rate in Hz.
Nanos period_of(int rate_hz);

// Sets FRAME_PERIOD once, before the window opens: absent with vertical sync, else one
// period of `reported_hz` (after paced_rate); prints the "display:" line in that case.
void setup_frame_period(bool vsync, int reported_hz);
std::optional<Nanos> frame_period();

// The next boundary strictly after `elapsed`, counted in whole periods from the start.
double next_boundary(double elapsed_s, double period_s);

// The waiting loop of pace_frame with its clock, sleep and input checks passed in.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Hooks {
    std::function<Clock::time_point()> now;
    std::function<void(Nanos)> sleep;
    std::function<bool()> input_waiting;  // a key message or a MIDI note waits
    // When set, waits at most the given time and returns early when input arrives; the wait
    // then takes the whole remaining time at once in place of sleeps of at most 1 ms.
    std::function<void(Nanos)> wait_input;
  };
  explicit Pacer(std::optional<Nanos> period) : period_(period) {}
  // Blocks until the next frame boundary or until input waits.
  void wait(const Hooks& hooks);

 private:
  std::optional<Nanos> period_;
  std::optional<Clock::time_point> start_;
};

// The check that input waits (a key or a MIDI note), which ends the wait for the frame boundary.
void set_key_waiting_check(bool (*check)());
// How pace_frame waits for input with a deadline (set by the shell); without it, it sleeps.
void set_input_waiter(std::function<void(Nanos)> waiter);
// Paces the UI thread with FRAME_PERIOD (returns at once when it is absent). UI thread only.
void pace_frame();

}  // namespace app
