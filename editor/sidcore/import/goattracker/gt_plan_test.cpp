#include "sidcore/import/goattracker/gt_plan.h"

#include <gtest/gtest.h>

#include "sidcore/import/goattracker/gt_test_song.h"

namespace {

using namespace import::gt;
using import::gt::testing::Row;
using import::gt::testing::SongBytes;

GtSong song_of(const SongBytes& s) {
  auto song = parse_gt_song(s.bytes(), 0, std::nullopt);
  EXPECT_TRUE(song) << song.error();
  return *song;
}

TEST(GtTablePlan, NoProgramsGiveEmptyPlans) {
  auto plan = plan_tables(SongBytes{}.bytes(), 0, std::nullopt, false);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->pulse_as_curves);
  EXPECT_TRUE(plan->pulse_steps.empty());
  EXPECT_TRUE(plan->pulse_durations.empty());
  EXPECT_TRUE(plan->filter_curve_starts.empty());
  EXPECT_TRUE(plan->filter_steps.empty());
}

TEST(GtTablePlan, RowFramesFollowTempoEvents) {
  SongBytes s;
  s.left[SPEED] = {0};
  s.right[SPEED] = {0};
  s.subtunes[0] = {{0, 0xFF, 0}, {1, 0xFF, 0}, {2, 0xFF, 0}};
  const Row end{0xFF, 0, 0, 0};
  s.patterns = {{{0x60, 1, 0x0F, 0x09}, {0x60, 1, 0, 0}, {0x60, 1, 0x0E, 0x01}, {0, 0, 0x0E, 0}, end},
                {{0, 0, 0x0F, 0x02}, {0, 0, 0x0F, 0x83}, end},
                {{0, 0, 0x0F, 0x04}, end}};
  const auto F = row_frames(song_of(s));
  // Voice 3's F04 wins row 0 over voice 1's F09; EXY of a (0, 0) row gives 1 frame; E00,
  // F02 and F83 make no event.
  EXPECT_EQ(F, (std::vector<uint64_t>{4, 4, 1, 1, 1}));
}

TEST(GtTablePlan, DurationsRunToTheNextNote) {
  SongBytes s;
  s.instruments = {{0, 0, 0, 1, 0, 0, 0, 2, 9}};
  s.left[PULSE] = {0x88, 0x00};
  s.right[PULSE] = {0x00, 0x00};
  const Row end{0xFF, 0, 0, 0};
  s.patterns = {{{0x60, 1, 0, 0}, {0x60, 1, 0, 0}, {0x60, 1, 3, 1}, {0xBD, 0, 0, 0}, end}};
  s.subtunes[0] = {{0, 0xFF, 0}, {0, 0xFF, 5}, {0, 0xFF, 5}};
  GtSong song = song_of(s);
  // A voice restarting at its first note loops back to it: the last note lasts to the end and
  // through the 3XY row (which neither starts nor ends a program) to the first note again.
  const std::vector<uint64_t> F(5, 6);
  const Durations d = program_durations(song, F, ProgramKind::Pulse);
  EXPECT_EQ(d.at(1), std::optional<uint64_t>(6 * 4));
  // Voices whose notes all lie before their loop point make the program unbounded.
  s.patterns.push_back({{0xBD, 0, 0, 0}, end});
  s.subtunes[0] = {{0, 1, 0xFF, 1}, {0, 1, 0xFF, 1}, {0, 1, 0xFF, 1}};
  song = song_of(s);
  EXPECT_EQ(program_durations(song, F, ProgramKind::Pulse).at(1), std::nullopt);
}

TEST(GtTablePlan, FilterCurveExactness) {
  const std::vector<uint8_t> l{0x00, 0xFF}, r{0x30, 0x01};
  EXPECT_TRUE(filter_curve_exact(l, r, 1, false));
  const std::vector<uint8_t> l2{0x00, 0x10, 0xFF}, r2{0x30, 0x03, 0x02};
  EXPECT_TRUE(filter_curve_exact(l2, r2, 1, false));
    // 130 cutoff rows: the curve reader stops at 120 rows, the table plays all of them.
  std::vector<uint8_t> l3(130, 0x00), r3(130);
  for (int i = 0; i < 130; ++i) r3[i] = uint8_t(i);
  EXPECT_FALSE(filter_curve_exact(l3, r3, 1, false));
}

TEST(GtTablePlan, PulseCurvesBudget) {
  // 63 programs of two Set rows cost 6 bytes each: 378 > 253, so every pulse program is flat.
  SongBytes s;
  s.instruments.clear();
  for (int i = 0; i < 63; ++i) {
    s.instruments.push_back({0, 0, 0, uint8_t(1 + 3 * i), 0, 0, 0, 2, 9});
    s.left[PULSE].insert(s.left[PULSE].end(), {0x81, 0x82, 0x00});
    s.right[PULSE].insert(s.right[PULSE].end(), {0x00, 0x00, 0x00});
  }
  auto plan = plan_tables(s.bytes(), 0, std::nullopt, false);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_FALSE(plan->pulse_as_curves);
  EXPECT_EQ(plan->pulse_steps.size(), 63u);
}

}  // namespace
