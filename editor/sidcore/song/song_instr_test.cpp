/*
 * Checks with GoogleTest that instruments are refused, stored, deleted and sorted as expected, and
 * that slot changes respect wave re-points. Small helpers build lanes and instruments that pass
 * the checks, and the tests then spoil one property or set up one conflict. Each test starts from
 * its own blank song, so none depends on another. Refusals are compared as whole sentences, so a
 * change of wording in the song code has to be made here too.
 */
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace {

// The length follows the data, while the loop points are taken as given, so a test can pass a loop
// that breaks the rules.
Lane table(std::vector<uint8_t> data, uint8_t start, uint8_t repeat, uint8_t end) {
  Lane l;
  l.data = std::move(data);
  l.start = start;
  l.repeat = repeat;
  l.end = end;
  l.len = static_cast<uint8_t>(l.data.size());
  return l;
}

// Two rows, so row numbers 0 and 1 are valid; kind 0 leaves the curve free for any slot that takes
// curves.
Lane curve(uint8_t kind) {
  Lane l;
  l.rows = {CurveRamp{1, 2}, CurveRamp{-1, 2}};
  l.end = 1;
  l.len = 2;
  l.kind = kind;
  return l;
}

// A record of the required 19 bytes and no lanes is enough to pass check_lanes, so each case adds
// just the fault it wants.
InstrData sound() {
  InstrData d;
  d.record.assign(19, 0);
  d.record[5] = 0xF8;
  return d;
}

// Adds an RPT with p1 1 (the wave program) jumping to lane x.
void repoint(Song& s, uint16_t x) {
  // Fills the first command in the order wave_repoint_targets reads it: kind, p1, p2. The target
  // is cut to a byte, so x must not exceed 255.
  s.cmds[0][0] = CMD_RPT;
  s.cmds[0][1] = 1;
  s.cmds[0][2] = static_cast<uint8_t>(x);
}

TEST(CheckLanes, RefusesInOrder) {
  struct Case { InstrData data; const char* refusal; };
  std::vector<Case> cases;
  InstrData d = sound();
  d.record.resize(18);
  cases.push_back({d, "its record is 18 bytes, not 19"});
  d = sound();
  // Both the lane count and a rate are wrong here, which shows that the count is reported first.
  d.lanes.resize(7);
  d.rates[1] = 17;
  cases.push_back({d, "it has 7 programs; an instrument has 6"});
  d = sound();
  // Rates 17 and 20 are both too high; the sentence names the first one met.
  d.rates = {0, 17, 20, 0, 0};
  cases.push_back({d, "it steps a program 17 times a frame; the player takes 16 at most"});
  d = sound();
  // The end is inside the 3 steps, so the refusal comes from start 2 lying after repeat 1.
  d.lanes = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, table({1, 2, 3}, 2, 1, 2)};
  cases.push_back({d, "its arp program has a loop outside its steps"});
  d = sound();
  Lane fixed = table({0, 1, 2, 3}, 0, 1, 3);
  fixed.fixed = {0, 0, 0};
  d.lanes = {fixed};
  cases.push_back({d, "its pitch program has fixed-note flags for another number of steps"});
  d = sound();
  d.lanes = {std::nullopt, std::nullopt, std::nullopt, curve(4)};
  cases.push_back({d, "its filter program is a curve made for another slot"});
  d = sound();
  // Kind 0 would suit a curve slot, but the waveform slot refuses any curve before the kind is
  // looked at.
  d.lanes = {std::nullopt, curve(0)};
  cases.push_back({d, "its waveform program is a curve; that slot takes a table"});
  d = sound();
  d.lanes = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, table({1}, 0, 0, 0)};
  cases.push_back({d, "its vibrato program is a table; that slot takes a curve"});
  d = sound();
  Lane bad_loop = curve(2);
  bad_loop.repeat = 2;
  d.lanes = {std::nullopt, std::nullopt, bad_loop};
  cases.push_back({d, "its pulse program has a loop outside its rows"});
  d = sound();
  Lane ctl = curve(3);
  ctl.ctl = {1};
  d.lanes = {std::nullopt, std::nullopt, std::nullopt, ctl};
  cases.push_back({d, "its filter program has filter control for another number of rows"});
  for (const Case& c : cases) {
    auto r = Song::check_lanes(c.data);
    ASSERT_FALSE(r.has_value()) << c.refusal;
    EXPECT_EQ(r.error(), c.refusal);
  }
  d = sound();
  // An untied curve is accepted in each of the three slots that take curves.
  d.lanes = {std::nullopt, std::nullopt, curve(0), curve(0), curve(0)};
  EXPECT_TRUE(Song::check_lanes(d).has_value());
}

