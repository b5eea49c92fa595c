/*
 * Checks the conversion of SID-Wizard songs at two levels: whole files sent through the importer,
 * and single helpers called with hand-made table bytes. Whole-song tests either read fixture files
 * or assemble a song in memory, import it, compare the resulting project JSON and its reports of
 * lost or changed features, then open the project as a song. Opening moves the result away, so
 * whatever a test needs from the project or its reports is read or copied before that step. Tests
 * that count on fixture files skip themselves when those are absent, while the rest build their
 * own input. Refusals are compared as full sentences, so rewording a message in the importer means
 * changing it here too.
 */
#include "sidcore/import/swm_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/swm_test_song.h"

namespace {

namespace fs = std::filesystem;
using namespace import::swm;
using import::testing::lines;
using import::swm::testing::body;
using import::swm::testing::SwmBytes;
using import::swm::testing::zigzag_filter_body;

// The sentences this import reports; {..} is a number or name filled in.
const std::vector<std::string> kSwmSentences = {
    "An orderlist loops to an entry past its start, which Morvane's locator loop point does not follow here: the "
    "song loops to its start",
    "The song's filter programs open on {n} settings, and Morvane's filter starts on one: pass band {band}, "
    "resonance {resonance}, the one {count} notes play through",
    "The song's tempo program and its tempo effects can't share one base tempo in Morvane's swing: the program "
    "keeps its own, and tempo effects outside it are dropped",
    "big effect $04 (waveform register write)",
    "big effect $0E (direct pulse width)",
    "big effect $0F (direct cutoff)",
    "big effect $16 (vibrato type)",
    "big effect $1C (filter shift)",
    "big effect $1F (filter control)",
    "big effects $13-$15 (one track's tempo): Morvane's tempo is the whole song's",
    "filter programs longer than the player's filter table holds (255 bytes): they hold their cutoff where the "
    "table is full",
    "gate-offs into a release program (instrument bytes $0C-$0E): Morvane's programs play on from where they were",
    "instruments that keep their filter program running across notes (control bit 7): Morvane restarts it on each "
    "note",
    "instruments that keep their pulse program running across notes (control bit 6): Morvane restarts it on each "
    "note",
    "instruments with the staccato hard restart (control bit 2): Morvane has one hard restart",
    "note-column gate-ons ($7D): played as a new note, which restarts the instrument",
    "note-column sync/ring toggles",
    "notes an instrument's octave shift pushes out of range: clamped into it",
    "one-sided vibrato types (2 and 3): played centred",
    "portamento effects ($01/$02) before the voice's first note",
    "sequence tempo bytes ($B0-$EF), one track's tempo: Morvane's tempo is the whole song's",
    "small effect $4x (waveform override)",
    "small effect $Bx (filter pass band, which the filter program owns here)",
    "small effect $Ex (waveform register write)",
    "small effect $Fx (resonance, which the filter program owns here)",
    "tempo effects outside what Morvane's swing holds beside the song's groove (its base and up to 7 frames over)",
    "vibratos deeper than Morvane's Vibrato reaches: played at the widest swing it has",
    "vibratos of the ramp-in type (type 0): played at full depth from the start",
    "wave table detune rows: Morvane has nowhere to put them",
    "{voices} {verb} filtered notes among mostly unfiltered ones, and Morvane's filter routing is the whole song's: "
    "left unfiltered",
};

TEST(SwmSongConversion, EveryFixtureImportsOrIsRefusedWithItsReason) {
  if (!import::testing::have_fixtures("swm")) GTEST_SKIP() << "no SID-Wizard fixtures";
  // Three of the four expected refusals end in the same words and differ in the table they name,
  // so the common ending is kept once.
  const std::string coarse = " programs, written out step by step, need more rows than the 256-row table holds -- "
                             "fitting them means keeping one step in 2, which makes every program 2 times coarser";
  // File name to the full refusal text expected for it. A file that is not listed here has to
  // import, or the assertion in the loop stops the test.
  const std::map<std::string, std::string> refused = {
      {"childhood.sws",
       "SWMS -- only single-SID SWM1 songs import (the 2SID .sws / 3SID .swt fold onto 3 voices first)"},
      {"lenore.swm", "wave/pitch" + coarse},
      {"euphoria.swm", "wave/pitch" + coarse},
      {"Uc-Loco-un-m.swm", "cutoff" + coarse},
  };
  // The two counters guard against a hollow pass: with a fixture missing or a refusal gained, the
  // loop body alone could still succeed. The totals have to come out as 12 files seen, 4 of them
  // refused and 8 imported.
  std::size_t seen = 0, imported = 0;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "swm")) {
    // The folder may hold notes beside the songs; they are left out before counting, so they don't
    // disturb the total of 12.
    if (e.path().extension() == ".md") continue;
    ++seen;
    const auto bytes = import::testing::read_file(e.path());
    const std::string name = e.path().filename().string();
    auto r = import::import_song(bytes, {});
    if (import::testing::refused_as_listed(r, name, refused)) continue;
    ASSERT_TRUE(r) << name << ": " << r.error();
    ++imported;
    auto info = import::probe_file(bytes);
    ASSERT_TRUE(info);
    // Reports must come from the fixed list of sentences at the top, so a new or reworded report
    // in the converter fails here until the list has it.
    for (const auto& l : lines(r->lost)) EXPECT_TRUE(import::testing::is_sentence(l, kSwmSentences)) << name << ": " << l;
    for (const auto& l : lines(r->changed))
      EXPECT_TRUE(import::testing::is_sentence(l, kSwmSentences)) << name << ": " << l;
    // Counted now because the result is moved into open_result next. The opened song must then
    // show the same total, which proves that no clip was dropped or doubled on the way through the
    // project format.
    const std::size_t clips = r->project["arrangement"][0].size() + r->project["arrangement"][1].size() +
                              r->project["arrangement"][2].size();
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened) << name;
    EXPECT_EQ(opened->song.arrangement[0].size() + opened->song.arrangement[1].size() +
                  opened->song.arrangement[2].size(),
              clips);
    // Instrument and chord combinations take slots of their own, so a song can need more names
    // than it has instruments. The limit is 64, the same size that instr_rates has.
    EXPECT_LE(opened->song.names.size(), 64u);
  }
  EXPECT_EQ(seen, 12u);
  EXPECT_EQ(imported, 8u);
}

