// The loop-range song of the export: spans, the cut at the loop point, events in both spans.
#include <gtest/gtest.h>

#include "sidcore/song/song_export.h"

namespace {

// The arguments are the start, loop and end points. The single pattern has 64 steps, so a clip of
// length 0 from tick 0 reaches tick 64.
Song looped(uint32_t a, uint32_t r, uint32_t b) {
  Song s = Song::new_song();
  s.pool.assign(1, std::vector<uint8_t>(64 * STEP_BYTES, 0));
  s.cmds.assign(1, std::vector<uint8_t>(64 * CMD_BYTES, 0));
  for (auto& v : s.arrangement) v.clear();
  s.loop_on = true;
  s.loop_a = a;
  s.loop_r = r;
  s.loop_b = b;
  return s;
}

}  // namespace

TEST(LoopRangeSong, NothingWithoutValidLocators) {
  Song s = looped(16, 32, 64);
  s.loop_on = false;
  EXPECT_FALSE(s.loop_range_song());
  // The loop point must lie strictly before the end; the next two calls put the start on the end
  // and then past it.
  EXPECT_FALSE(looped(16, 64, 64).loop_range_song());
  EXPECT_FALSE(looped(64, 8, 64).loop_range_song());
  EXPECT_FALSE(looped(70, 8, 64).loop_range_song());
}

TEST(LoopRangeSong, OneSpanCutAtTheLoopPoint) {
  Song s = looped(16, 32, 64);
  s.arrangement[1] = {ClipInst{0, 3, 0, "Long", 0, 0}};  // len 0: to its pattern's end, 64
  s.speeds = {{1, 2}};
  const auto r = s.loop_range_song();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->loop_tick, 16u);
  EXPECT_EQ(r->end_tick, 48u);
  // The loop point 32 is 16 ticks into the range, so the clip is cut there into steps 16..32 and
  // 32..64.
  EXPECT_EQ(r->song.arrangement[1], (std::vector<ClipInst>{{0, 3, 0, "Long", 16, 16},
                                                           {16, 3, 0, "Long", 32, 32}}));
  EXPECT_EQ(r->song.speeds, s.speeds);
  // The copied song keeps its locators as they were; the new positions are given by loop_tick and
  // end_tick.
  EXPECT_EQ(r->song.loop_a, 16u);
}

TEST(LoopRangeSong, TwoSpansWhenTheLoopPointComesFirst) {
  Song s = looped(16, 8, 24);
  s.automation[3] = {{20, CMD_VOL, 5, 0}, {10, CMD_TMP, 4, 0}, {30, CMD_VOL, 1, 0}};
  s.arrangement[0] = {ClipInst{4, 0, 0, "", 2, 16}};  // ticks 4 to 20
  // Tick 12 shows step 12 - 4 + 2 = 10 of the pattern, and a cell takes three bytes.
  s.cmds[0][(12 - 4 + 2) * 3] = CMD_TMP;               // a TMP at tick 12 is in force at 16
  s.cmds[0][(12 - 4 + 2) * 3 + 1] = 7;
  const auto r = s.loop_range_song();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->loop_tick, 8u);
  EXPECT_EQ(r->end_tick, 24u);
  // Tick 20 lies in both spans and lands on 4 and 20, tick 10 only in the second, tick 30 in
  // neither. The result follows the input order and is not sorted by tick.
  EXPECT_EQ(r->song.automation[3],
            (std::vector<LaneEvent>{{4, CMD_VOL, 5, 0}, {20, CMD_VOL, 5, 0}, {10, CMD_TMP, 4, 0}}));
  // The first span shows ticks 16..20 from step 14, the second 8..20 from step 6.
  EXPECT_EQ(r->song.arrangement[0], (std::vector<ClipInst>{{0, 0, 0, "", 14, 4},
                                                           {8, 0, 0, "", 6, 12}}));
  // Keeps the comparison below from passing on two empty states.
  ASSERT_FALSE(r->state.commands.empty());
  EXPECT_EQ(r->state, s.state_before(16));
}

TEST(MapLaneEvents, DropsTicksPast65535) {
  const std::vector<LaneEvent> events{{65530, CMD_VOL, 1, 0}, {5, CMD_VOL, 2, 0}};
  const std::vector<song::TickSpan> spans{{0, 65536, 10}, {0, 8, 0}};
  // 65530 + 10 = 65540 is dropped, while the event at 5 is copied to 15 and 5, one for each span.
  EXPECT_EQ(song::map_lane_events(events, spans),
            (std::vector<LaneEvent>{{15, CMD_VOL, 2, 0}, {5, CMD_VOL, 2, 0}}));
}
