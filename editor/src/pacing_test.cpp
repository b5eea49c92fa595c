#include "pacing.h"

#include <gtest/gtest.h>

#include <chrono>

namespace app {
namespace {

using namespace std::chrono_literals;

TEST(FramePacing, RefreshRatesOutOfRangeCountAsSixty) {
  struct Case { int reported, used; const char* line; };
  const Case cases[] = {
      {19, 60, "display: swap without vsync, frames paced at 60.000 Hz"},
      {20, 20, "display: swap without vsync, frames paced at 20.000 Hz"},
      {500, 500, "display: swap without vsync, frames paced at 500.000 Hz"},
      {501, 60, "display: swap without vsync, frames paced at 60.000 Hz"},
      {0, 60, "display: swap without vsync, frames paced at 60.000 Hz"},
      {144, 144, "display: swap without vsync, frames paced at 144.000 Hz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paced_rate(c.reported), c.used) << c.reported;
    EXPECT_EQ(display_line(paced_rate(c.reported)), c.line);
  }
  EXPECT_EQ(period_of(60), Nanos(16666667));
}

TEST(FramePacing, VsyncOnlyForExactlyOn) {
  EXPECT_TRUE(vsync_wanted("on"));
  for (const char* v : {"ON", "On", "on ", " on", "1", "", "off"}) EXPECT_FALSE(vsync_wanted(v)) << v;
  EXPECT_FALSE(vsync_wanted(nullptr));
}

// A clock that moves only when the pacer sleeps.
struct FakeTime {
  Pacer::Clock::time_point t{};
  int sleeps = 0, input_checks = 0, input_after = -1;
  Nanos slept{0};
  Pacer::Hooks hooks() {
    return {[this] { return t; },
            [this](Nanos d) { ++sleeps; slept += d; t += d; },
            [this] { return input_after >= 0 && ++input_checks > input_after; },
            {}};
  }
};

TEST(FramePacing, WaitsForTheNextBoundaryInStepsOfAtMostOneMillisecond) {
  FakeTime ft;
  Pacer p(period_of(60));
  p.wait(ft.hooks());  // the first call fixes the start, on a boundary: a whole period
  EXPECT_EQ(ft.slept, period_of(60));
  EXPECT_EQ(ft.sleeps, 17);  // 16 steps of 1 ms and the remaining 0.67 ms
  ft.t += 5ms;  // a frame that took 5 ms
  ft.slept = 0ns;
  p.wait(ft.hooks());
  EXPECT_EQ(ft.slept, period_of(60) - 5ms);
  ft.t += 40ms;  // a slow frame past two boundaries waits for the next one only
  ft.slept = 0ns;
  p.wait(ft.hooks());
  const auto since = ft.t - Pacer::Clock::time_point{};
  EXPECT_NEAR(std::chrono::duration<double>(since).count(), 5.0 / 60.0, 1e-6);
}

TEST(FramePacing, InputEndsTheWaitWithinOneStep) {
  FakeTime ft;
  ft.input_after = 3;  // a key arrives after three looks at the queue
  Pacer p(period_of(60));
  p.wait(ft.hooks());
  EXPECT_EQ(ft.sleeps, 3);
  EXPECT_LE(ft.slept, 3ms);
}

// With a waiter that blocks until input or the deadline, one wait covers the whole period:
// the idle loop does not wake a thousand times a second.
TEST(FramePacing, AWaiterTakesTheWholeRemainingTimeAtOnce) {
  FakeTime ft;
  int waits = 0;
  Pacer::Hooks h = ft.hooks();
  h.wait_input = [&](Nanos d) { ++waits; ft.t += d; };
  Pacer p(period_of(60));
  p.wait(h);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(ft.sleeps, 0);
  ft.t += 5ms;
  p.wait(h);
  EXPECT_EQ(waits, 2);
  EXPECT_NEAR(std::chrono::duration<double>(ft.t - Pacer::Clock::time_point{}).count(), 2.0 / 60.0, 1e-6);
}

TEST(FramePacing, NoPeriodReturnsAtOnce) {
  FakeTime ft;
  ft.input_after = 0;
  Pacer p(std::nullopt);
  p.wait(ft.hooks());
  EXPECT_EQ(ft.sleeps, 0);
  EXPECT_EQ(ft.input_checks, 0);
}

TEST(FramePacing, NextBoundaryIsStrictlyAfter) {
  EXPECT_DOUBLE_EQ(next_boundary(0.0, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(next_boundary(0.5, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(next_boundary(0.74, 0.5), 1.0);
}

}  // namespace
}  // namespace app
