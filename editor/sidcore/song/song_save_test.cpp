/*
 * Tests the trip between a Song and its SaveFile in both directions. Songs written by to_save must
 * come back equal from from_save, and saves that are old, short or inconsistent must load as a
 * usable current song. Most cases take a fresh save, overwrite single fields so that it looks like
 * an older or damaged one, load it, and check what the converted song holds. Instrument data is
 * one flat byte array in a save, 19 bytes per instrument, so byte b of instrument i sits at i * 19
 * + b.
 */
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace {

// Starts from a current save and removes the lanes and names, so from_save has to build them from
// the older tables. Whatever else new_song wrote stays in place, and each test fills in the tables
// it needs.
SaveFile format1(std::size_t lanes_rows = 0) {
  SaveFile f = Song::new_song().to_save();
  f.version = 1;
  f.lanes.clear();
  f.instr_lanes.assign(lanes_rows, {});
  f.names.clear();
  return f;
}

// A song with tables and curves on every slot, generators, markers, automation and a record range.
Song rich_song() {
  Song s = Song::new_blank();
  s.params.origin = 5;
  s.add_instrument();
  s.enable_instr_lane(1, 0, 3);
  s.enable_instr_lane(1, 3, 2);
  s.set_filter_control(1, 3, true);
  // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot stand
  // in a function that returns a Song.
  EXPECT_TRUE(s.set_instr_sweep(1, 2, {512, 3584, 64, 2048}, 0).has_value());
  EXPECT_TRUE(s.set_vibrato_source(1, 0).has_value());
  s.write_chord_lane(1, 5, {0, 4, 7});
  s.add_slot_curve(0, 3);
  s.add_slot_curve(0, 4);
  s.set_pitch_step_fixed(1, 0, 1, true, 40);
  s.names[1] = "Lead";
  s.markers = {{4, "a"}, {8, "b"}};
  s.automation[3].push_back({12, CMD_TMP, 5, 0});
  s.rec_range = std::array<uint32_t, 2>{2, 9};
  s.speeds = {{1, 2}, {3, 4}};
  return s;
}

TEST(SaveForm, RoundTripsTheSong) {
  for (const Song& s : {Song::new_song(), Song::new_blank(), rich_song()}) {
    const SaveFile f = s.to_save();
    EXPECT_EQ(f.version, 4u);
    // 64 instruments of 19 bytes each make 1216.
    EXPECT_EQ(f.instruments.size(), 1216u);
    EXPECT_EQ(f.instr_pw12.size(), 64u);
    EXPECT_EQ(f.instr_lanes.size(), 64u);
    EXPECT_EQ(f.automation.size(), 4u);
    // The fields of older formats stay empty in a new save; from_save reads them only as input to
    // convert.
    EXPECT_TRUE(f.instr_vib.empty() && f.arp.empty() && f.wave.empty());
    EXPECT_FALSE(f.ui.has_value());
    EXPECT_EQ(Song::from_save(f), s);
  }
}

// Adding a wheel must leave the save identical, so wheels do not survive a save and load.
TEST(SaveForm, TakeWheelsAreNotSaved) {
  Song s = Song::new_song();
  const SaveFile plain = s.to_save();
  s.wheels.push_back(std::make_shared<const TakeWheel>());
  EXPECT_EQ(s.to_save(), plain);
}

TEST(FromSave, FormatOneTablesBecomeLanes) {
  // Lane number 0 means no lane, so the six default lanes take numbers 1 to 6 and the list has 7
  // entries. With no tables to tell them apart, the instruments all share those six.
  const Song s = Song::from_save(format1());
  ASSERT_EQ(s.lanes.size(), 7u);
  for (const auto& slots : s.instr_lanes) EXPECT_EQ(slots, (std::array<uint16_t, 6>{1, 2, 3, 4, 5, 6}));

  SaveFile f = format1();
  f.wave.assign(256, 0);
  f.wave[0] = 0x41;
  f.wave[5] = 0x21;
  // Instruments 0 and 1 get the same bytes and must end up sharing one wave lane. Instrument 2
  // plays another part of the same table and needs its own lane, which still carries all 256
  // entries.
  for (std::size_t i : {0, 1}) {
    f.instruments[i * 19 + 0] = 0;
    f.instruments[i * 19 + 1] = 2;
    f.instruments[i * 19 + 4] = 9;
  }
  f.instruments[2 * 19 + 0] = 5;
  f.instruments[2 * 19 + 1] = 6;
  f.instruments[2 * 19 + 2] = 5;
  const Song t = Song::from_save(f);
  EXPECT_EQ(t.instr_lanes[0][1], t.instr_lanes[1][1]);
  EXPECT_NE(t.instr_lanes[0][1], t.instr_lanes[2][1]);
  const Lane& w = t.lanes[t.instr_lanes[2][1]];
  EXPECT_EQ(w.data.size(), 256u);
  EXPECT_EQ(w.start, 5);
  EXPECT_EQ(w.end, 5);
  // The names reach up to the last instrument set here, number 2, so there are three.
  EXPECT_EQ(t.names.size(), 3u);
}

TEST(FromSave, LegacyPitchStepsBecomeFixedNotes) {
  SaveFile f = format1();
  f.params.constant = 120;
  f.arp.assign(256, 0);
  // The old step value 127 must load as note 95 with its fixed flag set. The flags run parallel to
  // the data, so both need the same length.
  f.arp[1] = 127;
  f.instruments[0] = 0;
  f.instruments[1] = 3;
  const Song s = Song::from_save(f);
  const Lane& p = s.lanes[s.instr_lanes[0][0]];
  EXPECT_EQ(p.data[1], 95);
  EXPECT_EQ(p.fixed[1], 1);
  EXPECT_EQ(p.fixed.size(), p.data.size());
}

TEST(FromSave, CommandsOfFormatOneAreRenumbered) {
  struct Case { uint8_t old_kind, want; };
  // Old kinds 4, 7, 8, 9 and 11 are gone and load as 0; the later ones close the gaps. Kind 5 has
  // one dropped kind below it and becomes 4, 10 has four and becomes 6, 13 has five and becomes 8.
  // Kind 21 keeps its number.
  const Case cases[] = {{1, 1}, {3, 3}, {4, 0}, {5, 4}, {6, 5}, {7, 0}, {8, 0}, {9, 0},
                        {10, 6}, {11, 0}, {12, 7}, {13, 8}, {17, 12}, {20, 15}, {21, 21}};
  SaveFile f = format1();
  f.cmds[0].assign(std::size(cases) * 3, 0);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    f.cmds[0][k * 3] = cases[k].old_kind;
    // A nonzero parameter shows that a dropped command loses its parameter too, while a renumbered
    // one keeps it.
    f.cmds[0][k * 3 + 1] = 9;
  }
  // The pool takes four bytes per row against three in cmds, so both are sized for the same number
  // of rows.
  f.pool[0].assign(std::size(cases) * 4, 0);
  f.automation.assign(4, {});
  // Automation goes through the same renumbering: 5 becomes 4 and 13 becomes 8. Kind 8 is dropped,
  // and its event disappears instead of staying as an empty one.
  f.automation[0] = {{1, 0, 5, 1, 1}, {2, 0, 8, 1, 1}, {3, 0, 13, 2, 2}};
  const Song s = Song::from_save(f);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(s.cmds[0][k * 3], cases[k].want) << int(cases[k].old_kind);
    EXPECT_EQ(s.cmds[0][k * 3 + 1], cases[k].want == 0 ? 0 : 9);
  }
  ASSERT_EQ(s.automation[0].size(), 2u);
  EXPECT_EQ(s.automation[0][0], (LaneEvent{1, 4, 1, 1}));
  EXPECT_EQ(s.automation[0][1], (LaneEvent{3, 8, 2, 2}));
  // Format 2 and later keep their numbers.
  f.version = 2;
  // Row 3 holds old kind 5, which came out as 4 under format 1.
  EXPECT_EQ(Song::from_save(f).cmds[0][3 * 3], 5);
}

