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
inline uint32_t index16(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 65535)); }
// Keeps (vc >> 15) + 32768 inside the op-amp inverse table.
inline int32_t clamp_charge(int64_t vc) {
  return static_cast<int32_t>(std::clamp<int64_t>(vc, -(int64_t{1} << 30), (int64_t{1} << 30) - 1));
}
}  // namespace detail

class Integrator {
 public:
  virtual ~Integrator() = default;
  virtual int32_t solve(int32_t vi) = 0;
  void reset() { vx_ = vc_ = 16384; }

 protected:
  int32_t vx_ = 0;  // output voltage
  int32_t vc_ = 0;  // capacitor charge
};

class Integrator6581 final : public Integrator {
 public:
  explicit Integrator6581(const FilterModelConfig6581& fmc);
  void set_vw(uint16_t vw) {
    const uint32_t d = static_cast<uint32_t>(n_vddt_ - vw);
    n_vddt_vw_2_ = (d * d) >> 1;
  }
  int32_t solve(int32_t vi) override {
    const int32_t vgst = n_vddt_ - vx_;
    const int32_t vgdt = n_vddt_ - vi;
    const uint32_t vgst_2 = static_cast<uint32_t>(vgst) * static_cast<uint32_t>(vgst);
    const uint32_t vgdt_2 = static_cast<uint32_t>(vgdt) * static_cast<uint32_t>(vgdt);
    const int32_t i_snake = n_snake_ * (static_cast<int32_t>(vgst_2 - vgdt_2) >> 15);
    const int32_t n_vg = vcr_gate_[(n_vddt_vw_2_ + (vgdt_2 >> 1)) >> 16];
    const int32_t k_vgt = n_vg - n_vmin_ - n_vt_;
    const int32_t k_vgt_vs = std::clamp(k_vgt - vx_, -32768, 32767);
    const int32_t k_vgt_vd = std::clamp(k_vgt - vi, -32768, 32767);
    const int64_t i_f = int64_t{n_ids_[k_vgt_vs + 32768]} << 15;
    const int64_t i_r = int64_t{n_ids_[k_vgt_vd + 32768]} << 15;
    vc_ = detail::clamp_charge(int64_t{vc_} + (i_f - i_r) + i_snake);
    vx_ = opamp_rev_[(vc_ >> 15) + 32768];
    return vx_ - (vc_ >> 14);
  }

 private:
  const uint16_t* vcr_gate_;
  const uint16_t* n_ids_;
  const uint16_t* opamp_rev_;
  uint32_t n_vddt_vw_2_ = 0;  // (Vddt - Vw)^2 / 2
  int32_t n_vddt_, n_vt_, n_vmin_;
  int32_t n_snake_;  // 16 bits of trunc(currFactorCoeff * 8192 * snake W/L)
};

class Integrator8580 final : public Integrator {
 public:
  explicit Integrator8580(const FilterModelConfig8580& fmc);
  void set_dac_current(uint16_t factor) { n_dac_ = factor; }
  int32_t solve(int32_t vi) override {
    const int32_t vgst = n_vgt_ - vx_;
    const int32_t vgdt = vi < n_vgt_ ? n_vgt_ - vi : 0;
    const uint32_t vgst_2 = static_cast<uint32_t>(vgst) * static_cast<uint32_t>(vgst);
    const uint32_t vgdt_2 = static_cast<uint32_t>(vgdt) * static_cast<uint32_t>(vgdt);
    const int64_t current = (int64_t{static_cast<int32_t>(vgst_2 - vgdt_2) >> 15} * n_dac_) >> 4;
    vc_ = detail::clamp_charge(int64_t{vc_} + current);
    vx_ = opamp_rev_[(vc_ >> 15) + 32768];
    return vx_ - (vc_ >> 14);
  }

