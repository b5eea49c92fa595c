// A take's notes turned into clips: the phrase the take is cut into, the boundaries, and the
// rules that put each recorded note and release on its step.
#include "live/take_clips.h"
#include "live/take_log.h"

#include "sidcore/store/measure/take_timing.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

namespace {

using live::TakeNote;

Song song_with_beats(uint8_t beat, uint8_t bar) {
  Song s = Song::new_song();
  s.params.beat_ticks = beat;
  s.params.time_sig = {bar, 4};
  for (auto& voice : s.arrangement) voice.clear();
  return s;
}

// A pattern of `len` steps with a note on its first step, placed on the voice.
void place_clip(Song& s, std::size_t voice, uint32_t start, uint32_t len, const std::string& name = "") {
  std::vector<uint8_t> steps(std::size_t(len) * STEP_BYTES, 0);
  steps[0] = 30;
  ASSERT_TRUE(s.add_clip(voice, start, steps, std::vector<uint8_t>(std::size_t(len) * 3, 0), 0, name));
}

TEST(TakePhrase, TheOtherVoicesMostFrequentClipLengthOrFourBars) {
  {
    Song s = song_with_beats(4, 4);
    EXPECT_EQ(live::take_phrase(s, 0, 100, 1), (live::TakePhrase{64, 0})) << "four bars of 16";
  }
  {
    Song s = song_with_beats(16, 5);
    EXPECT_EQ(live::take_phrase(s, 0, 100, 1), (live::TakePhrase{240, 0})) << "bars of 80: three fit in 255";
  }
  {
    Song s = song_with_beats(4, 4);
    place_clip(s, 1, 4, 16), place_clip(s, 1, 20, 16), place_clip(s, 2, 4, 16);
    place_clip(s, 2, 36, 32), place_clip(s, 1, 68, 32);
    place_clip(s, 0, 0, 8);          // the armed voice's own clip does not count
    place_clip(s, 2, 100, 8, "Take");  // nor does an earlier take
    EXPECT_EQ(live::take_phrase(s, 0, 120, 1), (live::TakePhrase{16, 4})) << "three of 16 beat two of 32";
    place_clip(s, 1, 132, 32);
    EXPECT_EQ(live::take_phrase(s, 0, 200, 1), (live::TakePhrase{32, 4})) << "three each: the longer";
  }
}

TEST(TakeClipBounds, ThePhraseGridCutsTheRange) {
  EXPECT_EQ(live::take_clip_bounds(5, 70, {16, 4}), (std::vector<uint32_t>{5, 20, 36, 52, 68, 70}));
  EXPECT_EQ(live::take_clip_bounds(0, 64, {64, 0}), (std::vector<uint32_t>{0, 64}));
  EXPECT_EQ(live::take_clip_bounds(20, 40, {16, 4}), (std::vector<uint32_t>{20, 36, 40}));
}

// The notes of the clips, by absolute step: (note, flags, instrument).
std::map<uint32_t, std::array<uint8_t, 3>> steps_of(const std::vector<live::TakeClip>& clips) {
  std::map<uint32_t, std::array<uint8_t, 3>> out;
  for (const live::TakeClip& c : clips)
    for (std::size_t k = 0; k * STEP_BYTES < c.steps.size(); ++k)
      if (c.steps[k * STEP_BYTES])
        out[c.start + uint32_t(k)] = {c.steps[k * STEP_BYTES], c.steps[k * STEP_BYTES + 1], c.steps[k * STEP_BYTES + 2]};
  return out;
}

TEST(TakeEventsToClips, EachEventGoesToItsNearestStep) {
  using Steps = std::map<uint32_t, std::array<uint8_t, 3>>;
  const live::TakePhrase grid{16, 0};
  struct Case {
    const char* what;
    std::vector<TakeNote> events;
    Steps want;
  };
  const std::vector<Case> cases = {
      {"a note and its release on their nearest steps",
       {{3.4, 0, 1, 25, 2, 0}, {6.6, 0, 0, 96, 0, 0}}, {{3, {25, 0, 2}}, {7, {96, 0, 0}}}},
      {"a release on its own note's step lands on the next one",
       {{3.2, 0, 0, 25, 2, 0}, {3.4, 0, 0, 96, 0, 0}}, {{3, {25, 0, 2}}, {4, {96, 0, 0}}}},
      {"a release before any note is dropped", {{1, 0, 0, 96, 0, 0}, {2, 0, 0, 27, 1, 0}}, {{2, {27, 0, 1}}}},
      {"a later event on a step replaces the earlier",
       {{2.0, 0, 0, 25, 1, 0}, {2.3, 0, 0, 27, 1, 0}, {5, 0, 0, 96, 0, 0}}, {{2, {27, 0, 1}}, {5, {96, 0, 0}}}},
      {"a tied note after a sounding one carries the tie bit",
       {{2, 0, 0, 25, 1, 0}, {4, 1, 0, 27, 1, 0}, {6, 0, 0, 96, 0, 0}},
       {{2, {25, 0, 1}}, {4, {27, 0x80, 1}}, {6, {96, 0, 0}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(steps_of(live::take_events_to_clips(0, c.events, std::nullopt, 10, grid)), c.want) << c.what;
}

// With Quantize off a note stays on the step it was played in, its frame (times the calls a
// frame) kept as a note delay while the player allows it; past that it goes to the nearer step.
TEST(TakeEventsToClips, NotesPlayedLateKeepTheirDelayWithQuantizeOff) {
  using Steps = std::map<uint32_t, std::array<uint8_t, 3>>;
  struct Case {
    const char* what;
    live::TakeTiming timing;
    TakeNote note;
    Steps want;
  };
  const live::TakeTiming three{true, 3, 1};
  const std::vector<Case> cases = {
      {"two frames late: delay 2 on its own step", three, {4.4, 0, 2, 25, 1, 0}, {{4, {25, 2 * 2, 1}}}},
      {"late past the longest delay in the first half: the longest", three, {4.3, 0, 5, 25, 1, 0}, {{4, {25, 3 * 2, 1}}}},
      {"late past it in the second half: the next step", three, {4.7, 0, 5, 25, 1, 0}, {{5, {25, 0, 1}}}},
      {"two calls a frame double it", {true, 3, 2}, {4.2, 0, 2, 25, 1, 0}, {{4, {25, 3 * 2, 1}}}},
      {"a delay above 7 is held at 7 in the flags", {true, 20, 1}, {4.4, 0, 9, 25, 1, 0}, {{4, {25, 7 * 2, 1}}}},
      {"a tie keeps its bit beside the delay", three, {4.4, 1, 1, 25, 1, 0}, {{4, {25, 0x80 | 2, 1}}}},
      {"Quantize on: the nearest step", {}, {4.7, 0, 5, 25, 1, 0}, {{5, {25, 0, 1}}}},
  };
  for (const Case& c : cases) {
    // A struck note before, so a tie has something to tie to; a release well after.
    const std::vector<TakeNote> events = {{1, 0, 0, 20, 1, 0}, c.note, {9, 0, 0, 96, 0, 0}};
    Steps want = c.want;
    want[1] = {20, 0, 1}, want[9] = {96, 0, 0};
    EXPECT_EQ(steps_of(live::take_events_to_clips(0, events, std::nullopt, 10, {16, 0}, c.timing)), want) << c.what;
  }
  // A release is never delayed: it goes to its nearest step.
  EXPECT_EQ(steps_of(live::take_events_to_clips(0, {{1, 0, 0, 20, 1, 0}, {4.6, 0, 2, 96, 0, 0}}, std::nullopt, 10, {16, 0}, three)),
            (Steps{{1, {20, 0, 1}}, {5, {96, 0, 0}}}));
}

// From where a key was heard to its step: the engine places the moment it was heard on the
// ticks (on the nearest whole frame of its tick, or on the next tick's start when that is
// nearer), and the take puts each note on the nearest step, or with Quantize off on the step it
// was placed in with its frames as the note delay. Ticks of 6 frames, a frame of 960 output
// samples, steps 7 and 8 played in a row.
TEST(TakeEventsToClips, AKeyHeardOnAStepsStartOrJustBeforeItLandsOnThatStep) {
  constexpr double frame = 960;
  struct Case {
    const char* what;
    uint32_t tick;       // the tick heard then
    double frames_into;  // how far into it, in frames
    bool delays;         // Quantize off
    uint32_t step;
    uint8_t flags;  // the note delay, times 2
  };
  const Case cases[] = {
      {"heard on the step's start", 8, 0.0, false, 8, 0},
      {"heard a tenth of a frame before it: on the next tick's start", 7, 5.9, false, 8, 0},
      {"heard half a frame before it: the tick's last frame, rounded up", 7, 5.5, false, 8, 0},
      {"heard half a step before it: halves round up", 7, 3.0, false, 8, 0},
      {"heard under half a step after it", 8, 2.9, false, 8, 0},
      {"heard over half a step after it: the next step", 8, 3.1, false, 9, 0},
      {"Quantize off, heard on the step's start", 8, 0.0, true, 8, 0},
      {"Quantize off, heard just before it: on it, not delayed", 7, 5.9, true, 8, 0},
      {"Quantize off, heard 2.4 frames in: 2 frames late", 8, 2.4, true, 8, 2 * 2},
      {"Quantize off, heard 2.9 frames in: the nearest frame, 3 late", 8, 2.9, true, 8, 3 * 2},
  };
  for (const Case& c : cases) {
    lib::TickTiming t;
    t.start = 48'000 + uint64_t(c.tick) * 6 * 960;
    t.into = c.frames_into * frame, t.length = 6 * frame, t.frame = frame;
    t.tick = c.tick, t.next = c.tick + 1;
    const lib::EventTiming placed = lib::place_on_ticks(t, c.delays, 3);
    const std::vector<TakeNote> events = {{placed.position, 0, placed.step_delay, 25, 1, 0},
                                          {12, 0, 0, 96, 0, 0}};
    const live::TakeTiming timing{c.delays, 3, 1};
    const auto steps = steps_of(
        live::take_events_to_clips(0, events, std::pair<uint32_t, uint32_t>{0, 16}, 12, {16, 0}, timing));
    EXPECT_EQ(steps,
              (std::map<uint32_t, std::array<uint8_t, 3>>{{c.step, {25, c.flags, 1}}, {12, {96, 0, 0}}}))
        << c.what << " (placed at " << placed.position << ", frame " << int(placed.step_delay) << ")";
  }
}

TEST(TakeEventsToClips, NotesPlayedJustBeforeTheWindowLandOnItsStart) {
  const std::vector<TakeNote> notes = {{5.4, 0, 2, 25, 1, 0}, {6.6, 0, 3, 27, 1, 0}, {7.9, 0, 1, 30, 1, 0}, {8.2, 0, 1, 96, 0, 0}};
  const std::vector<TakeNote> moved = live::take_notes_in_window(notes, 8, 2);
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0], notes[0]) << "more than the lead and half a step early: stays";
  EXPECT_EQ(moved[1], (TakeNote{8, 0, 0, 27, 1, 0}));
  EXPECT_EQ(moved[2], (TakeNote{8, 0, 0, 30, 1, 0}));
  EXPECT_EQ(moved[3], notes[3]) << "inside the window: as played";
}

TEST(TakeChordIndex, EqualChordsShareAnIndexAndThe256thGetsNone) {
  std::vector<live::TakeChord> chords;
  EXPECT_EQ(live::take_chord_index(chords, {{0, 4, 7}, 1}), 1);
  EXPECT_EQ(live::take_chord_index(chords, {{0, 4, 7}, 2}), 2) << "another speed is another chord";
  EXPECT_EQ(live::take_chord_index(chords, {{0, 4, 7}, 1}), 1);
  for (int k = 0; chords.size() < 255; ++k) (void)live::take_chord_index(chords, {{0, int8_t(k % 60), int8_t(k / 60)}, 9});
  EXPECT_EQ(live::take_chord_index(chords, {{0, 1, 2, 3}, 0}), 0);
  EXPECT_EQ(chords.size(), 255u);
  EXPECT_EQ(live::take_chord_index(chords, {{0, 4, 7}, 2}), 2) << "a listed chord still finds its index";
}

TEST(TakeEventsToClips, TheRangeIsWhatWasPlayedOrTheWindowCutAtTheGrid) {
  const std::vector<TakeNote> played = {{10, 0, 0, 25, 1, 0}, {20, 0, 0, 96, 0, 0}};
  // No window: from the first entry to the step after the last, cut at 16.
  auto clips = live::take_events_to_clips(1, played, std::nullopt, 30, {16, 0});
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].voice, 1);
  EXPECT_EQ(clips[0].start, 10u);
  EXPECT_EQ(clips[0].steps.size(), 6u * STEP_BYTES);
  EXPECT_EQ(clips[1].start, 16u);
  EXPECT_EQ(clips[1].steps.size(), 5u * STEP_BYTES) << "up to the step after the release";
  EXPECT_EQ(clips[0].cells.size(), 6u * 3);
  // A note still held runs to the position reached.
  clips = live::take_events_to_clips(0, {{10, 0, 0, 25, 1, 0}}, std::nullopt, 13.2, {64, 0});
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].steps.size(), 4u * STEP_BYTES);
  // A window keeps only what lies inside and spans it whole.
  clips = live::take_events_to_clips(0, {{2, 0, 0, 27, 1, 0}, {10, 0, 0, 25, 1, 0}, {40, 0, 0, 96, 0, 0}},
                                     std::pair<uint32_t, uint32_t>{8, 24}, 30, {64, 0});
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].start, 8u);
  EXPECT_EQ(clips[0].steps.size(), 16u * STEP_BYTES);
  EXPECT_EQ((steps_of(clips)), (std::map<uint32_t, std::array<uint8_t, 3>>{{10, {25, 0, 1}}}));
  // Only releases: nothing.
  EXPECT_TRUE(live::take_events_to_clips(0, {{2, 0, 0, 96, 0, 0}}, std::nullopt, 5, {64, 0}).empty());
}

