/*
 * Tests the SID Factory II conversion at three levels: whole fixture files through import_song,
 * single routines on a hand-built memory image, and the parking step on hand-built patterns. The
 * image's conversion() sets up the lanes as convert_sf2_song does before its first pass, so the
 * routines can be called on their own. Results are read from the conversion record, where pool
 * rows, lanes, slots and notes stay from one call to the next, so the order of calls inside a test
 * matters.
 */
#include "sidcore/import/sf2_convert.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace import::sf2;
using import::testing::lines;

// The sentences this import reports, without their counts.
bool known_sentence(const std::string& line) {
  static const char* known[] = {
      "An orderlist loops back to a point past its start, which Morvane's locator loop point does not follow "
      "here: the song loops to its start",
      "T3 on a tie or a row without a note: the arpeggio starts on the note sounding, its first step a frame longer "
      "than in SID Factory II",
      "T2/T3 on a row without a note: SID Factory II starts the effect on the note sounding, Morvane on the next note",
      "commands that met another on one step: Morvane keeps one command a step, the last",
      "T8/T9 on a step that has another command: Morvane keeps one command a step, and the other one wins",
      "T1 vibratos with a leg past 127 frames play at 127, Morvane's longest",
  };
  // Accepts a sentence bare, as a note with count 0 shows it, or after a count as in "3 x ...".
  for (const char* k : known)
    if (line == k || line.ends_with(std::string(" x ") + k)) return true;
  return false;
}

TEST(Sf2SongConversion, EveryFixtureImportsOrIsRefusedWithItsReason) {
  if (!import::testing::have_fixtures("sf2")) GTEST_SKIP() << "no SID Factory II fixtures";
  // Only driver 11 songs import; the driver byte of the others is in the fixture notes.
  const std::map<std::string, std::string> refused = {
      {"Driver_12_Test_-_The_Barber.sf2", "driver 12, only 11 supported"},
      {"JCH_-_Haploid.sf2", "driver 12, only 11 supported"},
      {"Laxity_-_The_Imaginary_Game.sf2", "driver 12, only 11 supported"},
      {"Driver_13_Test_-_Hubbard.sf2", "driver 13, only 11 supported"},
      {"Driver_14_Test_-_Medieval.sf2", "driver 14, only 11 supported"},
      {"Driver_15_Test_-_Mood.sf2", "driver 15, only 11 supported"},
      {"JCH_-_Slow_Cool.sf2", "driver 15, only 11 supported"},
      {"Driver_16_Test_-_Busy.sf2", "driver 16, only 11 supported"},
      {"svejser01.sf2", "driver 148, only 11 supported"},
  };
  // Together with the nine refused names these make the 12 files counted at the end; a fixture in
  // neither list fails by name.
  const std::set<std::string> imported = {"Driver_11_Test_-_Tie_Notes.sf2", "Animal_-_Mah_Na_Mah_Na.sf2",
                                          "JCH_-_Rising_Planet.sf2"};
  std::size_t seen = 0;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "sf2")) {
    if (e.path().extension() != ".sf2") continue;
    ++seen;
    const auto bytes = import::testing::read_file(e.path());
    const std::string name = e.path().filename().string();
    auto r = import::import_song(bytes, {});
    if (import::testing::refused_as_listed(r, name, refused)) continue;
    ASSERT_TRUE(imported.count(name)) << name;
    ASSERT_TRUE(r) << name << ": " << r.error();
    for (const auto& l : lines(r->lost)) EXPECT_TRUE(known_sentence(l)) << name << ": " << l;
    for (const auto& l : lines(r->changed)) EXPECT_TRUE(known_sentence(l)) << name << ": " << l;
    const std::size_t patterns = r->project["pool"].size();
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened) << name;
    EXPECT_EQ(opened->song.pool.size(), patterns) << name;
    EXPECT_FALSE(opened->song.names.empty()) << name;
  }
  EXPECT_EQ(seen, 12u);
}