TEST(InstrumentFit, RefusesWithItsSentences) {
  Song s = Song::new_blank();
  EXPECT_EQ(s.check_instrument_fit(64, sound()).error(), "a song holds 64 instruments");
  // A blank song holds one instrument, so 1 would append and 2 would leave a gap.
  EXPECT_EQ(s.check_instrument_fit(2, sound()).error(), "instrument 02 is past the end of the list");
  // Six more lanes would make 65536, one over the limit, while five make 65535 and still fit.
  s.lanes.resize(65530);
  InstrData six = sound(), five = sound();
  for (int k = 0; k < 6; ++k) six.lanes.push_back(table({1}, 0, 0, 0));
  // The vibrato slot needs a curve; a table left there would be refused before the pool size is
  // looked at.
  six.lanes[4] = curve(4);
  five.lanes = six.lanes;
  five.lanes[5].reset();
  EXPECT_EQ(s.check_instrument_fit(1, six).error(), "the song's program pool is full");
  EXPECT_TRUE(s.check_instrument_fit(1, five).has_value());
}

TEST(InstrumentData, EmptyLanesReadAsNone) {
  Song s = Song::new_blank();
  auto d = s.instrument_data(0);
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->lanes[2].has_value());
  EXPECT_TRUE(d->lanes[1].has_value());
  EXPECT_FALSE(s.instrument_data(1).has_value());
  EXPECT_FALSE(s.instrument_data(64).has_value());
  // Index 1 equals the number of names, so this appends what was read from instrument 0.
  ASSERT_TRUE(s.put_instrument(1, *d).has_value());
  EXPECT_EQ(s.instr_lanes[1][2], 0);
  EXPECT_NE(s.instr_lanes[1][1], s.instr_lanes[0][1]);  // a copy of its own
}

TEST(Slots, ClearingWaveProgramsThatARepointNeeds) {
  Song s = Song::new_blank();
  repoint(s, s.instr_lanes[0][1]);
  EXPECT_EQ(s.clear_instr_lane(0, 1).error(),
            "a wave re-point in the song jumps to this program, and this is the only instrument "
            "that has it");
  EXPECT_EQ(s.wave_repoint_orphan(0).error(),
            "a wave re-point in the song jumps to its waveform program, and no other instrument has "
            "it");
  s.add_instrument();
  // With a second holder of the waveform lane the re-point still has an instrument to land on, so
  // the same clearing now passes.
  s.instr_lanes[1][1] = s.instr_lanes[0][1];
  EXPECT_TRUE(s.clear_instr_lane(0, 1).has_value());
  EXPECT_EQ(s.instr_lanes[0][1], 0);
  EXPECT_EQ(s.clear_instr_lane(0, 6).error(), "no slot 6 on instrument 00");
}

TEST(Slots, ClearingAPitchProgramBesideAShared) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.instr_lanes[1][1] = s.instr_lanes[0][1];
  repoint(s, s.instr_lanes[0][1]);
  s.enable_instr_lane(0, 0, 2);
  s.enable_instr_lane(1, 0, 2);
  // Comparing with a full copy shows that a refused clearing changes nothing in the song.
  const Song before = s;
  EXPECT_EQ(s.clear_instr_lane(0, 0).error(),
            "a wave re-point jumps into this instrument's waveform program beside a pitch program, "
            "and clearing this one would leave it guessing which to play");
  EXPECT_EQ(s, before);
  // Once the sharer has no pitch program, clearing this one leaves both without, and the conflict
  // is gone.
  s.instr_lanes[1][0] = 0;
  EXPECT_TRUE(s.clear_instr_lane(0, 0).has_value());
}

