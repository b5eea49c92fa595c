// Clip notes, heard instruments, labels, colours and the player's glide timing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mapping/clip_notes.h"
#include "mapping/mapping_testing.h"
#include "sidcore/tables/freq.h"

namespace {

using namespace mapping_testing;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ClipNotes, LengthsOpenNotesAndMissingPatterns) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 8);
  set_step(s, p, 0, {25, 0, 1, 0});
  set_step(s, p, 2, {96});          // gate off
  set_step(s, p, 4, {30, 0, 2, 0});
  set_step(s, p, 6, {0, 0x80});     // a gate on makes no note and does not end one
  const auto notes = app::clip_notes(s, p, 0, 8, false);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].length, 2);
  EXPECT_FALSE(notes[0].open);
  EXPECT_EQ(notes[1].start, 4);
  EXPECT_EQ(notes[1].length, 4);
  EXPECT_TRUE(notes[1].open);
  EXPECT_EQ(notes[1].prev_step, 0u);
  EXPECT_FALSE(notes[0].prev_step.has_value());
  EXPECT_TRUE(app::clip_notes(s, 200, 0, 8, false).empty());
  EXPECT_TRUE(app::clip_notes(s, p, 1, 1, false).empty());
}

TEST(ClipNotes, HeardInstrumentsLabelsAndDelays) {
  Song s = empty_song();
  s.names = {"", "", "", "Another Bass"};
  const uint8_t p = add_clip(s, 0, 0, 4);
  set_step(s, p, 0, {25, 3 << 1, 3, 0});     // C-2, delay 3 frames
  set_step(s, p, 1, {27, 0x90, 5, 0});       // tie and glide: a tie, no arrival, instrument 3 heard
  set_step(s, p, 2, {29, 0x10, 7, 0x20});    // a glide: instrument 3 still heard
  const auto notes = app::clip_notes(s, p, 0, 4, false);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].label, "C-2  03: Another Bass");
  EXPECT_DOUBLE_EQ(notes[0].delay, 0.5);  // 3 frames at speed 6
  EXPECT_TRUE(notes[1].tie);
  EXPECT_FALSE(notes[1].glide_arrival.has_value());
  EXPECT_EQ(notes[1].instrument, 3);
  EXPECT_EQ(notes[2].instrument, 3);
  EXPECT_TRUE(notes[2].glide_arrival.has_value());
  s.params.speed = 0;
  EXPECT_DOUBLE_EQ(app::clip_notes(s, p, 0, 4, false)[0].delay, 3.0);
}

TEST(ClipNotes, AGlidingFirstNoteHearsInstrumentZero) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 4);
  set_step(s, p, 0, {40, 0x10, 4, 0x30});
  auto notes = app::clip_notes(s, p, 0, 4, false);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].instrument, 0);
  EXPECT_EQ(notes[0].glide_arrival, 0.0);
  // A speed-table entry that is not there gives no rate.
  set_step(s, p, 0, {40, 0x30, 4, 9});
  notes = app::clip_notes(s, p, 0, 4, false);
  EXPECT_EQ(notes[0].glide_arrival, kInf);
}

TEST(GlideTiming, MovingFramesBecomeSteps) {
  struct Case {
    uint64_t frames;
    bool flag;
    double steps;
  };
  for (const Case& c : std::vector<Case>{{0, false, 0}, {1, false, 1.0 / 6}, {5, false, 5.0 / 6},
                                          {6, false, 1 + 1.0 / 6}, {6, true, 5.0 / 6}, {7, true, 1.0}})
    EXPECT_DOUBLE_EQ(app::glide_steps_for_rate(0, 6, c.frames, c.flag), c.steps) << c.frames << " " << c.flag;
  // Swing 0x2020 at speed 4: ticks of 4 and 8 frames in turn (3 and 7 moving frames).
  EXPECT_EQ(app::swing_cycle(0x2020, 4), (std::vector<uint32_t>{4, 8}));
  // Frame 4 moves on the second tick's first moving frame: one tick and 1/8 on.
  EXPECT_DOUBLE_EQ(app::glide_steps_for_rate(0x2020, 4, 4, false), 1 + 1.0 / 8);
  EXPECT_DOUBLE_EQ(app::glide_steps_for_rate(0x2020, 4, 11, false), 2 + 1.0 / 4);
}

