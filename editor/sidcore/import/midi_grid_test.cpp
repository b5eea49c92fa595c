#include <gtest/gtest.h>

#include "sidcore/import/midi.h"

namespace {

using namespace import::midi;

// One step is one tick here: grid 4, 4 ticks a beat, no offset.
const Scale kSteps{4, 4, 0};
// Tenths of a step: grid 4, 40 ticks a beat.
const Scale kTenths{4, 40, 0};

MidiNote n(uint32_t start, uint32_t end, uint8_t key) { return {start, end, key}; }

TEST(MidiGrid, Rounding) {
  EXPECT_EQ(round_step(4.5), 5);
  EXPECT_EQ(round_step(-0.5), -1);
  EXPECT_EQ(round_step(std::nan("")), 0);
  EXPECT_EQ(round_step(1e300), INT64_MAX);
}

TEST(MidiGrid, ChordsAndTakenSteps) {
  uint32_t dropped = 0;
  // 4.0 and 4.2: one chord.
  auto chord = place_on_grid({n(40, 60, 60), n(42, 60, 67)}, kTenths, ChordMode::Top, dropped);
  ASSERT_EQ(chord.size(), 1u);
  EXPECT_EQ(chord[0].key, 67);
  EXPECT_EQ(dropped, 1u);
  // 4.0 then 4.3: too late for the chord, but it rounds to the taken step 4.
  struct Case {
    std::vector<MidiNote> notes;
    std::vector<int64_t> steps;
    uint32_t dropped;
  };
  const std::vector<Case> cases = {
      {{n(40, 60, 60), n(43, 60, 62), n(60, 80, 64)}, {4, 5, 6}, 0},  // 4.3 moves to 5
      {{n(40, 60, 60), n(43, 60, 62), n(50, 80, 64)}, {4, 5}, 1},     // step 5 will be taken
      {{n(40, 60, 60), n(43, 60, 62)}, {4, 5}, 0},                    // nothing after: step 5
  };
  for (const Case& c : cases) {
    dropped = 0;
    const auto ev = place_on_grid(c.notes, kTenths, ChordMode::Top, dropped);
    std::vector<int64_t> steps;
    for (const auto& e : ev) steps.push_back(e.step);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(dropped, c.dropped);
  }
  // A note from 4.0 to 4.1 lasts one step.
  dropped = 0;
  auto shortest = place_on_grid({n(40, 41, 60)}, kTenths, ChordMode::Top, dropped);
  EXPECT_EQ(shortest[0].end, 5);
}

TEST(MidiGrid, ChordModes) {
  const std::vector<MidiNote> ceg = {n(0, 4, 60), n(0, 4, 64), n(0, 4, 67)};
  struct Case {
    ChordMode mode;
    uint8_t key;
    std::vector<uint8_t> intervals;
    uint32_t dropped;
  };
  const Case cases[] = {
      {ChordMode::Top, 67, {}, 2},
      {ChordMode::Lowest, 60, {}, 2},
      {ChordMode::Arpeggio, 60, {0, 4, 7}, 0},
  };
  for (const Case& c : cases) {
    uint32_t dropped = 0;
    const auto ev = place_on_grid(ceg, kSteps, c.mode, dropped);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, c.key);
    EXPECT_EQ(ev[0].intervals, c.intervals);
    EXPECT_EQ(dropped, c.dropped);
  }
  uint32_t dropped = 0;
  // The second 60 is dropped as well as the first: both counted.
  EXPECT_EQ(place_on_grid({n(0, 4, 60), n(0, 4, 60), n(0, 4, 67)}, kSteps, ChordMode::Top, dropped)[0].key, 67);
  EXPECT_EQ(dropped, 2u);
  dropped = 0;
  const auto twice = place_on_grid({n(0, 4, 60), n(0, 4, 60), n(0, 4, 67)}, kSteps, ChordMode::Arpeggio, dropped);
  EXPECT_EQ(twice[0].intervals, (std::vector<uint8_t>{0, 7}));
  EXPECT_EQ(dropped, 1u);
  dropped = 0;
  const auto wide = place_on_grid({n(0, 4, 20), n(0, 4, 90)}, kSteps, ChordMode::Arpeggio, dropped);
  EXPECT_EQ(wide[0].intervals, (std::vector<uint8_t>{0, 63}));
}

TEST(MidiGrid, HeldNotesAndTakeOver) {
  const std::vector<MidiNote> held = {n(0, 16, 60), n(8, 12, 64)};
  uint32_t dropped = 0;
  const auto arp = place_on_grid(held, kSteps, ChordMode::Arpeggio, dropped);
  ASSERT_EQ(arp.size(), 2u);
  EXPECT_EQ(arp[0], (StepEvent{0, 8, 60, {}}));
  EXPECT_EQ(arp[1], (StepEvent{8, 16, 60, {0, 4}}));
  const auto top = place_on_grid(held, kSteps, ChordMode::Top, dropped);
  EXPECT_EQ(top[0], (StepEvent{0, 8, 60, {}}));
  EXPECT_EQ(top[1], (StepEvent{8, 12, 64, {}}));
  EXPECT_EQ(dropped, 0u);
}

TEST(MidiVoices, SplitsAPartOverTwoVoices) {
  MidiFile f;
  f.parts.resize(1);
  f.bends.resize(1);
  f.ticks_per_beat = 4;
  // A three-note chord: the top note to the first voice, the bottom to the second.
  f.notes = {{n(0, 4, 60), n(0, 4, 64), n(0, 4, 72), n(4, 8, 48), n(4, 8, 74)}};
  MidiImportOptions o;
  uint32_t dropped = 0;
  auto v = parts_to_voices(f, o, kSteps, {{0, 0}, {1, 0}}, dropped);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].voice, 0u);
  ASSERT_EQ(v[0].events.size(), 2u);
  EXPECT_EQ(v[0].events[0].key, 72);
  EXPECT_EQ(v[0].events[1].key, 74);
  EXPECT_EQ(v[1].events[0].key, 60);
  EXPECT_EQ(v[1].events[1].key, 48);
  EXPECT_EQ(dropped, 1u);  // the middle note
  o.chord_modes = {2};
  dropped = 0;
  auto a = parts_to_voices(f, o, kSteps, {{0, 0}, {1, 0}}, dropped);
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(a[1].events[0].intervals, (std::vector<uint8_t>{0, 4}));  // 64 joins the nearer 60
}

}  // namespace
