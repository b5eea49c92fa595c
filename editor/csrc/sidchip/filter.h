#pragma once
// The chip's state-variable filter and output mixer, 6581 and 8580 models, run on the model tables:
// summer -> high-pass integrator -> band-pass integrator -> mixer -> volume.

#include "csrc/sidchip/filter_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sidchip {

namespace detail {
// Out-of-range values only reach these through broken state; keeping the test a predicted branch
// (not a conditional move) keeps it off the filter's feedback path.
[[gnu::cold, gnu::noinline]] inline int32_t clamp_slow(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}
inline int32_t clamp_range(int64_t v, int64_t lo, int64_t hi) {
  if (static_cast<uint64_t>(v - lo) > static_cast<uint64_t>(hi - lo)) [[unlikely]] return clamp_slow(v, lo, hi);
  return static_cast<int32_t>(v);
}
inline uint32_t index16(int32_t v) { return static_cast<uint32_t>(clamp_range(v, 0, 65535)); }
// Keeps (vc >> 15) + 32768 inside the op-amp inverse table.
inline int32_t clamp_charge(int64_t vc) { return clamp_range(vc, -(int64_t{1} << 30), (int64_t{1} << 30) - 1); }
}  // namespace detail

class Integrator6581 {
 public:
  explicit Integrator6581(const FilterModelConfig6581& fmc);
  void reset() { vx_ = vc_ = 16384; }
  void set_vw(uint16_t vw) {
    const uint32_t d = static_cast<uint32_t>(n_vddt_ - vw);
    n_vddt_vw_2_ = (d * d) >> 1;
  }
  [[gnu::always_inline]] int32_t solve(int32_t vi) {
    const int32_t vgst = n_vddt_ - vx_;
    const int32_t vgdt = n_vddt_ - vi;
    const uint32_t vgst_2 = static_cast<uint32_t>(vgst) * static_cast<uint32_t>(vgst);
    const uint32_t vgdt_2 = static_cast<uint32_t>(vgdt) * static_cast<uint32_t>(vgdt);
    const int32_t i_snake = n_snake_ * (static_cast<int32_t>(vgst_2 - vgdt_2) >> 15);
    // kVgt = nVg - nVmin - nVt
    const int32_t k_vgt = int32_t{vcr_gate_[(n_vddt_vw_2_ + (vgdt_2 >> 1)) >> 16]} - n_k_offset_;
    const int32_t k_vgt_vs = detail::clamp_range(int64_t{k_vgt} - vx_, -32768, 32767);
    const int32_t k_vgt_vd = detail::clamp_range(int64_t{k_vgt} - vi, -32768, 32767);
    // If - Ir, each current taken as 16 bits and shifted left by 15.
    const int64_t i_fr = (int64_t{n_ids_[k_vgt_vs]} - n_ids_[k_vgt_vd]) << 15;
    vc_ = detail::clamp_charge(int64_t{vc_} + i_fr + i_snake);
    vx_ = opamp_rev_[vc_ >> 15];
    return vx_ - (vc_ >> 14);
  }

 private:
  const uint16_t* vcr_gate_;
  const uint16_t* n_ids_;      // the VCR current table shifted so index 0 is its middle entry
  const uint16_t* opamp_rev_;  // the op-amp inverse table shifted likewise
  uint32_t n_vddt_vw_2_ = 0;  // (Vddt - Vw)^2 / 2
  int32_t n_vddt_, n_k_offset_;  // nVddt; nVmin + nVt
  int32_t n_snake_;  // 16 bits of trunc(currFactorCoeff * 8192 * snake W/L)
  int32_t vx_ = 0;   // output voltage
  int32_t vc_ = 0;   // capacitor charge
};

