#include "sidcore/tables/curve.h"

#include <gtest/gtest.h>

namespace pack3 {
namespace {

using curve::CurveTable;
using curve::RowBytes;

TEST(CurveTable, InternSharesEqualSequences) {
  CurveTable t("vib");
  EXPECT_EQ(t.intern({1, 2, 3}, std::nullopt), 1u);
  EXPECT_EQ(t.intern({1, 2, 3}, std::nullopt), 1u);
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.spans().size(), 1u);
  EXPECT_EQ(t.intern({4, 5, 6, 7, 8}, std::nullopt), 4u);
  // Another loop entry, or none against one, is another sequence.
  EXPECT_EQ(t.intern({1, 2, 3}, 2), 9u);
  EXPECT_EQ(t.intern({1, 2, 3}, 1), 12u);
  EXPECT_TRUE(t.contains({1, 2, 3}, 2));
  EXPECT_FALSE(t.contains({1, 2, 3}, 0));
}

TEST(CurveTable, LoopEntryBecomesAbsoluteAndWrapsInBytes) {
  CurveTable t("filt");
  t.intern(std::vector<uint8_t>(9, 0), std::nullopt);
  EXPECT_EQ(t.intern({0x01, 0x10, 0x00, 0x7F, 0x00}, 4), 10u);
  EXPECT_EQ(t.data()[13], 10);
  CurveTable w("vib");
  w.intern(std::vector<uint8_t>(299, 0), std::nullopt);
  w.intern({0x7F, 0}, 1);
  EXPECT_EQ(w.to_bytes()[300], 44);
}

// With tails shared a sequence that the table holds already, from some byte of another on, is
// placed there, its loop entry pointing at the same byte; else (and by default) it is appended.
TEST(CurveTable, InternPlacesASequenceInAnothersTailWhereAsked) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::size_t> loop;
    std::size_t at;  // with tails shared
  };
  // the first sequence: 1-based offsets 1..10, its loop entry (index 9) to its 7th byte
  const std::vector<uint8_t> first{0x88, 0x00, 0x88, 0x00, 0x81, 0x00, 0x60, 0xE0, 0x7F, 6};
  const Case cases[] = {
      {"the tail from byte 5, its loop to the same byte", {0x81, 0x00, 0x60, 0xE0, 0x7F, 2}, 5, 5},
      {"the same bytes, its loop elsewhere", {0x81, 0x00, 0x60, 0xE0, 0x7F, 1}, 5, 11},
      {"a tail without its loop", {0x81, 0x00}, std::nullopt, 5},
      {"bytes that run past the table's end", {0x7F, 6, 0x00}, std::nullopt, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveTable shared("pulse"), plain("pulse");
    shared.share_tails(true);
    ASSERT_EQ(shared.intern(first, 9), 1u);
    ASSERT_EQ(plain.intern(first, 9), 1u);
    EXPECT_EQ(shared.intern(c.bytes, c.loop), c.at);
    EXPECT_EQ(shared.size(), c.at == 11 ? 10 + c.bytes.size() : 10u);
    EXPECT_TRUE(shared.contains(c.bytes, c.loop));
    EXPECT_EQ(shared.intern(c.bytes, c.loop), c.at);  // and found again
    EXPECT_EQ(plain.intern(c.bytes, c.loop), 11u);
  }
}

// Asked for in any order, the longer program goes in first and a shorter one that is its tail
// (loop entry included) stands inside it: two pulse programs, the second a Set longer than the
// first, both looping to the ramp 60 20 00. Equal lengths keep the order given.
TEST(CurveTable, InternLongestFirstLetsAShorterProgramStandInALongerOne) {
  // loop bytes relative to the program's own start: the short one's ramp at index 4, the long one's at 6
  const std::vector<uint8_t> shorter{0x88, 0x00, 0x81, 0x00, 0x60, 0x20, 0x00, 0x7F, 4};
  const std::vector<uint8_t> longer{0x88, 0x00, 0x88, 0x00, 0x81, 0x00, 0x60, 0x20, 0x00, 0x7F, 6};
  const std::vector<uint8_t> other{0x81, 0x10, 0xFF}, same_length{0x81, 0x20, 0xFF};
  CurveTable t("pulse");
  t.share_tails(true);
  t.intern_longest_first({{shorter, 8}, {other, std::nullopt}, {longer, 10}, {same_length, std::nullopt}});
  EXPECT_EQ(t.size(), 11u + 3u + 3u);
  EXPECT_EQ(t.intern(longer, 10), 1u);
  EXPECT_EQ(t.intern(shorter, 8), 3u);  // its loop byte 3 + 4 = 7, the long one's 1 + 6
  EXPECT_EQ(t.intern(other, std::nullopt), 12u);
  EXPECT_EQ(t.intern(same_length, std::nullopt), 15u);
  EXPECT_EQ(t.size(), 17u);
  EXPECT_EQ(t.to_bytes()[10], 7);
  // asked for one by one, the shorter first, the two take their own bytes
  CurveTable one_by_one("pulse");
  one_by_one.share_tails(true);
  EXPECT_EQ(one_by_one.intern(shorter, 8), 1u);
  EXPECT_EQ(one_by_one.intern(longer, 10), 10u);
}