TEST(SwmSongConversion, SubtunesOfAFixture) {
  const fs::path p = import::testing::fixtures() / "swm" / "Uc-Profugo-n.swm";
  if (!import::testing::have_fixtures("swm")) GTEST_SKIP() << "no SID-Wizard fixtures";
  const auto bytes = import::testing::read_file(p);
  // Six orderlists: two subtunes.
  EXPECT_EQ(import::probe_file(bytes)->subtunes, 2u);
  // Subtunes count from 0, so 2 is the first number past the end of a song that has two.
  EXPECT_EQ(import_swm(bytes, 2).error(), "subtune 2 requested, the song has 2");
  auto second = import_swm(bytes, 1);
  // Either outcome is accepted for the second subtune; what is checked is that a refusal carries a
  // reason.
  EXPECT_TRUE(second || !second.error().empty());
}

// For tempo pairs, bit 7 of the first byte ends the program: 0x86 gives the single tempo 6 and
// 0x44 is ignored. With 0x03 the bit is clear, so the second byte counts too, and 0x85 loses its
// bit 7 to give 5.
TEST(SwmTables, LadderTempoPairsAndVibratos) {
  EXPECT_EQ(ladder(107), 263);
  EXPECT_EQ(ladder(202), 63504);
  EXPECT_EQ(ladder(0), 0);
  EXPECT_EQ(tempo_pair_program(0x86, 0x44), std::vector<uint8_t>{6});
  EXPECT_EQ(tempo_pair_program(0x03, 0x85), (std::vector<uint8_t>{3, 5}));
  struct Case {
    uint8_t v, code;
    bool deeper;
  };
  for (const Case& c : {Case{0xF1, 0x91, false}, Case{0x11, 0x21, true}, Case{0x0F, 0x00, false}}) {
    const VibratoFit f = vibrato_fit(c.v, 0, 1);
    EXPECT_EQ(f.code, c.code) << int(c.v);
    EXPECT_EQ(f.deeper, c.deeper) << int(c.v);
  }
  // Same vibrato and same second argument in both calls; the last argument alone moves the delay
  // from 7 to 1.
  EXPECT_EQ(vibrato_fit(0xF1, 5, 1).delay, 7);
  EXPECT_EQ(vibrato_fit(0xF1, 5, 0).delay, 1);
}

