// Order lists, playback positions, the state before a tick and free automation ticks.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"
#include "sidcore/song/song_testing.h"

namespace {

// No locator end, so the order lists end where the clips do.
Song song_with_patterns(std::initializer_list<uint32_t> steps) {
  Song s = song_testing::song_with_patterns(steps);
  s.loop_b = 0;
  return s;
}

using song_testing::clip;

// The pattern index is checked by at(), the step is not, so callers must keep it inside the
// pattern they made.
void set_cell(Song& s, std::size_t pattern, std::size_t step, PatternCommand c) {
  uint8_t* b = s.cmds.at(pattern).data() + step * CMD_BYTES;
  b[0] = c.kind;
  b[1] = c.p1;
  b[2] = c.p2;
}

using Pieces = std::vector<OrderPiece>;

}  // namespace

TEST(OrderLists, LongSpansAndGapsSplitInto255TickPieces) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(0, 0, 300)};
  // The 600 silent ticks split into 255, 255 and 90, which puts the clip's first piece at index 3.
  s.arrangement[1] = {clip(600, 0, 300)};
  const OrderLists lists = s.order_lists();
  EXPECT_EQ(lists[0].pieces, (Pieces{{0, 255}, {0, 45}}));
  EXPECT_EQ(lists[1].pieces, (Pieces{{-1, 255}, {-1, 255}, {-1, 90}, {0, 255}, {0, 45}}));
  EXPECT_EQ(lists[2].pieces, (Pieces{{-1, 1}}));
  EXPECT_EQ(lists[0].restart, 0);
  EXPECT_EQ(lists[1].restart, 3);  // the first clip by start is where tunerestart 0 restarts
}

TEST(OrderLists, FillEndKeepsVoicesInStep) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(0, 0, 128)};
  s.arrangement[1] = {clip(32, 0, 32)};
  // This flag alone turns on the fill. The fill end is 128, the end of voice 0's clip, so voice 1
  // gets 64 silent ticks after its own clip ends at 64.
  s.params.last_clip_wins = true;
  OrderLists lists = s.order_lists();
  EXPECT_EQ(lists[0].pieces, (Pieces{{0, 128}}));
  EXPECT_EQ(lists[1].pieces, (Pieces{{-1, 32}, {0, 32}, {-1, 64}}));
  EXPECT_EQ(lists[1].restart, 0);
  EXPECT_EQ(lists[2].pieces, (Pieces{{-1, 1}}));  // an empty voice gets no fill

  // Valid locators fill the same way; locators that do not run forward do not.
  s.params.last_clip_wins = false;
  s.loop_on = true;
  s.loop_a = 0;
  s.loop_r = 16;
  // The locator end is 64, yet the voice is still filled to 128, because the longer clip reaches
  // past the locator.
  s.loop_b = 64;
  EXPECT_EQ(s.order_lists()[1].pieces, (Pieces{{-1, 32}, {0, 32}, {-1, 64}}));
  // A restart equal to the end fails the strict comparison, so the fill is off and voice 1
  // restarts at piece 1, after its opening gap.
  s.loop_r = 64;
  lists = s.order_lists();
  EXPECT_EQ(lists[1].pieces, (Pieces{{-1, 32}, {0, 32}}));
  EXPECT_EQ(lists[1].restart, 1);
}

TEST(OrderLists, RestartFollowsTheTunerestartClip) {
  Song s = song_with_patterns({16});
  // Clip 1 becomes the restart clip; the 300-tick clip before it takes two pieces, so the restart
  // is 2.
  s.params.tunerestart = 1;
  s.arrangement[0] = {clip(0, 0, 300), clip(300, 0, 10)};
  EXPECT_EQ(s.order_lists()[0].pieces, (Pieces{{0, 255}, {0, 45}, {1, 10}}));
  EXPECT_EQ(s.order_lists()[0].restart, 2);
  // A later clip at the same start hides the restart clip wholly: the restart stays 0.
  s.arrangement[0].push_back(clip(300, 0, 10));
  EXPECT_EQ(s.order_lists()[0].pieces, (Pieces{{0, 255}, {0, 45}, {2, 10}}));
  EXPECT_EQ(s.order_lists()[0].restart, 0);
}

