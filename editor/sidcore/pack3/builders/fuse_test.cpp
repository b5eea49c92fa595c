#include "sidcore/pack3/builders/fuse.h"

#include <gtest/gtest.h>

#include "sidcore/tables/freq.h"

namespace {

using namespace pack3;

std::vector<uint32_t> goat() {
  const auto t = frequency_table(0, 0);
  std::vector<uint32_t> out;
  for (std::size_t i = 0; i < 128; ++i) out.push_back(t.entry(i));
  return out;
}

std::array<std::array<uint8_t, 19>, 64> records(uint8_t b16, uint8_t b17, uint8_t b18) {
  std::array<std::array<uint8_t, 19>, 64> r{};
  r[1][16] = b16, r[1][17] = b17, r[1][18] = b18;
  return r;
}

// The frequency the curve plays on each frame after the glide's own frame, from its rows.
std::vector<int64_t> play(const FusedCurve& c, std::size_t frames) {
  std::vector<int64_t> out;
  int64_t v = c.initial_offset;
  std::size_t row = 0;
  while (out.size() < frames) {
    const auto& r = std::get<CurveRamp>(c.rows[row]);
    for (uint8_t k = 0; k < r.n && out.size() < frames; ++k) out.push_back(v += r.d);
    if (++row == c.rows.size()) row = c.loop_row;
  }
  return out;
}

TEST(FusedGlides, NoVibratoLoopsOnAFlatRamp) {
  FuseState s(goat(), records(0x00, 0, 0));
  s.plain_note(0, 49, 1);
  s.glide(12, 53, 1, 40);
  auto c = fuse_slides(s, 12, 4000);
  ASSERT_TRUE(c) << c.error();
  ASSERT_TRUE(*c);
  EXPECT_TRUE((*c)->arrived);
  ASSERT_EQ((*c)->rows.size() - (*c)->loop_row, 1u);
  EXPECT_EQ(std::get<CurveRamp>((*c)->rows.back()), (CurveRamp{0, 1}));
  // The curve plays the glide and lands exactly on the target (offset 0).
  const auto v = play(**c, (*c)->frames + 10);
  EXPECT_EQ(v.back(), 0);
  EXPECT_EQ(v[0], int64_t(goat()[49]) - int64_t(goat()[53]) + 40);
}

TEST(FusedGlides, VibratoAroundTheNewNoteRepeats) {
  FuseState s(goat(), records(0x34, 0, 0));
  s.plain_note(0, 49, 1);
  s.glide(6, 50, 1, 0x7FFF);  // lands on its first frame
  auto c = fuse_slides(s, 6, 4000);
  ASSERT_TRUE(c);
  ASSERT_TRUE(*c);
  EXPECT_EQ((*c)->landing, 0u);
  EXPECT_GT((*c)->rows.size(), (*c)->loop_row);
  // The loop's deltas close: after the repeated frame the offsets run round one period.
  const std::size_t first = (*c)->after_repeat - 1, last = (*c)->frames - 1;
  const std::size_t period = last - first;
  const auto v = play(**c, last + 3 * period);
  for (std::size_t k = first; k < last + period; ++k) EXPECT_EQ(v[k], v[k + period]) << k;
  EXPECT_FALSE(s.log().empty());
  EXPECT_NE(s.log().back().second.find("states[0:6] rel new note = ["), std::string::npos);
}

TEST(FusedGlides, InternalChecksAreRefusals) {
  FuseState s(goat(), records(0, 0, 0));
  s.plain_note(0, 49, 1);
  auto no_glide = fuse_slides(s, 0, 4000);
  ASSERT_FALSE(no_glide);
  EXPECT_EQ(no_glide.error(), "internal error: a glide was set up");
  s.glide(10, 53, 1, 40);
  auto wrong = fuse_slides(s, 9, 4000);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "internal error: fused_curve at the glide's own frame");
  // Too few frames to repeat: no curve, the glide spills to the chain.
  auto spill = fuse_slides(s, 10, 3);
  ASSERT_TRUE(spill);
  EXPECT_FALSE(*spill);
}

TEST(FusedGlides, ModelSteps) {
  GlideModel g;
  g.idle = false, g.dist = 100, g.rate = 0xFFF0, g.acc = 0x20, g.pending = 7;
  g.step();  // wraps past 65535: 0x10 is below the distance, no landing
  EXPECT_FALSE(g.idle);
  EXPECT_EQ(g.acc, 0x10);
  g.rate = 90;
  g.step();
  EXPECT_TRUE(g.idle);
  EXPECT_EQ(g.pitch, 7);
  VibModel v;
  std::array<uint8_t, 19> r{};
  r[16] = 0x21, r[17] = 3;
  v.start(r);
  EXPECT_EQ(v.kind, VibModel::On);
  EXPECT_EQ(v.delay, 2);
  v.step();
  v.step();
  EXPECT_EQ(v.delay, 0);
  EXPECT_EQ(v.value, 0);
  // Plain note frames move neither model; a held frame moves the register only.
  FuseState s(goat(), records(0, 0, 0));
  s.plain_note(0, 49, 1);
  s.hold(1);
  s.advance(3);
  EXPECT_EQ(s.frame(), 3u);
}

}  // namespace
