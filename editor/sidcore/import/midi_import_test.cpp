#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/midi.h"
#include "sidcore/import/midi_test_file.h"
#include "sidcore/song/song.h"

namespace {

using namespace import::midi;
using import::midi::testing::smf;
using import::midi::testing::Track;

std::vector<std::string> texts(const std::vector<Note>& notes) {
  std::vector<std::string> out;
  for (const Note& n : notes) out.push_back(import::display_text(n));
  return out;
}

Song song_of(const import::ImportResult& r) {
  auto save = read_project_value(r.project);
  EXPECT_TRUE(save) << save.error();
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

// One note on channel 0 per entry: (start, end, key) in ticks of 4 a beat (one a step).
std::vector<uint8_t> melody(const std::vector<MidiNote>& notes, uint8_t num = 4, uint8_t pow = 2,
                            uint16_t division = 4) {
  Track t;
  t.sig(0, num, pow);
  uint32_t at = 0;
  std::vector<std::pair<uint32_t, std::pair<bool, uint8_t>>> evs;
  for (const MidiNote& n : notes) evs.push_back({n.start, {true, n.key}}), evs.push_back({n.end, {false, n.key}});
  std::stable_sort(evs.begin(), evs.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [tick, e] : evs) {
    if (e.first) t.on(tick - at, 0, e.second);
    else t.off(tick - at, 0, e.second);
    at = tick;
  }
  t.end();
  return smf(division, {t});
}

TEST(MidiImport, GridChecksAndAssignments) {
  struct Case {
    uint8_t num, pow;
    uint32_t grid;
    std::string error;  // empty: imports
    uint32_t beat;
  };
  const std::vector<Case> cases = {
      {6, 3, 4, "", 2},
      {4, 4, 2, "a beat of the file's 4/16 falls between two steps of this grid: pick a finer one", 0},
      {4, 4, 4, "", 1},
      {4, 2, 3, "", 3},
      {4, 2, 0, "", 1},   // grid 0 acts as 1
      {4, 2, 40, "", 16}, // grid 40 acts as 16
  };
  for (const Case& c : cases) {
    MidiImportOptions o;
    o.grid = c.grid;
    auto r = import_midi(melody({{0, 4, 60}}, c.num, c.pow), o);
    if (!c.error.empty()) {
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(song_of(*r).params.beat_ticks, c.beat);
  }
  MidiImportOptions none;
  none.voices = {7, std::nullopt, 9};
  EXPECT_EQ(import_midi(melody({{0, 4, 60}}), none).error(), "no voice has a part to play");
}

TEST(MidiImport, OneNoteSongAndItsReport) {
  auto r = import_midi(melody({{0, 3, 60}}), MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->changed.empty());
  EXPECT_EQ(texts(r->lost), (std::vector<std::string>{"Velocity"}));
  Song s = song_of(*r);
  ASSERT_EQ(s.pool.size(), 1u);
  EXPECT_EQ(s.pool[0].size(), 16u * 4);
  EXPECT_EQ(s.pool[0][0], 49);  // key 60 is note 49
  EXPECT_EQ(s.pool[0][3 * 4], 96);
  ASSERT_EQ(s.arrangement[0].size(), 1u);
  EXPECT_TRUE(s.arrangement[1].empty());
  EXPECT_EQ(s.loop_b, 16u);
  EXPECT_EQ(s.names[0], "Track 1");
  EXPECT_EQ(s.params.origin, 5);
}

TEST(MidiImport, FoldsKeysIntoTheChipsRange) {
  auto r = import_midi(melody({{0, 4, 10}, {4, 8, 120}}), MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  Song s = song_of(*r);
  EXPECT_EQ(s.pool[0][0], 11);
  EXPECT_EQ(s.pool[0][4 * 4], 85);
  EXPECT_EQ(texts(r->changed), (std::vector<std::string>{"2 x note outside the chip's range, moved by octaves into it"}));
}

TEST(MidiImport, StartOffsetAndOffGridNotes) {
  // First note at tick 2,000 with 480 a beat: step 16.67 rounds to 17, so the song starts at bar 2.
  Track t;
  t.on(2000, 0, 60).off(480, 0, 60).end();
  auto r = import_midi(smf(480, {t}), MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  Song s = song_of(*r);
  ASSERT_EQ(s.arrangement[0].size(), 1u);
  EXPECT_EQ(s.pool[0][1 * 4], 49);  // step 17 - 16
  EXPECT_EQ(texts(r->changed), (std::vector<std::string>{"1 x note moved onto the grid's nearest step"}));
}

TEST(MidiImport, ChordsBecomeArpeggioProgramsAndBendsBndDots) {
  Track t;
  t.on(0, 0, 60).on(0, 0, 64).on(0, 0, 67).off(8, 0, 60).off(0, 0, 64).off(0, 0, 67).end();
  MidiImportOptions o;
  o.chord_modes = {2};
  auto r = import_midi(smf(4, {t}), o);
  ASSERT_TRUE(r) << r.error();
  Song s = song_of(*r);
  ASSERT_EQ(s.cmds[0][0], 16);
  const Lane& arp = s.lanes.at(s.cmds[0][1]);
  EXPECT_EQ(arp.data, (std::vector<uint8_t>{0, 4, 7}));
  EXPECT_EQ(arp.name, "4-7");
  EXPECT_EQ(arp.kind, 5);
  // A wheel at 1.5 semitones (range 2: 6144 over the rest) from step 2 of a held note.
  Track b;
  b.on(0, 0, 60).ev(8, {0xE0, 0x00, uint8_t((8192 + 6144) >> 7)}).off(24, 0, 60).end();
  auto bent = import_midi(smf(4, {b}), MidiImportOptions{});
  ASSERT_TRUE(bent) << bent.error();
  Song bs = song_of(*bent);
  // The line holds 0 up to step 7 and reaches 1.5 on step 8: 384 as p1 1, p2 128.
  EXPECT_EQ(std::vector<uint8_t>(bs.cmds[0].begin() + 7 * 3, bs.cmds[0].begin() + 9 * 3),
            (std::vector<uint8_t>{15, 0, 0, 15, 1, 128}));
}

TEST(MidiImport, PatternsShareAndTheSongHoldsAtMost256) {
  // 1,000 bars of one distinct note a bar (a new pattern each four bars) fit; 1,028 do not.
  auto bars = [](uint32_t n) {
    std::vector<MidiNote> notes;
    for (uint32_t i = 0; i < n; ++i) notes.push_back({i * 16, i * 16 + 1, uint8_t(24 + (i % 61))});
    // Every bar a different key in a cycle of 61, and the bar position shifts the step bytes.
    for (uint32_t i = 0; i < n; ++i) notes[i].start += (i / 61) % 15, notes[i].end = notes[i].start + 1;
    return notes;
  };
  auto ok = import_midi(melody(bars(1000)), MidiImportOptions{});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(song_of(*ok).pool.size(), 250u);
  EXPECT_EQ(import_midi(melody(bars(1028)), MidiImportOptions{}).error(),
            "the song would need more than the 256 patterns a song holds");
  // Four bars repeated share one pattern.
  std::vector<MidiNote> loop;
  for (uint32_t i = 0; i < 32; ++i) loop.push_back({i * 8, i * 8 + 4, uint8_t(60 + (i % 8))});
  auto rep = import_midi(melody(loop), MidiImportOptions{});
  ASSERT_TRUE(rep);
  Song s = song_of(*rep);
  EXPECT_EQ(s.pool.size(), 1u);
  EXPECT_EQ(s.arrangement[0].size(), 4u);
}

// One note at the start of each of `blocks` four-bar blocks, every `every`-th block: one pattern
// for them all, a clip a block with a note, the silent blocks between as rests.
std::vector<uint8_t> blocks_of_one_note(uint32_t blocks, uint32_t every = 1) {
  std::vector<MidiNote> notes;
  for (uint32_t i = 0; i < blocks; i += every) notes.push_back({i * 64, i * 64 + 2, 60});
  return melody(notes);
}

// The player holds a voice's order list of up to 255 bytes (a transpose pair, an entry a clip or
// stretch of rest, the closing jump): an import past that is refused in the import's words, not
// left for the export to refuse.
TEST(MidiImport, AnOrderListPastThePlayersIsRefused) {
  auto fits = import_midi(blocks_of_one_note(251), MidiImportOptions{});
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(song_of(*fits).arrangement[0].size(), 251u);
  EXPECT_EQ(import_midi(blocks_of_one_note(252), MidiImportOptions{}).error(),
            "voice 1's order list would be 256 bytes, more than the 255 the player holds: import fewer bars, or "
            "a coarser grid");
  // Every other block silent: 127 clips and the 126 rests between them.
  EXPECT_EQ(import_midi(blocks_of_one_note(253, 2), MidiImportOptions{}).error(),
            "voice 1's order list would be 257 bytes, more than the 255 the player holds: import fewer bars, or "
            "a coarser grid");
  EXPECT_TRUE(import_midi(blocks_of_one_note(251, 2), MidiImportOptions{}));
}

TEST(MidiImport, PartsWithoutVoiceAndTempoNote) {
  std::vector<Track> tracks(5);
  for (uint8_t i = 0; i < 5; ++i) tracks[i].on(0, 0, uint8_t(60 + i)).off(4, 0, uint8_t(60 + i)).end();
  tracks[0] = Track().tempo(0, 500000).tempo(2, 400000).on(0, 0, 60).off(2, 0, 60).end();
  auto r = import_midi(smf(4, tracks), MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(texts(r->lost), (std::vector<std::string>{"Velocity", "2 x part given no voice"}));
  // 150 BPM at four steps a beat is 5.01 frames a step; five frames play 150.37 BPM.
  EXPECT_EQ(texts(r->changed)[0],
            "The file changes its tempo 1 times; the song plays at 150.37 BPM throughout, as near as whole "
            "frames a step come to the file's 150.00 BPM");
}

// The song holds one tempo, whole frames a step: the note gives the tempo it plays at where that
// is not the file's (PAL: 3007.47 frames a minute).
TEST(MidiImport, TheTempoNoteGivesTheTempoTheSongPlays) {
  struct Case {
    uint32_t longest_us, other_us;
    uint32_t grid;
    std::string note;
  };
  const Case cases[] = {
      // 6 frames a sixteenth: 3007.47 / 24 = 125.31 BPM, the file's own.
      {478807, 400000, 4, "The file changes its tempo 1 times; the song plays at its 125.31 BPM throughout"},
      // 120 BPM: 6.27 frames a sixteenth, a cycle of 6, 7, 6, 6 frames: 3007.47 / 25 = 120.30 BPM.
      {500000, 400000, 4,
       "The file changes its tempo 1 times; the song plays at 120.30 BPM throughout, as near as whole frames "
       "a step come to the file's 120.00 BPM"},
      // On a grid of 32nds 120 BPM is 3.13 frames a step, which no cycle comes within half a BPM
      // of: the nearest, 3, 4, 3, 3 frames, plays 3007.47 / 26 = 115.67 BPM.
      {500000, 400000, 8,
       "The file changes its tempo 1 times; the song plays at 115.67 BPM throughout, as near as whole frames "
       "a step come to the file's 120.00 BPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Track t;
    t.tempo(0, c.longest_us).on(0, 0, 60).off(8, 0, 60).tempo(0, c.other_us).on(0, 0, 62).off(4, 0, 62).end();
    MidiImportOptions o;
    o.grid = c.grid;
    auto r = import_midi(smf(4, {t}), o);
    ASSERT_TRUE(r) << r.error();
    ASSERT_FALSE(r->changed.empty());
    EXPECT_EQ(import::display_text(r->changed[0]), c.note);
  }
  // A real file: LilyPond's BWV 775 holds 88 BPM longest, in 3/8: steps of 9 and 8 frames,
  // 3007.47 / (8.5 x 4) = 88.46 BPM, the tempo its MIDI export writes.
  const std::filesystem::path bwv = std::filesystem::path(MORVANE_FIXTURES) / "midi/BWV_775.mid";
  MORVANE_NEED_FIXTURE_PATH(bwv, "a MIDI file whose tempo changes");
  std::ifstream in(bwv, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto r = import_midi(bytes, MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  ASSERT_FALSE(r->changed.empty());
  EXPECT_TRUE(import::display_text(r->changed[0])
                  .ends_with(" times; the song plays at 88.46 BPM throughout, as near as whole frames a step "
                             "come to the file's 88.00 BPM"))
      << import::display_text(r->changed[0]);
  const Song s = song_of(*r);
  EXPECT_EQ(s.params.speed, 8);
  EXPECT_EQ(s.params.swing, 0x2001) << "a cycle of two steps, 9 and 8 frames";
}

// The song holds one time signature, the file's first: a file whose meter changes says so in the
// report. The counts are midicsv's view of the fixtures: yofa.mid's Time_signature events are
// 4/4, 6/4, 5/4, 1/4, 6/4, 3/4, 5/4; BWV 799's 3/8 then 9/16; waltz-3-4.mid states 3/4 twice.
TEST(MidiImport, LaterTimeSignaturesAreReported) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "midi";
  MORVANE_NEED_FIXTURE_PATH(dir, "the MIDI files");
  const std::string kept = "; the song keeps its first, ";
  const std::string tail = ", throughout, so its later bars are not the file's";
  const std::pair<const char*, std::string> cases[] = {
      {"yofa.mid", "The file changes its time signature 6 times" + kept + "4/4" + tail},
      {"BWV_799_9-16.mid", "The file changes its time signature once" + kept + "3/8" + tail},
      {"waltz-3-4.mid", ""},
  };
  for (const auto& [name, note] : cases) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto r = import_midi(bytes, MidiImportOptions{});
    ASSERT_TRUE(r) << r.error();
    const auto changed = texts(r->changed);
    const auto at = std::find_if(changed.begin(), changed.end(), [](const std::string& t) {
      return t.find("time signature") != std::string::npos;
    });
    if (note.empty()) {
      EXPECT_EQ(at, changed.end());
    } else {
      ASSERT_NE(at, changed.end());
      EXPECT_EQ(*at, note);
    }
  }
}

// The first track's name names the song (the standard's sequence name): it becomes the export's
// title, as Morvane's own MIDI export writes the title there; a track with notes keeps its name
// as its part's.
TEST(MidiImport, TheFirstTracksNameIsTheSongsTitle) {
  struct Case {
    const char* what;
    std::vector<Track> tracks;
    uint16_t format;
    std::string title;
    std::vector<std::string> parts;
  };
  auto notes = [](const char* name) {
    Track t;
    if (name) t.name(name);
    return t.on(0, 0, 60).off(4, 0, 60).end();
  };
  const Case cases[] = {
      {"a conductor track named as the song",
       {Track().name("The Consultant").tempo(0, 500000).end(), notes("Bass"), notes("Lead")},
       1,
       "The Consultant",
       {"Bass", "Lead"}},
      {"an unnamed conductor track",
       {Track().tempo(0, 500000).end(), notes("I"), notes("II")},
       1,
       "",
       {"I", "II"}},
      {"one track of notes, named", {notes("  Piano ")}, 0, "Piano", {"Piano"}},
      {"a name past what a PSID header holds",
       {Track().name("A Title Of Forty-Two Characters, Quite Long").end(), notes(nullptr)},
       1,
       "A Title Of Forty-Two Characters",
       {"Track 2"}},
      {"a name in UTF-8",
       {Track().name("Grüße an die Welt, eine lange Weise").end(), notes(nullptr)},
       1,
       "Grüße an die Welt, eine lange W",
       {"Track 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = smf(4, c.tracks, c.format);
    auto r = import_midi(bytes, MidiImportOptions{});
    ASSERT_TRUE(r) << r.error();
    const Song s = song_of(*r);
    EXPECT_EQ(s.export_.title, c.title);
    auto f = read_parts(bytes);
    ASSERT_TRUE(f);
    std::vector<std::string> names;
    for (const MidiPart& p : f->parts) names.push_back(p.name);
    EXPECT_EQ(names, c.parts);
  }
  // Fixtures: the ChiptuneSAK tune names itself on its first track; LilyPond's Bach names only
  // the tracks of its voices.
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "midi";
  MORVANE_NEED_FIXTURE_PATH(dir, "the MIDI files");
  for (const auto& [file, title] :
       {std::pair{"yofa.mid", "Yofa Bard Tavern Tune"}, std::pair{"BWV_775.mid", ""}}) {
    std::ifstream in(dir / file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto r = import_midi(bytes, MidiImportOptions{});
    ASSERT_TRUE(r) << file << ": " << r.error();
    EXPECT_EQ(song_of(*r).export_.title, title) << file;
  }
}

TEST(MidiImport, RefusesASongTooLong) {
  auto r = import_midi(melody({{0, 4, 60}, {70000, 70004, 60}}), MidiImportOptions{});
  EXPECT_EQ(r.error(), "the song would be 70016 steps long, more than a song holds");
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MidiImport, EveryFixtureImportsAndReadsBack) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "midi";
  if (!std::filesystem::exists(dir)) {
    if (std::getenv("CI")) FAIL() << "fixtures missing: " << dir;
    GTEST_SKIP() << "fixtures missing: " << dir;
  }
  std::size_t seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".mid") continue;
    ++seen;
    const auto bytes = slurp(e.path());
    auto r = import_midi(bytes, MidiImportOptions{});
    ASSERT_TRUE(r) << e.path() << ": " << r.error();
    const std::vector<std::string> sentences = {
        "The file changes its tempo {n} times; the song plays at its {bpm} BPM throughout",
        "The file changes its tempo {n} times; the song plays at {bpm} BPM throughout, as near as whole "
        "frames a step come to the file's {bpm} BPM",
        "The file changes its time signature {n}; the song keeps its first, {sig}, throughout, so its later "
        "bars are not the file's",
        "note moved onto the grid's nearest step",
        "note outside the chip's range, moved by octaves into it",
        "note of a chord, under the note its voice plays, or on a step another note took",
        "pitch-wheel point on a step an ARP holds",
        "part given no voice",
        "program change, controller or pressure event: no voice takes them",
    };
    for (const auto& l : import::testing::lines(r->changed))
      EXPECT_TRUE(import::testing::is_sentence(l, sentences)) << e.path() << ": " << l;
    const auto lost = import::testing::lines(r->lost);
    for (const auto& l : lost) EXPECT_TRUE(l == "Velocity" || import::testing::is_sentence(l, sentences)) << l;
    EXPECT_EQ(std::count(lost.begin(), lost.end(), "Velocity"), 1) << e.path();
    Song s = song_of(*r);
    EXPECT_FALSE(s.pool.empty()) << e.path();
    auto sum = probe(bytes);
    ASSERT_TRUE(sum) << e.path();
    EXPECT_FALSE(sum->parts.empty());
    // Every cut of the file short of its last chunk's end is refused without reading past it.
    for (std::size_t n = 0; n + 1 < bytes.size(); n += (n < 64 ? 1 : 97)) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
      auto c = read_parts(cut);
      if (c) {
        EXPECT_EQ(e.path().filename(), "chameleon.mid") << n;  // its one stray last byte
      }
    }
  }
  EXPECT_EQ(seen, 12u);
}

}  // namespace

namespace import::midi {
namespace {

// What a MIDI file holds that the import drops is counted: a second note of the same key struck
// in one chord, and the program changes, controllers and pressure events no voice takes (the
// pitch-bend range's registered parameter is read, not dropped).
TEST(MidiImport, DroppedNotesAndEventsAreCounted) {
  using testing::Track;
  Track t;
  t.ev(0, {0xC0, 5})            // program change
      .ev(0, {0xB0, 7, 100})    // volume
      .ev(0, {0xB0, 101, 0})    // the bend range's registered parameter: read
      .ev(0, {0xB0, 100, 0})
      .ev(0, {0xB0, 6, 12})
      .ev(0, {0xD0, 40})        // channel pressure
      .on(0, 0, 60)
      .on(0, 0, 60)             // the same key again, in the same chord
      .on(0, 0, 64)
      .off(96, 0, 60)
      .off(0, 0, 60)
      .off(0, 0, 64)
      .end();
  auto r = import_midi(testing::smf(96, {t}), MidiImportOptions{});
  ASSERT_TRUE(r) << r.error();
  const auto lost = texts(r->lost);
  EXPECT_NE(std::find(lost.begin(), lost.end(),
                      "2 x note of a chord, under the note its voice plays, or on a step another note took"),
            lost.end())
      << ::testing::PrintToString(lost);
  EXPECT_NE(std::find(lost.begin(), lost.end(),
                      "3 x program change, controller or pressure event: no voice takes them"),
            lost.end())
      << ::testing::PrintToString(lost);
}

}  // namespace
}  // namespace import::midi
