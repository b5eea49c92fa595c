// Competition questions, moves between the CMD row and the voice lane, slide refusal texts, and
// the command and lane-event writes they rest on.
#include <gtest/gtest.h>

#include "mapping/compete_texts.h"
#include "mapping/mapping_testing.h"

namespace {

using namespace mapping_testing;

// Skips nothing, so every sounding command counts.
const app::SkipSounding kNone = [](const compete::CompeteItem&) { return false; };

// The clip starts at tick 90, so its step 6 plays at 96, where the SWG lies, while step 5 plays at
// 95 and meets nothing.
TEST(FirstCompetitor, ATempoMeetsASwingOnTheGlobalLane) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 1, 90, 16);
  s.automation[3] = {{96, CMD_SWG, 0x12, 0x20}};
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 6), {false, CMD_TMP, 6}, kNone),
            "the global lane's SWG at tick 96 sets the tempo too");
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 5), {false, CMD_TMP, 6}, kNone), std::nullopt);
}

// At the same tick an ARP on voice 2's lane leaves voice 1 alone, but the cutoff is shared by the
// song, so a CTO there clashes with one put on voice 1's lane.
TEST(FirstCompetitor, WhatBelongsToAVoiceAndWhatToTheSong) {
  Song s = empty_song();
  s.automation[1] = {{8, CMD_ARP, 3, 0}, {9, CMD_CTO, 3, 0}};
  auto lane0 = [&](uint32_t t, app::Candidate c) {
    return app::first_competitor(s, app::CommandPlace::lane_tick(0, t), c, kNone);
  };
  EXPECT_EQ(lane0(8, {false, CMD_ARP, 2}), std::nullopt);
  EXPECT_EQ(lane0(9, {false, CMD_CTO, 2}), "voice 2's lane's CTO at tick 9 sets the filter's cutoff too");
  // The Global lane counts as voice 1.
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::lane_tick(3, 9), {false, CMD_CTO, 2}, kNone),
            "voice 2's lane's CTO at tick 9 sets the filter's cutoff too");
}

// What is set decides the clash, not the kind: a velocity meets an SR., and a FLT meets an RPT. p1
// counts as well: FLT with p1 0 clashes with RPT 3, 1, while FLT with p1 1 does not.
TEST(FirstCompetitor, VelocitiesFiltersAndRepoints) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 8, 0, "Lead");
  set_step(s, p, 2, {40, 0, 1, 0x00});  // no velocity of its own yet
  s.automation[0] = {{2, CMD_SR, 0xF0, 0}, {3, CMD_AD, 0x11, 0}, {4, CMD_RPT, 3, 1}};
  // This velocity sounds at tick 3 itself, so the question about step 3 needs a filter that drops
  // it by pattern and step.
  set_step(s, p, 3, {40, 0, 1, 0x80});
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 2), {true, 0, 0}, kNone),
            "voice 1's lane's SR. at tick 2 sets the sustain and release too");
  // Skipping its own velocity, it meets only the AD., which sets nothing it sets.
  auto own_velocity = [&](const compete::CompeteItem& c) { return c.origin == 1 && c.pattern == p && c.step == 3; };
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 3), {true, 0, 0}, own_velocity), std::nullopt);
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 4), {false, CMD_FLT, 1}, kNone), std::nullopt);
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 4), {false, CMD_FLT, 0}, kNone),
            "voice 1's lane's RPT at tick 4 sets the filter program too");
  // A clip's own command is described with its clip.
  set_cell(s, p, 5, {CMD_VOL, 3, 0});
  // The clip starts at tick 0, so its step 5 falls on the Global lane's tick 5.
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::lane_tick(3, 5), {false, CMD_VOL, 9}, kNone),
            "the VOL in clip 03: Lead on voice 1 at tick 5 sets the volume too");
}

// Step 1 plays at ticks 41 and 81 on voice 2 and at tick 1 on voice 3, each with a MRK waiting.
// Tick 41 is named: the lower voice goes before the earlier tick, and within a voice the earlier
// tick wins although the lane stores 81 first.
TEST(FirstCompetitor, LinkedCopiesAreAskedInVoiceThenTickOrder) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 2, 0, 8);
  ClipInst copy = s.arrangement[2][0];
  copy.start = 40;
  s.arrangement[1].push_back(copy);
  copy.start = 80;
  s.arrangement[1].push_back(copy);
  s.automation[1] = {{81, CMD_MRK, 1, 0}, {41, CMD_MRK, 2, 0}};
  s.automation[2] = {{1, CMD_MRK, 3, 0}};
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 1), {false, CMD_MRK, 9}, kNone),
            "voice 2's lane's MRK at tick 41 sets the voice's mark too");
}