TEST(Slots, ReleasingTheFilterSlot) {
  Song s = Song::new_blank();
  s.enable_instr_lane(0, 3, 2);
  const uint16_t lane = s.instr_lanes[0][3];
  // These are set by hand so that releasing the slot has something to reset.
  s.instr_sweepgen[0][3] = 9;
  s.instr_sweepgen[0][4] = 1;
  ASSERT_TRUE(s.clear_instr_lane(0, 3).has_value());
  EXPECT_EQ(s.instr_lanes[0][3], 0);
  EXPECT_EQ(s.instr_sweepgen[0][3], 0);
  EXPECT_EQ(s.instr_sweepgen[0][4], 0);
  EXPECT_EQ(s.instruments[0][15] & 0x20, 0);
  // The slot lets go of the lane, but its steps stay in the pool.
  EXPECT_FALSE(s.lanes[lane].data.empty());
}

TEST(Slots, KindUsersAndPrograms) {
  Song s = Song::new_blank();
  s.add_slot_curve(0, 2);
  EXPECT_EQ(s.instr_slot_kind(0, 2), 2);
  // The sweepgen bit overrides the curve that is still attached, so the kind drops from 2 to 0.
  s.instr_sweepgen[0][0] |= 1;
  EXPECT_EQ(s.instr_slot_kind(0, 2), 0);
  s.instruments[0][15] |= 0x20;
  // Lane 999 is past the pool; with the filter bit on it must read as a table without being looked
  // up.
  s.instr_lanes[0][3] = 999;
  EXPECT_EQ(s.instr_slot_kind(0, 3), 1);
  EXPECT_EQ(Song::slot_program(1), 0);
  EXPECT_EQ(Song::slot_program(5), 4);
  EXPECT_EQ(Song::slot_program(9), 4);
  const auto users = s.lane_users(s.instr_lanes[0][1]);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0], (std::pair<uint8_t, uint8_t>{0, 1}));
}

TEST(Slots, PickSharedWaveLane) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_instrument();
  const uint16_t own = s.instr_lanes[0][1];
  s.lanes.push_back(table({0x41, 0x41}, 0, 1, 1));  // same first byte, other pitch beside
  const auto same_first = static_cast<uint16_t>(s.lanes.size() - 1);
  s.lanes.push_back(table({0x21, 0x41}, 0, 1, 1));  // another first byte, same pitch beside
  const auto other_first = static_cast<uint16_t>(s.lanes.size() - 1);
  s.instr_lanes[1][1] = same_first;
  s.instr_lanes[1][0] = 77;
  s.instr_lanes[2][1] = other_first;
  s.instr_lanes[2][0] = s.instr_lanes[0][0];
  // The candidate with the same first byte costs 1 for its other pitch, and the one with the same
  // pitch costs 2 for its other byte. The cheaper one wins although it is listed second.
  auto pick = s.pick_shared_wave_lane(0, {other_first, same_first});
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(pick->lane, same_first);
  EXPECT_FALSE(pick->differs);
  EXPECT_EQ(pick->first_byte, 0x41);
  // A first byte of 0 is outside 1 to 253, and both candidates start on something else, so both
  // are rejected.
  s.lanes[own].data[0] = 0x00;
  EXPECT_EQ(s.pick_shared_wave_lane(0, {other_first, same_first}).error(),
            "this instrument's first frame $00: cannot be its own byte, and the program starts on "
            "another");
  EXPECT_EQ(s.pick_shared_wave_lane(64, {}).error(), "no such instrument");
  EXPECT_EQ(s.pick_shared_wave_lane(0, {}).error(), "no lane holds this program");
}