class Integrator8580 {
 public:
  explicit Integrator8580(const FilterModelConfig8580& fmc);
  void reset() { vx_ = vc_ = 16384; }
  void set_dac_current(uint16_t factor) { n_dac_ = factor; }
  [[gnu::always_inline]] int32_t solve(int32_t vi) {
    const int32_t vgst = n_vgt_ - vx_;
    const int32_t vgdt = vi < n_vgt_ ? n_vgt_ - vi : 0;
    const uint32_t vgst_2 = static_cast<uint32_t>(vgst) * static_cast<uint32_t>(vgst);
    const uint32_t vgdt_2 = static_cast<uint32_t>(vgdt) * static_cast<uint32_t>(vgdt);
    const int64_t current = (int64_t{static_cast<int32_t>(vgst_2 - vgdt_2) >> 15} * n_dac_) >> 4;
    vc_ = detail::clamp_charge(int64_t{vc_} + current);
    vx_ = opamp_rev_[vc_ >> 15];
    return vx_ - (vc_ >> 14);
  }

 private:
  const uint16_t* opamp_rev_;  // shifted so index 0 is the middle entry
  int32_t n_vgt_;
  uint32_t n_dac_ = 0;
  int32_t vx_ = 0;
  int32_t vc_ = 0;
};

// What one filter step reads and writes besides the integrators: the current tables, the routing as
// masks, the normalisation constants and the three outputs. Register writes rebuild it.
struct FilterCore {
  const uint16_t* summer = nullptr;
  const uint16_t* resonance = nullptr;
  const uint16_t* mixer = nullptr;
  const uint16_t* volume = nullptr;
  const double* voice_dc = nullptr;
  double vvr = 0, vmin = 0, n16 = 0;
  float gain[3] = {1, 1, 1};  // 1.07 for a voice the 6581 mixes unfiltered, else 1
  uint32_t to_summer[3] = {0, 0, 0}, to_mixer[3] = {0, 0, 0};  // all ones or 0
  uint32_t summer_base = 0, mixer_base = 0;  // the external input's share
  uint32_t lp_mask = 0, bp_mask = 0, hp_mask = 0;
  int32_t hp = 0, bp = 0, lp = 0;

  // Low 16 bits of trunc((DC(e) + x * vvr - vmin) * N16).
  uint32_t normalise(float x, uint8_t envelope) const {
    return static_cast<uint16_t>(static_cast<int32_t>((voice_dc[envelope] + x * vvr - vmin) * n16));
  }
};

// The filter after the summer and mixer inputs: high-pass integrator -> band-pass integrator -> mixer
// -> volume.
template <class Integ>
[[gnu::always_inline]] inline uint16_t filter_solve(FilterCore& c, Integ& hp_integrator, Integ& bp_integrator,
                                                    uint32_t vsum, uint32_t vmix) {
  const uint32_t bp = detail::index16(c.bp);
  c.hp = c.summer[c.resonance[bp] + detail::index16(c.lp) + vsum];
  c.bp = hp_integrator.solve(c.hp);
  c.lp = bp_integrator.solve(c.bp);
  vmix += (detail::index16(c.lp) & c.lp_mask) + (detail::index16(c.bp) & c.bp_mask) +
          (static_cast<uint32_t>(c.hp) & c.hp_mask);
  return c.volume[c.mixer[vmix]];
}

// One cycle over the voices' normalised levels (FilterCore::normalise of level * gain).
template <class Integ>
[[gnu::always_inline]] inline uint16_t filter_step_normalised(FilterCore& c, Integ& hp_integrator, Integ& bp_integrator,
                                                              const uint32_t* normalised) {
  uint32_t vsum = c.summer_base;
  uint32_t vmix = c.mixer_base;
  for (int i = 0; i < 3; ++i) {
    vsum += normalised[i] & c.to_summer[i];
    vmix += normalised[i] & c.to_mixer[i];
  }
  return filter_solve(c, hp_integrator, bp_integrator, vsum, vmix);
}

// One cycle over the voices' levels: summer -> high-pass integrator -> band-pass integrator -> mixer
// -> volume.
template <class Integ>
[[gnu::always_inline]] inline uint16_t filter_step(FilterCore& c, Integ& hp_integrator, Integ& bp_integrator, const float* level,
                            const uint8_t* envelope) {
  uint32_t n[3];
  for (int i = 0; i < 3; ++i) n[i] = c.normalise(level[i] * c.gain[i], envelope[i]);
  return filter_step_normalised(c, hp_integrator, bp_integrator, n);
}

