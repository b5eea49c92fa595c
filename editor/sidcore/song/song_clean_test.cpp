// Speed-table uses, unused patterns, instruments and programs, and the clean-ups.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"
#include "sidcore/song/song_data.h"
#include "sidcore/song/song_testing.h"

namespace {

Song song_with_patterns(std::size_t count, uint32_t steps = 4) {
  return song_testing::equal_patterns(count, steps);
}

void put_step(Song& s, std::size_t p, std::size_t k, std::array<uint8_t, 4> b) {
  std::copy(b.begin(), b.end(), s.pool[p].begin() + static_cast<std::ptrdiff_t>(k * 4));
}
void put_cmd(Song& s, std::size_t p, std::size_t k, std::array<uint8_t, 3> b) {
  std::copy(b.begin(), b.end(), s.cmds[p].begin() + static_cast<std::ptrdiff_t>(k * 3));
}

constexpr uint8_t kSpeedGlide = PatternStep::GLIDE | PatternStep::GLIDE_SPEED;

// Marks instrument i in use with a waveform lane.
void make_instrument(Song& s, std::size_t i, uint16_t wave_lane) {
  if (s.names.size() <= i) s.names.resize(i + 1);
  s.instruments[i][5] = 0xF8;
  s.instr_lanes[i] = {0, wave_lane, 0, 0, 0, 0};
}

}  // namespace

TEST(SpeedTable, UsesAndClean) {
  Song s = song_with_patterns(2);
  s.speeds = {{1, 0}, {2, 0}, {3, 0}};
  put_step(s, 1, 2, {40, kSpeedGlide, 0, 2});
  put_step(s, 1, 3, {40, PatternStep::GLIDE, 0, 1});  // no 0x20: names no entry
  s.automation[3].push_back({8, CMD_FX, 0, 3});       // FX. stopping a slide still counts
  put_cmd(s, 0, 0, {CMD_FX, 1, 9});                   // past the table: neither counts nor moves
  EXPECT_EQ(s.speed_uses(),
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_EQ(song::unused_speeds(s.speed_uses()), (std::vector<uint64_t>{0}));
  EXPECT_EQ(s.clean_speeds(), 1u);
  EXPECT_EQ(s.speeds, (std::vector<std::array<uint8_t, 2>>{{2, 0}, {3, 0}}));
  EXPECT_EQ(s.pool[1][2 * 4 + 3], 1);
  EXPECT_EQ(s.pool[1][3 * 4 + 3], 1);
  EXPECT_EQ(s.automation[3][0].p2, 2);
  EXPECT_EQ(s.cmds[0][2], 9);
  const Song before = s;
  EXPECT_EQ(s.clean_speeds(), 0u);
  EXPECT_EQ(s, before);
}

TEST(SpeedTable, Renumbering) {
  // Number 0 stays 0; kept entries count up from 1 in their old order; removed ones map to 0.
  const std::vector<uint64_t> removed{1, 3}, none{};
  EXPECT_EQ(song::speed_renumbering(removed, 5), (std::vector<uint32_t>{0, 1, 0, 2, 0, 3}));
  EXPECT_EQ(song::speed_renumbering(none, 4), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(song::speed_renumbering(none, 0), (std::vector<uint32_t>{0}));
  const std::vector<uint64_t> all{0, 1, 2};
  EXPECT_EQ(song::speed_renumbering(all, 3), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(UnusedPatterns, KeptCountsAsUsed) {
  Song s = song_with_patterns(4);
  s.arrangement[1] = {ClipInst{0, 0, 2, "", 0, 0}};
  s.kept = {ClipInst{0, 0, 3, "", 0, 0}};
  EXPECT_EQ(s.unused_patterns(), (std::vector<uint8_t>{0, 1}));
}

TEST(UnusedInstruments, PlayedAndWaveRepointTargets) {
  Song s = song_with_patterns(1);
  s.lanes.resize(12);
  s.lanes[9].data = {0x41};
  for (std::size_t i = 0; i < 4; ++i) make_instrument(s, i, static_cast<uint16_t>(1 + i));
  put_step(s, 0, 0, {30, 0, 1, 0});       // instrument 1 plays
  put_step(s, 0, 1, {0, 0, 2, 0});        // an empty step plays nothing
  s.instr_lanes[3][1] = 9;                // an RPT wave jumps to instrument 3's program
  put_cmd(s, 0, 2, {CMD_RPT, 1, 9});
  EXPECT_EQ(s.unused_instruments(), (std::vector<uint8_t>{0, 2}));
  make_instrument(s, 4, 9);  // a second holder of the program frees both
  EXPECT_EQ(s.unused_instruments(), (std::vector<uint8_t>{0, 2, 3, 4}));
}

TEST(RemoveInstruments, HighestFirstAndRenumbered) {
  Song s = song_with_patterns(1);
  for (std::size_t i = 0; i < 8; ++i) make_instrument(s, i, 0);
  s.names[7] = "seven";
  put_step(s, 0, 0, {30, 0, 5, 0});
  const std::vector<uint8_t> list{3, 7, 3, 40};
  EXPECT_EQ(s.remove_instruments(list), (std::vector<uint8_t>{7, 3}));
  EXPECT_EQ(s.names.size(), 6u);
  EXPECT_EQ(s.pool[0][2], 4);
}

TEST(UnusedPrograms, EveryKindOfReference) {
  Song s = song_with_patterns(1);
  s.lanes.assign(12, Lane{});
  s.instr_lanes = {};
  s.instr_lanes[50][2] = 1;  // an instrument past the count still holds its lane
  put_cmd(s, 0, 0, {CMD_VBC, 2, 0});
  put_cmd(s, 0, 1, {CMD_ARP, 3, 0});
  s.automation[1].push_back({0, CMD_RPT, 7, 4});  // any p1: its p2 names a lane
  s.lanes[5].kind = 5;
  s.lanes[5].name = "Cmaj";                        // a named arpeggio stays
  s.lanes[6].kind = 5;                             // an unnamed one goes
  EXPECT_EQ(s.unused_programs(), (std::vector<uint16_t>{6, 7, 8, 9, 10, 11}));
}

TEST(CleanPrograms, RenumbersSlotsAndOperands) {
  Song s = song_with_patterns(1);
  s.lanes.assign(7, Lane{});
  for (std::size_t i = 0; i < 7; ++i) s.lanes[i].data = {static_cast<uint8_t>(i)};
  s.instr_lanes = {};
  s.instr_lanes[0] = {1, 3, 4, 0, 0, 0};
  s.instr_lanes[1] = {60, 0, 0, 0, 0, 0};  // past the pool: becomes 0
  put_cmd(s, 0, 0, {CMD_ARP, 6, 0});
  put_cmd(s, 0, 1, {CMD_RPT, 2, 200});      // past the lanes: becomes 0
  s.automation[3].push_back({0, CMD_VBC, 4, 1});
  const auto map = s.clean_programs();
  const std::vector<std::optional<uint16_t>> expect{0, 1, std::nullopt, 2, 3, std::nullopt, 4};
  EXPECT_EQ(map, expect);
  ASSERT_EQ(s.lanes.size(), 5u);
  EXPECT_EQ(s.lanes[4].data, std::vector<uint8_t>{6});
  EXPECT_EQ(s.instr_lanes[0], (std::array<uint16_t, 6>{1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(s.instr_lanes[1][0], 0);
  EXPECT_EQ(s.cmds[0][1], 4);
  EXPECT_EQ(s.cmds[0][5], 0);
  EXPECT_EQ(s.automation[3][0].p1, 3);
}
