/*
 * Translates flat C calls into calls on the Sid held by an opaque handle, screening null handles,
 * voice numbers and cycle counts before they reach it. Setup steps that may throw run through
 * guarded, which turns an exception into status 1; the void setters drop that status, so a refusal
 * there goes unreported. The per-voice readers share read_voice and its fallback. The table
 * look-ups and model builds take no handle. A new chip has no sampling method, so sid_set_sampling
 * comes before clocking for samples.
 */
#include "csrc/sidchip/sidchip.h"

#include "csrc/sidchip/dac.h"
#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/wave_tables.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

using sidchip::ChipModel;
using sidchip::Sid;

struct sid_chip {
  Sid sid;
};

namespace {

// The cast folds both bounds into one comparison: -1 becomes 4294967295, which is above 2 and so
// refused.
bool valid_voice(int voice) { return static_cast<unsigned>(voice) <= 2u; }

// T is deduced from fallback alone, and what read returns is converted to it; that is why callers
// spell out uint8_t{0} or uint32_t{0}. read runs only after the handle and the voice have passed.
template <class T, class F>
T read_voice(const sid_chip* chip, int voice, T fallback, F read) {
  if (chip == nullptr || !valid_voice(voice)) return fallback;
  return read(chip->sid.voice(voice));
}

// Runs a setup step; anything it throws is swallowed, leaving the chip as the step left it.
template <class F>
int guarded(F step) noexcept {
  try {
    step();
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace

extern "C" {

sid_chip* sid_create(void) {
  try {
    // Plain new throws when memory runs out, and the Sid constructor runs inside the same try, so
    // either failure ends as null.
    return new sid_chip{};
  } catch (...) {
    return nullptr;
  }
}

void sid_destroy(sid_chip* chip) { delete chip; }

void sid_set_chip_model(sid_chip* chip, int model) {
  if (chip) guarded([&] { chip->sid.select_model(sidchip::chip_model_from(model)); });
}

void sid_use_chip_model(sid_chip* chip, int model) {
  if (chip) guarded([&] { chip->sid.use_model(sidchip::chip_model_from(model)); });
}

// && binds tighter than ?:, so a null handle falls to 2, the same answer as an 8580.
int sid_chip_model(const sid_chip* chip) { return chip && chip->sid.model() == ChipModel::MOS6581 ? 1 : 2; }

void sid_set_dac_flag(sid_chip* chip, int flag) {
  if (chip) guarded([&] { chip->sid.set_dac_leakage(flag != 0 ? 1.0 : 0.0); });
}

void sid_set_noise_bits(sid_chip* chip, int bits) {
  if (chip) chip->sid.set_noise_bits(bits);
}

int sid_set_sampling(sid_chip* chip, double clock_hz, double rate_hz, int resample) {
  if (chip == nullptr) return 1;
  // Any non-zero resample gives TwoPassSinc, even 2, so Sid::Pass cannot be chosen through this
  // interface.
  return guarded([&] { chip->sid.select_sampling(clock_hz, resample != 0 ? Sid::TwoPassSinc : Sid::ZeroOrder, rate_hz); });
}

void sid_reset(sid_chip* chip) {
  if (chip) chip->sid.reset();
}

void sid_write(sid_chip* chip, int reg, int value) {
  // reg goes through unchecked because Sid::write ignores an index outside 0 .. 24.
  if (chip) chip->sid.write(reg, static_cast<uint8_t>(value & 0xFF));
}

int sid_clock(sid_chip* chip, int cycles, int16_t* samples, int capacity) {
  // The sign test must come before the cast below: -1 cycles would turn into 4294967295.
  if (chip == nullptr || cycles <= 0) return 0;
  return chip->sid.clock(static_cast<uint32_t>(cycles), samples, capacity);
}

int sid_clock_wavtap(sid_chip* chip, int cycles, int16_t* samples, int16_t* tap, int voice) {
  if (chip == nullptr || cycles <= 0 || !valid_voice(voice)) return 0;
  // No capacity is passed, so Sid's default of INT_MAX applies and the caller must size both
  // buffers for every sample these cycles can yield.
  return chip->sid.clock_with_tap(static_cast<uint32_t>(cycles), samples, tap, voice);
}

void sid_clock_silent(sid_chip* chip, int cycles) {
  if (chip && cycles > 0) chip->sid.clock_no_output(static_cast<uint32_t>(cycles));
}

uint8_t sid_voice_env3(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, uint8_t{0}, [](const sidchip::Voice& v) { return v.env.env3(); });
}

int sid_voice_env_state(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, 0, [](const sidchip::Voice& v) { return static_cast<int>(v.env.state()); });
}

uint8_t sid_voice_sustain(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, uint8_t{0}, [](const sidchip::Voice& v) { return v.env.sustain_level(); });
}

uint32_t sid_voice_noise_lfsr(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, uint32_t{0x7FFFFF}, [](const sidchip::Voice& v) { return v.osc.shift_register(); });
}