TEST(SwmTables, PulseProgramsAndSqueezing) {
  // Pulse table at body offset 16: set $840, then the end.
  std::vector<uint8_t> b(16, 0);
  // Byte 10 of an instrument body holds the offset of its pulse table, here 16, right behind the
  // 16 bytes of header.
  b[10] = 16;
  // One three-byte row followed by the end mark $FF. In $88 $40 the low twelve bits are $840, and
  // a row keeps bits 4 to 11 of that, which is $84.
  b.insert(b.end(), {0x88, 0x40, 0x00, 0xFF});
  auto run = run_pulse_table(b, 0);
  EXPECT_EQ(run.rows, (std::vector<uint8_t>{0x84, 0x84}));
  auto curve = pulse_curve(b, 0);
  EXPECT_EQ(curve.rows, (std::vector<CurveRow>{CurveSet{0x840}, CurveRamp{0, 1}}));
  // Overwrites the first two bytes of the table in place, so the row now sets $7F0 and the rest of
  // the body stays as it was.
  b[16] = 0x87, b[17] = 0xF0;  // $7F0: bits 4-11 are 127, written 126
  EXPECT_EQ(run_pulse_table(b, 0).rows.front(), 126);
  // Three runs of three equal rows shrink to one row a run. The loop row 3 starts the second run
  // and becomes row 1, and the speed $20 has 2 in its high nibble, meaning 2 + 1 = 3 frames a row.
  const std::vector<uint8_t> held = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  EXPECT_EQ(squeeze_rows(held, 3), std::tuple(std::vector<uint8_t>{1, 2, 3}, std::size_t(1), uint8_t(0x20)));
  // Loop row 4 lies in the middle of the second run, rows 3 to 5, and no squeezed row could start
  // there. Speed 0 means one frame a row, so nothing was squeezed.
  EXPECT_EQ(std::get<2>(squeeze_rows(held, 4)), 0) << "a loop row inside a run keeps the rows";
}

TEST(SwmTables, WaveOverflowNamesTheRowsLeft) {
  SwmConversion cv;
  std::vector<uint8_t> b(16, 0);
  // The wave table starts directly at offset 16, with no offset byte to set: four rows of three
  // bytes, then the end mark.
  b.insert(b.end(), {0x21, 0x01, 0, 0x21, 0x02, 0, 0x21, 0x03, 0, 0x21, 0x04, 0, 0xFF});
  // Instruments are numbered from 1, so index 0 is filled with a blank one and the program under
  // test is instrument 1.
  cv.file.instruments = {SwmInstrument{}, SwmInstrument{"", b}};
  SwmLane empty_lane;
  empty_lane.empty = true;
  cv.pool.push_back(empty_lane);
  // The program is six rows: the first frame, four rows and the held last row.
  ASSERT_EQ(run_wave_table(b, 0, 1, 0, {}).rows.size(), 6u);
  // The first two tries sit on either side of the limit. A stored program uses one row more than
  // its own length: from 250 there are 256 - 250 - 1 = 5 usable rows, too few for 6, while from
  // 249 the six rows and the extra one end exactly at 256.
  cv.fill[0] = 250;
  EXPECT_EQ(wave_program(cv, 1, 0, 1, 0).error(),
            "wave/pitch table overflow: instrument 1's program needs 6 rows, only 5 left (the flat tables are 256 "
            "rows)");
  cv.fill[0] = 249;
  EXPECT_TRUE(wave_program(cv, 1, 0, 1, 0));
  EXPECT_EQ(cv.fill[0], 256u);
}

