// How late a song's notes sound after their beat, measured on the song's player image: the
// image played once through the song on a live player and a chip of its own, silently, each
// voice's level followed through the chip's filter and volume, a quarter-second window opened at
// every note the song starts on a beat, and each window's onset found by the onset analysis.
// The medians of those delays per set of voices are what the metronome's clicks wait.
//
// Thread contract: runs on the caller's worker thread with its own player and chip; the cancel
// test (asked before every frame) and the DAC leakage setting are its only shared reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/analysis/filter_response.h"

namespace onsets {

inline constexpr uint32_t kWindowCycles = 246'312;  // a quarter of a second
inline constexpr uint32_t kHistoryCycles = 29'508;
inline constexpr uint32_t kStep = 16;                // the level is sampled every 16 cycles

// One note a voice starts at a tick.
struct ExpectedOnset {
  uint8_t note = 0;        // the event's note plus the order entry's transpose
  uint8_t instrument = 0;  // song instrument number
  uint8_t delay = 0;       // the event's delay in player calls
};

// Per voice, the notes by tick (none where the voice starts no note).
using ExpectedTable = std::vector<std::optional<ExpectedOnset>>;

struct LevelSample {
  uint32_t offset = 0;  // cycles since the window's start
  float level = 0;
  uint16_t frequency = 0;
  uint16_t pulse = 0;
  uint8_t envelope = 0;
  uint8_t control = 0;
};

struct OnsetWindow {
  enum class State : uint8_t { open, marked, closed };
  State state = State::open;
  uint64_t pitch_mark = 0;  // first frequency write by a call after the expected one
  std::vector<LevelSample> trace;
  uint64_t start = 0;          // the cycle the frame of the note's call began
  uint64_t onset = 0;          // the cycle of the call that began the note's tick (the beat)
  uint64_t end = 0;            // onset + a quarter second
  uint64_t expected_call = 0;  // the call at which the note's sound is due
  uint64_t expected = 0;       // the cycle that call begins
  float base_level = 0;
  float base_spread = 0;
  uint16_t frequency = 0, pulse = 0;
  uint8_t control = 0, envelope = 0;
  uint32_t tick = 0;
  uint8_t instrument = 0, note = 0;
};

// The onset of one note on a beat.
struct OnsetRecord {
  uint32_t tick = 0;  // also the beat key: the notes of one beat share it
  uint8_t voice = 0;  // 0 to 2
  uint8_t instrument = 0, note = 0;
  uint8_t present = 0;  // the note's onset was found
  float delay = 0;      // ms from the beat's call to the onset
  float peak = 0;       // the largest deviation from the level before, over the chip scale
};

// Per voice set (bit 0 voice 1, bit 1 voice 2, bit 2 voice 3): the median delay in ms.
using OnsetTable = std::array<std::optional<double>, 8>;

using Cancel = std::function<bool()>;

// Any thread. The notes each voice starts from tick 0 to end_tick - 1, read from the host index;
// refused without one.
morvane::Result<std::array<ExpectedTable, 3>> expected_onsets(const engine::LivePlayer& player,
                                                              uint32_t end_tick);

// Appends the record of a closed window of voice 0-2: its onset out of the level before the
// note, measured from the beat's call, counted from the call the note is due at.
void measure_window(std::vector<OnsetRecord>& records, uint8_t chip_model, const OnsetWindow& window,
                    uint8_t voice);

// Worker thread. Plays the image through end_tick and gives the records of every note on a beat
// (beat_ticks 0: every note), sorted by tick and voice; the live player's error, or "stopped"
// when the cancel test answers true.
// The chip a run of the player on its own clocks: the model (1 the 6581, else the 8580), the
// export's DAC setting, sampled at 48 kHz and settled, so that every envelope starts from zero.
morvane::Result<filtershape::Chip> run_chip(uint8_t model);

morvane::Result<std::vector<OnsetRecord>> onset_run(engine::ImageRef image, uint8_t chip_model,
                                                    uint8_t beat_ticks, uint32_t end_tick,
                                                    const Cancel& cancel);

// Any thread. The median over beats of the records of the voices in `mask`: the present records
// of those voices, one beat per run of equal ticks taking its smallest delay (a NaN never
// wins); the middle beat, or the mean of the two middle ones; none without beats.
std::optional<double> beat_delay_median(std::span<const OnsetRecord> records, uint8_t mask);

// Worker thread. The onset run's medians for the eight voice sets, or its refusal.
morvane::Result<OnsetTable> measure_onsets(engine::ImageRef image, uint8_t sid_model, uint8_t beat_ticks,
                                           uint8_t time_sig, uint32_t end_tick, const Cancel& cancel);

}  // namespace onsets