TEST(OrderTiming, RunsTotalsAndLoopStart) {
  Song s = song_with_patterns({16});
  s.params.tunerestart = 1;
  s.arrangement[0] = {clip(600, 0, 300), clip(900, 0, 20)};
  const OrderTiming t = s.order_timing()[0];
  EXPECT_EQ(t.lengths, (std::vector<uint32_t>{255, 255, 90, 255, 45, 20}));
  using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
  // Pieces cut from one span share a start and a length: the first three all report the 600-tick
  // gap, and the next two the 300-tick clip.
  EXPECT_EQ(t.runs, (Runs{{0, 600}, {0, 600}, {0, 600}, {600, 300}, {600, 300}, {900, 20}}));
  EXPECT_EQ(t.total, 920u);
  // The restart is piece 5, so the loop start is the sum of the five lengths before it, 255 + 255
  // + 90 + 255 + 45.
  EXPECT_EQ(t.loop_start, 900u);
  const OrderTiming empty = s.order_timing()[2];
  EXPECT_EQ(empty.lengths, (std::vector<uint32_t>{1}));
  EXPECT_EQ(empty.total, 1u);
  EXPECT_EQ(empty.loop_start, 0u);
}

TEST(OrderPositions, WrapFromTheLoopStart) {
  Song s = song_with_patterns({16});
  s.params.tunerestart = 1;
  s.arrangement[0] = {clip(0, 0, 16), clip(16, 0, 32)};  // loop start 16, total 48
  s.arrangement[1] = {clip(0, 0, 300)};                   // restart clip 1 missing: restart 0
  struct Case {
    uint32_t tick;
    OrderPosition v0, v1;
  };
  // At tick 299 voice 0 is at 16 + 283 % 32 = 43, step 27 of piece 1, while voice 1 is on its last
  // tick and wraps to 0 at 300. The huge tick checks the arithmetic near the 32-bit limit: voice 1
  // gives 4000000000 % 300 = 100.
  const std::vector<Case> cases{
      {0, {0, 0}, {0, 0}},      {15, {0, 15}, {0, 15}},   {16, {1, 0}, {0, 16}},
      {47, {1, 31}, {0, 47}},   {48, {1, 0}, {0, 48}},    {100, {1, 20}, {0, 100}},
      {299, {1, 27}, {1, 44}},  {300, {1, 28}, {0, 0}},   {4000000000u, {1, 16}, {0, 100}},
  };
  for (const Case& c : cases) {
    const auto pos = s.order_positions(c.tick);
    EXPECT_EQ(pos[0], c.v0) << c.tick;
    EXPECT_EQ(pos[1], c.v1) << c.tick;
    EXPECT_EQ(pos[2], (OrderPosition{0, 0})) << c.tick;  // the empty voice
  }
}

TEST(OrderEntryAt, ClipAndTickOfAPosition) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(600, 0, 300)};
  EXPECT_EQ(s.order_entry_at(0, 3, 10), (OrderEntry{0, 610}));
  // Piece 4 is the clip's second part, after 600 silent ticks and 255 of the clip, so step 1 is
  // tick 856.
  EXPECT_EQ(s.order_entry_at(0, 4, 1), (OrderEntry{0, 856}));
  EXPECT_EQ(s.order_entry_at(0, 0, 5), (OrderEntry{-1, 5}));
  EXPECT_EQ(s.order_entry_at(0, 9, 2), (OrderEntry{-1, 902}));  // past the list: all lengths
  EXPECT_EQ(s.order_entry_at(1, 0, 0), (OrderEntry{-1, 0}));
}

TEST(StateBefore, EmptyAtTickZero) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(0, 0)};
  set_cell(s, 0, 0, {CMD_TMP, 3, 0});
  s.automation[3] = {{0, CMD_SWG, 1, 0}};
  // Both commands sit on tick 0 and only earlier ticks count, so neither is collected and the
  // ticks since a swing are 0 too.
  EXPECT_EQ(s.state_before(0), StateBefore{});
}

TEST(StateBefore, LastCommandOfEachKindPerVoice) {
  Song s = song_with_patterns({16});
  s.arrangement[1] = {clip(0, 0)};
  set_cell(s, 0, 12, {CMD_TMP, 3, 0});
  // Lane 3 is the global lane and reports as voice 0, so its command does not replace the same
  // kind from voice 1's clip.
  s.automation[3] = {{8, CMD_TMP, 5, 0}};
  using Cmds = std::vector<StateCommand>;
  EXPECT_EQ(s.state_before(16).commands, (Cmds{{0, CMD_TMP, 5, 0}, {1, CMD_TMP, 3, 0}}));
  // A later event in the same lane replaces the one at tick 8. The result stays in tick order, 10
  // before 12.
  s.automation[3].push_back({10, CMD_TMP, 7, 0});
  EXPECT_EQ(s.state_before(16).commands, (Cmds{{0, CMD_TMP, 7, 0}, {1, CMD_TMP, 3, 0}}));
  // The cell at tick 12 has not played before tick 12.
  EXPECT_EQ(s.state_before(12).commands, (Cmds{{0, CMD_TMP, 7, 0}}));
}