// A driver memory image with the tables the conversion reads, all rows zero.
struct Image {
  // Two load address bytes, then $3000 bytes for $1000 to $3FFF, which holds all tables added
  // below.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 + 0x3000, 0);
  Sf2File file;
  Image() {
    bytes[0] = 0x00, bytes[1] = 0x10;  // loaded at $1000
    // Each table takes columns times rows bytes and none overlap: INSTRUMENTS has 8 x 32 = $100
    // bytes and ends right where WAVE starts at $1200.
    add("INSTRUMENTS", 0x1100, 8, 32);
    add("WAVE", 0x1200, 2, 256);
    add("PULSE", 0x1400, 3, 256);
    add("FILTER", 0x1800, 3, 256);
    add("ARP", 0x1C00, 1, 256);
    add("COMMANDS", 0x1D00, 3, 64);
    add("TEMPO", 0x1E00, 1, 256);
    cell("TEMPO", 0, 0) = 5, cell("TEMPO", 1, 0) = 0x7F;
    // Set by hand, since parse_sf2_blocks isn't run on this image.
    file.speed = 6;
  }
  void add(const char* name, uint16_t at, uint16_t cols, uint16_t rows) { file.tables[name] = {name, at, cols, rows}; }
  uint8_t& cell(const char* name, uint32_t row, uint32_t col) {
    const Sf2Table& t = file.tables.at(name);
    // Columns are stored one after another, each as long as the table's row count: WAVE row 5,
    // column 1 is at 2 + $200 + 5 + 256 = 775.
    return bytes[2 + t.address - 0x1000 + row + col * t.rows];
  }
  Sf2Conversion conversion() {
    // The file record is copied but the bytes are passed as a span, so the Image has to outlive
    // the conversion, and changes to im.file must come before this call.
    Sf2Conversion cv(file, bytes);
    cv.lanes = {LaneDesc{}};
    for (auto& l : cv.slot_lanes) l.assign(6, 0);
    return cv;
  }
};

TEST(Sf2Programs, CurvesArpeggiosAndWavePrograms) {
  Image im;
  // PULSE row 0: set $500 and hold 16 frames. FILTER row 0: a sweep of -1 over 3 frames.
  im.cell("PULSE", 0, 0) = 0x85, im.cell("PULSE", 0, 1) = 0x00, im.cell("PULSE", 0, 2) = 0x10;
  im.cell("PULSE", 1, 0) = 0x7F, im.cell("PULSE", 1, 2) = 1;
  im.cell("FILTER", 0, 0) = 0x0F, im.cell("FILTER", 0, 1) = 0xFF, im.cell("FILTER", 0, 2) = 0x02;
  im.cell("FILTER", 1, 0) = 0x7F, im.cell("FILTER", 1, 2) = 1;
  // ARP from row 10: three steps and an end marker $75; from row 20: 40 steps without one.
  im.cell("ARP", 10, 0) = 0, im.cell("ARP", 11, 0) = 4, im.cell("ARP", 12, 0) = 7, im.cell("ARP", 13, 0) = 0x75;
  for (uint32_t r = 20; r < 60; ++r) im.cell("ARP", r, 0) = uint8_t(r % 12);
  // WAVE row 5 jumps to itself.
  im.cell("WAVE", 5, 0) = 0x7F, im.cell("WAVE", 5, 1) = 5;
  Sf2Conversion cv = im.conversion();
  Sf2Curve pulse = read_curve_program(cv, "PULSE", 0);
  EXPECT_EQ(pulse.rows, (std::vector<CurveRow>{CurveSet{0x500}, CurveRamp{0, 16}}));
  Sf2Curve filter = read_curve_program(cv, "FILTER", 0);
  // The table's step of -1 reads as -16 in a filter curve, and the count byte 2 as 3 frames.
  EXPECT_EQ(filter.rows.front(), CurveRow(CurveRamp{-16, 3}));
  auto a = arp_lane(cv, 0x1F, 10);
  ASSERT_TRUE(a);
  EXPECT_EQ(cv.lanes[*a].speed, 0xF0);
  // The lane loops 2 rows past its start, on the last of the three steps, the 7.
  EXPECT_EQ(cv.lanes[*a].loop - cv.lanes[*a].start, 2u);
  auto b = arp_lane(cv, 1, 20);
  ASSERT_TRUE(b);
  // Without an end marker the 40 steps are cut at 32, and the lane loops as a whole.
  EXPECT_EQ(cv.lanes[*b].end - cv.lanes[*b].start, 32u);
  EXPECT_EQ(cv.lanes[*b].loop, cv.lanes[*b].start);
  const uint32_t u = cv.rows_used;
  auto w = wave_lanes(cv, 5, false);
  ASSERT_TRUE(w);
  EXPECT_EQ(cv.lanes[w->first].end, u + 1);
  EXPECT_EQ(cv.lanes[w->first].loop, u + 1);
  EXPECT_EQ(w->second, 0u) << "no pitch moves: the empty lane";
  EXPECT_TRUE(cv.damaged.empty());
}

