#include "sidcore/import/goattracker/gt_convert.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"

#include <algorithm>
#include <filesystem>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/goattracker/gt_test_song.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace import::gt;
using import::gt::testing::Row;
using import::gt::testing::SongBytes;

using import::testing::fixtures;
using import::testing::lines;
using import::testing::Opened;
using import::testing::read_file;
using import::testing::refused_as_listed;

// The conversion of a song read back as the editor opens a project.
std::optional<Opened> open_converted(const std::vector<uint8_t>& bytes,
                                     import::ImportOptions options = {}) {
  auto r = convert_gt_song(bytes, options);
  EXPECT_TRUE(r) << r.error();
  if (!r) return std::nullopt;
  return import::testing::open_result(std::move(*r));
}

TEST(GtSongConversion, EveryFixtureSongImportsOrIsRefusedWithItsReason) {
  MORVANE_NEED_FIXTURE_PATH(fixtures() / "goattracker", "no GoatTracker fixtures");
  const std::map<std::string, std::string> refused = {
      {"sleepwalk_GTSbang.sng",
       "GTS! is a GoatTracker 1/2 song -- only the 4-table GTS3/GTS4/GTS5 shape is supported (its "
       "speedtable is synthesised on load)"},
  };
  const std::string fxy = "FXY of $83 and over, one channel's tempo: Morvane's tempo is the whole song's";
  const std::string fw0 =
      "instruments with 1stFrame Wave $00, keeping the waveform and the gate: Morvane has no form "
      "for it, so the waveform program's first row stands in";
  using Lines = std::vector<std::string>;
  const std::map<std::string, std::pair<Lines, Lines>> reports = {
      {"consultant.sng", {{"8 x " + fxy}, {}}},
      {"consultant.gts4.sng", {{"8 x " + fxy}, {}}},
      {"everlasting.sng", {{}, {}}},
      {"tempo2test.sng", {{}, {}}},
      {"wavecmdtest.sng",
       {{"5 x wavetable rows running a command ($F0-$FE): a Morvane waveform program runs no commands"}, {}}},
      {"2xtest.gts4.sng", {{}, {}}},
      {"funktest.gts4.sng", {{"2 x " + fxy}, {"1 x " + fw0}}},
      {"hyperspace.gts4.sng",
       {{"40 x 7XY set waveform: Morvane has no command that sets the waveform from a pattern row"},
        {"2 x " + fw0}}},
      {"unleash.gts4.sng", {{"30 x " + fxy}, {}}},
      {"gtultra_3ch_LMan-SID-Chip-Club-Menu.sng", {{}, {}}},
  };
  int seen = 0;
  for (const char* dir : {"goattracker", "goattracker-old"})
    for (const auto& e : fs::directory_iterator(fixtures() / dir)) {
      if (e.path().extension() != ".sng") continue;
      ++seen;
      const std::string name = e.path().filename().string();
      const auto bytes = read_file(e.path());
      auto r = import::import_song(bytes, {});
      if (name.find("_6ch_") != std::string::npos) {
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(r.error().starts_with("6-channel (two-SID) song (maxsidchn ")) << r.error();
        continue;
      }
      if (refused_as_listed(r, name, refused)) continue;
      SCOPED_TRACE(name);
      auto opened = open_converted(bytes);
      ASSERT_TRUE(opened);
      EXPECT_FALSE(opened->song.names.empty());
      EXPECT_FALSE(opened->song.pool.empty());
      for (std::size_t v = 0; v < 3; ++v) EXPECT_FALSE(opened->song.arrangement[v].empty());
      const auto want = reports.find(name);
      ASSERT_NE(want, reports.end());
      EXPECT_EQ(lines(opened->result.lost), want->second.first);
      EXPECT_EQ(lines(opened->result.changed), want->second.second);
    }
  EXPECT_EQ(seen, 13);
}

}  // namespace

