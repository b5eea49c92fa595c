// The capacity report's places: where each sequence, command row, orderlist and swing program is
// used, checked against the song's own clips, cells and lane events.
#include "sidcore/pack3/pass/capacity_uses.h"

#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/song/song_testing.h"

#include "sidcore/pack3/pass/capacity_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <tuple>

namespace pack3 {
namespace {

using song_testing::clip;

using testing::orderlist_entries;
using testing::table_named;

// (voice, tick, clip index or -1, automation) of each place.
using Where = std::tuple<int, uint32_t, long, int>;
std::set<Where> wheres(const std::vector<RowPlace>& places) {
  std::set<Where> out;
  for (const RowPlace& p : places)
    out.insert({p.voice, p.tick, p.clip_index ? long(*p.clip_index) : -1L, p.source});
  return out;
}

TEST(CapacityPlaces, EachRowNamesTheClipsCellsAndLaneEventsThatUseIt) {
  Song s = song_testing::song_with_patterns({4});
  s.arrangement[0] = {clip(0, 0, 4), clip(8, 0, 4)};
  s.pool[0][0] = 30;  // a note on step 0
  s.pool[0][2] = 1;
  s.cmds[0][3] = CMD_VOL, s.cmds[0][4] = 9;         // VOL 9 on step 1
  s.cmds[0][9] = CMD_TMP, s.cmds[0][10] = 4;        // TMP 4 on step 3
  s.automation[0] = {LaneEvent{5, CMD_VOL, 9, 0}};  // V1's lane, in the gap between the clips
  CapacitySlot slot;
  auto packed = main_pass(s, PackOptions::for_song(s), &slot);
  ASSERT_TRUE(packed) << packed.error();
  ASSERT_TRUE(slot);

  // The VOL 9 row: both clips' cells and the lane's event, each where it stands.
  const CapacityEntry& commands = table_named(*slot, "commands");
  const PlacementRow* vol = nullptr;
  for (const CapacityDetail& d : commands.details) {
    ASSERT_TRUE(d.placement);
    for (const RowPlace& p : d.placement->places)
      if (p.cell && p.cell->kind == CMD_VOL) vol = &*d.placement;
  }
  ASSERT_NE(vol, nullptr);
  EXPECT_EQ(wheres(vol->places), (std::set<Where>{{0, 1, 0, 0}, {0, 9, 1, 0}, {0, 5, -1, 1}}));
  for (const RowPlace& p : vol->places) EXPECT_EQ(p.cell, (PatternCommand{CMD_VOL, 9, 0}));

  // The two clips play one sequence: its places are the two clips.
  const CapacityEntry& sequences = table_named(*slot, "sequences");
  bool both = false;
  for (const CapacityDetail& d : sequences.details) {
    ASSERT_TRUE(d.placement);
    EXPECT_EQ(d.placement->extra, packed->sequences[d.placement->start - 1].size());
    if (wheres(d.placement->places) == std::set<Where>{{0, 0, 0, 0}, {0, 8, 1, 0}}) both = true;
  }
  EXPECT_TRUE(both);

  // Each voice's orderlist: one place for every sequence it plays.
  const CapacityEntry& lists = table_named(*slot, "orderlist");
  ASSERT_EQ(lists.details.size(), 3u);
  for (std::size_t v = 0; v < 3; ++v) {
    const PlacementRow& r = *lists.details[v].placement;
    EXPECT_EQ(r.start, v);
    EXPECT_EQ(r.length, packed->orderlists[v].size());
    EXPECT_EQ(r.places.size(), orderlist_entries(packed->orderlists[v])) << "voice " << v;
  }

  // The swing table: the song's own tempo first, then TMP 4's program, used by both clips' cells.
  const CapacityEntry& swing = table_named(*slot, "swing");
  ASSERT_EQ(swing.details.size(), 2u);
  EXPECT_EQ(wheres(swing.details[1].placement->places), (std::set<Where>{{0, 3, 0, 0}, {0, 11, 1, 0}}));
  EXPECT_EQ(swing.details[1].placement->length, 4u);
}

// A clip laid over part of a longer one hides it there: each use names the clip that plays its
// tick, before, inside and after the cover, and in a later clip past a gap.
TEST(CapacityPlaces, AUseNamesTheClipThatPlaysItsTickWhereClipsOverlap) {
  Song s = song_testing::song_with_patterns({8, 2});
  // clip 0: pattern 0 on ticks 0-7; clip 1: pattern 1 over ticks 3-4; clip 2: pattern 0 on 12-19
  s.arrangement[0] = {clip(0, 0, 8), clip(3, 1, 2), clip(12, 0, 8)};
  for (std::size_t step : {1u, 6u}) s.cmds[0][step * 3] = CMD_VOL, s.cmds[0][step * 3 + 1] = 9;
  s.cmds[1][0] = CMD_VOL, s.cmds[1][1] = 9;
  CapacitySlot slot;
  auto packed = main_pass(s, PackOptions::for_song(s), &slot);
  ASSERT_TRUE(packed) << packed.error();
  ASSERT_TRUE(slot);
  std::vector<RowPlace> vol;
  for (const CapacityDetail& d : table_named(*slot, "commands").details) {
    ASSERT_TRUE(d.placement);
    for (const RowPlace& p : d.placement->places)
      if (p.cell && p.cell->kind == CMD_VOL) vol.push_back(p);
  }
  EXPECT_EQ(wheres(vol),
            (std::set<Where>{{0, 1, 0, 0}, {0, 3, 1, 0}, {0, 6, 0, 0}, {0, 13, 2, 0}, {0, 18, 2, 0}}));
}

// The report moves into the caller's slot whole (the packed song then holds none), the same
// report a pass without a slot leaves in the packed song; each line writes its text in the
// report's form from the span it lists.
TEST(CapacityPlaces, TheSlotTakesTheWholeReportAndEachLineWritesItsText) {
  Song s = song_testing::song_with_patterns({4});
  s.arrangement[0] = {clip(0, 0, 4), clip(8, 0, 4)};
  s.pool[0][0] = 30, s.pool[0][2] = 1;
  s.cmds[0][3] = CMD_VOL, s.cmds[0][4] = 9;   // VOL 9 on step 1
  s.cmds[0][9] = CMD_TMP, s.cmds[0][10] = 4;  // TMP 4 on step 3
  CapacitySlot slot;
  auto packed = main_pass(s, PackOptions::for_song(s), &slot);
  ASSERT_TRUE(packed) << packed.error();
  ASSERT_TRUE(slot);
  EXPECT_TRUE(packed->capacity.empty());
  auto alone = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_EQ(alone->capacity, *slot);

  struct Case {
    const char* table;
    const char* form;
  };
  const Case cases[] = {
      {"sequences", R"(sequence \d+:( \(clip ([0-9A-F]{2}|--), voice [1-3], tick \d+\))*)"},
      {"commands", R"(row \d+: kind \d+ \(\d+, \d+\))"},
      {"orderlist", R"(voice [0-2]: \d+ bytes)"},
      {"wave", R"(\d+-\d+ ([0-9A-F]{2}(, [0-9A-F]{2})*|\(a command's program\)))"},
      {"swing", R"(tempo \d+ swing \$[0-9a-f]{4} at \d+, \d+ tick\(s\))"},
  };
  for (const Case& c : cases) {
    const CapacityEntry& e = table_named(*slot, c.table);
    ASSERT_FALSE(e.details.empty()) << c.table;
    for (const CapacityDetail& d : e.details) {
      ASSERT_TRUE(d.placement) << c.table;
      EXPECT_TRUE(std::regex_match(d.text(), std::regex(c.form))) << c.table << ": " << d.text();
    }
  }
  // The numbers each text gives are its span's.
  const PlacementRow& seq = *table_named(*slot, "sequences").details.front().placement;
  EXPECT_EQ(table_named(*slot, "sequences")
                .details.front()
                .text()
                .rfind("sequence " + std::to_string(seq.start - 1) + ":", 0),
            0u);
  const PlacementRow& program = *table_named(*slot, "wave").details.front().placement;
  EXPECT_EQ(table_named(*slot, "wave")
                .details.front()
                .text()
                .rfind(std::to_string(program.start) + "-" +
                           std::to_string(program.start + program.length - 1) + " ",
                       0),
            0u);
  const CapacityDetail& tmp = table_named(*slot, "swing").details[1];
  EXPECT_EQ(tmp.text().rfind("tempo 4 swing $", 0), 0u) << tmp.text();
  EXPECT_NE(tmp.text().find(" at " + std::to_string(tmp.placement->start - 1) + ", "), std::string::npos)
      << tmp.text();
  for (std::size_t v = 0; v < 3; ++v)
    EXPECT_EQ(table_named(*slot, "orderlist").details[v].text(),
              "voice " + std::to_string(v) + ": " + std::to_string(packed->orderlists[v].size()) + " bytes");
}

}  // namespace
}  // namespace pack3