// The BND cells of a clip by step: the bend point in semitones.
std::map<uint32_t, double> bend_points_of(const live::TakeClip& c) {
  std::map<uint32_t, double> out;
  for (uint32_t k = 0; k * 3 < c.cells.size(); ++k)
    if (c.cells[k * 3] == CMD_BND) out[k] = double(int16_t(uint16_t(c.cells[k * 3 + 1] << 8 | c.cells[k * 3 + 2]))) / 256.0;
  return out;
}

TEST(TakeBends, TheWheelReachingAVoiceBecomesItsBendLine) {
  using live::TakeBend;
  const std::vector<TakeBend> bends = {{4.0, 2.0f, 0b001}, {6.0, 1.0f, 0b011}, {9.0, 0.0f, 0b011}};
  // V1: the bends as played; V2 only where the wheel reached it; V3 never bent: no line.
  using Line = std::vector<std::pair<double, float>>;
  EXPECT_EQ(live::take_bend_line(0, {0.0, 0.0f, 0}, bends), (Line{{0, 0}, {4, 2}, {6, 1}, {9, 0}}));
  EXPECT_EQ(live::take_bend_line(1, {0.0, 0.0f, 0}, bends), (Line{{0, 0}, {4, 0}, {6, 1}, {9, 0}}));
  EXPECT_TRUE(live::take_bend_line(2, {0.0, 0.0f, 0}, bends).empty());
  // A wheel held when the lap began bends from its first position; a later bend on that same
  // position takes its place.
  EXPECT_EQ(live::take_bend_line(0, {8.0, 1.5f, 1}, {{8.0, 0.5f, 1}}), (Line{{8, 0.5f}}));
}