namespace {

// The older formats read as their GoatTracker 2.76 re-saves: funktest's re-save differs only in
// its ident and in the gate timer of the instrument whose first-frame waveform is 0.
TEST(GtSongConversion, OlderSongsMatchTheirLaterResaves) {
  const fs::path old = fixtures() / "goattracker-old";
  MORVANE_NEED_FIXTURE_PATH(old, "no older GoatTracker fixtures");
  struct Pair {
    const char* file;
    std::vector<std::size_t> gate_bit_at;
  };
  for (const Pair& p : {Pair{"consultant.gts4.sng", {}}, Pair{"2xtest.gts4.sng", {}},
                        Pair{"funktest.gts4.sng", {454}}}) {
    SCOPED_TRACE(p.file);
    const auto gts4 = read_file(old / p.file);
    auto gts5 = gts4;
    gts5[3] = '5';
    for (std::size_t at : p.gate_bit_at) gts5[at] |= 0x40;
    auto a = convert_gt_song(gts4, {});
    auto b = convert_gt_song(gts5, {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->project, b->project);
    EXPECT_EQ(a->lost, b->lost);
  }
  const auto consultant = read_file(fixtures() / "goattracker" / "consultant.sng");
  EXPECT_EQ(convert_gt_song(read_file(old / "consultant.gts4.sng"), {})->project,
            convert_gt_song(consultant, {})->project);
}

const Row kEnd{0xFF, 0, 0, 0};

Json cells_of(const Json& project, std::size_t pattern) { return project["cmds"][pattern]; }

TEST(GtSongConversion, PatternsAreSharedAcrossTransposes) {
  SongBytes s;
  s.subtunes[0][0] = {0x00, 0xEE, 0x00, 0xFF, 0x00};
  auto r = convert_gt_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  const Json& clips = r->project["arrangement"][0];
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0], Json::array({0, 0, 0, "", 0, 0}));
  EXPECT_EQ(clips[1], Json::array({2, 254, 0, "", 0, 0}));
  EXPECT_EQ(r->project["pool"].size(), 1u);
  EXPECT_EQ(r->project["pool"][0], Json::array({1, 0, 0, 0, 0, 0, 0, 0}));
  // The voices restart at different places: the song loops to its start.
  EXPECT_EQ(r->project["params"]["tunerestart"], 0);
}

TEST(GtSongConversion, VibratoWrittenOnceThenEnded) {
  SongBytes s;
  s.left[SPEED] = {0x02};
  s.right[SPEED] = {0x03};
  s.patterns = {{{0x60, 1, 4, 1}, {0, 0, 4, 1}, {0, 0, 4, 1}, {0, 0, 0, 0}, kEnd}};
  auto r = convert_gt_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(cells_of(r->project, 0), Json::array({CMD_VIB, 4, 3, 0, 0, 0, 0, 0, 0, CMD_FX, 0, 0}));
}

// A 4XY on a speed-table row whose vibrato Morvane's player cannot play (a leg of 128 frames or
// more, a note-following depth past F) imports no VIB the export would refuse: the row stops
// the effect before it and the report says so, as the instrument's vibrato does.
TEST(GtSongConversion, AVibratoRowThePlayerCannotTakeIsReportedNotImported) {
  struct Case {
    const char* what;
    uint8_t left, right;
  };
  const Case cases[] = {{"a leg of 128 frames", 0x7E, 0x03}, {"a note-following depth of 16", 0x82, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBytes s;
    s.left[SPEED] = {c.left};
    s.right[SPEED] = {c.right};
    s.patterns = {{{0x60, 1, 4, 1}, {0, 0, 4, 1}, {0, 0, 0, 0}, kEnd}};
    auto r = convert_gt_song(s.bytes(), {});
    ASSERT_TRUE(r) << r.error();
    const Json& cells = cells_of(r->project, 0);
    for (std::size_t k = 0; k + 2 < cells.size(); k += 3) EXPECT_NE(cells[k], CMD_VIB) << "step " << k / 3;
    bool said = false;
    for (const auto& n : r->lost) said = said || n.what.starts_with("4XY vibratos on a speed-table row");
    EXPECT_TRUE(said);
  }
}

TEST(GtSongConversion, VolumeGoesToTheGlobalLaneOncePerStep) {
  SongBytes s;
  s.patterns = {{{0x60, 1, 0x0D, 0x0F}, kEnd}};
  auto r = convert_gt_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->project["automation"][3], Json::array({Json::array({0, 0, CMD_VOL, 15, 0})}));
  ASSERT_EQ(r->project["cmds"].size(), 2u);  // voice 1's cell is empty, the others keep VOL
  EXPECT_EQ(cells_of(r->project, 0), Json::array({0, 0, 0}));
  EXPECT_EQ(cells_of(r->project, 1), Json::array({CMD_VOL, 15, 0}));
  EXPECT_TRUE(r->lost.empty());
}