// A clip of pattern p on voice 1 at tick 0 and a linked copy on voice 2 at tick 32.
struct Linked {
  Song s = empty_song();
  uint8_t p = 0;
  // Step k therefore plays on voice 1 at tick k and on voice 2 at tick 32 + k.
  Linked() {
    p = add_clip(s, 0, 0, 8);
    // The copy keeps the seq of the first clip, which is what links the two.
    ClipInst c = s.arrangement[0][0];
    c.start = 32;
    s.arrangement[1].push_back(c);
  }
};

// Step 2 moved by 1 lands on tick 3 of voice 1 and tick 35 of voice 2. The event at 35 is an ADS
// and still blocks the MRK.
TEST(CommandMoves, ToTheVoiceLaneWhereAnotherPlaceIsTaken) {
  Linked l;
  set_cell(l.s, l.p, 2, {CMD_MRK, 7, 0});
  l.s.automation[1] = {{35, CMD_ADS, 1, 1}};
  auto snap = *app::snapshot_commands(l.s, l.p, 0);
  const auto before = snap;
  // The move reads source row, step, kind, p1, p2. After it come target row 1, offset 1 and copy
  // false, then the window: pattern, first step, first tick and length.
  const auto r = app::check_command_move_to_lane(snap, l.s, {{0, 2, CMD_MRK, 7, 0}}, 1, 1, false, l.p, 0, 0, 8);
  EXPECT_EQ(r, (app::MoveCheck{app::MoveCheck::refused,
                               "voice 2's automation lane already has an event at tick 35, where the song plays this "
                               "step too"}));
  // Without the other event the move lands on both lanes and clears the cell.
  l.s.automation[1].clear();
  // A snapshot is a copy, so the change to the song shows only in a new one.
  snap = *app::snapshot_commands(l.s, l.p, 0);
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{0, 2, CMD_MRK, 7, 0}}, 1, 1, false, l.p, 0, 0, 8).outcome,
            app::MoveCheck::done);
  EXPECT_EQ(snap.lanes[0], (std::vector<LaneEvent>{{3, CMD_MRK, 7, 0}}));
  EXPECT_EQ(snap.lanes[1], (std::vector<LaneEvent>{{35, CMD_MRK, 7, 0}}));
  // Byte 6 is the kind of step 2, at 3 bytes a step.
  EXPECT_EQ(snap.cells[6], 0);
  (void)before;
}

// The outcome is refused in all four cases; only the text tells a worded refusal from a silent
// one, so the silent cases compare the whole MoveCheck.
TEST(CommandMoves, RefusalsOfTheLaneAndOfCoveredSteps) {
  Linked l;
  auto snap = *app::snapshot_commands(l.s, l.p, 0);
  // Step 1 plays here, so the move gets as far as the kind check.
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{0, 1, CMD_TMP, 6, 0}}, 1, 0, false, l.p, 0, 0, 8).text,
            "a voice's automation lane takes no TMP");
  // Step 1 moved by 9 gives 10, outside the window of 8 steps, and is refused before kinds or
  // lanes are looked at.
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{0, 1, CMD_MRK, 6, 0}}, 1, 9, false, l.p, 0, 0, 8),
            (app::MoveCheck{app::MoveCheck::refused, ""}));
  // A clip placed later on top covers step 4 of the clip on voice 1.
  add_clip(l.s, 0, 4, 1);
  snap = *app::snapshot_commands(l.s, l.p, 0);
  // Step 4 still plays on voice 2 at tick 36, but the check wants it on voice 1 at tick 4. The
  // sentence counts from 1 and says step 5.
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{0, 4, CMD_MRK, 6, 0}}, 1, 0, false, l.p, 0, 0, 8).text,
            "step 5 of the clip does not play here: a clip on top covers it");
  // Its own event at its own target tick: a silent refusal.
  l.s.arrangement[0].pop_back();
  // Step 2 moved by 1 aims at tick 3 of the snapshot's own voice, the one hit that gets no
  // sentence.
  l.s.automation[0] = {{3, CMD_AD, 1, 0}};
  snap = *app::snapshot_commands(l.s, l.p, 0);
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{0, 2, CMD_MRK, 6, 0}}, 1, 1, false, l.p, 0, 0, 8),
            (app::MoveCheck{app::MoveCheck::refused, ""}));
}

