/*
 * Checks that packed positions lead back to the lane rows heard there. Wave programs are mapped by
 * counting frames from frame 1, curve and table programs by byte position up to the program's end.
 * The inputs are small literal lanes and programs, so no packer has to run first.
 */
#include "sidcore/pack3/builders/row_maps.h"

#include <gtest/gtest.h>

namespace {

using pack3::WaveRow;
using V = std::vector<uint16_t>;

// A delay row $00 takes one frame, $0F sixteen and $01 two, a waveform row one, so the stop falls
// on frame 1 + 1 + 16 + 2 + 1 = 21.
TEST(WaveMap, SpansFramesAndStops) {
  Lane wave;
  wave.data = {0x41, 0x41, 0x40, 0x40, 0x40, 0x40};
  wave.end = 5;
  wave.speed = 0x30;  // 4 frames a row
  const std::vector<WaveRow> rows = {{0, 0x80}, {0x0F, 0}, {0x01, 0}, {0x31, 0}, {0xFF, 0}};
  auto m = place::wave_map(rows, 5, 10, nullptr, &wave, 0, 3);
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->spans.size(), 5u);
  EXPECT_EQ(m->stop_frame, 21u);
  EXPECT_EQ(m->spans[0].second.frames, 1);
  EXPECT_EQ(m->spans[1].second.frames, 16);  // frames 2 to 17
  EXPECT_EQ(m->spans[2].second.frames, 2);   // frames 18 and 19
  EXPECT_EQ(m->spans[3].second.frames, 1);   // frame 20
  EXPECT_EQ(m->spans[4].second, place::RowSpan{});
  EXPECT_TRUE(m->spans[1].first.lane_rows.empty());  // no pitch lane
  // Lead: row 0 once, then rows 1..5 four frames each. Frames 2-17: rows 1,1,1,2,...,5.
  EXPECT_EQ(m->spans[1].second.lane_rows, (V{1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5}));
  // Frame 0 plays lane row 0 and has no packed row, so the first span begins on lane row 1.
  EXPECT_EQ(m->spans[0].second.lane_rows, (V{1}));
  EXPECT_EQ(m->start_row, 10);
  EXPECT_EQ(m->wave_lane, 3);

  // A jump back to row 2 never stops, which stop_frame reports as 0.
  auto looping = rows;
  looping.back().right = 2;
  EXPECT_EQ(place::wave_map(looping, 5, 1, nullptr, &wave, 0, 3)->stop_frame, 0u);
  Lane bad = wave;
  bad.end = 9;
  auto refused = place::wave_map(rows, 5, 1, &bad, nullptr, 1, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "lane window end 9 outside 6 rows");
}

TEST(LaneSpan, ReducesEqualRows) {
  const std::optional<pack3::LaneOrder> order = pack3::LaneOrder{{0}, {1, 1, 1, 1, 2, 2, 2, 2}};
  // Frames 1 to 4 all play row 1 and shrink to one entry; sixteen frames cross rows 1 and 2, so
  // every frame keeps its own.
  EXPECT_EQ(place::lane_span(3, 4, 1, order).lane_rows, (V{1}));
  EXPECT_EQ(place::lane_span(3, 16, 1, order).lane_rows.size(), 16u);
  EXPECT_TRUE(place::lane_span(3, 4, 1, std::nullopt).lane_rows.empty());
}

TEST(CurveMap, CurvesAndTablePrograms) {
  pack3::curve::PackedCurve c;
  // The bytes before the first row start form their own span; the last runs from byte 5 to the end
  // at 11, six bytes with two runs.
  c.row_starts = {2, 5};
  c.source_rows = {0, std::nullopt};
  c.runs = {{0, 1}, {2, 3}, {5, 126}, {8, 4}};
  c.end = 11;
  c.base = 7;
  c.size = 13;
  auto m = place::curve_map(c, 1, 9);
  ASSERT_EQ(m.spans.size(), 3u);
  EXPECT_EQ(m.spans[0], (place::RowSpan{{}, {}, 0, 2, 1}));
  EXPECT_EQ(m.spans[1].lane_rows, (V{0}));
  EXPECT_EQ(m.spans[1].runs, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 3}}));
  EXPECT_EQ(m.spans[2].runs.size(), 2u);
  EXPECT_EQ(m.spans[2].span, 6);
  EXPECT_TRUE(m.spans[2].lane_rows.empty());
  EXPECT_EQ(m.base, 7);
  EXPECT_EQ(m.lane, 9);

  pack3::curve::PackedCurve t;
  // A run is (byte, first index into frame_rows, frames): {2, 1, 3} takes entries 1 to 3.
  t.frame_runs = {{0, 0, 1}, {2, 1, 3}};
  t.frame_rows = {0, 1, 2, 3};
  t.end = 5;
  auto tm = place::curve_map(t, 1, 2);
  ASSERT_EQ(tm.spans.size(), 2u);
  EXPECT_EQ(tm.spans[1].lane_rows, (V{1, 2, 3}));
  EXPECT_EQ(tm.spans[1].span, 3);
  EXPECT_EQ(tm.spans[1].frames, 3);
}

}  // namespace