TEST(TakeBends, AClipsNotesGetBendPointsWithinTheToleranceOfTheWheel) {
  // One 16-step clip from step 32: a note on 0, an Arp chord's note on 12 (its ARP cell stays).
  live::TakeClip c{0, 32, std::vector<uint8_t>(16 * STEP_BYTES, 0), std::vector<uint8_t>(16 * 3, 0), {}, 0};
  c.steps[0] = 40, c.steps[12 * STEP_BYTES] = 45;
  c.cells[12 * 3] = 16, c.cells[12 * 3 + 1] = 1;
  // The wheel: up two semitones from step 36 of the song to 42, then back to rest.
  const std::vector<std::pair<double, float>> line = {{30.0, 0.0f}, {36.0, 2.0f}, {42.0, 0.0f}};
  std::vector<live::TakeClip> clips{c};
  live::add_take_bends(clips, line, 10.0f);
  const std::map<uint32_t, double> points = bend_points_of(clips[0]);
  ASSERT_FALSE(points.empty());
  // The first note's bend reaches the two semitones played, within 10 cents, inside the stretch
  // the wheel held them, and is back at rest once the wheel was.
  double top = -100;
  uint32_t top_at = 0;
  for (const auto& [k, v] : points)
    if (v > top) top = v, top_at = k;
  EXPECT_NEAR(top, 2.0, 0.1);
  EXPECT_GE(top_at, 4u);
  EXPECT_LE(top_at, 10u);
  const auto after = points.upper_bound(top_at);
  ASSERT_NE(after, points.end()) << "the bend comes back down";
  EXPECT_NEAR(std::prev(points.lower_bound(12))->second, 0.0, 0.1);
  EXPECT_EQ(clips[0].cells[12 * 3], 16) << "the ARP keeps its cell";
  // The wheel as played stays with the clip, in the clip's steps, with the tolerance.
  EXPECT_EQ(clips[0].wheel, (std::vector<std::pair<double, float>>{{0.0, 0.0f}, {4.0, 2.0f}, {10.0, 0.0f}}));
  EXPECT_EQ(clips[0].tolerance, 10.0f);
  // A wheel at rest over the clip, or a clip with no note, gets nothing.
  std::vector<live::TakeClip> rest{c};
  live::add_take_bends(rest, {{0.0, 0.0f}, {60.0, 2.0f}}, 10.0f);
  EXPECT_EQ(rest[0], c);
  live::TakeClip empty{0, 32, std::vector<uint8_t>(16 * STEP_BYTES, 0), std::vector<uint8_t>(16 * 3, 0), {}, 0};
  std::vector<live::TakeClip> none{empty};
  live::add_take_bends(none, line, 10.0f);
  EXPECT_EQ(none[0], empty);
}

