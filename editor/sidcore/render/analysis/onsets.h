// When a recorded note became audible: its onset out of the silence before it, its attack, the
// moment the voice starts sounding and how loud it got, read from a capture of one voice (its level
// through a model of the chip's filter, sampled with its registers). Pure functions over captures,
// any thread; `record_voice` fills a capture's samples by playing register writes on a chip.
#pragma once

#include "sidcore/base/pal.h"
#include "sidcore/render/analysis/filter_response.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct sid_chip;

namespace onsets {

inline constexpr double kClock = 985248.6111111111;
inline constexpr uint32_t kFrameCycles = morvane::kPalFrameCycles;

// One voice at one instant.
struct CaptureSample {
  uint32_t cycle = 0;        // relative to the capture's base cycle
  float level = 0;           // the voice's output after the voice filter model
  uint16_t frequency = 0;    // registers 0 (low) and 1 (high) as last written
  uint16_t pulse_width = 0;  // (register 3 & 0x0F) x 256 + register 2
  uint8_t envelope = 0;      // as ENV3 reads it
  uint8_t control = 0;       // as last written
};

// No waveform bit, or TEST set.
inline bool silent(const CaptureSample& s) { return s.control < 0x10 || (s.control & 0x08) != 0; }

struct PriorState {
  uint16_t frequency = 0;
  uint16_t pulse_width = 0;
  uint8_t control = 0;
  uint8_t envelope = 0;
};

struct Capture {
  uint32_t attack_check = 0;  // 1: also measure the sounding start
  uint32_t attack_cycle = 0;  // where the sounding start is searched from
  std::vector<CaptureSample> samples;  // ascending cycles
  uint64_t carried_key = 0;
  float baseline = 0;
  float noise = 0;
  PriorState prior;
  uint32_t tag = 0;
  uint32_t reference_cycle = 0;  // every reported time is measured from it
  uint32_t cue_cycle = 0;        // an onset counts from here
  std::array<uint8_t, 2> carried{};
};

struct NoteOnset {
  uint32_t onset_found = 0;
  float onset_time = 0;  // ms
  uint32_t attack_found = 0;
  float attack_time = 0;
  uint32_t sounding_found = 0;
  float sounding_start = 0;
  uint32_t tag = 0;
  float peak = 0;  // largest deviation from the baseline / the chip scale
  uint8_t carried_key = 0;
  std::array<uint8_t, 2> carried{};
};

// 8400 for the 6581 (model 1), 7500 otherwise.
float chip_scale(uint8_t model);

// The filter model of one voice: a state-variable filter whose states live through a run.
struct VoiceFilter {
  float state1 = 0, state2 = 0;
  float gain = 0, k = 0;
  float a1 = 0, a2 = 0, a3 = 0;
  uint8_t mode = 0;    // 1 low, 2 band, 4 high pass
  uint8_t routed = 0;  // the voice goes through the filter
  // The filtered level of one raw level (`sid_voice_level`).
  float step(float x);
};

// Fills the gain, damping, coefficients, mode and routing of voice 0-2 from a register file;
// the states are left as they are.
void voice_filter(VoiceFilter& f, const std::array<uint8_t, 25>& regs, int voice, uint8_t model,
                  const filtershape::CutoffTable& table);

// The onset time in ms, or none.
std::optional<float> onset_time(const Capture& capture);
// Appends the capture's onset, attack, sounding start and peak.
void note_onset(std::vector<NoteOnset>& out, uint8_t model, const Capture& capture);

// One register write at an absolute cycle.
struct Write {
  uint32_t cycle = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};
// Plays the writes (ascending cycles) on a chip from cycle 0 to `end`, sampling `voice` every
// `every` cycles (at least 1) through its voice filter model. The chip should be fresh and settled.
std::vector<CaptureSample> record_voice(sid_chip* chip, const std::vector<Write>& writes, int voice, uint32_t end,
                                        uint32_t every, uint8_t model, const filtershape::CutoffTable& table);

}  // namespace onsets