// In the cell the command would sound at ticks 2 and 34, so an event at tick 2 alone is not
// enough.
TEST(CommandMoves, FromTheLaneIntoTheClip) {
  Linked l;
  l.s.automation[0] = {{2, CMD_MRK, 5, 0}};
  auto snap = *app::snapshot_commands(l.s, l.p, 0);
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{1, 2, CMD_MRK, 5, 0}}, 0, 0, false, l.p, 0, 0, 8).text,
            "the clip also plays this step on voice 2 at tick 34, where the automation lane has no MRK: in the clip "
            "it would play there too");
  l.s.automation[1] = {{34, CMD_MRK, 5, 0}};
  snap = *app::snapshot_commands(l.s, l.p, 0);
  EXPECT_EQ(app::check_command_move_to_lane(snap, l.s, {{1, 2, CMD_MRK, 5, 0}}, 0, 0, true, l.p, 0, 0, 8).outcome,
            app::MoveCheck::done);
  EXPECT_EQ(snap.lanes[0].size(), 1u);  // copying leaves the lane events
  EXPECT_EQ(snap.lanes[1].size(), 1u);
  EXPECT_EQ(snap.cells[6], CMD_MRK);
  EXPECT_EQ(snap.cells[7], 5);
}

// One refusal is changed bit by bit and worded again each time, so each expectation rests on the
// fields set before it.
TEST(SlideRefusals, PlacesAndOtherPlacesAreWorded) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 64, 64, 0, "Lead");
  set_cell(s, p, 32, {CMD_VOL, 1, 0});
  slides::Left r;
  r.why = "the step it ends on holds another command";
  // With no place set the reason comes back as it is.
  EXPECT_EQ(app::slide_refusal_text(s, r), "the step it ends on holds another command");
  // A Place is voice, then tick. The clip starts at tick 64, so tick 96 is its step 32, the one
  // holding the VOL.
  r.at = slides::Place{0, 96};
  r.at_step = slides::StepRef{p, 32};
  EXPECT_EQ(app::slide_refusal_text(s, r), "it ends on clip 03: Lead at tick 96, a step holding VOL");
  // Only the middle place is on another voice than r.at, so only it names its voice.
  r.others = {{0, 32}, {1, 96}, {0, 160}};
  EXPECT_EQ(app::slide_refusal_text(s, r),
            "it ends on clip 03: Lead at tick 96, a step holding VOL, which also plays at ticks 32, 96 on voice 2 and "
            "160");
  r.why = "runs into a tie";
  EXPECT_EQ(app::slide_refusal_text(s, r), "it runs into the tied note on clip 03: Lead at tick 96");
  r.why = "its end falls on a step the song also plays where it does not arrive";
  // Six places: four are spelled out and the last two counted.
  r.others = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}};
  EXPECT_EQ(app::slide_refusal_text(s, r),
            "it ends on clip 03: Lead at tick 96, a step that also plays at ticks 1, 2, 3, 4 and 2 more, where it "
            "does not arrive");
  r.others = {{2, 7}};
  EXPECT_EQ(app::slide_refusal_text(s, r),
            "it ends on clip 03: Lead at tick 96, a step that also plays at tick 7 on voice 3, where it does not "
            "arrive");
  r.why = "it does not move";
  // Tick 10 lies before the clip's start at 64, so no clip is named and only "at tick 10" follows
  // the "on".
  r.at = slides::Place{0, 10};
  EXPECT_EQ(app::slide_refusal_text(s, r), "it does not move, on at tick 10");
}