// The pitch a clip plays on each step: its note (1 to 95, the last struck) plus the bend point
// in force (the last BND on or after that note's step, else 0).
std::vector<double> pitch_by_step(const live::TakeClip& c) {
  std::vector<double> out;
  double note = 0, bend = 0;
  for (std::size_t k = 0; k * STEP_BYTES < c.steps.size(); ++k) {
    if (const uint8_t n = c.steps[k * STEP_BYTES]; n >= 1 && n <= 95) note = n, bend = 0;
    if (c.cells[k * 3] == CMD_BND) bend = double(int16_t(uint16_t(c.cells[k * 3 + 1] << 8 | c.cells[k * 3 + 2]))) / 256.0;
    out.push_back(note + bend);
  }
  return out;
}

TEST(TakeBends, ANoteStruckWithTheWheelHeldLandsAtThePitchHeard) {
  // An 8-step clip from step 16 with one note on its first step; the wheel is held from before
  // the clip until step 20 (clip step 4), then rests. The clip must play what was heard: the key
  // plus the wheel, on every step away from the wheel's move.
  struct Case {
    uint8_t key;
    float held;
    uint8_t landed;  // the note on the clip's first step
  };
  const std::vector<Case> cases = {
      {40, 2.0f, 42},     // up a whole tone: the note sounded two semitones up
      {40, -1.0f, 39},    // down a semitone
      {40, 0.6f, 41},     // the nearest whole semitone, the rest as a bend
      {40, -0.4f, 40},    // under half a semitone: the note stays, bent down
      {94, 3.0f, 95},     // the note stays within 95
  };
  for (const Case& k : cases) {
    live::TakeClip c{0, 16, std::vector<uint8_t>(8 * STEP_BYTES, 0), std::vector<uint8_t>(8 * 3, 0), {}, 0};
    c.steps[0] = k.key;
    std::vector<live::TakeClip> clips{c};
    live::add_take_bends(clips, {{10.0, k.held}, {20.0, 0.0f}}, 10.0f);
    EXPECT_EQ(clips[0].steps[0], k.landed) << "key " << int(k.key) << " with the wheel at " << k.held;
    if (k.key + k.held > 95) continue;
    const std::vector<double> pitch = pitch_by_step(clips[0]);
    // (A note's bend line starts at its note, so a part of a semitone is reached a step on.)
    for (std::size_t step : {1u, 2u, 3u})
      EXPECT_NEAR(pitch[step], k.key + k.held, 0.1) << "key " << int(k.key) << " with the wheel at " << k.held << ", step " << step;
    for (std::size_t step : {5u, 6u, 7u})
      EXPECT_NEAR(pitch[step], k.key, 0.1) << "key " << int(k.key) << " with the wheel at " << k.held << ", step " << step;
  }
}