// One instrument played plain and with a chord must give two slots, since the chord becomes part
// of the slot. The frame speed of 2 has to appear as voice rates of 2, with the project's own
// multispeed left at 1.
TEST(SwmSongConversion, SlotsRatesAndTempoEffects) {
  SwmBytes s;
  s.frame_speed = 2;
  s.bodies = {body(2)};
  s.note(25, 1);
  s.note(25, 1, 0x07, 5);     // chord 5
  s.note(27, 1, 0x11, 0x64);  // tempo program [6, 4]
  auto r = import::import_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->project["names"], Json::array({"i01", "i01+ch05"}));
  EXPECT_EQ(r->project["params"]["multispeed"], 1);
  EXPECT_EQ(r->project["params"]["voice_rates"], Json::array({2, 2, 2}));
  EXPECT_EQ(r->project["instr_rates"].size(), 64u);
  // The song's tempo [6] and the effect's [6, 4] give base 4; [6, 4] against 4 is the code $2002.
  const auto& cmds = r->project["cmds"][0];
  // The base is the smallest value found in the song's program and in the effect's, so the 4 from
  // the effect lowers the speed below the song's own 6.
  EXPECT_EQ(r->project["params"]["speed"], 4);
  EXPECT_EQ(cmds[6], 5);
  // The code $2002 is stored low byte first: $02 here, then $20.
  EXPECT_EQ(cmds[7], 0x02);
  EXPECT_EQ(cmds[8], 0x20);
  auto opened = import::testing::open_result(std::move(*r));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->song.names.size(), 2u);
}

TEST(SwmSongConversion, AFilterProgramPastThePlayersTableHoldsWhereItIsFull) {
  // 2 + 70 x 2 frames, about 2 bytes each in the player's filter table: more than its 255.
  struct Case {
    std::size_t steps;
    bool shortened;
  };
  // With 70 steps the program has 2 + 140 = 142 frames, about 284 bytes, which is past 255. With
  // 20 steps it has 42 frames, about 84 bytes, and must come through whole and without a report.
  for (const Case c : {Case{70, true}, Case{20, false}}) {
    SCOPED_TRACE(c.steps);
    SwmBytes s;
    s.bodies = {zigzag_filter_body(c.steps)};
    s.note(25, 1);
    s.note(27, 1);
    auto r = import::import_song(s.bytes(), {});
    ASSERT_TRUE(r) << r.error();
    const auto changed = lines(r->changed);
    // Reports start with a count. Both notes play the same instrument, yet the program is counted
    // once.
    const std::string line =
        "1 x filter programs longer than the player's filter table holds (255 bytes): they hold their cutoff "
        "where the table is full";
    EXPECT_EQ(std::count(changed.begin(), changed.end(), line), c.shortened ? 1 : 0);
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened);
    // The song's one cutoff lane: its frames as the player steps them.
    const Lane* cutoff = nullptr;
    // The lane is recognised by having both data and control rows. The pointer leads into the
    // opened song, which has to stay alive until the checks below are done.
    for (const Lane& l : opened->song.lanes)
      if (!l.data.empty() && !l.ctl.empty()) cutoff = &l;
    ASSERT_NE(cutoff, nullptr);
    // End is inclusive, hence the + 1, and the high nibble of speed is the extra frames a row is
    // held. Rows 0 to 20 with a nibble of 1, for example, make 21 x 2 = 42 frames.
    const std::size_t frames = (cutoff->end - cutoff->start + 1) * ((cutoff->speed >> 4) + 1);
    // The exact cut depends on how the frames pack into bytes, so it is only bracketed: fewer than
    // the 142 frames asked for, more than 60. Looping on the last row is what makes the cutoff
    // hold there.
    if (c.shortened) {
      EXPECT_LT(frames, 2 + 2 * c.steps);
      EXPECT_GT(frames, 60u) << "the frames that fit are kept";
      EXPECT_EQ(cutoff->repeat, cutoff->end) << "the last kept frame holds";
    } else {
      EXPECT_EQ(frames, 2 + 2 * c.steps);
    }
  }
}

TEST(SwmSongConversion, NoPatternAtAllIsRefused) {
  SwmBytes s;
  std::vector<uint8_t> b = s.bytes();
  // The first order list starts right behind the 66-byte header. An empty one is its end mark $FE
  // and then the length 1, which counts that mark; the byte at 68, left over from the longer list,
  // has to go or the parser would take it for the start of the next list.
  b[66] = 0xFE, b[67] = 0x01;  // voice 1 plays nothing
  b.erase(b.begin() + 68);
  EXPECT_EQ(import_swm(b, 0).error(),
            "the subtune's order lists play no pattern, so there is nothing to import");
}

}  // namespace