TEST(FromSave, FxFourBecomesVib) {
  struct Case { uint8_t origin, p2, want_p1, want_p2; };
  // Speed entries: 1 = (0x85, 3) note-relative, 2 = (0x05, 40) plain, 3 = (0x80, 16) too deep.
  const Case cases[] = {{2, 0, 1, 0}, {2, 9, 1, 0}, {2, 1, 0x87, 96}, {2, 2, 7, 40},
                        {2, 3, 1, 0}, {3, 2, 1, 0}};
  // The last parameter picks a speed entry counted from 1, so 0 and 9 pick none and fall back to
  // 1, 0. Entry 1 turns its 3 into 96, a factor of 32; the same factor would take the 16 of entry
  // 3 to 512, more than a byte holds. The save is at version 4, so this conversion is not limited
  // to old versions.
  for (const Case& c : cases) {
    SaveFile f = Song::new_song().to_save();
    f.params.origin = c.origin;
    f.speeds = {{0x85, 3}, {0x05, 40}, {0x80, 16}};
    f.cmds[0][0] = CMD_FX;
    f.cmds[0][1] = 4;
    f.cmds[0][2] = c.p2;
    const Song s = Song::from_save(f);
    EXPECT_EQ(s.cmds[0][0], CMD_VIB);
    if (c.origin == 3) {  // family 2 needs R at most 15: 40 refuses
      EXPECT_EQ(s.cmds[0][1], 1);
      continue;
    }
    EXPECT_EQ(s.cmds[0][1], c.want_p1) << int(c.p2);
    EXPECT_EQ(s.cmds[0][2], c.want_p2) << int(c.p2);
  }
}