uint32_t sid_voice_accumulator(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, uint32_t{0}, [](const sidchip::Voice& v) { return v.osc.accumulator(); });
}

float sid_voice_level(const sid_chip* chip, int voice) {
  return read_voice(chip, voice, 0.0f, [](const sidchip::Voice& v) { return v.level(); });
}

void sid_voice_env_reset(sid_chip* chip, int voice) {
  if (chip && valid_voice(voice)) chip->sid.voice(voice).env.restart_rate_counter();
}

int sid_model_ready(int model) { return sidchip::filter_models::built(sidchip::chip_model_from(model)) ? 1 : 0; }

int sid_prepare_model(int model) {
  return guarded([&] { sidchip::filter_models::prepare(sidchip::chip_model_from(model)); });
}

void sid_prepare_model_in_background(int model) {
  sidchip::filter_models::prepare_in_background(sidchip::chip_model_from(model));
}

unsigned sid_model_builds_on_this_thread(void) { return sidchip::filter_models::builds_on_this_thread(); }

void sid_dac_table(int model, int flag, float out[256]) {
  if (out == nullptr) return;
  // Built afresh on each call and local to it, so no chip's own DAC tables are read or changed.
  sidchip::LadderDac dac(8);
  dac.build(sidchip::chip_model_from(model), flag != 0 ? 1.0 : 0.0);
  for (unsigned i = 0; i < 256; ++i) out[i] = static_cast<float>(dac.output(i, false));
}

void sid_filter_curve(uint16_t out[2048]) {
  if (out == nullptr) return;
  try {
    const auto table = sidchip::FilterModelConfig6581::cutoff_curve();
    std::copy(table.begin(), table.end(), out);
  } catch (...) {
    // A failure shows only as 2048 zeros, since the function has no status to return.
    std::fill(out, out + 2048, uint16_t{0});
  }
}

uint16_t sid_combined_wave(int model, int waveform, uint32_t accumulator, uint32_t pulse_width) {
  if (waveform < 1 || waveform > 7) return 0;
  // One slot per model, filled on first use and kept for the life of the process.
  static std::shared_ptr<const sidchip::PulldownTable> slots[2];
  static std::once_flag once[2];
  const ChipModel chip_model = sidchip::chip_model_from(model);
  const int m = sidchip::model_slot(chip_model);
  try {
    // If the build throws, the flag stays unset and the next call tries again. After a success the
    // slot is never written again, so the reads below need no lock.
    std::call_once(once[m], [&] { slots[m] = sidchip::wave_tables::pulldown(chip_model); });
  } catch (...) {
    return 0;
  }
  // The top 12 of the accumulator's 24 bits: 0xABC123 gives 0xABC.
  const uint32_t index = (accumulator >> 12) & 0xFFFu;
  uint32_t value = sidchip::wave_tables::tri_saw()[waveform & 3][index] & 0xFFFu;
  // With pulse_width 0x800, accumulator 0x7FFFFF gives 0x7FF and clears the value, while 0x800000
  // gives 0x800 and keeps it.
  if (waveform & 4) value &= (accumulator >> 12) >= pulse_width ? 0xFFFu : 0u;
  // Only combinations go through a pull-down row; 1, 2 and 4 are single waveforms and keep their
  // value. The lookup index is the value after the pulse mask, so for 5, 6 and 7 a low pulse reads
  // entry 0 of the row.
  switch (waveform) {
    case 3: value = (*slots[m])[0][value]; break;
    case 5: value = (*slots[m])[1][value]; break;
    case 6: value = (*slots[m])[2][value]; break;
    case 7: value = (*slots[m])[3][value]; break;
    default: break;
  }
  return static_cast<uint16_t>(value & 0xFFFu);
}

void sid_filter_probe(sid_chip* chip, const int16_t* inputs, uint16_t* outputs, int count) {
  if (chip && count > 0) chip->sid.probe_filter(inputs, outputs, count);
}

}  // extern "C"
