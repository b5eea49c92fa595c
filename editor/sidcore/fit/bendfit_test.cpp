#include "sidcore/fit/bendfit.h"

#include <gtest/gtest.h>

namespace {

using bendfit::BendPoint;
using bendfit::BendSample;

TEST(BendFit, NoteOffsets) {
  const std::vector<BendSample> s = {{-1.0, 0.0f}, {0.0, 2.4f}, {4.0, -0.5f}, {8.0, 0.02f}};
  EXPECT_EQ(bendfit::note_offset_at(s, 0), 2);
  EXPECT_EQ(bendfit::note_offset_at(s, 5), -1);  // halves away from zero
  EXPECT_EQ(bendfit::note_offset_at(s, 9), 0);   // dead zone
  EXPECT_EQ(bendfit::note_offset_at({}, 3), 0);
}

TEST(BendFit, FitsRisesAndIgnoresWobbles) {
  // No samples: no points.
  EXPECT_TRUE(bendfit::fit_note_bends({}, {0}, 16, 10).empty());
  // A wobble of less than a tenth of a semitone gives nothing.
  std::vector<BendSample> wobble = {{-1.0, 0.0f}};
  for (int i = 0; i < 40; ++i) wobble.push_back({i * 0.25, (i % 2) ? 0.05f : -0.05f});
  wobble.push_back({10.0, 0.0f});
  EXPECT_TRUE(bendfit::fit_note_bends(wobble, {0}, 16, 10).empty());
  // A jump to one semitone at step 4 that holds: one point where it arrives.
  const std::vector<BendSample> rise = {{-1.0, 0.0f}, {4.0, 1.0f}};
  const auto pts = bendfit::fit_note_bends(rise, {0}, 16, 10);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.back().value, 1.0f);
  for (const BendPoint& p : pts) EXPECT_LT(p.step, 16u);
  // Values come out as multiples of 1/256.
  const auto third = bendfit::fit_note_bends({{-1.0, 0.0f}, {2.0, 0.3f}}, {0}, 8, 10);
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(third.back().value, 77.0f / 256.0f);
  // A note starting bent by 2.4 is fitted on the remainder: a held 2.4 leaves 0.4.
  const auto held = bendfit::fit_note_bends({{-1.0, 0.0f}, {0.0, 2.4f}, {3.0, 3.4f}}, {0}, 10, 10);
  ASSERT_FALSE(held.empty());
  EXPECT_NEAR(held.back().value, 1.4f, 1.0f / 256);
}

TEST(BendFit, SpansBetweenFixedPoints) {
  // Samples on the straight line from (0, 0) to (8, 2): nothing between the two fixed points.
  std::vector<BendSample> line;
  for (int i = 0; i <= 32; ++i) line.push_back({i * 0.25, float(i) * 0.25f / 4.0f * 1.0f});
  EXPECT_TRUE(bendfit::fit_bend_span(line, {0}, 0, 0.0f, 8, 2.0f, 10).empty());
  EXPECT_TRUE(bendfit::fit_bend_span({}, {0}, 0, 0.0f, 8, 2.0f, 10).empty());
  // A rise to 1 by step 3 that holds until the fixed end (8, 1): one point where it arrives,
  // and never one on the end step itself.
  const std::vector<BendSample> rise = {{0.0, 0.0f}, {1.0, 0.33f}, {2.0, 0.66f}, {3.0, 1.0f}};
  const auto pts = bendfit::fit_bend_span(rise, {0}, 0, 0.0f, 8, 1.0f, 10);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0], (BendPoint{3, 1.0f}));
  // A note inside the span starts its own piece at value 0, fitted on its own offset: a note at
  // step 4 held at +2 is its own pitch there, so its piece adds nothing.
  const std::vector<BendSample> two = {{0.0, 0.0f}, {4.0, 2.0f}};
  const auto split = bendfit::fit_bend_span(two, {0, 4}, 0, 0.0f, 8, 0.0f, 10);
  for (const BendPoint& p : split) EXPECT_LT(p.step, 4u);
  EXPECT_TRUE(split.empty());
}

}  // namespace