TEST(TakeBends, ANoteRoundedOntoAStepAfterTheWheelWentUpIsRaisedWithIt) {
  // Played with the wheel a few milliseconds after the key: the key heard at 6.68 lands on step
  // 7, the wheel heard up two semitones at 6.83 is already up on that step. The clip plays the
  // note two semitones up on 7 to 10, back on the key's pitch once the wheel rests at 10.5.
  std::vector<live::TakeClip> clips =
      live::take_events_to_clips(0, {{6.68, 0, 0, 37, 1, 0}, {13.63, 0, 0, 96, 0, 0}}, std::nullopt, 15.8, {64, 0});
  ASSERT_EQ(clips.size(), 1u);
  ASSERT_EQ(clips[0].start, 7u);
  ASSERT_EQ(clips[0].steps[0], 37);
  live::add_take_bends(clips, {{0.0, 0.0f}, {6.83, 2.0f}, {10.5, 0.0f}}, 10.0f);
  EXPECT_EQ(clips[0].steps[0], 39);
  const std::vector<double> pitch = pitch_by_step(clips[0]);
  for (std::size_t step : {0u, 1u, 2u, 3u}) EXPECT_NEAR(pitch[step], 39.0, 0.1) << "step " << 7 + step;
  for (std::size_t step : {4u, 5u, 6u}) EXPECT_NEAR(pitch[step], 37.0, 0.1) << "step " << 7 + step;
  // The wheel kept for fitting again is the wheel as played, from the clip's start.
  EXPECT_EQ(clips[0].wheel, (std::vector<std::pair<double, float>>{{0.0, 2.0f}, {3.5, 0.0f}}));
}