TEST(GtSongConversion, ToneportaStopAfterASlideTiesAtTheNotesPitch) {
  SongBytes s;
  s.left[SPEED] = {0x00};
  s.right[SPEED] = {0x20};
  s.subtunes[0][0] = {0xF2, 0x00, 0xFF, 0x00};
  s.patterns = {{{0x64, 1, 3, 1}, {0, 0, 3, 0}, kEnd}};
  auto r = convert_gt_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  const Json& clip = r->project["arrangement"][0][0];
  const std::size_t pat = clip[2];
  EXPECT_EQ(r->project["pool"][pat], Json::array({5, 0x30, 0, 1, 5, 0x80, 0, 0}));
  EXPECT_EQ(cells_of(r->project, pat), Json::array({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r->project["speeds"], Json::array({Json::array({0x00, 0x20})}));
}

// GoatTracker runs a row's effect only on that row, and a tied note's row carries its own 300:
// a slide or vibrato before it stops there. A tie keeps the running effect on the player, so the
// tied row must end it with FX. 0 0; a plain note ends it by itself.
TEST(GtSongConversion, ATiedNoteEndsTheRunningEffect) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<int> cells;
  };
  const Case cases[] = {
      {"slide up on a note row, then a tied note",
       {{0x60, 1, 1, 1}, {0x62, 0, 3, 0}, {0, 0, 0, 0}},
       {CMD_FX, 1, 1, CMD_FX, 0, 0, 0, 0, 0}},
      {"slide down off a note row, then a tied note",
       {{0x60, 1, 0, 0}, {0, 0, 2, 1}, {0x62, 0, 3, 0}},
       {0, 0, 0, CMD_FX, 2, 1, CMD_FX, 0, 0}},
      {"a slide over two rows, then a tied note",
       {{0x60, 1, 1, 1}, {0, 0, 1, 1}, {0x62, 0, 3, 0}},
       {CMD_FX, 1, 1, 0, 0, 0, CMD_FX, 0, 0}},
      {"vibrato, then a tied note",
       {{0x60, 1, 4, 1}, {0x62, 0, 3, 0}},
       {CMD_VIB, 4, 3, CMD_FX, 0, 0}},
      {"a plain note after a slide ends it by itself",
       {{0x60, 1, 1, 1}, {0x62, 0, 0, 0}},
       {CMD_FX, 1, 1, 0, 0, 0}},
      {"a tied note with no effect before it",
       {{0x60, 1, 0, 0}, {0x62, 0, 3, 0}},
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBytes s;
    s.left[SPEED] = {0x02};
    s.right[SPEED] = {0x03};
    s.patterns = {c.rows};
    s.patterns[0].push_back(kEnd);
    auto r = convert_gt_song(s.bytes(), {});
    ASSERT_TRUE(r) << r.error();
    const std::size_t pat = r->project["arrangement"][0][0][2];
    Json want = Json::array();
    for (int v : c.cells) want.push_back(v);
    EXPECT_EQ(cells_of(r->project, pat), want);
    // The tied row stays a tie at its own pitch.
    const Json& steps = r->project["pool"][pat];
    const std::size_t last = c.rows.size() - 1;
    if (c.rows[last][2] == 3) {
      EXPECT_EQ(steps[4 * last], c.rows[last][0] - 0x5F);
      EXPECT_EQ(steps[4 * last + 1], 0x80);
    }
  }
}

// On the fixture songs (which slide and vibrato into tied notes), no tied note inherits a slide
// or vibrato from an earlier row of its pattern.
TEST(GtSongConversion, NoTiedNoteOfAFixtureSongSlidesOn) {
  MORVANE_NEED_FIXTURE_PATH(fixtures() / "goattracker", "no GoatTracker fixtures");
  std::size_t ended = 0;
  for (const char* name : {"consultant.sng", "everlasting.sng", "tempo2test.sng", "wavecmdtest.sng"}) {
    SCOPED_TRACE(name);
    auto r = convert_gt_song(read_file(fixtures() / "goattracker" / name), {});
    ASSERT_TRUE(r) << r.error();
    const Json& pool = r->project["pool"];
    for (std::size_t p = 0; p < pool.size(); ++p) {
      const Json& steps = pool[p];
      const Json& cells = r->project["cmds"][p];
      bool moving = false;  // a slide or vibrato runs into this step
      for (std::size_t i = 0; 4 * i < steps.size(); ++i) {
        const int note = steps[4 * i], flags = steps[4 * i + 1];
        const int kind = cells[3 * i], p1 = cells[3 * i + 1];
        const bool tied_note = note >= 1 && note <= 93 && (flags & 0x80) != 0;
        const bool struck = note >= 1 && note <= 93 && !tied_note;
        if (tied_note && moving) {
          EXPECT_TRUE(kind == CMD_FX && p1 == 0) << "pattern " << p << " step " << i;
          ++ended;
        }
        if (struck || (kind == CMD_FX && p1 == 0)) moving = false;
        if ((kind == CMD_FX && (p1 == 1 || p1 == 2)) || kind == CMD_VIB) moving = true;
      }
    }
  }
  EXPECT_GE(ended, 2u);  // consultant's slide and vibrato into ties
}

TEST(GtSongConversion, IdenticalInstrumentsMergeAndNotesFollow) {
  SongBytes s;
  s.instruments = {{0x09, 0, 1, 0, 0, 0, 0, 2, 9}, {0x09, 0, 1, 0, 0, 0, 0, 2, 9}};
  s.names = {"One", "Two"};
  s.patterns = {{{0x60, 1, 0, 0}, {0x61, 2, 0, 0}, kEnd}};
  auto r = convert_gt_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->project["names"], Json::array({"One"}));
  EXPECT_EQ(r->project["pool"][0], Json::array({1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(r->project["instr_lanes"][1], Json::array({0, 0, 0, 0}));
  EXPECT_EQ(r->project["params"]["filter_voice"], 1);
}

TEST(GtSongConversion, FilterProgramsPickTheFilterVoice) {
  SongBytes s;
  s.instruments = {{0x09, 0, 1, 0, 0, 0, 0, 2, 9}, {0x09, 0, 1, 0, 1, 0, 0, 2, 9}};
  s.left[FILTER] = {0x90, 0x00, 0xFF};
  s.right[FILTER] = {0xF2, 0x40, 0x00};
  s.subtunes[0] = {{0, 0xFF, 0}, {1, 0xFF, 0}, {1, 0xFF, 0}};
  s.patterns = {{{0x60, 1, 0, 0}, kEnd}, {{0x60, 2, 0, 0}, kEnd}};
  auto opened = open_converted(s.bytes());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->result.project["params"]["filter_voice"], 2);
  const Json& lanes = opened->result.project["lanes"];
  const std::size_t filter_lane = opened->result.project["instr_lanes"][1][3];
  EXPECT_EQ(lanes[filter_lane]["routing"], 2);
  EXPECT_EQ(opened->result.project["instruments"][19 + 15], 0x20);
}

TEST(GtSongConversion, LongWaveProgramsKeepTheReadersLaneLength) {
  SongBytes s;
  // 32 waits of 15 frames: a 500-frame waveform program, longer than a lane holds.
  s.left[WAVE] = std::vector<uint8_t>(32, 0x0F);
  s.right[WAVE] = std::vector<uint8_t>(32, 0x01);
  s.left[WAVE].push_back(0xFF);
  s.right[WAVE].push_back(0x00);
  auto opened = open_converted(s.bytes());
  ASSERT_TRUE(opened);
  EXPECT_EQ(lines(opened->result.changed),
            (std::vector<std::string>{"1 x programs longer than Morvane's 255 lane rows: they keep their first 255 rows"}));
  for (const Lane& l : opened->save.lanes) EXPECT_LE(l.data.size(), 255u);
}

// What a table-form lane plays frame by frame: its rows from the start to the end, then from the
// repeat row to the end again and again.
std::vector<uint8_t> lane_frames(const Lane& lane, std::size_t frames) {
  std::vector<uint8_t> out;
  for (std::size_t r = lane.start; out.size() < frames; ++r) {
    if (r > lane.end) r = lane.repeat;
    out.push_back(r < lane.data.size() ? lane.data[r] : 0);
  }
  return out;
}

// A wave program whose loop jumps back onto a delay row: GoatTracker changes nothing on the
// delay's frames, so after the first pass they keep what the loop's end set (the gate-off
// waveform, the chord's last step), not what the rows before the loop set.
TEST(GtSongConversion, AWaveLoopOntoADelayRowKeepsWhatTheLoopsEndSet) {
  const struct {
    const char* what;
    std::vector<uint8_t> left, right;  // the wave table, from row 1
    std::vector<uint8_t> waves, pitches;  // 14 frames from the note's first ($81 +0)
  } cases[] = {
      {"$41 +12, a delay of 1 (two frames), $40 +0, back to the delay",
       {0x41, 0x01, 0x40, 0xFF},
       {0x0C, 0x80, 0x00, 0x02},
       {0x81, 0x41, 0x41, 0x41, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
       {0, 12, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a chord: $41 +0, a delay of 1, +7, +12, back to the delay",
       {0x41, 0x01, 0x41, 0x41, 0xFF},
       {0x00, 0x80, 0x07, 0x0C, 0x02},
       {0x81, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41},
       {0, 0, 0, 0, 7, 12, 12, 12, 7, 12, 12, 12, 7, 12}},
  };
  for (const auto& c : cases) {
    SongBytes s;
    s.instruments = {{0x09, 0x00, 0x01, 0x00, 0x00, 0, 0, 2, 0x81}};
    s.left[WAVE] = c.left;
    s.right[WAVE] = c.right;
    auto opened = open_converted(s.bytes());
    ASSERT_TRUE(opened) << c.what;
    const auto& slot = opened->save.instr_lanes.at(0);
    const Lane& pitch = opened->save.lanes.at(slot.at(0));
    const Lane& wave = opened->save.lanes.at(slot.at(1));
    EXPECT_EQ(lane_frames(wave, 14), c.waves) << c.what;
    EXPECT_EQ(lane_frames(pitch, 14), c.pitches) << c.what;
  }
}

TEST(GtSongConversion, TooManyCombinationsAreRefused) {
  SongBytes s;
  s.instruments.clear();
  s.patterns = {{}};
  for (int i = 0; i < 65; ++i) {
    s.instruments.push_back({0x09, 0, 1, 0, 0, 0, 0, 2, 9});
    s.patterns[0].push_back({0x60, uint8_t(i + 1), 0, 0});
  }
  s.patterns[0].push_back(kEnd);
  EXPECT_EQ(convert_gt_song(s.bytes(), {}).error(),
            "too many distinct (instrument,vibrato) base combinations (65 > 64 slots)");
}

}  // namespace

namespace {

// GoatTracker Ultra's extra block: finevib, optpulse, optrt, ntsc, sidmodel, then the
// hard-restart ADSR, the multiplier and the channel count (32 bits, low byte first), stereo.
std::vector<uint8_t> ultra_block(uint8_t sidmodel) {
  return {0x1F, 0, 1, 1, 0, sidmodel, 0x00, 0x0F, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0};
}

}  // namespace

// The song's name, author and copyright fields become the export's title, author and released
// texts; the model an Ultra file stores is the song's chip (GoatTracker: 0 the 6581, 1 the 8580).
TEST(GtSongConversion, TheSongsOwnTextsAndChipModelAreKept) {
  struct Case {
    std::vector<uint8_t> tail;
    uint8_t model;  // Morvane's numbering: 1 the 6581, 2 the 8580
  };
  const uint8_t plain_model = Song::from_save(SaveFile{}).params.sid_model;
  for (const Case& c : std::vector<Case>{{{}, plain_model}, {ultra_block(0), 1}, {ultra_block(1), 2}}) {
    SongBytes b;
    b.title = "Tune of the Day";
    b.author = "A. Composer";
    b.copyright = "1989 Somebody";
    b.tail = c.tail;
    auto opened = open_converted(b.bytes());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->song.export_.title, "Tune of the Day");
    EXPECT_EQ(opened->song.export_.author, "A. Composer");
    EXPECT_EQ(opened->song.export_.released, "1989 Somebody");
    EXPECT_EQ(opened->song.params.sid_model, c.model) << c.tail.size();
  }
  // Empty fields leave the export's own defaults.
  SongBytes blank;
  auto opened = open_converted(blank.bytes());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->song.export_, ExportSettings{});
}

// Control characters in the instrument names and the song's texts are dropped: the names are
// shown and saved as text. Latin-1 letters come across as their UTF-8 letters.
TEST(GtSongConversion, ControlCharactersInNamesAreDropped) {
  SongBytes b;
  b.title = "Ti\x01tle\x7F";
  b.author = std::string("Au\tthor\x00X", 9);
  b.names = {std::string("\x1B[31mBa\x07ss\x9B\xE9", 12)};
  auto opened = open_converted(b.bytes());
  ASSERT_TRUE(opened);
  const auto& names = opened->save.names;
  EXPECT_NE(std::find(names.begin(), names.end(), "[31mBass\xC3\xA9"), names.end())
      << ::testing::PrintToString(names);
  EXPECT_EQ(opened->song.export_.title, "Title");
  // GoatTracker's fields end at their first zero byte, as the tracker reads them.
  EXPECT_EQ(opened->song.export_.author, "Author");
}