 private:
  const uint16_t* opamp_rev_;
  int32_t n_vgt_;
  uint32_t n_dac_ = 0;
};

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
  void clear_outputs() { hp_ = bp_ = lp_ = 0; }
  void set_external_input(float x);

  uint16_t cutoff() const { return cutoff_; }
  int32_t high_pass() const { return hp_; }
  int32_t band_pass() const { return bp_; }
  int32_t low_pass() const { return lp_; }
  // Low 16 bits of trunc((DC(e) + x * vvr - vmin) * N16).
  uint16_t normalise_summer(float x, uint8_t envelope) const {
    return static_cast<uint16_t>(static_cast<int32_t>((voice_dc_[envelope] + x * vvr_ - vmin_) * n16_));
  }
  virtual uint16_t normalise_mixer(float x, uint8_t envelope) const = 0;

 protected:
  explicit Filter(const FilterModelConfig& fmc);
  virtual void update_cutoff() = 0;
  void update_mixing();
  // One cycle over the voices' levels; Self is the final filter type so its parts inline.
  template <class Self, class Integ>
  uint16_t step(const Self& self, Integ& hp_integrator, Integ& bp_integrator, const float* level,
                const uint8_t* envelope);

  const FilterModelConfig& fmc_;
  std::array<double, 256> voice_dc_;  // the model's voice DC per envelope counter, copied for the hot loop
  double vvr_, vmin_, n16_;
  const uint16_t* mixer_ = nullptr;
  const uint16_t* summer_ = nullptr;
  const uint16_t* resonance_ = nullptr;
  const uint16_t* volume_ = nullptr;
  int32_t hp_ = 0, bp_ = 0, lp_ = 0;
  float external_ = 0.0f;
  uint32_t external_summer_ = 0, external_mixer_ = 0;
  uint16_t cutoff_ = 0;
  bool filt_[3] = {false, false, false};
  bool filt_ext_ = false;
  bool voice3_off_ = false, hp_on_ = false, bp_on_ = false, lp_on_ = false;
  uint8_t volume_value_ = 0;
  uint8_t res_filt_ = 0;
};

template <class Self, class Integ>
inline uint16_t Filter::step(const Self& self, Integ& hp_integrator, Integ& bp_integrator, const float* level,
                             const uint8_t* envelope) {
  uint32_t vsum = 0;
  uint32_t vmix = 0;
  for (int i = 0; i < 3; ++i) {
    if (filt_[i]) vsum += normalise_summer(level[i], envelope[i]);
    else if (i != 2 || !voice3_off_) vmix += self.normalise_mixer(level[i], envelope[i]);
  }
  if (filt_ext_) vsum += external_summer_;
  else vmix += external_mixer_;
  hp_ = summer_[resonance_[detail::index16(bp_)] + detail::index16(lp_) + vsum];
  bp_ = hp_integrator.solve(hp_);
  lp_ = bp_integrator.solve(bp_);
  if (lp_on_) vmix += detail::index16(lp_);
  if (bp_on_) vmix += detail::index16(bp_);
  if (hp_on_) vmix += detail::index16(hp_);
  return volume_[mixer_[vmix]];
}

class Filter6581 final : public Filter {
 public:
  Filter6581();
  void reset_integrators() override;
  uint16_t normalise_mixer(float x, uint8_t envelope) const override {
    return normalise_summer(x * 1.07f, envelope);  // unrouted voices enter the mixer 7 % stronger
  }
  uint16_t clock(const float* level, const uint8_t* envelope) { return step(*this, hp_int_, bp_int_, level, envelope); }

 private:
  void update_cutoff() override;
  Integrator6581 hp_int_, bp_int_;
  std::vector<uint16_t> cutoff_table_;
};

class Filter8580 final : public Filter {
 public:
  Filter8580();
  void reset_integrators() override;
  uint16_t normalise_mixer(float x, uint8_t envelope) const override { return normalise_summer(x, envelope); }
  uint16_t clock(const float* level, const uint8_t* envelope) { return step(*this, hp_int_, bp_int_, level, envelope); }

 private:
  void update_cutoff() override;
  Integrator8580 hp_int_, bp_int_;
};

}  // namespace sidchip