namespace {

// A SID-Wizard file with any number of orderlists (each its entry bytes, ended $FE here),
// two patterns and one instrument; one funktempo pair a subtune.
std::vector<uint8_t> swm_file(const std::vector<std::vector<uint8_t>>& orderlists,
                              const std::vector<std::array<uint8_t, 2>>& pairs) {
  // The chord and tempo table lengths at offsets 17 and 18 stay 0, so nothing lies between the
  // instrument and the tempo pairs at the end.
  std::vector<uint8_t> b(66, 0);
  b[2] = 'S', b[3] = 'W', b[4] = 'M', b[5] = '1';
  b[6] = 1;
  // The three counts must match what is appended below. The parser walks the file by them from
  // both ends and refuses it when the two walks don't meet.
  b[14] = uint8_t(orderlists.size()), b[15] = 2, b[16] = 1;
  for (const auto& ol : orderlists) {
    b.insert(b.end(), ol.begin(), ol.end());
    b.push_back(0xFE);
    // The length counts the entries and the $FE but not itself, so a list with one entry has
    // length 2.
    b.push_back(uint8_t(ol.size() + 1));
  }
  // A pattern ends with its data length plus 1 and its row count: two data bytes in one row give
  // 3, 1.
  b.insert(b.end(), {0xB0, 0x01, 3, 1});              // pattern 1: one note
  b.insert(b.end(), {0xB4, 0x01, 0xB7, 0x01, 5, 2});  // pattern 2: two notes
  const auto ins = body();
  b.insert(b.end(), ins.begin(), ins.end());
  // The body's length stands behind the body and in front of the 8-byte name, because instruments
  // are read from the end of the file backward.
  b.push_back(uint8_t(ins.size()));
  b.insert(b.end(), 8, ' ');
  for (const auto& p : pairs) b.insert(b.end(), p.begin(), p.end());
  return b;
}

std::array<std::size_t, 3> clip_counts(const Json& project) {
  return {project["arrangement"][0].size(), project["arrangement"][1].size(), project["arrangement"][2].size()};
}

TEST(SwmSongConversion, TheDispatchImportsTheSubtuneAsked) {
  // Subtune 0: voice 1 plays pattern 1 at funktempo [6]. Subtune 1: voice 1 plays pattern 2
  // twice and voice 2 pattern 1, at [4].
  const auto bytes = swm_file({{0x01}, {}, {}, {0x02, 0x02}, {0x01}, {}}, {{0x86, 0x00}, {0x84, 0x00}});
  struct Case {
    uint64_t subtune;
    int speed;
    std::array<std::size_t, 3> clips;
  };
  for (const Case& c : {Case{0, 6, {1, 0, 0}}, Case{1, 4, {2, 1, 0}}}) {
    SCOPED_TRACE(c.subtune);
    import::ImportOptions o;
    o.subtune = c.subtune;
    auto r = import::import_song(bytes, o);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->project["params"]["speed"], c.speed);
    EXPECT_EQ(clip_counts(r->project), c.clips);
    const auto& voice1 = r->project["arrangement"][0];
    // Two clips on voice 1 occur for subtune 1 alone. The reference points into the result, so
    // these checks have to come before it is moved into open_result.
    if (voice1.size() == 2) {
      EXPECT_EQ(voice1[0][2], voice1[1][2]) << "one pattern, linked";
      EXPECT_EQ(voice1[1][0], 2) << "the second clip starts after the first's two steps";
    }
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened);
    EXPECT_EQ(int(opened->song.params.speed), c.speed);
    auto info = import::probe_file(bytes, c.subtune);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->subtunes, 2u);
    EXPECT_EQ(info->format, import::ImportFormat::SidWizard);
  }
  import::ImportOptions third;
  // Asks for the first number past the end through the general entry point; the sentence must
  // arrive there unchanged.
  third.subtune = 2;
  EXPECT_EQ(import::import_song(bytes, third).error(), "subtune 2 requested, the song has 2");
}

