#include "deckwork/lane/clip_lane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deckwork {
namespace {

TEST(GridStep, WorkedValues) {
  struct Case { float px; uint32_t beat, bar; int64_t step; uint64_t stride; };
  const Case cases[] = {
      {12, 4, 16, 1, 1},    {5, 4, 16, 2, 1},    {3, 4, 16, 4, 1},     {2.5f, 4, 16, 4, 2},
      {2, 3, 12, 6, 2},     {0.5f, 4, 16, 32, 8}, {0.05f, 4, 16, 256, 64}, {1, 0, 0, 16, 64},
      // beat 1: no sub-beats, the beat itself first
      {10, 1, 4, 1, 2},
      // a beat that does not divide the bar skips to the bar
      {1, 5, 16, 16, 4},
      // a beat as long as the bar: straight to bars
      {0.7f, 16, 16, 16, 4},
      // exactly 44 points a bar gives a stride of 1
      {2.75f, 4, 16, 4, 1},
      // no zoom at all: one bar, stride 1
      {0, 4, 16, 16, 1},   {-3, 4, 16, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.px << " " << c.beat << " " << c.bar);
    const GridStep g = clip_lane::grid_step(c.px, c.beat, c.bar);
    EXPECT_EQ(g.step, c.step);
    EXPECT_EQ(g.label_stride, c.stride);
  }
}

TEST(GridStep, ExtremeInputsEnd) {
  // NaN zoom and a bar width too small for any stride still end.
  EXPECT_EQ(clip_lane::grid_step(std::nanf(""), 4, 16).label_stride, 1u);
  EXPECT_EQ(clip_lane::grid_step(1e-30f, 4, 16).step, 16);
  const GridStep huge = clip_lane::grid_step(1e-12f, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_GE(huge.step, 1);
  EXPECT_GE(huge.label_stride, 1u);
}

TEST(SnapTick, FollowsTheVisibleGrid) {
  ClipLane lane;
  lane.beat_ticks = 4, lane.bar_ticks = 16, lane.px_per_tick = 12, lane.snap = 1.0;
  struct Case { double in, out; };
  for (Case c : {Case{2.5, 3.0}, {-2.5, -3.0}, {2.4, 2.0}}) EXPECT_EQ(lane.snap_tick(c.in), c.out);
  lane.px_per_tick = 0.5f;  // unit 32
  EXPECT_EQ(lane.snap_tick(47.0), 32.0);
  EXPECT_EQ(lane.snap_tick(49.0), 64.0);
  lane.px_per_tick = 12;
  lane.snap = 8;  // a coarser snap than the grid wins
  EXPECT_EQ(lane.snap_tick(13.0), 16.0);
  for (double off : {0.0, -1.0, double(std::nan(""))}) {
    lane.snap = off;
    EXPECT_EQ(lane.snap_tick(2.37), 2.37);
  }
}

TEST(TickMapping, RoundTrips) {
  ClipLane lane;
  lane.scroll_tick = 10.5, lane.px_per_tick = 4;
  EXPECT_FLOAT_EQ(lane.tick_to_x(100, 10), 98);  // half a tick left of the lanes
  EXPECT_FLOAT_EQ(lane.tick_to_x(100, 20.5), 140);
  EXPECT_DOUBLE_EQ(lane.x_to_tick(100, 140), 20.5);
}

}  // namespace
}  // namespace deckwork
