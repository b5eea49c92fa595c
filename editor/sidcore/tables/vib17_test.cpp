/*
 * Checks the generator and its ramps mostly on one small setting, 0x21 with c = 0, whose base step
 * is 32 and depth 16, so the expected values can be worked out by hand.
 */
#include "sidcore/tables/vib17.h"

#include <gtest/gtest.h>

namespace pack3 {
namespace {

using vib17::Ramp;

TEST(Vib17, NoVibratoWithoutDepth) {
  for (uint8_t b : {0, 1, 7}) {
    auto r = vib17::ramps(0x10, b, 3, true);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
  }
}

TEST(Vib17, SwingsAndLoopsWhereTheStateRepeats) {
  auto sim = vib17::simulate(0x21, 1, 0, vib17::kFrameLimit);
  ASSERT_TRUE(sim.has_value() && sim->has_value());
  // Frame 0 only loads the step. 32 reaches the depth and turns down; at -32 the inverted low byte
  // is 31, above 16, so it turns up. After frame 4 the state equals that before frame 1.
  EXPECT_EQ((*sim)->values, (std::vector<int16_t>{0, 32, 0, -32, 0}));
  EXPECT_EQ((*sim)->loop_start, 1u);
  EXPECT_EQ((*sim)->loop_frames, 4u);

  auto r = vib17::ramps(0x21, 1, 0, true);
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ((*r)->rows, (std::vector<Ramp>{{0, 1}, {32, 1}, {-32, 2}, {32, 1}}));
  EXPECT_EQ((*r)->lead_rows, 1u);
  EXPECT_EQ((*r)->loop_start, 1u);
  EXPECT_EQ((*r)->loop_frames, 4u);
}

TEST(Vib17, DelayHoldsTheValue) {
  auto r = vib17::ramps(0x21, 3, 0, true);
  ASSERT_TRUE(r.has_value() && r->has_value());
  // Two delay frames and the one that loads the step make three at zero.
  EXPECT_EQ((*r)->rows.front(), (Ramp{0, 3}));
  EXPECT_EQ((*r)->lead_rows, 1u);

  auto sim = vib17::simulate(0x21, 0, 0, vib17::kFrameLimit);
  ASSERT_TRUE(sim.has_value() && sim->has_value());
  for (int f = 0; f < 255; ++f) ASSERT_EQ((*sim)->values[f], 0) << f;
  EXPECT_NE((*sim)->values[255], 0);
}

TEST(Vib17, DroppingTheFirstFrameMovesTheLoopEarlier) {
  auto kept = vib17::ramps(0x21, 1, 0, true);
  auto dropped = vib17::ramps(0x21, 1, 0, false);
  ASSERT_TRUE(kept && *kept && dropped && *dropped);
  EXPECT_EQ((*dropped)->loop_start, 0u);
  EXPECT_EQ((*dropped)->lead_rows, 0u);
  // The dropped frame was the whole lead. The first and last rows stay separate although both rise
  // by 32, as runs are not joined across the loop's end.
  EXPECT_EQ((*dropped)->rows, (std::vector<Ramp>{{32, 1}, {-32, 2}, {32, 1}}));
}

TEST(Vib17, RowsCarryTheLoopRow) {
  auto r = vib17_rows(0x21, 1, 0, true);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->loop_row, 1u);
  ASSERT_EQ((*r)->rows.size(), 4u);
  for (const auto& row : (*r)->rows) EXPECT_TRUE(row.ramp);
  EXPECT_EQ((*r)->rows[2], (CurveTriple{true, -32, 2}));
}

TEST(Vib17, ALimitWithoutRepeatIsRefused) {
  // The delay starts at 199, so ten frames only count it down and no state recurs.
  auto sim = vib17::simulate(0x21, 200, 0, 10);
  ASSERT_FALSE(sim.has_value());
  EXPECT_EQ(sim.error(), "the 1.7 ramp ($21,200,0) did not repeat in 10 frames");
}

}  // namespace
}  // namespace pack3