// Three order lists make a subtune and a started group counts as a whole one, so 4 lists give 2
// subtunes and 7 give 3.
TEST(SwmSongConversion, SubtuneCountsFromTheOrderlistCount) {
  struct Case {
    std::size_t orderlists;
    uint32_t subtunes;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{6, 2}, Case{7, 3}}) {
    SCOPED_TRACE(c.orderlists);
    std::vector<std::vector<uint8_t>> lists(c.orderlists, std::vector<uint8_t>{0x01});
    // One tempo pair for each expected subtune. With a different number the parser's backward walk
    // would start the instruments at the wrong offset.
    const auto bytes = swm_file(lists, std::vector<std::array<uint8_t, 2>>(c.subtunes, {0x86, 0x00}));
    auto f = parse(bytes, 0);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->subtunes, c.subtunes);
    EXPECT_EQ(parse(bytes, c.subtunes).error(), "subtune " + std::to_string(c.subtunes) +
                                                    " requested, the song has " + std::to_string(c.subtunes));
    // The last subtune reads the orderlists there are; the voices past the file's end are empty.
    auto last = parse(bytes, c.subtunes - 1);
    ASSERT_TRUE(last) << last.error();
    // Lists left for the last subtune: 7 lists in 3 subtunes leave 7 - 6 = 1, so voice 1 has an
    // entry and voices 2 and 3 have none.
    const std::size_t present = c.orderlists - 3 * (c.subtunes - 1);
    for (std::size_t v = 0; v < 3; ++v)
      EXPECT_EQ(last->orderlists[v].entries.size(), v < present ? 1u : 0u) << "voice " << v + 1;
  }
}

}  // namespace

namespace {

TEST(SwmSongConversion, MoreThan256PatternsAreRefusedByTheImport) {
  // 17 patterns of one note each, every one played with each of the 16 volumes: each volume
  // makes its own pattern, 272 in all.
  const auto song = [](uint8_t patterns) {
    std::vector<uint8_t> b(66, 0);
    b[2] = 'S', b[3] = 'W', b[4] = 'M', b[5] = '1';
    b[6] = 1;
    b[14] = 3, b[15] = patterns, b[16] = 1;
    // The patterns are spread over three voices because a list's length must fit one byte. Seven
    // patterns at 16 volumes with two bytes each take 224 bytes, 225 with the end mark; eight
    // would take 257.
    const uint8_t per_voice[3] = {7, 7, uint8_t(patterns - 14)};
    uint8_t first = 1;
    for (uint8_t count : per_voice) {
      std::vector<uint8_t> ol;
      for (uint8_t p = first; p < first + count; ++p)
        for (uint8_t v = 0; v < 16; ++v) ol.push_back(uint8_t(0xA0 | v)), ol.push_back(p);
      first = uint8_t(first + count);
      ol.push_back(0xFE);
      b.insert(b.end(), ol.begin(), ol.end());
      // The end mark is already in the list here, so its size is the length the parser expects,
      // without the + 1 that swm_file needs.
      b.push_back(uint8_t(ol.size()));
    }
    // Each pattern gets a different note, $11 for pattern 1 up to $21 for pattern 17, so that no
    // two can be merged and the count stays patterns times volumes.
    for (uint8_t p = 1; p <= patterns; ++p) b.insert(b.end(), {uint8_t(0x80 | (0x10 + p)), 0x01, 3, 1});
    const auto ins = body();
    b.insert(b.end(), ins.begin(), ins.end());
    b.push_back(uint8_t(ins.size()));
    b.insert(b.end(), 8, ' ');
    b.insert(b.end(), {0x86, 0x00});
    return b;
  };
  EXPECT_EQ(import::import_song(song(17), {}).error(),
            "the song would need 272 patterns, more than the 256 a Morvane song holds");
  // 16 x 16 = 256 patterns fit, and the song reads back with all of them.
  auto fits = import::import_song(song(16), {});
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->project["pool"].size(), 256u);
  auto opened = import::testing::open_result(std::move(*fits));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->song.pool.size(), 256u);
}

}  // namespace
