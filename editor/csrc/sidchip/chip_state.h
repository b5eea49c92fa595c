#pragma once
// The chip's state as plain values: its write registers as the datasheet names them, and a whole-chip
// snapshot listing every state field, so tests compare whole states of the fast chip and the
// reference model. Chip models are ChipModel values throughout the chip (chip_model.h).

#include "csrc/sidchip/envelope.h"
#include "csrc/sidchip/oscillator.h"
#include "csrc/sidchip/chip_model.h"

#include <array>
#include <cstdint>

namespace sidchip {

struct VoiceRegisters {
  uint16_t freq = 0;  // FREQ LO / FREQ HI
  uint16_t pw = 0;    // PW LO / PW HI, 12 bits
  uint8_t control = 0, attack_decay = 0, sustain_release = 0;
  bool operator==(const VoiceRegisters&) const = default;
};

struct FilterRegisters {
  uint16_t fc = 0;  // FC LO (3 bits) / FC HI, 11 bits
  uint8_t res_filt = 0, mode_vol = 0;
  bool operator==(const FilterRegisters&) const = default;
};

// The last value written to each write register (the chip's registers are write-only latches).
struct Registers {
  std::array<VoiceRegisters, 3> voice{};
  FilterRegisters filter{};
  bool operator==(const Registers&) const = default;
};

struct IntegratorState {
  int32_t vx = 0, vc = 0;  // output voltage, capacitor charge (normalised)
  bool operator==(const IntegratorState&) const = default;
};

struct FilterState {
  int32_t vhp = 0, vbp = 0, vlp = 0;  // high-pass, band-pass, low-pass (normalised)
  IntegratorState hp_integrator, bp_integrator;
  float ext_in = 0.0f;
  bool operator==(const FilterState&) const = default;
};

struct ChipSnapshot {
  ChipModel model = ChipModel::MOS8580;
  Registers regs;
  std::array<Oscillator::Snapshot, 3> oscillator{};
  std::array<AdsrEnvelope::Snapshot, 3> envelope{};
  FilterState filter6581, filter8580;  // both keep their state across a model change
  int32_t output_low = 0, output_high = 0;  // the external RC pair
  uint32_t dither_state = 0;
  int32_t dither_low = 0;
  uint32_t dither_mask = 0, dither_centre = 0;
  double dac_leakage = 0;
  bool operator==(const ChipSnapshot&) const = default;
};

}  // namespace sidchip