TEST(FromSave, OlderVibratoEntriesBecomeVibratos) {
  SaveFile f = format1();
  f.params.origin = 2;
  f.speeds = {{0x85, 3}, {0x7F, 0}};
  // Each pair is a speed entry, counted from 1, and a delay. The first gives 0x87, 96 and turns
  // delay 4 into 3. An entry that cannot be converted or does not exist gives 1, 0, 0, and entry 0
  // leaves the instrument's stored vibrato alone.
  f.instr_vib = {{1, 4}, {2, 0}, {9, 0}, {0, 0}};
  f.instr_vibrato.assign(64, {5, 6, 7});
  const Song s = Song::from_save(f);
  EXPECT_EQ(s.instr_vibrato[0], (std::array<uint8_t, 3>{0x87, 96, 3}));
  EXPECT_EQ(s.instr_vibrato[1], (std::array<uint8_t, 3>{1, 0, 0}));
  EXPECT_EQ(s.instr_vibrato[2], (std::array<uint8_t, 3>{1, 0, 0}));
  EXPECT_EQ(s.instr_vibrato[3], (std::array<uint8_t, 3>{5, 6, 7}));
}

TEST(FromSave, RepairsAndOrders) {
  SaveFile f = Song::new_song().to_save();
  // Markers are sorted by tick, and of two on the same tick the first in the list wins, so "x"
  // stays and "z" goes.
  f.markers = {{8, "x"}, {4, "y"}, {8, "z"}};
  // A range that ends where it starts is empty and is dropped.
  f.rec_range = std::array<uint32_t, 2>{10, 10};
  f.names.clear();
  f.instruments[0 * 19 + 4] = 1;
  f.instruments[5 * 19 + 4] = 1;
  f.instruments[3 * 19 + 6] = 1;
  f.instruments[3 * 19 + 7] = 2;
  f.instruments[3 * 19 + 8] = 3;
  f.instruments[3 * 19 + 9] = 4;
  f.instruments[3 * 19 + 15] = 0x10;
  // With no 12-bit rows the values come from bytes 6 to 9, each times 16. The last two change
  // places: 3 and 4 load as 64, 48. The bytes are cleared afterwards.
  f.instr_pw12.clear();
  const Song s = Song::from_save(f);
  ASSERT_EQ(s.markers.size(), 2u);
  EXPECT_EQ(s.markers[0].name, "y");
  EXPECT_EQ(s.markers[1].name, "x");
  EXPECT_FALSE(s.rec_range.has_value());
  EXPECT_EQ(s.names.size(), 6u);
  EXPECT_EQ(s.instr_pw12[3], (std::array<uint16_t, 4>{16, 32, 64, 48}));
  for (std::size_t b = 6; b <= 9; ++b) EXPECT_EQ(s.instruments[3][b], 0);
}