class Filter {
 public:
  virtual ~Filter() = default;

  void write_fc_lo(uint8_t v);
  void write_fc_hi(uint8_t v);
  void write_res_filt(uint8_t v);
  void write_mode_vol(uint8_t v);
  void reset();
  // Integrators back to their start values; high-pass, band-pass and low-pass to 0.
  virtual void reset_integrators() = 0;
  void clear_outputs() { core_.hp = core_.bp = core_.lp = 0; }
  void set_external_input(float x);

  uint16_t cutoff() const { return cutoff_; }
  int32_t high_pass() const { return core_.hp; }
  int32_t band_pass() const { return core_.bp; }
  int32_t low_pass() const { return core_.lp; }
  uint16_t normalise_summer(float x, uint8_t envelope) const { return static_cast<uint16_t>(core_.normalise(x, envelope)); }
  virtual uint16_t normalise_mixer(float x, uint8_t envelope) const = 0;

 protected:
  Filter(const FilterModelConfig& fmc, float mixer_gain);
  virtual void update_cutoff() = 0;
  void update_mixing();
  // Takes back the outputs of a kernel stepped by the clock loop.
  void store_outputs(const FilterCore& c) {
    core_.hp = c.hp;
    core_.bp = c.bp;
    core_.lp = c.lp;
  }

  const FilterModelConfig& fmc_;
  std::array<double, 256> voice_dc_;  // the model's voice DC per envelope counter, copied for the hot loop
  FilterCore core_;
  float mixer_gain_;
  float external_ = 0.0f;
  uint16_t cutoff_ = 0;
  bool filt_[3] = {false, false, false};
  bool filt_ext_ = false;
  bool voice3_off_ = false, hp_on_ = false, bp_on_ = false, lp_on_ = false;
  uint8_t volume_value_ = 0;
  uint8_t res_filt_ = 0;
};

// A filter's per-cycle state as one value: the clock loop steps a local copy, so the feedback
// values stay in registers, and stores it back after the run.
template <class Integ>
struct FilterKernel {
  FilterCore core;
  Integ hp, bp;
  [[gnu::always_inline]] uint16_t step(const float* level, const uint8_t* envelope) { return filter_step(core, hp, bp, level, envelope); }
  [[gnu::always_inline]] uint16_t step_normalised(const uint32_t* n) { return filter_step_normalised(core, hp, bp, n); }
};

// A filter model with its two integrators: the clock loop's kernel is stepped over them.
template <class Integ, class Config>
class FilterWith : public Filter {
 public:
  using Kernel = FilterKernel<Integ>;
  uint16_t clock(const float* level, const uint8_t* envelope) { return filter_step(core_, hp_int_, bp_int_, level, envelope); }
  Kernel kernel() const { return {core_, hp_int_, bp_int_}; }
  void store(const Kernel& k) {
    store_outputs(k.core);
    hp_int_ = k.hp;
    bp_int_ = k.bp;
  }
  void reset_integrators() override {
    hp_int_.reset();
    bp_int_.reset();
  }

 protected:
  explicit FilterWith(float mixer_gain)
      : Filter(Config::get(), mixer_gain), hp_int_(Config::get()), bp_int_(Config::get()) {}
  Integ hp_int_, bp_int_;
};

class Filter6581 final : public FilterWith<Integrator6581, FilterModelConfig6581> {
 public:
  Filter6581();
  uint16_t normalise_mixer(float x, uint8_t envelope) const override {
    return normalise_summer(x * 1.07f, envelope);  // unrouted voices enter the mixer 7 % stronger
  }

 private:
  void update_cutoff() override;
  std::vector<uint16_t> cutoff_table_;
};

class Filter8580 final : public FilterWith<Integrator8580, FilterModelConfig8580> {
 public:
  Filter8580();
  uint16_t normalise_mixer(float x, uint8_t envelope) const override { return normalise_summer(x, envelope); }

 private:
  void update_cutoff() override;
};

}  // namespace sidchip
