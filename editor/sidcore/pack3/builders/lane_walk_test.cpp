/*
 * These tests follow lane programs from row windows to merged frame programs. A small helper
 * builds lanes with numbered rows, lane_order's leads, cycles and refusals are checked against
 * lists written out by hand, and walk_frames and shortest_lead_in run on literal walks. The pitch
 * and merge tests then start from real lanes, so they also exercise lane_walk and wave_walk.
 */
#include "sidcore/pack3/builders/lane_walk.h"

#include <gtest/gtest.h>

namespace {

using pack3::LaneOrder;
using pack3::PitchStep;
using V = std::vector<uint16_t>;

Lane lane(std::size_t rows, uint8_t start, uint8_t end, uint8_t repeat, uint8_t speed = 0) {
  Lane l;
  l.data.resize(rows);
  // Row i holds the value i, which fits a byte for all of the 256 rows a wrapping lane needs.
  for (std::size_t i = 0; i < rows; ++i) l.data[i] = uint8_t(i);
  l.start = start, l.end = end, l.repeat = repeat, l.speed = speed;
  return l;
}

// Both ends are included; range(0, 2) is 0 1 2.
V range(unsigned a, unsigned b) {
  V v;
  for (unsigned i = a; i <= b; ++i) v.push_back(uint16_t(i));
  return v;
}

TEST(LaneOrder, WindowsLeadsAndCycles) {
  struct Case {
    Lane lane;
    V lead, cycle;
  };
  // The wrapping case plays rows 10 to 255 and then 0 to 2. Its repeat equals its start and its
  // hold is one frame, so the same list serves as lead and cycle.
  V wrap_lead = range(10, 255);
  for (uint16_t r : range(0, 2)) wrap_lead.push_back(r);
  const Case cases[] = {
      {lane(4, 0, 3, 0), {0, 1, 2, 3}, {0, 1, 2, 3}},
      {lane(4, 0, 3, 0, 0x10), {0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},
      {lane(4, 2, 3, 1), {2, 3}, {1, 2, 3}},
      {lane(256, 10, 2, 10), wrap_lead, wrap_lead},
  };
  for (const Case& c : cases) {
    auto o = pack3::lane_order(c.lane);
    ASSERT_TRUE(o && *o);
    EXPECT_EQ((*o)->lead, c.lead);
    EXPECT_EQ((*o)->cycle, c.cycle);
  }
  // A lane without rows is a success that carries no order, not an error, so the result and the
  // optional inside it are checked separately.
  auto empty = pack3::lane_order(Lane{});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
}

TEST(LaneOrder, Refusals) {
  // The first lane wraps with 16 rows instead of 256. The second plays 250 to 255 and 0 to 2,
  // which leaves out its repeat row 5. The third ends at row 4 while its last row is 3.
  const std::pair<Lane, const char*> cases[] = {
      {lane(16, 10, 2, 10), "wrapping window needs 256 rows"},
      {lane(256, 250, 2, 5), "lane repeat outside its window"},
      {lane(4, 0, 4, 0), "lane window end 4 outside 4 rows"},
  };
  for (const auto& [l, want] : cases) {
    auto o = pack3::lane_order(l);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error(), want);
  }
}

TEST(WalkFrames, ReadsLeadThenCycle) {
  const LaneOrder w{{7, 8}, {1, 2, 3}};
  EXPECT_EQ(pack3::walk_frames(w, 0, 7), (V{7, 8, 1, 2, 3, 1, 2}));
  EXPECT_EQ(pack3::walk_frames(w, 5, 5), V{});
  EXPECT_EQ(pack3::walk_frames(w, 6, 2), V{});
  // With no cycle the list ends after the lead, so asking for five frames yields two.
  const LaneOrder lead_only{{4, 5}, {}};
  EXPECT_EQ(pack3::walk_frames(lead_only, 0, 5), (V{4, 5}));
}

TEST(WalkFrames, ShortestLeadIn) {
  // Lead 0 1 2 3 over cycle 0 1 2 3 repeats it whole: the loop could start at frame 0.
  EXPECT_EQ(pack3::shortest_lead_in(LaneOrder{{0, 1, 2, 3}, {0, 1, 2, 3}}), 0u);
  // Lead 2 3 over cycle 1 2 3: frame 1 (3) equals frame 4 (3), frame 0 (2) equals frame 3 (2).
  EXPECT_EQ(pack3::shortest_lead_in(LaneOrder{{2, 3}, {1, 2, 3}}), 0u);
  // Frame 1 (3) equals frame 4 (3) and is dropped, but frame 0 (9) differs from frame 3 (2), so
  // one lead frame has to stay.
  EXPECT_EQ(pack3::shortest_lead_in(LaneOrder{{9, 3}, {1, 2, 3}}), 1u);
  EXPECT_EQ(pack3::shortest_lead_in(LaneOrder{{7}, {}}), 1u);
}

TEST(PitchFrames, AccumulatingAndNot) {
  auto none = pack3::lane_walk(nullptr);
  ASSERT_TRUE(none);
  for (const PitchStep& s : pack3::pitch_frames(*none, 5, true)) EXPECT_EQ(s, (PitchStep{0, 0}));

  Lane up;
  up.data = {1};
  auto w = pack3::lane_walk(&up);
  ASSERT_TRUE(w);
  // Frame f holds f + 1 cut to 8 bits, so frame 255 would be 256 and reads 0.
  auto acc = pack3::pitch_frames(*w, 300, true);
  EXPECT_EQ(acc[0].value, 1);
  EXPECT_EQ(acc[2].value, 3);
  EXPECT_EQ(acc[255].value, 0);  // wraps at 8 bits
  for (const PitchStep& s : pack3::pitch_frames(*w, 4, false)) EXPECT_EQ(s.value, 1);
  EXPECT_TRUE(*pack3::accumulation_matters(up));

  // A fixed step leaves the running offset alone; bit 1 survives on relative steps.
  Lane mixed;
  mixed.data = {2, 60, 3};
  // The list is one entry shorter than the data, which also tests that row 2 counts as a plain
  // relative step.
  mixed.fixed = {2, 1};
  mixed.end = 2;
  auto m = pack3::lane_walk(&mixed);
  ASSERT_TRUE(m);
  // Six frames are the lead and one lap of the cycle. Frame 3 is row 0 again, and its 2 is added
  // to the 5 left by row 2, giving 7.
  auto f = pack3::pitch_frames(*m, 6, true);
  EXPECT_EQ(f[0], (PitchStep{2, 2}));
  EXPECT_EQ(f[1], (PitchStep{60, 1}));
  EXPECT_EQ(f[2], (PitchStep{5, 0}));
  EXPECT_EQ(f[3], (PitchStep{7, 2}));
  // Accumulating steps of zero adds nothing, so both ways of playing the lane agree.
  Lane zero;
  zero.data = {0, 0};
  zero.end = 1;
  EXPECT_FALSE(*pack3::accumulation_matters(zero));
}

TEST(MergeProgram, CyclesSettlingAndLimits) {
  Lane wave2;
  wave2.data = {0x41, 0x11};
  wave2.end = 1;
  Lane pitch3;
  pitch3.data = {0, 12, 7};
  pitch3.end = 2;
  auto w = pack3::wave_walk(&wave2);
  auto p = pack3::lane_walk(&pitch3);
  ASSERT_TRUE(w && p);
  auto m = pack3::merge_program(*p, *w, false, 0, 4000);
  ASSERT_TRUE(m);
  // Leads of 2 and 3 frames: lead 3, cycle lcm(2, 3) = 6.
  EXPECT_EQ(m->frames.size(), 9u);
  EXPECT_EQ(m->loop, 3u);
  // Unrolling adds one more cycle of 6 in front of the loop: 3 + 2 * 6 = 15 frames, looping to 3 +
  // 6 = 9.
  auto u = pack3::merge_program(*p, *w, false, 1, 4000);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->frames.size(), 15u);
  EXPECT_EQ(u->loop, 9u);

  Lane one;
  one.data = {0x41};
  // The missing pitch lane has no lead and the one-row waveform a lead of 1. The frames from there
  // on are all equal, so the program keeps lead + 1 = 2 frames and has no loop.
  auto hold = pack3::merge_program(*pack3::lane_walk(nullptr), *pack3::wave_walk(&one), false, 0, 4000);
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->frames.size(), 2u);
  EXPECT_FALSE(hold->loop);
  EXPECT_EQ(hold->frames[1], (pack3::MergedFrame{0, 0, 0x41}));

  // The program needs 3 + 6 = 9 frames, one more than the limit; a limit of exactly 9 would pass.
  auto big = pack3::merge_program(*p, *w, false, 0, 8);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "merged program 9 frames");
}

}  // namespace