TEST(FromSave, ShortLaneRowsGetAVibratoLane) {
  SaveFile f = Song::new_song().to_save();
  // All 64 rows lack a vibrato slot, yet only one lane is added, number 7, for them to share. The
  // sixth slot is filled with 0, no lane.
  f.instr_lanes.assign(64, {1, 2, 3, 4});
  const Song s = Song::from_save(f);
  ASSERT_EQ(s.lanes.size(), 8u);
  EXPECT_EQ(s.instr_lanes[9], (std::array<uint16_t, 6>{1, 2, 3, 4, 7, 0}));
}

TEST(FromSave, NumbersThatNameNothingAreDropped) {
  SaveFile f = Song::new_song().to_save();
  // Numbers beyond the lane list become 0, so a later lookup finds no lane instead of reading out
  // of range.
  f.instr_lanes[0] = {900, 2, 3, 4, 5, 60000};
  f.cmds.pop_back();
  f.names.assign(70, "n");
  const Song s = Song::from_save(f);
  EXPECT_EQ(s.instr_lanes[0][0], 0);
  EXPECT_EQ(s.instr_lanes[0][5], 0);
  EXPECT_EQ(s.cmds.size(), s.pool.size());
  EXPECT_EQ(s.names.size(), 64u);
  EXPECT_FALSE(s.instrument_data(0)->lanes[0].has_value());
}

TEST(FromSave, ArpeggioLaneOfOlderSongs) {
  SaveFile f = Song::new_blank().to_save();
  f.cmds[1][0] = CMD_ARP;
  // The same command data sets arp_lane to 1 under version 3; from version 4 on the stored value
  // stands.
  f.version = 3;
  EXPECT_EQ(Song::from_save(f).params.arp_lane, 1);
  f.version = 4;
  EXPECT_EQ(Song::from_save(f).params.arp_lane, 0);
}

TEST(FromSave, OlderSweepBytesMoveToTheGenerators) {
  SaveFile f = Song::new_blank().to_save();
  // Points at the 19 bytes of instrument 0 inside the save, so the array must not be resized while
  // r is in use.
  uint8_t* r = &f.instruments[0];
  r[11] = 0x20;  // cutoff minimum
  r[12] = 0x80;  // maximum
  r[14] = 0x10;  // rate
  r[13] = 0x40;
  r[10] = 0x11;  // cutoff latches, pulse starts downward
  r[15] = 0x01;  // cutoff starts downward
  f.instr_pw12[0] = {512, 3584, 64, 2048};
  const Song s = Song::from_save(f);
  EXPECT_EQ(s.instr_sweepgen[0][1], 0x20);
  EXPECT_EQ(s.instr_sweepgen[0][2], 0x80);
  EXPECT_EQ(s.instr_sweepgen[0][3], 0x10);
  EXPECT_EQ(s.instr_sweepgen[0][4] & 0x07, 0x07);  // drives, downward, latch
  EXPECT_EQ(s.instr_sweepgen[0][0] & 0x03, 0x03);  // drives, downward
  // The old flags are cleared once they have moved.
  EXPECT_EQ(s.instruments[0][10], 0);
  EXPECT_EQ(s.instruments[0][15] & 0x30, 0x30);  // both slots now play curves
  EXPECT_FALSE(s.lanes[s.instr_lanes[0][2]].rows.empty());
  EXPECT_FALSE(s.lanes[s.instr_lanes[0][3]].rows.empty());
}

TEST(FromSave, SeventeenVibratoBecomesACurve) {
  SaveFile f = Song::new_blank().to_save();
  f.instruments[16] = 0x21;
  f.instruments[17] = 1;
  const Song s = Song::from_save(f);
  EXPECT_EQ(s.instruments[0][16], 0);
  const Lane& v = s.lanes[s.instr_lanes[0][4]];
  EXPECT_EQ(v.kind, 4);
  // The first row is flat. Weighted by their second numbers, the other three cancel out, 32 - 64 +
  // 32 = 0, so repeating from row 1 adds no drift.
  EXPECT_EQ(v.rows, (std::vector<CurveRow>{CurveRamp{0, 1}, CurveRamp{32, 1}, CurveRamp{-32, 2},
                                            CurveRamp{32, 1}}));
  EXPECT_EQ(v.repeat, 1);
}

}  // namespace