TEST(CurveTable, PushAppendsAgain) {
  CurveTable t("arp");
  t.intern({9, 9}, std::nullopt);
  EXPECT_EQ(t.push({9, 9}, std::nullopt), 3u);
  EXPECT_EQ(t.intern({9, 9}, std::nullopt), 1u);
  EXPECT_EQ(t.spans().size(), 2u);
}

TEST(CurveTable, PageRule) {
  CurveTable a("filt"), b("filt2");
  a.intern(std::vector<uint8_t>(250, 1), std::nullopt);
  EXPECT_FALSE(curve::intern_paged(a, &b, {1, 2, 3, 4, 5}, std::nullopt).second);
  CurveTable c("filt"), d("filt2");
  c.intern(std::vector<uint8_t>(250, 1), std::nullopt);
  EXPECT_TRUE(curve::intern_paged(c, &d, {1, 2, 3, 4, 5, 6}, std::nullopt).second);
  CurveTable e("filt"), f("filt2");
  e.intern(std::vector<uint8_t>(250, 1), std::nullopt);
  f.intern(std::vector<uint8_t>(250, 1), std::nullopt);
  EXPECT_FALSE(curve::intern_paged(e, &f, {1, 2, 3, 4, 5, 6}, std::nullopt).second);
}

TEST(RowsToBytes, RampsSplitAt126AndSetsTakeTwoBytes) {
  const std::vector<CurveTriple> rows{{false, 0x800, 0}, {true, 16, 300}};
  RowBytes r = curve::rows_to_bytes(rows, 1, false);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0x88, 0x00, 0x7E, 0x10, 0x00, 0x7E, 0x10, 0x00, 0x30,
                                           0x10, 0x00}));
  EXPECT_EQ(r.row_starts, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(r.runs.size(), 4u);
  EXPECT_EQ(r.runs[3], (std::pair<std::size_t, uint32_t>{8, 48}));
  EXPECT_EQ(r.ending, RowBytes::Ending::Loop);
  EXPECT_EQ(r.loop_pos, 2u);
  RowBytes bad = curve::rows_to_bytes(rows, 2, false);
  EXPECT_EQ(bad.ending, RowBytes::Ending::Error);
  EXPECT_EQ(bad.error, "curve repeat row 2 past its 2 rows");
}

TEST(RowsToBytes, FlatLoopsHold) {
  const std::vector<CurveTriple> rows{{false, 0x400, 0}, {true, 0, 10}};
  EXPECT_EQ(curve::rows_to_bytes(rows, 1, true).ending, RowBytes::Ending::Hold);
  EXPECT_EQ(curve::rows_to_bytes(rows, 1, false).ending, RowBytes::Ending::Loop);
  EXPECT_EQ(curve::rows_to_bytes({{false, 0x400, 0}}, 0, false).ending, RowBytes::Ending::Hold);
}

TEST(SeedFirstStep, FirstRampBecomesASet) {
  CurveTriples in{{{true, 0x20, 3}, {false, 5, 0}}, 1};
  auto r = seed_first_step(in, 0xFF0);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rows, (std::vector<CurveTriple>{{false, 0x010, 1}, {true, 0x20, 2}, {false, 5, 0}}));
  EXPECT_EQ(r->loop_row, 2u);
  // A one-frame ramp adds no row, and a loop on row 0 stays.
  auto one = seed_first_step({{{true, 7, 1}, {true, 1, 4}}, 0}, 100);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->rows, (std::vector<CurveTriple>{{false, 107, 1}, {true, 1, 4}}));
  EXPECT_EQ(one->loop_row, 0u);
  EXPECT_FALSE(seed_first_step({{{false, 1, 1}}, 0}, 0).has_value());
  EXPECT_FALSE(seed_first_step({}, 0).has_value());
}

TEST(LaneFrames, LeadInThenLoop) {
  const std::vector<uint8_t> data{0xA, 0xB, 0xC}, none;
  auto r = curve::lane_frames({data, none, 0, 2, 0, 0x10});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->values, (std::vector<uint8_t>{0xA, 0xB, 0xB, 0xC, 0xC, 0xA, 0xA}));
  EXPECT_EQ(r->loop_frame, 1u);
  EXPECT_FALSE(r->holds);
  EXPECT_FALSE(r->controls[0].first);

  const std::vector<uint8_t> table{0x20, 0x30, 0x40, 0x50}, ctl{1, 2, 3, 4};
  auto held = curve::lane_frames({table, ctl, 0, 3, 3, 0});
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->values, table);
  EXPECT_TRUE(held->holds);
  EXPECT_EQ(held->loop_frame, 3u);
  EXPECT_EQ(held->controls[2], (std::pair<bool, uint8_t>{true, 3}));
}

TEST(LaneFrames, WindowOutsideTheStepsIsRefused) {
  const std::vector<uint8_t> data{1, 2, 3, 4}, none, empty;
  auto r = curve::lane_frames({data, none, 0, 7, 9, 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cutoff table lane window 0..7 repeat 9 outside 4 rows");
  EXPECT_FALSE(curve::lane_frames({empty, none, 0, 0, 0, 0}).has_value());
  EXPECT_FALSE(curve::lane_frames({data, none, 3, 1, 3, 0}).has_value());
}

}  // namespace
}  // namespace pack3
