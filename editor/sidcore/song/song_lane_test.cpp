/*
 * Exercises the edits a song makes to the lanes its instruments point at, through tests that each
 * start from a fresh song. An instrument has six slots holding indexes into one shared lane pool,
 * where index 0 means no program. A test sets up a slot, calls a Song method on it, then looks the
 * slot up again, because an edit may change the index as well as the lane. Later tests cover lanes
 * shared by several instruments and lanes that pattern commands name by number.
 */
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace {

// Looks the lane up through the slot's index on each call. A reference taken before an edit may be
// stale afterwards: the edit can point the slot elsewhere, or grow the lane vector and move its
// contents.
Lane& slot_lane(Song& s, std::size_t i, uint8_t slot) { return s.lanes[s.instr_lanes[i][slot]]; }

TEST(ResizeLane, GrowingASingleStep) {
  Song s = Song::new_blank();
  s.resize_lane(0, 1, 1);
  ASSERT_EQ(slot_lane(s, 0, 1).data, std::vector<uint8_t>{0x41});
  s.resize_lane(0, 1, 2);
  const Lane& w = slot_lane(s, 0, 1);
  EXPECT_EQ(w.data, (std::vector<uint8_t>{0x41, 0x41}));
  // The only step is doubled and the loop sits on the copy, so step 0 plays once and step 1
  // repeats.
  EXPECT_EQ(std::tuple(w.start, w.repeat, w.end), std::tuple(0, 1, 1));

  s.enable_instr_lane(0, 0, 1);
  s.resize_lane(0, 0, 1);
  slot_lane(s, 0, 0).data[0] = 5;
  s.resize_lane(0, 0, 2);
  const Lane& p = slot_lane(s, 0, 0);
  // Asking for two pitch steps gives three bytes: the old 5 twice, then a padding 0. The loop
  // starts at byte 1, so byte 0 is played once as a lead-in.
  EXPECT_EQ(p.data, (std::vector<uint8_t>{5, 5, 0}));
  EXPECT_EQ(std::tuple(p.start, p.repeat), std::tuple(0, 1));
}

TEST(ResizeLane, ZeroClearsWaveAndKeepsOneStepElsewhere) {
  Song s = Song::new_blank();
  s.resize_lane(0, 1, 0);
  EXPECT_EQ(s.instr_lanes[0][1], 0);
  s.enable_instr_lane(0, 2, 3);
  s.resize_lane(0, 2, 0);
  EXPECT_EQ(slot_lane(s, 0, 2).data.size(), 1u);
  Song r = Song::new_blank();
  // A re-point command names slot 1 in its first parameter and the lane in its second. While it
  // refers to the lane, a resize to zero must leave the slot assigned.
  r.cmds[0][0] = CMD_RPT;
  r.cmds[0][1] = 1;
  r.cmds[0][2] = static_cast<uint8_t>(r.instr_lanes[0][1]);
  r.resize_lane(0, 1, 0);
  EXPECT_NE(r.instr_lanes[0][1], 0);
}

TEST(ResizeLane, WindowAndLoopFollow) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 2, 6);
  Lane& l = slot_lane(s, 0, 2);
  l.data = {0, 1, 2, 3, 4, 5};
  l.ctl = {9, 9, 9, 9, 9, 9};
  // The steps in play run from the earlier of start and repeat, here 2, to end 5, which makes the
  // length 4.
  std::tie(l.start, l.repeat, l.end, l.len) = std::tuple(4, 2, 5, 4);
  s.resize_lane(0, 2, 5);
  const Lane& a = slot_lane(s, 0, 2);
  EXPECT_EQ(a.data, (std::vector<uint8_t>{2, 3, 4, 5, 0}));
  EXPECT_EQ(a.ctl, (std::vector<uint8_t>{9, 9, 9, 9, 1}));
  // The lane is first cut to its window, steps 2 to 5, so every index drops by 2: start 4 becomes
  // 2 and repeat 2 becomes 0. The end, on the last step, then follows the padding out to step 4.
  EXPECT_EQ(std::tuple(a.start, a.repeat, a.end, a.len), std::tuple(2, 0, 4, 5));
  s.resize_lane(0, 2, 2);
  const Lane& b = slot_lane(s, 0, 2);
  // Shrinking to two steps pulls a start of 2 back to the last step, 1.
  EXPECT_EQ(std::tuple(b.start, b.repeat, b.end), std::tuple(1, 0, 1));
  // A filter table pads with $10; a ctl list that did not track the steps is emptied.
  s.enable_instr_lane(0, 3, 1);
  slot_lane(s, 0, 3).ctl = {1, 1, 1};
  s.resize_lane(0, 3, 3);
  EXPECT_EQ(slot_lane(s, 0, 3).data, (std::vector<uint8_t>{0x30, 0x10, 0x10}));
  EXPECT_TRUE(slot_lane(s, 0, 3).ctl.empty());
}