TEST(TakeBends, BendsStopTheVibratoOfInstrumentsWithOneWhileLayeredPitchIsOff) {
  // Notes of instruments 2, 1 and 2 again with bend points, one of instrument 3 without.
  live::TakeClip c{0, 0, std::vector<uint8_t>(8 * STEP_BYTES, 0), std::vector<uint8_t>(8 * 3, 0), {}, 0};
  const std::vector<std::pair<uint8_t, bool>> notes = {{2, true}, {1, true}, {2, true}, {3, false}};
  for (std::size_t k = 0; k < notes.size(); ++k) {
    c.steps[k * 2 * STEP_BYTES] = 30, c.steps[k * 2 * STEP_BYTES + 2] = notes[k].first;
    if (notes[k].second) c.cells[k * 2 * 3] = CMD_BND, c.cells[k * 2 * 3 + 1] = 1;
  }
  Song s = Song::new_song();
  for (auto& v : s.instr_vibrato) v = {0x10, 0x20, 0};
  s.params.pitch_layer = 0;
  EXPECT_EQ(live::take_bends_stopping_vibrato(s, {c}), (std::vector<uint8_t>{2, 1})) << "each once, as first met";
  // A point after its note's step bends it too; one after a release bends nothing.
  live::TakeClip later{0, 0, std::vector<uint8_t>(8 * STEP_BYTES, 0), std::vector<uint8_t>(8 * 3, 0), {}, 0};
  later.steps[0] = 30, later.steps[2] = 4, later.cells[3 * 3] = CMD_BND;
  later.steps[4 * STEP_BYTES] = 96, later.cells[6 * 3] = CMD_BND;
  EXPECT_EQ(live::take_bends_stopping_vibrato(s, {later}), (std::vector<uint8_t>{4}));
  later.cells[3 * 3] = 0;
  EXPECT_TRUE(live::take_bends_stopping_vibrato(s, {later}).empty());
  s.instr_vibrato[1] = {0, 0, 0};
  EXPECT_EQ(live::take_bends_stopping_vibrato(s, {c}), (std::vector<uint8_t>{2})) << "1 has no vibrato";
  s.params.pitch_layer = 1;
  EXPECT_TRUE(live::take_bends_stopping_vibrato(s, {c}).empty()) << "Layered pitch keeps both";
}

TEST(TakeLog, OneCompactLineWithItsKeysInByteOrderUnderAFreeName) {
  live::TakeLog log;
  log.voices = 1;
  log.started = std::chrono::system_clock::now();
  live::TakeLogLap lap;
  lap.notes[0] = {{12.0, 0, 2, 25, 1, 0}, {14.5, 0, 0, 96, 0, 0}};
  lap.clips = {{0, 12, {25, 0, 1, 0, 96, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {}, 0}};
  lap.kept = true;
  lap.midi = {{1500, 12.25, 1, 0, 0, 0, 60}, {2500, 12.5, 1, 0, 2, 3, 7 | 100 << 8}, {3000, 12.75, 2, 0, 3, 0, -8192}};
  log.ports = {"keys:out"};
  log.laps = {lap};
  log.song = live::TakeLogSong{0, 0, 0, 6, 1, 0};
  EXPECT_FALSE(live::take_log_worth_writing(live::TakeLog{})) << "nothing played, no log";
  ASSERT_TRUE(live::take_log_worth_writing(log));
  const std::string text = live::take_log_text(log);
  const nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j.dump(), text) << "compact, keys sorted";
  EXPECT_EQ(j["format"], "Morvane take log");
  EXPECT_EQ(j["song"], nullptr);
  EXPECT_EQ(j["speed"], 6);
  EXPECT_NE(text.find("\"notes\":[[[12.0,2,25,1,false,0],[14.5,0,96,0,false,0]],[],[]]"), std::string::npos)
      << "a whole position keeps its fraction";
  EXPECT_NE(text.find("\"midi\":[[\"on\",1500,12.25,1,0,0,60],[\"cc\",2500,12.5,1,0,3,7,100],[\"bend\",3000,12.75,2,0,0,-8192]]"),
            std::string::npos);
  live::TakeLog only_midi = log;
  only_midi.laps[0].notes = {};
  EXPECT_TRUE(live::take_log_worth_writing(only_midi)) << "MIDI that played nothing is logged too";

  const auto folder = std::filesystem::temp_directory_path() / ("morvane-takes-" + std::to_string(::getpid())) / "takes";
  std::filesystem::remove_all(folder.parent_path());
  const live::TakeLogWritten first = live::write_take_log_file(folder, log);
  const live::TakeLogWritten second = live::write_take_log_file(folder, log);
  ASSERT_TRUE(first.name) << first.error;
  ASSERT_TRUE(second.name) << second.error;
  EXPECT_EQ(first.name->substr(first.name->size() - 5), ".json");
  EXPECT_EQ(second.name->substr(second.name->size() - 7), "-2.json") << "the same second: the counter 2";
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".json") << "no .tmp is left";
  }
  EXPECT_EQ(files, 2u);
  std::ifstream in(folder / *first.name, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back.substr(0, 100), text.substr(0, 100));
  std::filesystem::remove_all(folder.parent_path());
}

