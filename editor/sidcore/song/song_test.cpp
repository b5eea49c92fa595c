// The song value: the new song, copies, and the value's own queries.
#include "sidcore/song/song.h"
#include "sidcore/song/song_testing.h"

#include <gtest/gtest.h>

#include <limits>

namespace {


using song_testing::clip;
using song_testing::song_with_patterns;

}  // namespace

// Pins down the contents of a new song, what a copy shares with its source, the song's own queries
// and the lanes built from instrument records and step tables. Several later tests start from a
// new song or from song_with_patterns and change just the fields they ask about, so they rest on
// the defaults checked first. Tables of cases carry the edge values, such as a range that is
// empty, reversed or past the end, and the failure text names the case where a loop runs through
// them.
TEST(SongNew, HoldsTheFixedDefaults) {
  const Song s = Song::new_song();
  ASSERT_EQ(s.lanes.size(), 7u);
  for (const Lane& l : s.lanes) EXPECT_EQ(l, Lane{});
  // Slot k names lane k + 1, which leaves lane 0 free to mean no lane.
  for (const auto& slots : s.instr_lanes)
    EXPECT_EQ(slots, (std::array<uint16_t, 6>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(s.pool.size(), 3u);
  ASSERT_EQ(s.cmds.size(), 3u);
  for (std::size_t p = 0; p < 3; ++p) {
    // Sixteen steps take 64 bytes at 4 a step, and their command cells 48 bytes at 3 a cell.
    EXPECT_EQ(s.pool[p], std::vector<uint8_t>(64, 0));
    EXPECT_EQ(s.cmds[p], std::vector<uint8_t>(48, 0));
    EXPECT_EQ(s.pattern_step_count(p), 16u);
  }
  for (std::size_t v = 0; v < VOICES; ++v) {
    ASSERT_EQ(s.arrangement[v].size(), 1u);
    // Voice v plays pattern v from tick 0. The clip's length of 0 means up to the pattern's end,
    // which is why the song ends at tick 16.
    EXPECT_EQ(s.arrangement[v][0], clip(0, static_cast<uint8_t>(v)));
  }
  EXPECT_EQ(s.names, std::vector<std::string>{""});
  EXPECT_TRUE(s.speeds.empty());
  EXPECT_TRUE(s.wheels.empty());
  EXPECT_TRUE(s.kept.empty());
  EXPECT_TRUE(s.markers.empty());
  for (const auto& lane : s.automation) EXPECT_TRUE(lane.empty());
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    EXPECT_FALSE(s.instrument_in_use(i));
    EXPECT_EQ(s.instr_glide[i], 0);
    EXPECT_EQ(s.instr_pw12[i], (std::array<uint16_t, 4>{}));
    EXPECT_EQ(s.instr_gt[i] | s.instr_fw[i], 0);
    EXPECT_EQ(s.instr_vibrato[i], (std::array<uint8_t, 3>{}));
    EXPECT_EQ(s.instr_vibgen[i], (std::array<uint8_t, 5>{}));
    EXPECT_EQ(s.instr_sweepgen[i], (std::array<uint8_t, 5>{}));
    EXPECT_EQ(s.instr_rates[i], (std::array<uint8_t, 5>{}));
    EXPECT_EQ(s.instr_drum[i], (std::array<uint8_t, 3>{}));
  }
  EXPECT_EQ(s.loop_a, 0u);
  EXPECT_EQ(s.loop_r, 0u);
  EXPECT_EQ(s.loop_b, 16u);
  EXPECT_FALSE(s.loop_on);
  EXPECT_FALSE(s.rec_range.has_value());
  EXPECT_EQ(s.end_tick(), 16u);
}

TEST(SongNew, ExportSettingsAreTheNewSongs) {
  // Binding the reference to a member of the temporary song keeps the whole song alive until the
  // test ends.
  const ExportSettings& e = Song::new_song().export_;
  EXPECT_EQ(e, ExportSettings{});
  EXPECT_EQ(e.title, "");
  EXPECT_TRUE(e.compact);
  EXPECT_EQ(e.search, 16);
  EXPECT_FALSE(e.base.has_value());
  EXPECT_FALSE(e.zp.has_value());
  EXPECT_FALSE(e.manifest);
  EXPECT_EQ(e.audio.rate, 44100u);
  EXPECT_TRUE(e.audio.mix);
  EXPECT_EQ(e.audio.tail, 2.0f);
  EXPECT_EQ(e.audio.fade, 0.0f);
  EXPECT_FALSE(e.audio.bpm.has_value());
  EXPECT_FALSE(e.audio.flac || e.audio.each || e.audio.minus_chip || e.audio.noise_file ||
               e.audio.between_locators || e.audio.export_image);
  EXPECT_EQ(e.audio.voices, 0);
  EXPECT_EQ(e.audio.instruments, 0u);
  EXPECT_EQ(e.audio.passes, 0u);
  EXPECT_FALSE(e.midi.time_sig.has_value());
  EXPECT_FALSE(e.midi.beat_ticks.has_value());
  EXPECT_EQ(e.midi.arps, 0);
}

// The new song's settings are the reader's defaults but for the required fields and `origin`.
TEST(SongNew, ParamsDifferFromReaderDefaultsOnlyWhereNoted) {
  const Params p = Song::new_song().params;
  // The checks on these defaults come before the five assignments, so a changed default is caught
  // here even if the new song changed along with it.
  Params expected;  // the reader's defaults
  EXPECT_EQ(expected.hr_adsr, 3840);
  EXPECT_EQ(expected.sid_model, 2);
  EXPECT_EQ(expected.multispeed, 1);
  EXPECT_EQ(expected.voice_rates, (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(expected.time_sig, (std::array<uint8_t, 2>{4, 4}));
  EXPECT_EQ(expected.beat_ticks, 4);
  EXPECT_EQ(expected.rec_click, 1);
  EXPECT_TRUE(expected.hard_restart);
  EXPECT_FALSE(expected.last_clip_wins);
  expected.volume = 15;
  expected.speed = 6;
  expected.barlength = 4;
  expected.tunelength = 1;
  expected.origin = 1;
  EXPECT_EQ(p, expected);
}

TEST(SongCopy, IsDeepButSharesTakeWheels) {
  Song a = Song::new_song();
  a.wheels.push_back(std::make_shared<const TakeWheel>(TakeWheel{{{0.0, 1.5f}}, 0.25f}));
  Song b = a;
  EXPECT_EQ(a, b);
  // The copy holds the same wheel object, not an equal one.
  EXPECT_EQ(a.wheels[0].get(), b.wheels[0].get());
  // One change goes into each container of the copy; a still has to match a fresh song in all of
  // them.
  b.pool[0][0] = 49;
  b.lanes[1].data.push_back(7);
  b.names[0] = "Bass";
  b.arrangement[2][0].start = 32;
  b.automation[3].push_back({4, CMD_TMP, 3, 0});
  // The wheel is shared and const, so b gets a new one in its place; writing through the pointer
  // would have changed a as well.
  b.wheels[0] = std::make_shared<const TakeWheel>(TakeWheel{{{1.0, -2.0f}}, 0.5f});
  const Song fresh = Song::new_song();
  EXPECT_EQ(a.pool, fresh.pool);
  EXPECT_EQ(a.lanes, fresh.lanes);
  EXPECT_EQ(a.names, fresh.names);
  EXPECT_EQ(a.arrangement, fresh.arrangement);
  EXPECT_EQ(a.automation, fresh.automation);
  EXPECT_EQ(a.wheels[0]->points[0].second, 1.5f);
  EXPECT_EQ(b.wheels[0]->points[0].second, -2.0f);
}

TEST(SongQueries, PatternAccessStopsAtTheEnd) {
  Song s = song_with_patterns({2});
  s.pool[0] = {12, 0x80, 3, 0xF0, 13, 0x16, 4, 2, 99};  // a stray ninth byte is no step
  // Seven bytes make two whole cells and a stray byte. Cell 1 is bytes 3 to 5, that is 16, 2, 0,
  // and cell 2 does not exist.
  s.cmds[0] = {1, 6, 0, 16, 2, 0, 5};
  EXPECT_EQ(s.pattern_step_count(0), 2u);
  EXPECT_EQ(s.pattern_step_count(1), 0u);
  EXPECT_EQ(s.pattern_step(0, 1), (PatternStep{13, 0x16, 4, 2}));
  // The flags 0x16 masked with 0x0E give 6, and shifting out the lowest bit leaves a delay of 3.
  EXPECT_EQ(s.pattern_step(0, 1)->delay(), 3);
  EXPECT_FALSE(s.pattern_step(0, 2).has_value());
  EXPECT_FALSE(s.pattern_step(1, 0).has_value());
  EXPECT_EQ(s.pattern_command(0, 1), (PatternCommand{16, 2, 0}));
  EXPECT_FALSE(s.pattern_command(0, 2).has_value());
}

TEST(SongQueries, EndTick) {
  struct Case {
    const char* what;
    std::vector<ClipInst> clips;
    std::vector<ClipInst> kept;
    uint32_t end;
  };
  constexpr uint32_t MAX = std::numeric_limits<uint32_t>::max();
  // The clips play a pattern of 16 steps. With length 0 a clip at 10 ends at 10 + 16 = 26, or at
  // 22 when it starts 4 steps in, and an offset of 16 or more leaves nothing. An explicit length
  // counts in full, and a sum too large for 32 bits stays at the highest tick instead of wrapping
  // to a small one.
  const std::vector<Case> cases{
      {"no clips", {}, {}, 0},
      {"len 0 runs to the pattern's end", {clip(10, 0)}, {}, 26},
      {"len 0 from an offset", {clip(10, 0, 0, 4)}, {}, 22},
      {"offset past the end ends at start", {clip(10, 0, 0, 40)}, {}, 10},
      {"offset at the end ends at start", {clip(10, 0, 0, 16)}, {}, 10},
      {"missing pattern with len 0", {clip(10, 9)}, {}, 10},
      {"explicit len past the pattern", {clip(10, 0, 100)}, {}, 110},
      {"kept clips do not count", {clip(0, 0)}, {clip(500, 0)}, 16},
      {"latest end wins", {clip(40, 0, 4), clip(0, 0, 100)}, {}, 100},
      {"an end past the last tick stops on it", {clip(MAX - 2, 0, 10)}, {}, MAX},
  };
  for (const Case& c : cases) {
    Song s = song_with_patterns({16});
    s.arrangement[1] = c.clips;
    s.kept = c.kept;
    EXPECT_EQ(s.end_tick(), c.end) << c.what;
  }
}

TEST(SongQueries, ExportRange) {
  struct Case {
    bool on;
    uint32_t a, r, b;
    std::pair<uint32_t, uint32_t> range;
  };
  // The loop is exported only when it is on and both loop_a and loop_r lie below loop_b; otherwise
  // the range is the whole song, 0 to 16. The range starts at loop_a, not loop_r, and may run past
  // the song's end, as 0 to 40 does.
  const std::vector<Case> cases{
      {false, 4, 8, 12, {0, 16}}, {true, 4, 8, 12, {4, 12}},  {true, 12, 8, 12, {0, 16}},
      {true, 4, 12, 12, {0, 16}}, {true, 20, 8, 12, {0, 16}}, {true, 0, 0, 40, {0, 40}},
  };
  for (const Case& c : cases) {
    Song s = Song::new_song();
    s.loop_on = c.on;
    s.loop_a = c.a;
    s.loop_r = c.r;
    s.loop_b = c.b;
    EXPECT_EQ(s.export_range(), c.range) << c.on << " " << c.a << " " << c.r << " " << c.b;
  }
}

TEST(SongQueries, RestartClipOrdersByStartKeepingPlacementOnTies) {
  Song s = song_with_patterns({16});
  s.arrangement[0] = {clip(32, 0), clip(0, 0), clip(16, 0), clip(16, 0)};
  // By start tick the clips run 1 (at 0), 2 and 3 (both at 16), 0 (at 32). The restart number
  // counts in that order, and the answer is the clip's place in the unsorted list.
  const std::vector<std::optional<std::size_t>> want{1, 2, 3, 0, std::nullopt, std::nullopt};
  for (uint8_t r = 0; r < want.size(); ++r) {
    s.params.tunerestart = r;
    EXPECT_EQ(s.restart_clip(0), want[r]) << int(r);
  }
  s.params.tunerestart = 0;
  EXPECT_EQ(s.restart_clip(1), std::nullopt);  // a voice without clips
  EXPECT_EQ(s.restart_clip(3), std::nullopt);
}

TEST(SongQueries, InstrRateReadsTheSlotsProgram) {
  Song s = Song::new_song();
  // Five different values show which byte a slot reads: slots 0 and 1 share the first, and slots
  // past 5 fall back to the last.
  s.instr_rates[5] = {10, 11, 12, 13, 14};
  const std::vector<std::pair<uint8_t, uint8_t>> slot_rate{
      {0, 10}, {1, 10}, {2, 11}, {3, 12}, {4, 13}, {5, 14}, {6, 14}, {255, 14}};
  for (auto [slot, rate] : slot_rate) EXPECT_EQ(s.instr_rate(5, slot), rate) << int(slot);
  EXPECT_EQ(s.instr_rate(64, 2), 0);
  EXPECT_EQ(s.instr_rate(4, 2), 0);
}

TEST(SongTypes, CommandMnemonicsAndEventBytes) {
  const std::vector<std::pair<uint8_t, std::string>> names{
      {0, "---"}, {1, "TMP"}, {9, "AD."}, {11, "FX."}, {15, "BND"}, {16, "ARP"}, {17, "???"},
      {255, "???"}};
  for (const auto& [kind, name] : names) EXPECT_EQ(command_mnemonic(kind), name);
  const LaneEvent e = LaneEvent::from_bytes({0x34, 0x12, CMD_VOL, 9, 1});
  EXPECT_EQ(e, (LaneEvent{0x1234, CMD_VOL, 9, 1}));
  EXPECT_EQ(e.bytes(), (std::array<uint8_t, 5>{0x34, 0x12, CMD_VOL, 9, 1}));
}

TEST(LanesFromTables, ZeroRecordsShareSixEmptyLanes) {
  const std::array<InstrRecord, MAX_INSTRUMENTS> records{};
  const song::LaneTables t = song::lanes_from_tables(records, {}, {}, {}, {});
  // Lane 0 and one empty lane for each of the six slots serve every instrument.
  EXPECT_EQ(t.lanes, std::vector<Lane>(7));
  for (const auto& slots : t.instr_lanes)
    EXPECT_EQ(slots, (std::array<uint16_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(LanesFromTables, SharedRangesShareALaneAndOthersGetFullCopies) {
  std::array<InstrRecord, MAX_INSTRUMENTS> records{};
  records[0][0] = 2;     // start
  records[0][1] = 5;     // end plus one
  records[0][2] = 3;     // loop
  records[0][3] = 0x37;  // speed 3 in the high nibble; the low nibble is not the lanes'
  records[1] = records[0];
  records[1][3] = 0x30;
  records[2] = records[0];
  records[2][1] = 9;
  // The table has just 10 bytes, but a lane's copy must be 256 long. The nonzero byte 3 lies in
  // the range 2 to 4, which gives the wave slot a program.
  std::vector<uint8_t> wave(10, 0);
  wave[3] = 0x41;
  const song::LaneTables t = song::lanes_from_tables(records, {}, wave, {}, {});
  const uint16_t shared = t.instr_lanes[0][1];
  // Records 0 and 1 differ only in the low nibble of byte 3, so they share; record 2 has another
  // end and gets its own lane.
  EXPECT_EQ(t.instr_lanes[1][1], shared);
  ASSERT_NE(t.instr_lanes[2][1], shared);
  const Lane& l = t.lanes.at(shared);
  EXPECT_EQ(l.data.size(), 256u);
  EXPECT_EQ(l.data[3], 0x41);
  EXPECT_EQ(l.start, 2);
  EXPECT_EQ(l.end, 4);
  EXPECT_EQ(l.repeat, 3);
  EXPECT_EQ(l.speed, 0x30);
  EXPECT_EQ(l.len, 3);  // end 4 - min(start, loop) 2 + 1
  const Lane& other = t.lanes.at(t.instr_lanes[2][1]);
  EXPECT_EQ(other.data.size(), 256u);
  EXPECT_EQ(other.end, 8);
  EXPECT_EQ(other.len, 7);
  // No arp bytes in range: no pitch program, so instrument 0 shares the empty pitch lane.
  EXPECT_EQ(t.instr_lanes[0][0], t.instr_lanes[3][0]);
  EXPECT_TRUE(t.lanes.at(t.instr_lanes[0][0]).data.empty());
}

TEST(LanesFromTables, SlotRules) {
  // s, e and r are start, end plus one and loop, and b15 holds the slot flags, 0x10 for pulse and
  // 0x20 for filter. The table bytes sit at step 3, inside the range 2 to 4 that s = 2 and e = 5
  // give. An entry of program is true where the slot's lane must hold data.
  struct Case {
    const char* what;
    uint8_t s, e, r, b15;
    uint8_t arp3, wave3;
    std::array<bool, 6> program;
  };
  const std::vector<Case> cases{
      {"no end: only the slot flags", 0, 0, 0, 0x30, 1, 1, {false, false, true, true, false, false}},
      {"end at or below the start", 5, 4, 6, 0, 0, 0, {true, true, false, false, false, false}},
      {"arp step in range", 2, 5, 2, 0, 1, 0, {true, true, false, false, false, false}},
      {"wave step in range", 2, 5, 2, 0, 0, 1, {false, true, false, false, false, false}},
      {"filter flag gives a wave program", 2, 5, 2, 0x20, 0, 0,
       {false, true, false, true, false, false}},
      {"empty range", 2, 5, 2, 0x10, 0, 0, {false, false, true, false, false, false}},
  };
  for (const Case& c : cases) {
    std::array<InstrRecord, MAX_INSTRUMENTS> records{};
    records[0][0] = c.s;
    records[0][1] = c.e;
    records[0][2] = c.r;
    records[0][15] = c.b15;
    std::vector<uint8_t> arp(256, 0), wave(256, 0);
    arp[3] = c.arp3;
    wave[3] = c.wave3;
    const song::LaneTables t = song::lanes_from_tables(records, arp, wave, {}, {});
    for (std::size_t slot = 0; slot < 6; ++slot) {
      const Lane& l = t.lanes.at(t.instr_lanes[0][slot]);
      EXPECT_EQ(!l.data.empty(), c.program[slot]) << c.what << " slot " << slot;
    }
  }
}

TEST(LanesFromTables, LengthOfAFullTableIs255) {
  std::array<InstrRecord, MAX_INSTRUMENTS> records{};
  records[0][0] = 0;
  records[0][1] = 0;  // end 255: 256 steps, held as 255
  records[0][15] = 0x10;
  records[1][0] = 9;
  records[1][1] = 4;  // end 3 below the start: length 1
  records[1][2] = 9;
  records[1][15] = 0x10;
  // No table bytes are passed; the flag 0x10 alone gives both instruments their pulse program.
  const song::LaneTables t = song::lanes_from_tables(records, {}, {}, {}, {});
  EXPECT_EQ(t.lanes.at(t.instr_lanes[0][2]).end, 255);
  EXPECT_EQ(t.lanes.at(t.instr_lanes[0][2]).len, 255);
  EXPECT_EQ(t.lanes.at(t.instr_lanes[1][2]).len, 1);
}