TEST(Sf2Programs, PoolOverflowsRefuseWithTheRowReached) {
  Image im;
  // A jump to itself takes a row too, as in the test above, so this program needs 5 + 1 = 6 rows.
  for (uint32_t r = 0; r < 5; ++r) im.cell("WAVE", r, 0) = 0x41, im.cell("WAVE", r, 1) = uint8_t(r);
  im.cell("WAVE", 5, 0) = 0x7F, im.cell("WAVE", 5, 1) = 5;
  Sf2Conversion cv = im.conversion();
  cv.rows_used = 250;  // six rows and a spare do not fit
  EXPECT_EQ(wave_lanes(cv, 0, false).error(), "wave/pitch table overflow at row 250 (256 rows)");
  cv.rows_used = 249;
  EXPECT_TRUE(wave_lanes(cv, 0, false));
  cv.rows_used = 255;
  EXPECT_EQ(arp_lane(cv, 0, 100).error(), "arp table overflow at row 255 (256 rows)");
}

TEST(Sf2Instruments, SlotsAreNamedForWhatDiffers) {
  Image im;
  im.file.instrument_names = {"", "", "", "Bass"};
  im.cell("INSTRUMENTS", 3, 5) = 0x10;  // own wave program
  im.cell("INSTRUMENTS", 5, 2) = 0x90;
  im.cell("INSTRUMENTS", 6, 2) = 0x20;
  Sf2Conversion cv = im.conversion();
  // Builds an instrument's combination with its own programs and no override, so the name gets no
  // suffix until a field is changed.
  auto own = [&](uint8_t i) {
    Sf2Combination c;
    const InstrumentPrograms p = instrument_programs(cv, i);
    c.instrument = i, c.pulse = p.pulse, c.filter = p.filter, c.wave = p.wave;
    return c;
  };
  Sf2Combination bass = own(3), bass_wave = own(3), arp = own(3), leg = own(6);
  bass_wave.wave = 0x1A;
  arp.arp = std::pair<uint8_t, uint8_t>{2, 0x0C};
  arp.vibrato = std::pair<uint8_t, uint8_t>{4, 4};
  leg.vibrato = std::pair<uint8_t, uint8_t>{200, 0};
  // The slots are taken in this order, 0 to 4, so the checks on slots 3 and 4 below concern
  // instruments 5 and 6. Instruments without a name are called by number.
  const std::vector<std::pair<Sf2Combination, std::string>> cases = {
      {bass, "Bass"}, {bass_wave, "Bass+wav1a"}, {arp, "Bass+arp0c.2+vib"}, {own(5), "i05"}, {leg, "i06+vib"}};
  for (const auto& [c, name] : cases) {
    auto s = instrument_for(cv, c);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(cv.names[*s], name);
  }
  EXPECT_EQ(*instrument_for(cv, bass), 0u) << "a combination seen before keeps its slot";
  EXPECT_EQ(cv.first_frame[3], 0x09);
  EXPECT_EQ(cv.records[3][15] & 0x40, 0);
  EXPECT_EQ(cv.records[4][15] & 0xC0, 0xC0);
  // Leg 200 would need 201 frames; held at 127, the byte is 127 | $80 = $FF.
  EXPECT_EQ(cv.vibrato[4][0], 0xFF);
  EXPECT_EQ(lines(cv.changed),
            std::vector<std::string>{"T1 vibratos with a leg past 127 frames play at 127, Morvane's longest"});
}

