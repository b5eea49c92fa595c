// Competing commands: the items at each tick, their keys and where a step is heard.
#include <gtest/gtest.h>

#include "sidcore/song/song_compete.h"

using compete::Side;
using compete::TargetKey;

namespace {

Song song_with_patterns(std::size_t count, uint32_t steps = 8) {
  Song s = Song::new_song();
  // Zeroed steps and cells produce no items, since the velocity nibble and the command kind are
  // both 0. Only what a test writes can show up in its results.
  s.pool.assign(count, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(count, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  // Removes the clips new_song may have placed, so clip indices in the expectations start from 0.
  for (auto& v : s.arrangement) v.clear();
  return s;
}

// A cell is three bytes, kind first and p1 second; the third keeps its zero. Cell 2 thus writes
// bytes 6 and 7.
void put_cmd(Song& s, std::size_t p, std::size_t k, uint8_t kind, uint8_t p1 = 0) {
  s.cmds[p][k * 3] = kind;
  s.cmds[p][k * 3 + 1] = p1;
}

// Comparing phrases instead of keys also checks that the phrase table follows the order of
// TargetKey.
std::string shared(Side a, Side b) {
  const auto k = compete::target_key(a, b);
  return k ? compete::key_phrase(*k) : "none";
}

}  // namespace

TEST(TargetKey, PhrasesAndPlaces) {
  struct Case {
    Side a, b;
    const char* phrase;
  };
  // FLT shares the filter program with RPT 3 only when its p1 is 0; with p1 5 it keeps just the
  // routing, which still meets FRT across voices. The RPT pairs with p1 0 and 4 are identical on
  // both sides and still share nothing.
  for (const Case& c : {
           Case{{false, CMD_TMP, 3, 0}, {false, CMD_SWG, 0, 2}, "the tempo"},
           Case{{false, CMD_ARP, 1, 0}, {false, CMD_ARP, 2, 1}, "none"},
           Case{{false, CMD_ARP, 1, 1}, {false, CMD_ARP, 2, 1}, "the voice's arpeggio"},
           Case{{false, CMD_ADS, 0, 0}, {false, CMD_SR, 0, 0}, "the sustain and release"},
           Case{{false, CMD_ADS, 0, 0}, {false, CMD_AD, 0, 0}, "the attack and decay"},
           Case{{false, CMD_ADS, 0, 0}, {false, CMD_ADS, 0, 0}, "the attack and decay"},
           Case{{false, CMD_FLT, 0, 0}, {false, CMD_RPT, 3, 2}, "the filter program"},
           Case{{false, CMD_FLT, 5, 0}, {false, CMD_RPT, 3, 2}, "none"},
           Case{{false, CMD_FLT, 5, 0}, {false, CMD_FRT, 1, 1}, "the filter's routing"},
           Case{{true, 0, 0, 1}, {false, CMD_SR, 0, 1}, "the sustain and release"},
           Case{{false, CMD_RPT, 0, 0}, {false, CMD_RPT, 0, 0}, "none"},
           Case{{false, CMD_RPT, 4, 0}, {false, CMD_RPT, 4, 0}, "none"},
           Case{{false, CMD_RPT, 1, 0}, {false, CMD_RPT, 1, 0}, "the waveform program"},
           Case{{false, CMD_RPT, 2, 2}, {false, CMD_RPT, 2, 2}, "the pulse program"},
           Case{{false, CMD_VOL, 1, 0}, {false, CMD_VOL, 2, 0}, "the volume"},
           Case{{false, CMD_CTO, 1, 0}, {false, CMD_CTO, 2, 2}, "the filter's cutoff"},
           Case{{false, CMD_MRK, 1, 0}, {false, CMD_MRK, 2, 0}, "the voice's mark"},
           Case{{false, CMD_VIB, 1, 0}, {false, CMD_BND, 2, 0}, "the voice's one effect"},
           Case{{false, CMD_VBC, 1, 0}, {false, CMD_FX, 2, 0}, "the voice's one effect"},
           Case{{false, CMD_NONE, 0, 0}, {false, CMD_NONE, 0, 0}, "none"},
           Case{{false, 17, 0, 0}, {false, 17, 0, 0}, "none"},
       })
    EXPECT_EQ(shared(c.a, c.b), c.phrase) << int(c.a.kind) << " vs " << int(c.b.kind);
}

TEST(CompetingCommands, ItemsInTheirOrder) {
  Song s = song_with_patterns(3);
  // The clip on voice 0 starts at tick 10, so step 2 falls on tick 12 and gives two items, this
  // command and the velocity set below. Steps 3 to 5 lie inside the queried ticks too, and each
  // must add nothing.
  put_cmd(s, 0, 2, CMD_TMP, 4);
  s.pool[0][2 * 4] = 40;
  s.pool[0][2 * 4 + 3] = 0x90;  // a velocity
  s.pool[0][3 * 4] = 40;        // velocity nibble 0: no item
  s.pool[0][4 * 4] = 41;
  s.pool[0][4 * 4 + 1] = PatternStep::GLIDE;
  s.pool[0][4 * 4 + 3] = 0x90;  // a glided note: no item
  s.pool[0][5 * 4] = 96;
  s.pool[0][5 * 4 + 3] = 0x90;  // gate off: no item
  put_cmd(s, 1, 0, CMD_SWG, 1);
  put_cmd(s, 2, 1, CMD_VOL, 9);  // covered by the later clip on voice 1
  s.arrangement[0] = {ClipInst{10, 0, 0, "", 0, 0}};
  // The first clip would play its step 1, the VOL, at tick 12, but the second clip starts there
  // and hides it. Tick 12 therefore gives step 0 of pattern 1, the SWG, with clip index 1.
  s.arrangement[1] = {ClipInst{11, 0, 2, "", 0, 4}, ClipInst{12, 0, 1, "", 0, 2}};
  // The events are out of tick order on purpose for the scan: tick 20 is the excluded end of the
  // query, and the event after it at tick 14 has kind 0, so only tick 12 counts.
  s.automation[3] = {{12, CMD_VOL, 3, 0}, {20, CMD_VOL, 4, 0}, {14, 0, 0, 0}};
  s.automation[1] = {{12, CMD_ARP, 2, 0}};
  const auto map = compete::competing_commands(s, 12, 20);
  // One entry proves that the silent steps and the skipped events left no empty lists behind.
  ASSERT_EQ(map.size(), 1u);
  const auto& items = map.at(12);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (compete::CompeteItem{0, 0, 2, 0, 0, false, CMD_TMP, 4}));
  EXPECT_EQ(items[1], (compete::CompeteItem{1, 0, 2, 0, 0, true, 0, 0}));
  EXPECT_EQ(items[2], (compete::CompeteItem{0, 1, 0, 1, 1, false, CMD_SWG, 1}));
  // Lane 1 comes before lane 3 although the test fills lane 3 first: the order follows the lane
  // number.
  EXPECT_EQ(items[3], (compete::CompeteItem{2, 0, 0, 1, 0, false, CMD_ARP, 2}));
  EXPECT_EQ(items[4], (compete::CompeteItem{2, 0, 0, 3, 0, false, CMD_VOL, 3}));
  // Tick 20 was left out above as the end of the range; as its start it is included.
  EXPECT_EQ(compete::competing_commands(s, 20, 21).at(20).size(), 1u);
  // The earliest clip starts at tick 10, which is this query's excluded end.
  EXPECT_TRUE(compete::competing_commands(s, 0, 10).empty());
}

TEST(StepPlaces, EveryVisiblePlaceOfAStep) {
  Song s = song_with_patterns(2);
  // The second clip covers ticks 4 and 5, which splits the first into two visible spans: steps 0
  // to 3, then steps 6 and 7.
  s.arrangement[0] = {ClipInst{0, 0, 0, "", 0, 0}, ClipInst{4, 0, 1, "", 0, 2}};
  // Starts at step 2 with length 4, so it plays steps 2 to 5 on ticks 32 to 35.
  s.arrangement[2] = {ClipInst{32, 0, 0, "", 2, 4}};
  // On voice 2 the tick is 32 + (3 - 2) = 33.
  EXPECT_EQ(compete::step_places(s, 0, 3),
            (std::vector<compete::StepPlace>{{0, 0, 3}, {2, 0, 33}}));
  // Ticks 4 and 5 of voice 0 play pattern 1, so steps 4 and 5 are heard on voice 2 only.
  EXPECT_EQ(compete::step_places(s, 0, 5), (std::vector<compete::StepPlace>{{2, 0, 35}}));
  // Step 6 is heard again on voice 0 once the covering clip ends, while voice 2 has already
  // stopped after step 5.
  EXPECT_EQ(compete::step_places(s, 0, 6), (std::vector<compete::StepPlace>{{0, 0, 6}}));
  // Pattern 1 has eight steps, but its only clip is two ticks long and plays steps 0 and 1.
  EXPECT_TRUE(compete::step_places(s, 1, 2).empty());
}