TEST(CommandWrites, LaneWritesKeepOneEventATick) {
  Song s = empty_song();
  add_clip(s, 0, 0, 8);
  s.automation[0] = {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}};
  auto snap = *app::snapshot_commands(s, 3, 0);
  // Tick 4 already holds a MRK. The AD replaces it and goes to the end, so the lane reads 9, 4:
  // events are not kept in tick order.
  app::write_command_to_row(snap, app::WRITE_VOICE_LANE, 0, 4, 0, app::CommandWrite::of(CMD_AD, 3, 0));
  EXPECT_EQ(snap.lanes[0], (std::vector<LaneEvent>{{9, CMD_MRK, 2, 0}, {4, CMD_AD, 3, 0}}));
  const auto lanes = snap.lanes;
  // 65530 + 6 is 65536, one past the last 16-bit tick, and nothing is written.
  app::write_command_to_row(snap, app::WRITE_GLOBAL_LANE, 0, 65530, 6, app::CommandWrite::of(CMD_VOL, 3, 0));
  EXPECT_EQ(snap.lanes, lanes);
  // 2 - 5 lies before the pattern's start, and the write lands in step 0.
  app::write_command_to_row(snap, app::WRITE_CMD, 2, 0, -5, app::CommandWrite::of(CMD_VOL, 3, 0));
  EXPECT_EQ(snap.cells[0], CMD_VOL);
  // Step 102 lies past the pattern, and the cells do not grow to hold it: 8 steps at 3 bytes stay
  // 24.
  app::write_command_to_row(snap, app::WRITE_CMD, 2, 0, 100, app::CommandWrite::of(CMD_VOL, 3, 0));
  EXPECT_EQ(snap.cells.size(), 24u);
  EXPECT_FALSE(app::snapshot_commands(s, 200, 0).has_value());
  // Voices are indexed 0 to 2, so 3 gives no snapshot.
  EXPECT_FALSE(app::snapshot_commands(s, 3, 3).has_value());
  // Restoring for a pattern past the command lists still replaces the lanes.
  app::restore_commands(snap, s, 200);
  EXPECT_EQ(s.automation[0], snap.lanes[0]);
  // These pack to 0x09080701: the put bit lowest, then kind, p1 and p2 in a byte each going up.
  EXPECT_EQ(app::CommandWrite::unpacked(app::CommandWrite::of(7, 8, 9).packed()), app::CommandWrite::of(7, 8, 9));
}

// Many writes in one pass leave the lane as the same writes one after another do: an event on
// no written tick stays where it was, a tick written twice keeps its last write, put at the end
// in the order of the last writes, and a clear leaves its tick empty.
TEST(CommandWrites, WritesInOnePassEndAsWritesOneByOne) {
  using W = std::pair<uint16_t, app::CommandWrite>;
  // p1 is the tag that tells the writes apart in the expected lanes.
  const auto put = [](uint16_t t, uint8_t p1) { return W{t, app::CommandWrite::of(CMD_MRK, p1, 0)}; };
  const auto clear = [](uint16_t t) { return W{t, app::CommandWrite::clear()}; };
  // The ticks are out of order, so a pass that sorted the lane would fail the cases.
  const std::vector<LaneEvent> lane = {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}, {2, CMD_MRK, 3, 0}};
  struct Case {
    const char* what;
    std::vector<W> writes;
    std::vector<LaneEvent> after;
  };
  const Case cases[] = {
      {"none", {}, lane},
      {"a new tick", {put(7, 5)}, {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}, {2, CMD_MRK, 3, 0}, {7, CMD_MRK, 5, 0}}},
      {"over a tick", {put(9, 5)}, {{4, CMD_MRK, 1, 0}, {2, CMD_MRK, 3, 0}, {9, CMD_MRK, 5, 0}}},
      {"a tick twice, the last write kept in its place",
       {put(3, 1), put(8, 2), put(3, 3)},
       {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}, {2, CMD_MRK, 3, 0}, {8, CMD_MRK, 2, 0}, {3, CMD_MRK, 3, 0}}},
      {"cleared", {clear(4), clear(5)}, {{9, CMD_MRK, 2, 0}, {2, CMD_MRK, 3, 0}}},
      {"put then cleared", {put(6, 1), clear(6)}, lane},
      {"cleared then put", {clear(2), put(2, 7)}, {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}, {2, CMD_MRK, 7, 0}}},
      {"ticks 0 and 65535", {put(65535, 1), put(0, 2)},
       {{4, CMD_MRK, 1, 0}, {9, CMD_MRK, 2, 0}, {2, CMD_MRK, 3, 0}, {65535, CMD_MRK, 1, 0}, {0, CMD_MRK, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LaneEvent> batch = lane, one_by_one = lane;
    app::put_lane_events(batch, c.writes);
    for (const auto& [t, w] : c.writes) app::put_lane_event(one_by_one, t, w);
    // Both ways are held to a written-out lane, so a mistake they share would show too.
    EXPECT_EQ(batch, c.after);
    EXPECT_EQ(one_by_one, c.after);
  }
  // Thousands of writes over few ticks, some clears among them: the same lane either way.
  std::vector<W> writes;
  // A fixed seed and unsigned arithmetic, which wraps, give the same writes on each run.
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    // Ticks run from 0 to 299, so at least 4700 of the 5000 writes land on a tick written earlier.
    const uint16_t t = uint16_t((x >> 8) % 300);
    writes.push_back((x >> 20) % 5 == 0 ? clear(t) : put(t, uint8_t(x >> 24)));
  }
  std::vector<LaneEvent> batch = lane, one_by_one = lane;
  app::put_lane_events(batch, writes);
  for (const auto& [t, w] : writes) app::put_lane_event(one_by_one, t, w);
  EXPECT_EQ(batch, one_by_one);
}