TEST(GlideTiming, TheRateComesFromTheStepTheSpeedTableOrTheInstrument) {
  Song s = empty_song();
  const auto table = pack3::song_frequency_table(s.params);
  const int64_t d = int64_t(table.entry(49)) - int64_t(table.entry(37));
  auto frames_for = [&](int64_t r) { return uint64_t((d + r - 1) / r); };
  // Own rate byte.
  EXPECT_DOUBLE_EQ(app::glide_curve(s, 37, 49, 0x10, 0x40, 0, false),
                   app::glide_steps_for_rate(0, 6, frames_for(0x40), false));
  // A speed-table entry, stored high byte first.
  s.speeds = {{0x01, 0x23}};
  EXPECT_DOUBLE_EQ(app::glide_curve(s, 37, 49, 0x30, 1, 0, false),
                   app::glide_steps_for_rate(0, 6, frames_for(0x123), false));
  s.speeds = {{0x81, 0x23}};
  EXPECT_EQ(app::glide_curve(s, 37, 49, 0x30, 1, 0, false), kInf);
  EXPECT_EQ(app::glide_curve(s, 37, 49, 0x30, 0, 0, false), kInf);
  // The heard instrument's glide rate.
  EXPECT_EQ(app::glide_curve(s, 37, 49, 0x10, 0, 2, false), kInf);
  s.instr_glide[2] = 0x1C;
  EXPECT_DOUBLE_EQ(app::glide_curve(s, 37, 49, 0x10, 0, 2, false),
                   app::glide_steps_for_rate(0, 6, frames_for(0x1C), false));
  EXPECT_EQ(app::glide_curve(s, 37, 49, 0x10, 0, 64, false), kInf);
}

TEST(GlideTiming, TheRateForAWantedLengthArrivesClosest) {
  const Song s = empty_song();
  const auto table = pack3::song_frequency_table(s.params);
  for (uint64_t want : {1u, 2u, 3u, 5u, 8u}) {
    const uint32_t r = app::glide_rate_for_steps(s, 37, 61, want, false);
    ASSERT_GE(r, 1u);
    const int64_t d = int64_t(table.entry(61)) - int64_t(table.entry(37));
    auto arrive = [&](int64_t rate) { return app::glide_steps_for_rate(0, 6, uint64_t((d + rate - 1) / rate), false); };
    // No whole rate near it arrives closer.
    for (int64_t other : {int64_t(r) - 1, int64_t(r) + 1})
      if (other >= 1) {
        EXPECT_LE(std::abs(arrive(r) - double(want)), std::abs(arrive(other) - double(want)) + 1e-9);
      }
  }
  // Between two close low notes the rate stays at least 1 and no more than 32767.
  EXPECT_GE(app::glide_rate_for_steps(s, 1, 2, 40, false), 1u);
  EXPECT_LE(app::glide_rate_for_steps(s, 1, 95, 0, true), 32767u);
}

TEST(ClipNotes, InstrumentColoursSitAGoldenAngleApart) {
  EXPECT_EQ(app::instrument_colour(0), (app::Rgba{209, 94, 94, 255}));
  EXPECT_EQ(app::instrument_colour(1), (app::Rgba{94, 209, 127, 255}));
  EXPECT_EQ(app::instrument_colour(2), (app::Rgba{161, 94, 209, 255}));
  EXPECT_EQ(app::instrument_colour(3), (app::Rgba{209, 194, 94, 255}));
}

// Over every clip of the fixture songs: each note is a struck step of the window, runs to the
// next step holding a note byte, and hears the instrument of the last note struck without a glide.
TEST(ClipNotes, FixtureSongsNotesFollowTheirSteps) {
  for (const std::string& name : gt_names()) {
    const auto song = gt_song(name);
    MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture " << name);
    SCOPED_TRACE(name);
    std::size_t seen = 0;
    for (std::size_t v = 0; v < VOICES; ++v)
      for (const ClipInst& c : song->arrangement[v]) {
        const uint64_t len = song->clip_length(c);
        const auto notes = app::clip_notes(*song, c.seq, c.offset, len, false);
        uint8_t heard = 0;
        std::size_t k = 0;
        for (uint64_t j = 0; j < len && c.offset + j < song->pattern_step_count(c.seq); ++j) {
          const PatternStep st = *song->pattern_step(c.seq, c.offset + j);
          if (st.note == 0 || st.note == 96) continue;
          if (!(st.flags & 0x10)) heard = st.instr;
          ASSERT_LT(k, notes.size());
          EXPECT_EQ(notes[k].step, j);
          EXPECT_EQ(notes[k].pitch, st.note);
          EXPECT_EQ(notes[k].instrument, heard);
          uint64_t e = j + 1;
          while (e < len && c.offset + e < song->pattern_step_count(c.seq) &&
                 song->pattern_step(c.seq, c.offset + e)->note == 0)
            ++e;
          if (c.offset + e >= song->pattern_step_count(c.seq)) e = len;
          EXPECT_EQ(notes[k].length, double(e - j));
          EXPECT_EQ(notes[k].glide_arrival.has_value(), (st.flags & 0x90) == 0x10);
          ++k;
          ++seen;
        }
        EXPECT_EQ(k, notes.size());
      }
    EXPECT_GT(seen, 0u);
  }
}

}  // namespace
