/*
 * Builds small MIDI files in memory and checks what parse_smf, read_parts and probe make of them.
 * The SmfReader tests cover bytes and chunks, including the refusal of damaged files; the
 * MidiParts tests cover the musical reading: note pairing, names, bend range, meter and tempo.
 * Expected ticks are the running sums of the deltas given to the builder, so changing one delta
 * moves every later event of that track. Parts are looked up by index, in track order and then
 * channel order.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sidcore/import/midi.h"
#include "sidcore/import/midi_test_file.h"

namespace {

using namespace import::midi;
using import::midi::testing::smf;
using import::midi::testing::Track;

TEST(SmfReader, FollowsRunningStatusAndSkipsUnknownChunks) {
  Track t;
  // Only the first event carries a status byte; the other three reuse 0x90, and velocity 0 makes
  // the last two note-offs.
  t.ev(0, {0x90, 60, 100}).ev(10, {64, 100}).ev(10, {60, 0}).ev(0, {64, 0}).end();
  auto bytes = smf(96, {t});
  // An unknown chunk between the header and the track is passed over.
  bytes.insert(bytes.begin() + 14, {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 7, 7});
  auto f = parse_smf(bytes);
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(f->tracks.size(), 1u);
  // Four note messages and the end of track, which is kept as an event for its delta.
  ASSERT_EQ(f->tracks[0].size(), 5u);
  EXPECT_EQ(f->tracks[0][1].kind, EventKind::NoteOn);
  EXPECT_EQ(f->tracks[0][1].a, 64);
  EXPECT_EQ(f->tracks[0][2].b, 0);
  auto parts = read_parts(bytes);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->notes.size(), 1u);
  EXPECT_EQ(parts->notes[0], (std::vector<MidiNote>{{0, 20, 60}, {10, 20, 64}}));
  EXPECT_EQ(parts->parts[0].polyphony, 2u);
}

TEST(SmfReader, RefusesCutAndHostileFiles) {
  const std::string pre = "not a MIDI file Morvane reads: ";
  Track t;
  t.on(0, 0, 60).off(96, 0, 60).end();
  const auto good = smf(96, {t});
  std::vector<std::vector<uint8_t>> bad;
  // Every proper prefix of a good file, the empty one included, has to be refused.
  for (std::size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
  auto huge = good;  // a chunk length of 4 GB
  // Bytes 18 to 21 are the track's length, after the 14-byte header and the four letters "MTrk".
  huge[18] = huge[19] = huge[20] = huge[21] = 0xFF;
  bad.push_back(huge);
  bad.push_back(smf(96, {Track().ev(0, {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x7F})}));  // meta of 256 MB
  bad.push_back(smf(96, {Track().ev(0, {60, 100})}));                              // data without status
  bad.push_back(smf(96, {Track().ev(0, {0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})}));  // a five-byte length
  bad.push_back(smf(96, {Track().ev(0, {0x90, 60})}));                             // a message cut short
  auto more = smf(96, {t});
  // Byte 11 is the low byte of the header's track count; one track follows.
  more[11] = 3;  // the header names three tracks
  bad.push_back(more);
  for (const auto& b : bad) {
    auto r = read_parts(b);
    ASSERT_FALSE(r) << b.size();
    EXPECT_TRUE(r.error().starts_with(pre)) << r.error();
  }
  EXPECT_TRUE(read_parts(good));
  // 0xE250 has its top bit set, which marks frame timing. The file parses, so this message comes
  // without the prefix.
  EXPECT_EQ(read_parts(smf(0xE250, {t})).error(), "a MIDI file timed in frames of film rather than in beats");
}

TEST(MidiParts, NotesPendingOffsAndLengths) {
  Track t;
  t.on(0, 0, 60).on(10, 0, 60).off(10, 0, 60).off(10, 0, 60)  // first off ends the first on
      .off(0, 0, 70)                                             // no pending: ignored
      .on(0, 0, 62).off(0, 0, 62)                                // length 0
      .on(5, 0, 64)                                              // never switched off
      .end(15);
  auto f = read_parts(smf(480, {t}));
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(f->parts.size(), 1u);
  // The deltas add up to ons at 0 and 10, offs at 20 and 30, the zero-length note at 30 and the
  // held one at 35. The end event, 15 ticks on, closes it at 50.
  EXPECT_EQ(f->notes[0], (std::vector<MidiNote>{{0, 20, 60}, {10, 30, 60}, {30, 30, 62}, {35, 50, 64}}));
  EXPECT_EQ(f->parts[0].polyphony, 2u);  // the zero-length note does not count
  EXPECT_EQ(f->parts[0].name, "Track 1");
  EXPECT_EQ(f->parts[0].lowest_key, 60);
  EXPECT_EQ(f->parts[0].highest_key, 64);
  // At 480 ticks a beat the window is 30 ticks, so the starts at 0 and 10 also fall within it.
  EXPECT_TRUE(f->parts[0].chords);  // 30 and 30 start together
  // The file states neither tempo nor meter, so these are the defaults.
  EXPECT_EQ(f->bpm, 120.0);
  EXPECT_EQ(f->time_sig, (std::array<uint8_t, 2>{4, 4}));
}

TEST(MidiParts, NamesRangesSignaturesAndTempo) {
  Track a, b, c;
  a.name("Piano").on(0, 0, 60).off(10, 0, 60).on(0, 9, 36).off(10, 9, 36).ev(0, {0xB3, 7, 100}).end();
  // The blank name must fall back to the track number. The signature's last argument is a power of
  // two, so (6, 3) is 6/8.
  b.name("   ").sig(0, 6, 3).sig(100, 3, 2)
      .ev(0, {0xB1, 6, 5})                                     // data entry without 101/100: nothing
      .on(0, 1, 50).ev(0, {0xB1, 101, 0}).ev(0, {0xB1, 100, 0}).ev(0, {0xB1, 6, 0})
      .ev(0, {0xE1, 0x00, 0x60}).off(10, 1, 50).end();
  // Controller 6 arrives here with no parameter selected, so its 12 must not become a range.
  c.on(0, 2, 40).ev(0, {0xB2, 6, 12}).off(1, 2, 40).end();
  auto f = read_parts(smf(0, {a, b, c}));
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(f->parts.size(), 4u);  // channel 4's controllers make no part
  EXPECT_EQ(f->parts[0].name, "Piano (channel 1)");
  EXPECT_EQ(f->parts[1].name, "Piano (channel 10)");
  EXPECT_EQ(f->parts[2].name, "Track 2");
  EXPECT_EQ(f->parts[3].name, "Track 3");
  EXPECT_TRUE(f->parts[2].has_range);
  EXPECT_EQ(f->parts[2].range, 1);  // a data entry of 0
  EXPECT_FALSE(f->parts[3].has_range);
  ASSERT_EQ(f->bends[2].size(), 1u);
  // The second data byte is the high one: 0x60 * 128 is 12288, which is 4096 above the centre.
  EXPECT_EQ(f->bends[2][0].value, 0x60 * 128 - 8192);
  EXPECT_EQ(f->time_sig, (std::array<uint8_t, 2>{6, 8}));
  // A division of 0 is read as one tick a beat.
  EXPECT_EQ(f->ticks_per_beat, 1u);
  // Both fallbacks at once: numerator 0 becomes 1 and power 9 becomes a denominator of 4.
  auto nine = read_parts(smf(96, {Track().sig(0, 0, 9).on(0, 0, 1).off(1, 0, 1).end()}));
  EXPECT_EQ(nine->time_sig, (std::array<uint8_t, 2>{1, 4}));
}

// The song takes the file's first time signature; the later ones that change it are counted, in
// tick order, a repeat of the one in force being no change.
TEST(MidiParts, LaterTimeSignaturesAreCounted) {
  struct Case {
    const char* what;
    std::vector<Track> tracks;
    std::array<uint8_t, 2> sig;
    uint64_t changes;
  };
  const Track notes = Track().on(0, 0, 60).off(960, 0, 60).end();
  const Case cases[] = {
      {"none", {notes}, {4, 4}, 0},
      {"6/8 then 3/4", {Track().sig(0, 6, 3).sig(480, 3, 2).end(), notes}, {6, 8}, 1},
      {"3/4 stated again", {Track().sig(0, 3, 2).sig(480, 3, 2).end(), notes}, {3, 4}, 0},
      {"4/4 6/4 4/4", {Track().sig(0, 4, 2).sig(100, 6, 2).sig(100, 4, 2).end(), notes}, {4, 4}, 2},
      {"each track states 3/4 then 6/8",
       {Track().sig(0, 3, 2).sig(480, 6, 3).end(),
        Track().sig(0, 3, 2).sig(480, 6, 3).on(0, 0, 1).off(1, 0, 1).end()},
       {3, 4},
       1},
  };
  // The trace puts the case's description into any failure message of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = read_parts(smf(480, c.tracks));
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->time_sig, c.sig);
    EXPECT_EQ(f->time_sig_changes, c.changes);
  }
}

TEST(MidiParts, TempoThatPlaysLongestWins) {
  Track t0, t1;
  t0.tempo(0, 500000).tempo(960, 400000).end();
  t1.on(0, 0, 60).off(1920, 0, 60).end();
  auto f = read_parts(smf(480, {t0, t1}));
  ASSERT_TRUE(f);
  // The second tempo lasts from 960 to 1920 only because the other track runs that far; both
  // tempos then hold 960 ticks.
  EXPECT_DOUBLE_EQ(f->bpm, 150.0);  // equal stretches: the later value
  EXPECT_EQ(f->tempo_changes, 1u);
  Track r;
  // Changes fall on ticks 0, 100 and 200, and the repeat at 200 is no change. 500000 holds for 100
  // + 300 ticks against 100 for 666667, so its two stretches count together.
  r.tempo(0, 500000).tempo(100, 666667).tempo(100, 500000).tempo(0, 500000).on(0, 0, 60).off(300, 0, 60).end();
  auto g = read_parts(smf(480, {r}));
  EXPECT_DOUBLE_EQ(g->bpm, 120.0);
  EXPECT_EQ(g->tempo_changes, 2u);
}

TEST(MidiParts, ProbeRefusesAFileWithoutNotes) {
  Track t;
  // A lone controller reads without error but makes no part, which separates read_parts from
  // probe.
  t.ev(0, {0xB0, 7, 100}).end();
  const auto bytes = smf(96, {t});
  EXPECT_TRUE(read_parts(bytes)->parts.empty());
  EXPECT_EQ(probe(bytes).error(), "the file holds no notes");
}

}  // namespace