// The first event lands on the tick the second one leaves. The sources have to go before the
// targets are written: one move after another, clearing tick 11 for the second would delete what
// the first had just put there.
TEST(CommandWrites, MovingLaneEventsReplacesWhatTheyLandOn) {
  Song s = empty_song();
  s.automation[0] = {{10, CMD_MRK, 1, 0}, {11, CMD_MRK, 2, 0}};
  // Each move reads source lane, target lane, source tick, target tick, then the command.
  const std::vector<app::LaneEventMove> moves{{0, 0, 10, 11, CMD_MRK, 1, 0}, {0, 0, 11, 12, CMD_MRK, 2, 0}};
  Song moved = s;
  app::move_lane_events(moved, moves, false);
  EXPECT_EQ(moved.automation[0], (std::vector<LaneEvent>{{11, CMD_MRK, 1, 0}, {12, CMD_MRK, 2, 0}}));
  Song copied = s;
  app::move_lane_events(copied, moves, true);
  // Tick 10 stays, but the old event at 11 is still replaced by the copy landing on it; its own
  // copy goes to 12.
  EXPECT_EQ(copied.automation[0],
            (std::vector<LaneEvent>{{10, CMD_MRK, 1, 0}, {11, CMD_MRK, 1, 0}, {12, CMD_MRK, 2, 0}}));
}

TEST(CommandWrites, RowsInUse) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 4);
  set_step(s, p, 0, {40, 0x10, 1, 0x50});  // a velocity on a glide step only
  EXPECT_EQ(app::command_rows_in_use(s), (std::array<bool, 4>{false, false, false, false}));
  set_step(s, p, 1, {40, 0, 1, 0x50});
  set_cell(s, p, 2, {CMD_VOL, 1, 0});
  // An event on one voice's lane, here voice 3's, is enough for the Voice lane row.
  s.automation[2] = {{3, CMD_MRK, 1, 0}};
  EXPECT_EQ(app::command_rows_in_use(s), (std::array<bool, 4>{true, true, true, false}));
  s.automation[3] = {{3, CMD_VOL, 1, 0}};
  EXPECT_TRUE(app::command_rows_in_use(s)[3]);
}

}  // namespace

#include "mapping/store_reads.h"

namespace {

TEST(StoreReads, PickedClipsAndOwnPlaces) {
  Song s = mapping_testing::empty_song();
  const uint8_t p = mapping_testing::add_clip(s, 2, 16, 4, 3, "Riff");
  // The voice has a single clip, so index 5 names none, and there is no voice index 7: both are
  // dropped without failing the read.
  const auto picked = app::read_picked_clips_of(s, {app::clip_ref(2, 0), app::clip_ref(2, 5), app::clip_ref(7, 0)});
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].clip.seq, p);
  EXPECT_EQ(picked[0].copy.name, "Riff");
  EXPECT_EQ(picked[0].copy.transpose, 3);
  // A lane event asked about on its own lane does not compete with itself.
  s.automation[2] = {{17, CMD_MRK, 1, 0}};
  // The clip starts at tick 16, so its step 1 shares tick 17 with the lane event. Each of the two
  // is then asked about with itself skipped and must find the other.
  mapping_testing::set_cell(s, p, 1, {CMD_MRK, 2, 0});
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::lane_tick(2, 17), {false, CMD_MRK, 1},
                                  app::skip_own_lane_event(2)),
            "the MRK in clip 03: Riff on voice 3 at tick 17 sets the voice's mark too");
  EXPECT_EQ(app::first_competitor(s, app::CommandPlace::clip_step(p, 1), {false, CMD_MRK, 2},
                                  app::skip_own_clip_command(p, 1)),
            "voice 3's lane's MRK at tick 17 sets the voice's mark too");
}

}  // namespace
