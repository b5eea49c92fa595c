// The emulated filter's measured response for the Filter panel. The chip's filter is far from a
// textbook one (the 6581 curve is not linear, resonance moves the centre), so its response is
// measured on the chip's own filter probe, once per chip model and resonance, on a background
// thread named "filter table" that runs one thread named "filter point" a cutoff point, and any
// cutoff's curve is interpolated from up to seven records an octave apart.
#pragma once

#include "sidcore/base/result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sid_chip;

namespace filtershape {

inline constexpr double kClock = 985248.6111111111;  // probe samples (chip cycles) a second

// Nominal cutoff frequency in Hz of every 11-bit cutoff register value of one chip model.
using CutoffTable = std::array<float, 2048>;
// One probe frequency's complex gain: in-phase and quadrature parts.
using Gain = std::array<float, 2>;
// 49 gains for each of low pass (0-48), band pass (49-97) and high pass (98-146).
using Gains = std::array<Gain, 147>;

struct ResponseRecord {
  Gains gains{};       // divided by the low-pass gain at index 0: 0 dB is the pass band
  float f_nom = 0;     // the table value of the measured register
  float ratio = 1;     // band-pass centre / f_nom
};

// One measured (chip model, resonance): the model's table and 1 to 7 records in ascending f_nom.
struct FilterResponse {
  CutoffTable table{};
  std::vector<ResponseRecord> records;
};

struct ChipDeleter {
  void operator()(sid_chip* c) const;
};
using Chip = std::unique_ptr<sid_chip, ChipDeleter>;

// The DAC flag for a leakage preference: 1 on, 2 off, anything else on for the 6581 (model 1) only.
int dac_flag(uint8_t model, uint8_t leakage);

// Any thread. A measuring chip: 2 dither bits, the DAC flag of the preference, the model. Null when
// the chip cannot be made.
Chip probe_chip(uint8_t model, uint8_t leakage);
// Resets the chip, sets cutoff, resonance (external input routed), mode (0x10/0x20/0x40) and volume
// 15, and runs 20,000 samples of `level` through the filter.
void settle(sid_chip* chip, uint16_t cutoff, uint8_t resonance, uint8_t mode, int16_t level);
// The band-pass centre of a cutoff measured from the ringing after a step; none with fewer than two
// zero crossings.
std::optional<float> ring_frequency(sid_chip* chip, uint8_t model, uint16_t cutoff);
// The model's table, measured on `chip`. Refused when no measured cutoff rang.
morvane::Result<CutoffTable> cutoff_table(sid_chip* chip, uint8_t model);
// The 6581 table's straight-line look-up of a curve value over (curve value, frequency) pairs.
float curve_lookup(const std::vector<std::pair<float, float>>& pairs, float v);
// 49 complex gains of one mode, one sixth of an octave apart from f_nom / 16 to f_nom x 16.
std::array<Gain, 49> sweep(sid_chip* chip, uint16_t cutoff, uint8_t resonance, uint8_t mode, float f_nom);
// The three modes' sweeps, divided by the low-pass gain at index 0.
Gains measure_record(sid_chip* chip, uint16_t cutoff, uint8_t resonance, float f_nom);
// The geometric middle of the band-pass -3 dB band, relative to f_nom (gains 49-97).
float band_centre(const Gains& gains);
// One worker's record on a chip of its own.
morvane::Result<ResponseRecord> measure_point(float frequency, uint16_t reg, uint8_t model, uint8_t resonance,
                                              uint8_t leakage);
// The records at the registers nearest 250 Hz to 16 kHz, octaves apart, measured in parallel.
// A worker that fails refuses the whole measurement.
morvane::Result<FilterResponse> measure(uint8_t model, uint8_t resonance, const CutoffTable& table,
                                        uint8_t leakage);

// Any thread, no allocation. Gain in dB of one record at fractional probe index b for the bands
// (bit 0 low, 1 band, 2 high pass).
float record_db(const ResponseRecord& record, double b, uint8_t bands);
// Gain in dB (never below -30) at a frequency for a cutoff and pass bands; none without a band bit.
std::optional<float> response_db(const FilterResponse& response, double frequency_hz, uint16_t cutoff, uint8_t bands);
// The effective cutoff in Hz of a cutoff register value: what the cutoff line is labelled with.
float cutoff_hz(const FilterResponse& response, uint16_t cutoff);

// UI thread, never blocks. The measured response of (model, resonance & 15), or null while it is
// unmeasured, starting its measurement once per run. `leakage` is the DAC leakage preference.
const FilterResponse* response_for(uint8_t model, uint8_t resonance, uint8_t leakage);
// The thread body that `response_for` starts; stores the result in the pair's slot unless set.
// Refused when the table or the measurement fails; the pair then stays unmeasured for the run.
morvane::Result<void> measure_job(uint8_t model_index, uint8_t resonance, uint8_t model, uint8_t leakage);

// Any thread. The 12-bit combined-waveform output for waveform bits 1 to 7; none otherwise.
std::optional<uint16_t> combined_wave_output(uint8_t model, uint8_t waveform, uint32_t accumulator, uint16_t pulse_width);
// Any thread. The model's 8-bit DAC output for codes 0-255, scaled so that code 255 is 1.0.
std::array<float, 256> dac_levels(uint8_t model, uint8_t leakage);

}  // namespace filtershape