TEST(ResizeLane, EndBeforeTheLastStepStays) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 5, 4);
  s.set_lane_loop(0, 5, 0, 0, 1);
  s.resize_lane(0, 5, 6);
  EXPECT_EQ(slot_lane(s, 0, 5).end, 1);
  // With six steps an end of 5 is the last step, so growing to eight moves it to 7, whereas the
  // end of 1 above was a deliberate early stop and stayed.
  s.set_lane_loop(0, 5, 0, 0, 5);
  s.resize_lane(0, 5, 8);
  EXPECT_EQ(slot_lane(s, 0, 5).end, 7);
}

TEST(EnableLane, PitchBringsAWaveProgram) {
  Song s = Song::new_song();
  s.enable_instr_lane(0, 0, 1);
  const Lane& p = slot_lane(s, 0, 0);
  EXPECT_EQ(p.data, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(std::tuple(p.start, p.repeat, p.end), std::tuple(0, 1, 1));
  // Only the pitch slot was enabled, yet slot 1 must now hold a one-step lane as well.
  EXPECT_EQ(slot_lane(s, 0, 1).data, std::vector<uint8_t>{0x11});
}

TEST(DeleteLaneStep, KeepsTheLoopOnItsSteps) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 5, 4);
  s.set_lane_loop(0, 5, 0, 2, 3);
  const uint16_t x = s.instr_lanes[0][5];
  s.delete_lane_step(x, 1);
  const Lane& l = s.lanes[x];
  EXPECT_EQ(l.data.size(), 3u);
  // Step 1 lies before the loop, so the loop moves from 2..3 to 1..2 and still covers the same
  // bytes.
  EXPECT_EQ(std::tuple(l.repeat, l.end, l.len), std::tuple(1, 2, 3));
  s.delete_lane_step(x, 0);
  s.delete_lane_step(x, 0);
  EXPECT_EQ(s.lanes[x].data.size(), 1u);
  s.delete_lane_step(x, 0);  // the only step stays
  EXPECT_EQ(s.lanes[x].data.size(), 1u);
}

TEST(FixedPitchStep, ClampsAndClearsOnlyItsBit) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 0, 3);
  s.set_pitch_step_fixed(0, 0, 2, true, 120);
  Lane& p = slot_lane(s, 0, 0);
  // A fixed pitch above 95 is held at 95, so the requested 120 is not stored as given.
  EXPECT_EQ(p.data[2], 95);
  EXPECT_EQ(p.fixed[2], 1);
  // Bit 0 marks the step as fixed; bit 1 is set here to show that clearing the mark turns 3 into
  // 2, not 0.
  p.fixed[2] = 3;
  s.set_pitch_step_fixed(0, 0, 2, false, 0);
  EXPECT_EQ(slot_lane(s, 0, 0).data[2], 0);
  EXPECT_EQ(slot_lane(s, 0, 0).fixed[2], 2);
}

TEST(ChordLane, KeepsAsManyKeysAsTheSlotHolds) {
  Song s = Song::new_blank();
  std::vector<uint8_t> keys(300);
  for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = static_cast<uint8_t>(k);
  s.write_chord_lane(0, 5, keys);
  EXPECT_EQ(slot_lane(s, 0, 5).data.size(), 255u);
  EXPECT_EQ(slot_lane(s, 0, 5).end, 254);
  s.write_chord_lane(0, 0, keys);
  const Lane& p = slot_lane(s, 0, 0);
  EXPECT_EQ(p.data.size(), 255u);
  EXPECT_EQ(p.data[0], 0);
  EXPECT_EQ(p.data[1], 0);
  // In the pitch slot the first key is stored twice, as lead-in and as first loop step, so 254
  // keys fit in 255 bytes and the last one kept is key 253.
  EXPECT_EQ(p.data[254], 253);
  EXPECT_EQ(std::tuple(p.start, p.repeat, p.end), std::tuple(0, 1, 254));
}

TEST(FilterControl, ByTheSongsFilterRule) {
  struct Case { uint8_t law, origin; bool own; };
  // Law 3 gives the lane its own control list and law 1 does not. Law 2 does so for origin 3 but
  // not 2, and law 0 for origin 5 but not 0 or 1.
  const Case cases[] = {{3, 2, true}, {2, 3, true}, {2, 2, false}, {0, 5, true}, {0, 1, false},
                        {0, 0, false}, {1, 5, false}};
  for (const Case& c : cases) {
    Song s = Song::new_blank();
    s.params.filter_law = c.law;
    s.params.origin = c.origin;
    s.enable_instr_lane(0, 3, 2);
    EXPECT_EQ(!slot_lane(s, 0, 3).ctl.empty(), c.own) << int(c.law) << " " << int(c.origin);
    if (c.own) {
      EXPECT_EQ(slot_lane(s, 0, 3).routing, 1);
    }
  }
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 3, 2);
  s.set_filter_control(0, 3, false);
  EXPECT_TRUE(slot_lane(s, 0, 3).ctl.empty());
  s.set_filter_control(0, 3, true);
  // Turning control back on writes one entry of 1 for each of the two steps.
  EXPECT_EQ(slot_lane(s, 0, 3).ctl, (std::vector<uint8_t>{1, 1}));
}