// The log stays JSON whatever the names and numbers hold: a song file or port name that is not
// UTF-8 has each stray byte as U+FFFD (its UTF-8 characters kept), a control character escaped,
// and a position or delay that is no finite number is null.
TEST(TakeLog, NamesInAnyEncodingAndNonFiniteNumbersLeaveValidJson) {
  live::TakeLog log;
  log.started = std::chrono::system_clock::now();
  log.song_file = std::string("Caf\xe9 \xc3\xa9t\xc3\xa9.morvane");  // Latin-1, then UTF-8
  log.ports = {std::string("ports \xff\xfe\x80 end"), "cut \xe2\x82", "tab\tand \"quote\"",
               "\xed\xa0\x80 surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80 past U+10FFFF", "\xf0\x9f\x8e\xb9 keys"};
  log.key_delay_ms = std::numeric_limits<double>::infinity();
  log.click_delay_ms = std::numeric_limits<double>::quiet_NaN();
  live::TakeLogLap lap;
  lap.finish = -std::numeric_limits<double>::infinity();
  lap.notes[0] = {{std::numeric_limits<double>::quiet_NaN(), 0, 2, 25, 1, 0}};
  lap.wheel[1] = {{1.0, std::numeric_limits<float>::infinity()}};
  log.laps = {lap};
  const std::string text = live::take_log_text(log);
  nlohmann::json j;
  ASSERT_NO_THROW(j = nlohmann::json::parse(text)) << text;
  EXPECT_EQ(j["song"], "Caf\xef\xbf\xbd \xc3\xa9t\xc3\xa9.morvane");
  EXPECT_EQ(j["ports"], (nlohmann::json{"ports \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd end", "cut \xef\xbf\xbd\xef\xbf\xbd",
                                         "tab\tand \"quote\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate",
                                         "\xef\xbf\xbd\xef\xbf\xbd overlong",
                                         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd past U+10FFFF",
                                         "\xf0\x9f\x8e\xb9 keys"}));
  EXPECT_EQ(j["key_delay_ms"], nullptr);
  EXPECT_EQ(j["click_delay_ms"], nullptr);
  EXPECT_EQ(j["stretches"][0]["finish"], nullptr);
  EXPECT_EQ(j["stretches"][0]["notes"][0][0][0], nullptr);
  EXPECT_EQ(j["stretches"][0]["wheel"][1][0], (nlohmann::json{1.0, nullptr}));
}

}  // namespace

namespace {

// Two clips of 8 steps from step 0; the first holds a BND on step 3.
std::vector<live::TakeClip> stick_test_clips() {
  std::vector<live::TakeClip> clips(2);
  for (std::size_t i = 0; i < 2; ++i) {
    clips[i].start = uint32_t(8 * i);
    clips[i].steps.assign(8 * STEP_BYTES, 0);
    clips[i].cells.assign(8 * 3, 0);
  }
  clips[0].cells[3 * 3] = CMD_BND;
  return clips;
}

std::array<uint8_t, 3> stick_cell(const std::vector<live::TakeClip>& clips, uint32_t step) {
  for (const live::TakeClip& c : clips)
    if (step >= c.start && step < c.start + c.cells.size() / 3) {
      const std::size_t k = (step - c.start) * 3;
      return {c.cells[k], c.cells[k + 1], c.cells[k + 2]};
    }
  return {};
}

}  // namespace