TEST(Sf2Instruments, The65thCombinationFallsBackOrRefuses) {
  Image im;
  Sf2Conversion cv = im.conversion();
  // Glide is part of the combination, so these 64 values fill slots 0 to 63.
  for (uint8_t g = 1; g <= 64; ++g) {
    Sf2Combination c;
    c.glide = g;
    ASSERT_TRUE(instrument_for(cv, c));
  }
  Sf2Combination over;
  // Differs from slot 0 in the wave program alone, which can be given up when the slots run out.
  over.glide = 1, over.wave = 9;
  EXPECT_EQ(*instrument_for(cv, over), 0u) << "the override is dropped: the slot of the own wave program";
  EXPECT_EQ(lines(cv.changed), std::vector<std::string>{"1 x Tb past Morvane's 64 instruments: those notes play "
                                                        "their instrument's own wave program"});
  Sf2Combination fresh;
  // No slot has glide 99, so there is nothing to fall back to and the import is refused.
  fresh.glide = 99;
  EXPECT_EQ(instrument_for(cv, fresh).error(),
            "too many distinct (instrument,arp,vibrato,glide,pulse,filter) base combinations in use (65 > 64 "
            "instrument slots)");
}

TEST(Sf2Sequences, NotesPastTheTopFoldDownAndTiesDecode) {
  Image im;
  im.file.orderlists = {Sf2Orderlist{{{0, 0}}, 0}};
  // instrument 0; a note $18, a tied note $1A, a note $60 (past A#7), a hold and a rest of 2 steps.
  im.file.sequences[0] = {0xA0, 0x80, 0x18, 0x90, 0x1A, 0x80, 0x60, 0x7E, 0x81, 0x00, 0x7F};
  Sf2Conversion cv = im.conversion();
  ASSERT_TRUE(convert_sequences(cv, true));
  auto seqs = convert_sequences(cv, false);
  ASSERT_TRUE(seqs) << seqs.error();
  const auto& text = seqs->converted.at(seqs->tracks[0][0]);
  const DecodedPattern p = decode_sequence(text, cv.commands);
  // Four bytes a step. Notes are stored one higher, as 0 means no note: $18 becomes $19. The tied
  // $1A carries $81 in its second byte, and $60 becomes 97, past the top note 95, so it drops an
  // octave to 85. The hold is note 0 with $80; the rest is 96 and fills its second step with
  // zeros.
  const std::vector<uint8_t> want = {0x19, 0,    0, 0, 0x1B, 0x81, 0, 0, 97 - 12, 0, 0, 0,
                                     0,    0x80, 0, 0, 96,   0,    0, 0, 0,       0, 0, 0};
  EXPECT_EQ(p.steps, want);
  EXPECT_EQ(lines(cv.changed),
            std::vector<std::string>{"1 x notes above A#7, the top of Morvane's note range (SID Factory II note "
                                     "bytes $5F-$7D): played whole octaves lower"});
}

}  // namespace