TEST(SlotCurves, NamesAndStarts) {
  Song s = Song::new_blank();
  const auto a = s.new_curve(2);
  const auto b = s.new_curve(2);
  EXPECT_EQ(s.lanes[a.second].name, "Pulse 1");
  EXPECT_EQ(s.lanes[b.second].name, "Pulse 2");
  // Renaming a curve frees its number, and the next new curve takes the lowest free one rather
  // than counting on to 3.
  s.lanes[a.second].name = "Mine";
  EXPECT_EQ(s.lanes[s.new_curve(2).second].name, "Pulse 1");
  EXPECT_FALSE(s.new_curve(5).first);
  s.params.filter_law = 1;
  const auto cut = s.add_slot_curve(0, 3);
  EXPECT_TRUE(s.lanes[cut.second].ctl.empty());
  // Adding the filter curve filled the zero record byte 13 with 16; the second half shows that a
  // value already there, 0x40, is kept.
  EXPECT_EQ(s.instruments[0][13], 16);
  s.instruments[0][13] = 0x40;
  s.params.filter_law = 3;
  const auto cut2 = s.add_slot_curve(0, 3);
  EXPECT_EQ(s.lanes[cut2.second].ctl, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(s.lanes[cut2.second].routing, 1);
  EXPECT_EQ(s.instruments[0][13], 0x40);
}

TEST(SlotCurves, CloneKeepsTheGenerator) {
  Song s = Song::new_blank();
  ASSERT_TRUE(s.set_instr_sweep(0, 2, {512, 3584, 64, 2048}, 0).has_value());
  const uint16_t gen_lane = s.instr_lanes[0][2];
  ASSERT_TRUE(s.clone_slot_curve(0, 2));
  EXPECT_NE(s.instr_lanes[0][2], gen_lane);
  // Bit 0 of the first generator byte stays set, so the instrument keeps its generator although
  // its slot now points at the copy.
  EXPECT_EQ(s.instr_sweepgen[0][0] & 1, 1);
  EXPECT_EQ(s.lanes[s.instr_lanes[0][2]].name, "Pulse 1");
}

TEST(SlotCurves, Sources) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 2, 2);
  const uint16_t table = s.instr_lanes[0][2];
  s.set_slot_source(0, 2, 2);
  EXPECT_NE(s.instr_lanes[0][2], table);
  EXPECT_FALSE(s.lanes[s.instr_lanes[0][2]].rows.empty());
  const uint16_t made = s.instr_lanes[0][2];
  // With the generator bit set and a curve already in the slot, choosing source 2 clears just the
  // bit and keeps the same lane.
  s.instr_sweepgen[0][0] |= 1;
  s.set_slot_source(0, 2, 2);
  EXPECT_EQ(s.instr_lanes[0][2], made);
  EXPECT_EQ(s.instr_sweepgen[0][0] & 1, 0);

  s.add_slot_curve(0, 3);
  const uint16_t curve = s.instr_lanes[0][3];
  s.set_slot_source(0, 3, 1);
  EXPECT_NE(s.instr_lanes[0][3], curve);
  EXPECT_EQ(s.lanes[s.instr_lanes[0][3]].data, std::vector<uint8_t>{0x30});
  // Switching to a table leaves the old curve in the pool, so anything else that points at it
  // still works.
  EXPECT_FALSE(s.lanes[curve].rows.empty());
  s.set_slot_source(0, 3, 0);
  EXPECT_EQ(s.instr_sweepgen[0][4] & 1, 1);
}

TEST(DeleteCurve, RefusedWhileCommandsJumpToIt) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_slot_curve(0, 4);
  const uint16_t x = s.instr_lanes[0][4];
  s.instr_lanes[1][4] = x;
  s.cmds[0][0] = CMD_VBC;
  s.cmds[0][1] = static_cast<uint8_t>(x);
  // The whole song is copied so that the comparison proves a refused delete changes nothing.
  const Song before = s;
  EXPECT_EQ(s.delete_curve(x).error(),
            "1 Re-point or Vibrato curve command(s) in the song jump to this curve; take them out "
            "to delete it");
  EXPECT_EQ(s, before);
  s.cmds[0][0] = 0;
  ASSERT_TRUE(s.delete_curve(x).has_value());
  EXPECT_EQ(s.instr_lanes[0][4], 0);
  EXPECT_EQ(s.instr_lanes[1][4], 0);
  // The deleted lane is blanked in place instead of being erased, which would shift the index of
  // each lane after it.
  EXPECT_EQ(s.lanes[x], Lane{});
  EXPECT_EQ(s.delete_curve(x).error(), "not a curve");
}

TEST(DeleteArpeggio, ReleasesEverySlot) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_instrument();
  s.write_chord_lane(0, 5, {0, 3, 7});
  const uint16_t x = s.instr_lanes[0][5];
  // Three instruments share one lane, so deleting it must clear the slot in all of them, not just
  // in the one that made it.
  s.instr_lanes[1][5] = s.instr_lanes[2][5] = x;
  s.delete_arpeggio_lane(x);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.instr_lanes[i][5], 0);
  EXPECT_EQ(s.lanes[x], Lane{});
}

}  // namespace