// The stick's switches on their nearest steps: on a VIB with the stick's bytes, off an FX. 0
// (the instrument's own effect); a taken cell moves it to the clip's next free one; held when
// the lap began, a VIB on the first clip's first step.
TEST(TakeStick, SwitchesBecomeVibratoAndEffectCommandsOnTheirSteps) {
  const std::array<uint8_t, 2> vib{0x88, 0x58};
  auto clips = stick_test_clips();
  live::add_take_stick(clips, {{2.6, 1}, {5.4, 0}, {10.5, 1}}, false, vib);
  EXPECT_EQ(stick_cell(clips, 3), (std::array<uint8_t, 3>{CMD_BND, 0, 0})) << "the bend keeps its cell";
  EXPECT_EQ(stick_cell(clips, 4), (std::array<uint8_t, 3>{CMD_VIB, 0x88, 0x58})) << "2.6 to step 3, taken: 4";
  EXPECT_EQ(stick_cell(clips, 5), (std::array<uint8_t, 3>{CMD_FX, 0, 0}));
  EXPECT_EQ(stick_cell(clips, 11), (std::array<uint8_t, 3>{CMD_VIB, 0x88, 0x58})) << "10.5 rounds up to 11";
  EXPECT_EQ(stick_cell(clips, 0), (std::array<uint8_t, 3>{}));

  clips = stick_test_clips();
  live::add_take_stick(clips, {{6.0, 0}}, true, vib);
  EXPECT_EQ(stick_cell(clips, 0), (std::array<uint8_t, 3>{CMD_VIB, 0x88, 0x58})) << "held from the lap's start";
  EXPECT_EQ(stick_cell(clips, 6), (std::array<uint8_t, 3>{CMD_FX, 0, 0}));
  live::add_take_stick(clips, {{40.0, 1}}, false, vib);  // past every clip: nowhere to go
  for (const live::TakeClip& c : clips) EXPECT_EQ(std::count(c.cells.begin(), c.cells.end(), CMD_VIB), c.start == 0 ? 1 : 0);
}

// The song as a take sees it: per voice the clips showing a note or a command, joined where
// they overlap or touch; an empty clip is not among them.
TEST(TakeStick, TheVoicesPlayStretchesJoinTheirClipsThatShowSomething) {
  Song s = song_with_beats(4, 4);
  place_clip(s, 0, 0, 16);
  place_clip(s, 0, 16, 8);
  place_clip(s, 0, 40, 4);
  ASSERT_TRUE(s.add_clip(1, 0, std::vector<uint8_t>(8 * STEP_BYTES, 0), std::vector<uint8_t>(8 * 3, 0), 0, ""));
  const auto plays = live::voice_play_stretches(s);
  using Stretches = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(plays[0], (Stretches{{0, 24}, {40, 44}}));
  EXPECT_TRUE(plays[1].empty()) << "V2's clip shows nothing";
  EXPECT_TRUE(plays[2].empty());
  // A take's earlier clips count as the song's: V1's from 24 to 40 fills the gap, an empty one
  // on V2 shows nothing, V3's shows only a command; a take clip is at most 255 steps.
  auto take_clip = [](uint8_t voice, uint32_t start, std::size_t steps, std::size_t note_at, std::size_t cmd_at) {
    live::TakeClip c{voice, start, std::vector<uint8_t>(steps * STEP_BYTES, 0), std::vector<uint8_t>(steps * 3, 0), {}, 0};
    if (note_at < steps) c.steps[note_at * STEP_BYTES] = 49;
    if (cmd_at < steps) c.cells[cmd_at * 3] = CMD_BND;
    return c;
  };
  const std::size_t none = SIZE_MAX;
  const auto with_take = live::voice_play_stretches(
      s, {take_clip(0, 24, 16, 3, none), take_clip(1, 0, 8, none, none), take_clip(2, 100, 300, none, 299), take_clip(2, 500, 300, none, 7)});
  EXPECT_EQ(with_take[0], (Stretches{{0, 44}}));
  EXPECT_TRUE(with_take[1].empty());
  EXPECT_EQ(with_take[2], (Stretches{{500, 755}})) << "a command past the 255th step is not played";
}