namespace {

// Patterns for the parking cases: four bytes a step, three a command cell.
DecodedPattern pattern_with(std::size_t length, std::vector<std::pair<std::size_t, uint8_t>> notes) {
  DecodedPattern p;
  p.steps.assign(4 * length, 0);
  p.cmds.assign(3 * length, 0);
  for (auto [step, slot] : notes) {
    // An ordinary note; 0 and 96 would be passed over by park_sources.
    p.steps[4 * step] = 30;
    p.steps[4 * step + 2] = slot;
    p.cmds[3 * step] = 2, p.cmds[3 * step + 1] = 9;  // a command cell the park copy clears
  }
  return p;
}

TEST(Sf2Parking, WorkedExamples) {
  // Slot 0 plays waveform $43 (sync), slot 1 waveform $41.
  const std::vector<DecodedPattern> patterns = {
      pattern_with(16, {{0, 0}}),   // 0: a sync note at step 0
      pattern_with(32, {{16, 1}}),  // 1: rests, then a plain note at step 16
      pattern_with(16, {{0, 1}}),   // 2: a plain note at step 0
      pattern_with(16, {}),         // 3: rests only
      pattern_with(32, {{16, 0}}),  // 4: rests, then a sync note at step 16
  };
  using Wave = std::vector<std::pair<uint8_t, uint8_t>>;
  // Row 1 jumps to itself, so row 0 is the last one played: waveform $41 and note 165 - 127 = 38.
  const Wave start_a5 = {{0x41, 0xA5}, {0x7F, 0x01}};
  const std::string full = "Voice 2's ring/sync source, voice 1, can't be parked on the note SID Factory II starts "
                           "it on (no room left): it sits at note 0 until it plays";
  struct Case {
    const char* what;
    Wave wave;
    std::array<std::vector<uint32_t>, 3> voices;
    std::size_t placed;
    uint32_t slots = 2, rows = 3;
    bool lane_exists = false;  // a lane equal to the park's pitch lane is in the list already
    // Source voices counted from 0, in the order they are parked: the position gives slot and row.
    std::vector<std::size_t> parked;
    uint8_t N = 0, W = 0;
    std::vector<std::string> lost;
  };
  // In the first case voice 2 has a sync note at tick 0 while its source, voice 1, first plays at
  // 16, so voice 1 (index 0) is parked. When voices 2 and 3 both park, voice 1 only rests and
  // voice 2 first plays at 16, after voice 3's sync note at 0. With 64 slots in use the first
  // failure ends the search, so one note is expected, not two.
  const std::vector<Case> cases = {
      {"sync from tick 0, its source starts at 16", start_a5, {{{1}, {0}, {3}}}, 3, 2, 3, false, {0}, 38, 0x41, {}},
      {"an equal lane is reused", start_a5, {{{1}, {0}, {3}}}, 3, 2, 3, true, {0}, 38, 0x41, {}},
      {"voice 1's source, voice 3, is not placed", start_a5, {{{0}, {2}, {}}}, 2, 2, 3, false, {}, 0, 0, {}},
      {"the source's first note on the same tick", start_a5, {{{2}, {0}, {3}}}, 3, 2, 3, false, {}, 0, 0, {}},
      {"voices 2 and 3 both park their sources", start_a5, {{{3}, {4}, {0}}}, 3, 2, 3, false, {0, 1}, 38, 0x41, {}},
      {"64 slots in use: one note, voice 3 not examined", start_a5, {{{3}, {4}, {0}}}, 3, 64, 3, false, {}, 0, 0,
       {full}},
      {"one pool row left", start_a5, {{{1}, {0}, {3}}}, 3, 2, 255, false, {}, 0, 0, {full}},
      {"two pool rows left", start_a5, {{{1}, {0}, {3}}}, 3, 2, 254, false, {0}, 38, 0x41, {}},
      {"a start program jumping to itself", {{0x7F, 0x00}}, {{{1}, {0}, {3}}}, 3, 2, 3, false, {}, 0, 0, {}},
      {"the last row before the loop wins", {{0x41, 0x10}, {0x21, 0xA5}, {0x7F, 0x00}}, {{{1}, {0}, {3}}}, 3, 2, 3,
       false, {0}, 38, 0x21, {}},
      {"note byte $05", {{0x11, 0x05}, {0x7F, 0x01}}, {{{1}, {0}, {3}}}, 3, 2, 3, false, {0}, 6, 0x11, {}},
      {"note byte $80", {{0x11, 0x80}, {0x7F, 0x01}}, {{{1}, {0}, {3}}}, 3, 2, 3, false, {0}, 1, 0x11, {}},
      {"note byte $FF", {{0x11, 0xFF}, {0x7F, 0x01}}, {{{1}, {0}, {3}}}, 3, 2, 3, false, {0}, 127, 0x11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image im;
    for (std::size_t r = 0; r < c.wave.size(); ++r)
      im.cell("WAVE", uint32_t(r), 0) = c.wave[r].first, im.cell("WAVE", uint32_t(r), 1) = c.wave[r].second;
    Sf2Conversion cv = im.conversion();
    // Row 0 is left to the empty lane and the two waveforms take rows 1 and 2, so 3 is the lowest
    // free row a case can start from.
    cv.pools[POOL_WAVE][1] = 0x43, cv.pools[POOL_WAVE][2] = 0x41;
    cv.slot_lanes[0][1] = intern_lane(cv, LaneDesc{false, 0, 1, 1, 2, 1});
    cv.slot_lanes[1][1] = intern_lane(cv, LaneDesc{false, 0, 1, 2, 3, 2});
    // Describes the same row the first park will take, so intern_lane must return it rather than
    // add a second.
    if (c.lane_exists) intern_lane(cv, LaneDesc{false, 0, 0, c.rows, c.rows + 1, c.rows});
    // Only the counters are raised, which reaches the limits of 64 slots and 256 rows without
    // filling the tables.
    cv.slot_count = c.slots;
    cv.rows_used = c.rows;
    // Two entries whatever slot_count says, so the park names are looked up from index 2 on.
    cv.names = {"sync", "plain"};
    std::vector<DecodedPattern> ps = patterns;
    std::array<std::vector<Sf2Clip>, 3> clips;
    for (std::size_t v = 0; v < 3; ++v) {
      uint32_t tick = 0;
      for (uint32_t p : c.voices[v]) {
        clips[v].push_back({tick, 0, p});
        tick += uint32_t(patterns[p].steps.size() / 4);
      }
    }
    const auto before = clips;
    const std::size_t lanes_before = cv.lanes.size();
    park_sources(cv, ps, clips, c.placed);
    EXPECT_TRUE(cv.damaged.empty()) << cv.damaged;
    EXPECT_EQ(lines(cv.lost), c.lost);
    const std::size_t n = c.parked.size();
    EXPECT_EQ(cv.slot_count, c.slots + n);
    EXPECT_EQ(cv.rows_used, c.rows + 2 * n);
    EXPECT_EQ(ps.size(), patterns.size() + n);
    EXPECT_EQ(cv.names.size(), 2 + n);
    EXPECT_EQ(cv.lanes.size(), lanes_before + 2 * n - (c.lane_exists ? 1 : 0));
    // Clips that share a pattern must not hear the parking, so the originals stay as they were.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      EXPECT_EQ(ps[i].steps, patterns[i].steps) << "pattern " << i << " stays unchanged";
      EXPECT_EQ(ps[i].cmds, patterns[i].cmds);
    }
    for (std::size_t v = 0; v < 3; ++v) {
      const auto it = std::find(c.parked.begin(), c.parked.end(), v);
      if (it == c.parked.end()) {
        ASSERT_EQ(clips[v].size(), before[v].size());
        for (std::size_t i = 0; i < clips[v].size(); ++i) EXPECT_EQ(clips[v][i].pattern, before[v][i].pattern);
        continue;
      }
      // The second park takes the next slot and starts two rows further on: from 2 slots and 3
      // rows, slot 3 and row 5.
      const uint32_t k = c.slots + uint32_t(it - c.parked.begin()), r = c.rows + 2 * (k - c.slots);
      EXPECT_EQ(cv.names[2 + (k - c.slots)], "init-park");
      const DecodedPattern& copy = ps.at(clips[v][0].pattern);
      DecodedPattern want = patterns[before[v][0].pattern];
      // The step plays the start note (folded into the song's note range, which ends at 95);
      // the fixed pitch row carries the start note itself.
      const uint8_t step_note = copy.steps[0];
      // Same note name and in range: 127 folds through 115 and 103 to 91, and both leave 7 when
      // divided by 12.
      EXPECT_TRUE(step_note >= 1 && step_note <= 95 && step_note % 12 == c.N % 12) << int(step_note);
      if (c.N <= 95) {
        EXPECT_EQ(step_note, c.N);
      }
      want.steps[0] = step_note, want.steps[1] = 0, want.steps[2] = uint8_t(k), want.steps[3] = 0;
      want.cmds[0] = want.cmds[1] = want.cmds[2] = 0;
      EXPECT_GE(clips[v][0].pattern, patterns.size());
      EXPECT_EQ(copy.steps, want.steps);
      EXPECT_EQ(copy.cmds, want.cmds);
      EXPECT_EQ(cv.pools[POOL_PITCH][r], c.N);
      EXPECT_EQ(cv.pools[POOL_WAVE][r], c.W);
      EXPECT_EQ(cv.pools[POOL_FIXED][r], 1);
      // The second row taken is left at zero as a spare.
      EXPECT_EQ(cv.pools[POOL_PITCH][r + 1], 0);
      EXPECT_EQ(cv.records[k][15], 0x40);
      ASSERT_EQ(cv.slot_lanes[k].size(), 5u);
      EXPECT_EQ(cv.lanes.at(cv.slot_lanes[k][0]), (LaneDesc{false, 0, 0, r, r + 1, r}));
      EXPECT_EQ(cv.lanes.at(cv.slot_lanes[k][1]), (LaneDesc{false, 0, 1, r, r + 1, r}));
      for (std::size_t e = 2; e < 5; ++e) EXPECT_EQ(cv.slot_lanes[k][e], cv.empty_lane);
    }
  }
}

}  // namespace
