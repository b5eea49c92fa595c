/*
 * Holds frames to a steady rate when vertical sync is off. setup_frame_period stores one period or
 * none, and pace_frame hands it to a Pacer that waits for the next multiple of that period since
 * its own first call. The installed callbacks are looked up during each wait, so they can be
 * replaced or cleared between frames.
 */
#include "pacing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace app {

namespace {

// FRAME_PERIOD: written once before the window opens, read every frame after.
std::optional<Nanos> g_frame_period;
bool (*g_key_waiting)() = nullptr;
std::function<void(Nanos)> g_waiter;
constexpr Nanos kSleepStep = std::chrono::milliseconds(1);

}  // namespace

int paced_rate(int hz) { return hz < 20 || hz > 500 ? 60 : hz; }

std::string display_line(int rate_hz) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "display: swap without vsync, frames paced at %.3f Hz",
                double(rate_hz));
  return buf;
}

bool vsync_wanted(const char* value) { return value && std::strcmp(value, "on") == 0; }

Nanos period_of(int rate_hz) {
  return Nanos(int64_t(std::llround(1e9 / double(rate_hz > 0 ? rate_hz : 60))));
}

void setup_frame_period(bool vsync, int reported_hz) {
  if (vsync) {
    g_frame_period.reset();
    return;
  }
  const int rate = paced_rate(reported_hz);
  g_frame_period = period_of(rate);
  std::fprintf(stderr, "%s\n", display_line(rate).c_str());
}

std::optional<Nanos> frame_period() { return g_frame_period; }

// Adding 1 after the floor keeps the result ahead even when e sits on a boundary. At 60 Hz, e =
// 0.040 s gives floor(2.4) + 1 = 3 periods, so 0.050 s.
double next_boundary(double e, double p) { return (std::floor(e / p) + 1.0) * p; }

void Pacer::wait(const Hooks& h) {
  if (!period_ || period_->count() <= 0) return;
  const auto now0 = h.now();
  if (!start_) start_ = now0;
  const double e = std::chrono::duration<double>(now0 - *start_).count();
  const double p = std::chrono::duration<double>(*period_).count();
  const auto target =
      *start_ + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(next_boundary(e, p)));
  // The clock is read again on every turn because a waiter may come back early. The deadline is
  // tested first, so a wait already over ends without looking for input.
  for (;;) {
    const auto remaining = target - h.now();
    if (remaining <= Clock::duration::zero()) return;
    if (h.input_waiting && h.input_waiting()) return;
    if (h.wait_input) h.wait_input(std::chrono::duration_cast<Nanos>(remaining));
    else h.sleep(std::min(std::chrono::duration_cast<Nanos>(remaining), kSleepStep));
  }
}

void set_key_waiting_check(bool (*check)()) { g_key_waiting = check; }
void set_input_waiter(std::function<void(Nanos)> waiter) { g_waiter = std::move(waiter); }

void pace_frame() {
  // The period is copied in here, so setup_frame_period must run before the first call; a later
  // change would not reach this pacer.
  static Pacer pacer(g_frame_period);  // PACE_START lives in it, fixed by the first call
  static const Pacer::Hooks hooks{
      [] { return Pacer::Clock::now(); },
      [](Nanos d) { std::this_thread::sleep_for(d); },
      [] {
        return g_key_waiting && g_key_waiting();
      },
      [](Nanos d) {
        if (g_waiter) g_waiter(d);
        else std::this_thread::sleep_for(std::min(d, kSleepStep));
      }};
  pacer.wait(hooks);
}

}  // namespace app