TEST(StateBefore, EqualTicksVoiceLaneOverClipOverGlobal) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(0, 0)};
  set_cell(s, 0, 4, {CMD_CTO, 1, 0});
  set_cell(s, 0, 5, {CMD_VOL, 9, 0});
  s.automation[0] = {{4, CMD_CTO, 2, 0}};
  s.automation[3] = {{5, CMD_VOL, 3, 0}};
  using Cmds = std::vector<StateCommand>;
  // At tick 4 the voice lane's 2 beats the cell's 1; at tick 5 the cell's 9 beats the global
  // lane's 3.
  EXPECT_EQ(s.state_before(16).commands, (Cmds{{0, CMD_CTO, 2, 0}, {0, CMD_VOL, 9, 0}}));
}

TEST(StateBefore, OnlyStateSettingKinds) {
  Song s = song_with_patterns({16});
  s.arrangement[2] = {clip(0, 0, 0, 2)};  // plays steps 2.. of its pattern from tick 0
  set_cell(s, 0, 1, {CMD_FLT, 1, 1});     // before the clip's offset: never plays
  // A re-point counts only when its first parameter is 3, so this one is left out and the next is
  // kept.
  set_cell(s, 0, 2, {CMD_RPT, 2, 5});
  set_cell(s, 0, 3, {CMD_RPT, 3, 6});
  set_cell(s, 0, 4, {CMD_ARP, 7, 0});
  set_cell(s, 0, 5, {CMD_MRK, 1, 0});
  set_cell(s, 0, 6, {17, 1, 0});
  set_cell(s, 0, 7, {CMD_FRT, 2, 0});
  using Cmds = std::vector<StateCommand>;
  EXPECT_EQ(s.state_before(16).commands, (Cmds{{2, CMD_RPT, 3, 6}, {2, CMD_FRT, 2, 0}}));
  s.params.arp_sticky = 1;
  // With the offset of 2, steps 3, 4 and 7 play at ticks 1, 2 and 5, so the CMD_ARP entry lands
  // between the other two.
  EXPECT_EQ(s.state_before(16).commands,
            (Cmds{{2, CMD_RPT, 3, 6}, {2, CMD_ARP, 7, 0}, {2, CMD_FRT, 2, 0}}));
}

TEST(StateBefore, TicksSinceTheLastSwing) {
  Song s = song_with_patterns({16});
  s.arrangement[2] = {clip(0, 0)};
  set_cell(s, 0, 5, {CMD_SWG, 0x21, 0});
  EXPECT_EQ(s.state_before(20).since_swing, 15u);
  // The swing at tick 5 has not played yet at tick 5, so the count still runs from tick 0.
  EXPECT_EQ(s.state_before(5).since_swing, 5u);
  s.automation[3] = {{12, CMD_SWG, 0x11, 0}};
  const StateBefore b = s.state_before(20);
  // The latest swing on any voice sets the count, here 20 - 12 from the global lane, although
  // voice 2 keeps its own command.
  EXPECT_EQ(b.since_swing, 8u);
  EXPECT_EQ(b.commands.size(), 2u);  // voices 0 (global) and 2 keep their own SWG
}

TEST(FreeLaneTick, Cases) {
  struct Case {
    std::vector<uint16_t> taken;
    uint16_t start, span;
    std::optional<uint16_t> free;
  };
  // A span of 1 from tick 10 covers both 10 and 11, so with both taken there is no free tick.
  // Ranges that would pass 65535 stop there and do not wrap to 0.
  const std::vector<Case> cases{
      {{}, 10, 0, 10},
      {{10, 11}, 10, 5, 12},
      {{10, 11}, 10, 1, std::nullopt},
      {{}, 65535, 3, 65535},
      {{65535}, 65535, 3, std::nullopt},
      {{65534}, 65534, 9, 65535},
      {{65534, 65535}, 65534, 9, std::nullopt},
  };
  for (const Case& c : cases) {
    Song s = song_with_patterns({16});
    for (uint16_t t : c.taken) s.automation[3].push_back({t, CMD_TMP, 4, 0});
    s.automation[1] = {{c.start, CMD_CTO, 1, 0}};  // another lane's events do not count
    EXPECT_EQ(s.free_lane_tick(3, c.start, c.span), c.free) << c.start << "+" << c.span;
  }
  // Lane 4 lies past the three voice lanes and the global one, so no tick is offered even though
  // nothing is taken.
  EXPECT_EQ(song_with_patterns({}).free_lane_tick(4, 0, 0), std::nullopt);
}