TEST(PutInstrument, BringsCopiesAndRenamesCurves) {
  Song s = Song::new_blank();
  s.add_slot_curve(0, 2);  // "Pulse 1"
  Lane arp = table({0, 4, 7}, 0, 0, 2);
  arp.name = "Major";
  s.lanes.push_back(arp);
  Lane wave = table({0x41}, 0, 0, 0);
  wave.name = "Major";
  InstrData d = sound();
  d.name = "Pad";
  // The song already has a curve of this name, so the incoming one must be given the next free
  // name.
  Lane pulse = curve(2);
  pulse.name = "Pulse 1";
  d.lanes = {std::nullopt, wave, pulse, std::nullopt, std::nullopt, arp};
  ASSERT_TRUE(s.put_instrument(1, d).has_value());
  EXPECT_EQ(s.names[1], "Pad");
  EXPECT_EQ(s.instr_lanes[1][0], 0);
  EXPECT_EQ(s.lanes[s.instr_lanes[1][2]].name, "Pulse 2");
  // The arpeggio loses its name because the pool already has a "Major", while the waveform table
  // may keep a repeated name.
  EXPECT_EQ(s.lanes[s.instr_lanes[1][5]].name, "");
  EXPECT_EQ(s.lanes[s.instr_lanes[1][1]].name, "Major");
  EXPECT_EQ(s.put_instrument(3, d).error(), "instrument 03 is past the end of the list");
}

TEST(PutInstrument, RatesSwitchToInstrumentMultispeed) {
  InstrData d = sound();
  d.rates[1] = 2;
  Song s = Song::new_blank();
  ASSERT_TRUE(s.put_instrument(1, d).has_value());
  EXPECT_EQ(s.params.multispeed_mode, 1);
  EXPECT_EQ(s.params.voice_rates, (std::array<uint8_t, 3>{1, 1, 1}));
  Song t = Song::new_blank();
  // A song already running at multispeed 2 must keep its mode when an instrument with rates comes
  // in.
  t.params.multispeed = 2;
  ASSERT_TRUE(t.put_instrument(1, d).has_value());
  EXPECT_EQ(t.params.multispeed_mode, 0);
}

TEST(DeleteInstrument, RemapsNotes) {
  Song s = Song::new_blank();
  for (int k = 0; k < 4; ++k) s.add_instrument();
  s.instr_glide[4] = 44;
  s.instr_glide[3] = 33;
  for (uint8_t k = 0; k < 5; ++k) {
    // Steps are addressed as 4 bytes, with the note first and the instrument at offset 2, so the 4
    // has to match STEP_BYTES.
    s.pool[0][k * 4] = 10;
    s.pool[0][k * 4 + 2] = k;
  }
  s.delete_instrument(2);
  EXPECT_EQ(s.names.size(), 4u);
  const uint8_t want[] = {0, 1, 0, 2, 3};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.pool[0][k * 4 + 2], want[k]) << k;
  EXPECT_EQ(s.instr_glide[2], 33);
  EXPECT_EQ(s.instr_glide[3], 44);
  // The entry freed at the top is reset, not left as a second copy of the last instrument.
  EXPECT_EQ(s.instr_glide[4], 0);
  EXPECT_EQ(s.instruments[4], InstrRecord{});
  s.delete_instrument(9);  // past the count: nothing
  EXPECT_EQ(s.names.size(), 4u);
}

TEST(SortInstruments, NaturalOrderAndNotesFollow) {
  Song s = Song::new_blank();
  for (int k = 0; k < 4; ++k) s.add_instrument();
  // The empty name and the one of spaces both count as blank, so they end up last in their old
  // order; "Bass 2" comes before "Bass 10" by number.
  s.names = {"Bass 10", "", "Bass 2", "lead", "   "};
  for (uint8_t k = 0; k < 5; ++k) {
    // A real note makes the step with instrument 0 follow the map as well, here to 1.
    s.pool[0][k * 4] = 20;
    s.pool[0][k * 4 + 2] = k;
    s.instr_glide[k] = k;
  }
  const auto map = s.sort_instruments_by_name();
  EXPECT_EQ(s.names, (std::vector<std::string>{"Bass 2", "Bass 10", "lead", "", "   "}));
  EXPECT_EQ(map, (std::vector<uint8_t>{1, 3, 0, 2, 4}));
  for (uint8_t k = 0; k < 5; ++k) {
    EXPECT_EQ(s.pool[0][k * 4 + 2], map[k]);
    EXPECT_EQ(s.instr_glide[map[k]], k);
  }
}

}  // namespace
