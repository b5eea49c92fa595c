#pragma once
// The chip as plainly as it can be written: every part clocked one cycle at a time, the filter's
// equations once, in double, under the circuit model's names; no caches, stretches or vector code.
// It is what the fast chip (Sid) must compute: tests run both on the same register traffic and
// compare them. Slow (a few times real time); for tests and measurements only. Any thread, one at
// a time per object.
//
// The filter works on the model's 16-bit normalised voltages (v - vmin) * N16. Every product of two
// such values is below 2^53, so double holds it exactly, a right shift by n is floor(x / 2^n), and
// the model's 32-bit wrap is taken modulo 2^32 where the model wraps: the reference therefore agrees
// with the integer fast path bit for bit, and the tests hold it to that.

#include "csrc/sidchip/chip_state.h"
#include "csrc/sidchip/envelope.h"
#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/oscillator.h"
#include "csrc/sidchip/resample/resampler.h"
#include "csrc/sidchip/sid_error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sidchip::reference {

// One integrator of the filter: output voltage Vx and capacitor charge Vc, normalised.
struct Integrator {
  double vx = 0, vc = 0;
};

// The state-variable filter, mixer and volume stage of either model over its model tables.
class Filter {
 public:
  explicit Filter(ChipModel model);
  void write(int reg, uint8_t value);  // registers 21 .. 24
  void reset();                        // the registers to 0; integrators and outputs keep their values
  void reset_integrators();            // Vx = Vc = 16384, the outputs 0
  void set_external_input(float x) { ext_in_ = x; }
  // One cycle over the voices' levels and envelope counters; the chip's 16-bit output.
  uint16_t clock(const float level[3], const uint8_t env[3]);

  const FilterRegisters& registers() const { return regs_; }
  double vhp() const { return vhp_; }
  double vbp() const { return vbp_; }
  double vlp() const { return vlp_; }
  const Integrator& hp_integrator() const { return hp_; }
  const Integrator& bp_integrator() const { return bp_; }
  FilterState state() const;

 private:
  double normalise(float x, uint8_t env) const;
  double integrate(Integrator& s, double vi) const;
  double integrate_6581(Integrator& s, double vi) const;
  double integrate_8580(Integrator& s, double vi) const;

  const bool is6581_;
  const FilterModelConfig& fmc_;
  const FilterModelConfig6581* fmc6581_ = nullptr;
  std::vector<uint16_t> cutoff_vw_;  // 6581: Vw for each 11-bit cutoff value
  FilterRegisters regs_;
  float ext_in_ = 0.0f;
  Integrator hp_, bp_;
  double vhp_ = 0, vbp_ = 0, vlp_ = 0;
};

class Chip {
 public:
  enum Sampling { ZeroOrder = 0, TwoPassSinc = 1, Pass = 2 };

  Chip();  // 8580, leakage 1.0, dither 5 bits, no resampler, reset
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  void select_model(ChipModel model);
  void set_dac_leakage(double scale);  // 0.0 .. 1.0
  void set_noise_bits(int bits);       // 1 .. 8; other values change nothing
  void select_sampling(double clock, Sampling method, double rate);
  void reset();
  void write(int reg, uint8_t value);  // 0 .. 24; any other index changes nothing

  // One cycle; true when the resampler finished a sample, stored in `sample`.
  bool clock_one(int16_t& sample);
  int clock(uint32_t cycles, int16_t* samples);
  int clock_with_tap(uint32_t cycles, int16_t* samples, int16_t* tap, int voice);
  void clock_no_output(uint32_t cycles);
  void probe_filter(const int16_t* inputs, uint16_t* outputs, int count);

  ChipModel model() const { return model_; }
  Registers registers() const;
  ChipSnapshot snapshot() const;
  const Oscillator& oscillator(int i) const { return voices_[i].osc; }
  const AdsrEnvelope& envelope(int i) const { return voices_[i].env; }
  float level(int i) const;
  const Filter& filter() const { return model_ == ChipModel::MOS6581 ? filter6581_ : filter8580_; }
  int32_t output_low() const { return out_low_; }
  int32_t output_high() const { return out_high_; }

 private:
  struct Voice {
    Oscillator osc;
    AdsrEnvelope env;
  };
  void clock_voices();
  int32_t output_filter(uint16_t f);
  int16_t finish(int32_t y);
  void hard_sync();
  Filter& current_filter() { return model_ == ChipModel::MOS6581 ? filter6581_ : filter8580_; }

  std::array<Voice, 3> voices_;
  std::array<VoiceRegisters, 3> regs_{};
  Filter filter6581_{ChipModel::MOS6581};
  Filter filter8580_{ChipModel::MOS8580};
  std::unique_ptr<Resampler> resampler_;
  ChipModel model_ = ChipModel::MOS8580;
  double dac_leakage_ = 1.0;
  std::array<float, 256> env_dac_{};
  std::array<float, 4096> wave_dac_{};
  int32_t out_low_ = 0, out_high_ = 0, low_coefficient_ = 0, high_coefficient_ = 0;
  uint32_t dither_state_ = 34653463;
  int32_t dither_low_ = 0;
  uint32_t dither_mask_ = 31, dither_centre_ = 16;
};

}  // namespace sidchip::reference
