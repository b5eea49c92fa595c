#include "csrc/sidchip/reference.h"

#include "csrc/sidchip/dac.h"
#include "csrc/sidchip/output.h"
#include "csrc/sidchip/wave_tables.h"

#include <algorithm>
#include <cmath>

namespace sidchip::reference {

namespace {
constexpr double k2_1 = 2.0, k2_4 = 16.0, k2_14 = 16384.0, k2_15 = 32768.0, k2_16 = 65536.0, k2_32 = 4294967296.0;

// x >> n for an integer-valued x, given 2^n: exact in double.
double shr(double x, double two_n) { return std::floor(x / two_n); }
// x modulo 2^32, as the model's unsigned 32-bit products wrap.
double u32(double x) { return x - k2_32 * std::floor(x / k2_32); }
// x as a signed 32-bit value.
double s32(double x) {
  const double u = u32(x);
  return u >= k2_32 / 2 ? u - k2_32 : u;
}
// The low 16 bits of trunc(x), x >= 0.
double trunc16(double x) { return std::fmod(std::trunc(x), k2_16); }
// The model keeps its values inside its tables; these bounds only guard against broken state.
double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }
std::size_t index16(double x) { return static_cast<std::size_t>(clamp(x, 0, 65535)); }
}  // namespace

// ---- filter ----

Filter::Filter(ChipModel model)
    : is6581_(model == ChipModel::MOS6581),
      fmc_(is6581_ ? static_cast<const FilterModelConfig&>(FilterModelConfig6581::get())
                   : static_cast<const FilterModelConfig&>(FilterModelConfig8580::get())) {
  if (is6581_) {
    fmc6581_ = &FilterModelConfig6581::get();
    cutoff_vw_ = fmc6581_->cutoff_table();
  }
}

void Filter::write(int reg, uint8_t v) {
  switch (reg) {
    case 21: regs_.fc = static_cast<uint16_t>((regs_.fc & 0x7F8u) | (v & 7u)); break;
    case 22: regs_.fc = static_cast<uint16_t>(((v << 3) & 0x7F8u) | (regs_.fc & 7u)); break;
    case 23: regs_.res_filt = v; break;
    case 24: regs_.mode_vol = v; break;
  }
}

void Filter::reset() { regs_ = {}; }

FilterState Filter::state() const {
  auto i32 = [](double x) { return static_cast<int32_t>(x); };
  return {i32(vhp_), i32(vbp_), i32(vlp_), {i32(hp_.vx), i32(hp_.vc)}, {i32(bp_.vx), i32(bp_.vc)}, ext_in_};
}

void Filter::reset_integrators() {
  hp_ = bp_ = {16384, 16384};
  vhp_ = vbp_ = vlp_ = 0;
}

// trunc((DC(env) + x * vvr - vmin) * N16), low 16 bits: an input as the op-amps see it.
double Filter::normalise(float x, uint8_t env) const {
  return static_cast<uint16_t>(static_cast<int32_t>((fmc_.voice_dc(env) + x * fmc_.vvr - fmc_.vmin) * fmc_.n16));
}

double Filter::integrate(Integrator& s, double vi) const {
  // Vx follows the op-amp's inverse transfer of the charge: Vo = Vx - Vc / 2^14.
  const double vc = is6581_ ? integrate_6581(s, vi) : integrate_8580(s, vi);
  s.vc = clamp(vc, -(1 << 30), (1 << 30) - 1);
  s.vx = fmc_.opamp_rev[static_cast<std::size_t>(shr(s.vc, k2_15) + 32768)];
  return s.vx - shr(s.vc, k2_14);
}

// The 6581's integrator: a VCR (a MOS transistor in triode, gate voltage from the cutoff DAC) and the
// "snake" transistor charge the capacitor. Returns the new charge.
double Filter::integrate_6581(Integrator& s, double vi) const {
  const FilterModelConfig6581& m = *fmc6581_;
  const double nVddt = m.n_vddt();
  const double nVmin = std::trunc(m.n16 * m.vmin);
  const double nVt = std::trunc((m.vth - m.vmin) * m.n16);
  const double Vw = cutoff_vw_[regs_.fc];
  const double Vgst = nVddt - s.vx;
  const double Vgdt = nVddt - vi;
  const double Vgst_2 = u32(Vgst * Vgst), Vgdt_2 = u32(Vgdt * Vgdt);
  const double Vddt_Vw_2 = shr(u32((nVddt - Vw) * (nVddt - Vw)), k2_1);  // (Vddt - Vw)^2 / 2
  const double n_snake = trunc16(m.curr_factor_coeff * 8192 * m.wl_snake);
  const double I_snake = n_snake * shr(s32(Vgst_2 - Vgdt_2), k2_15);
  const double nVg = m.vcr_gate[static_cast<std::size_t>(shr(u32(Vddt_Vw_2 + shr(Vgdt_2, k2_1)), k2_16))];
  const double kVgt = nVg - nVmin - nVt;
  auto I_vcr = [&m](double k) {
    return trunc16(m.vcr_current_factor * m.vcr_current[index16(k + 32768)]) * k2_15;
  };
  const double If = I_vcr(kVgt - s.vx);
  const double Ir = I_vcr(kVgt - vi);
  return s.vc + (If - Ir) + I_snake;
}

// The 8580's integrator: a MOS transistor whose gate sits at the fixed nVgt, its current set by the
// cutoff DAC. Returns the new charge.
double Filter::integrate_8580(Integrator& s, double vi) const {
  const auto& m = static_cast<const FilterModelConfig8580&>(fmc_);
  const double nVgt = m.n_vgt;
  double w = 0.003075;  // a cutoff of 0 still passes half the lowest bit's current
  if (regs_.fc != 0) {
    w = 0.0;
    for (int i = 0; i < 11; ++i)
      if (regs_.fc & (1u << i)) w += 0.00615 * std::ldexp(1.0, i);
  }
  const double n_dac = trunc16(m.curr_factor_coeff * 131072 * w);
  const double Vgst = nVgt - s.vx;
  const double Vgdt = vi < nVgt ? nVgt - vi : 0.0;
  const double Vgst_2 = u32(Vgst * Vgst), Vgdt_2 = u32(Vgdt * Vgdt);
  return s.vc + shr(shr(s32(Vgst_2 - Vgdt_2), k2_15) * n_dac, k2_4);
}

uint16_t Filter::clock(const float level[3], const uint8_t env[3]) {
  const bool voice3_off = regs_.mode_vol & 0x80u;
  const bool lp = regs_.mode_vol & 0x10u, bp = regs_.mode_vol & 0x20u, hp = regs_.mode_vol & 0x40u;
  // Routed inputs go to the summer; the rest to the mixer, the 6581's 7 % stronger there.
  const float mixer_gain = is6581_ ? 1.07f : 1.0f;
  double Vsum = 0, Vmix = 0;
  int summed = 0, mixed = 0;
  auto route = [&](bool filtered, bool silent, float x, uint8_t e) {
    if (filtered) {
      Vsum += normalise(x, e);
      ++summed;
    } else if (!silent) {
      Vmix += normalise(x * mixer_gain, e);
      ++mixed;
    }
  };
  for (int i = 0; i < 3; ++i) route(regs_.res_filt & (1u << i), i == 2 && voice3_off, level[i], env[i]);
  route(regs_.res_filt & 8u, false, ext_in_, 0);
  mixed += int{lp} + int{bp} + int{hp};

  const uint16_t* summer = fmc_.summer_block(summed);
  const uint16_t* resonance = fmc_.resonance_row(regs_.res_filt >> 4);
  vhp_ = summer[resonance[index16(vbp_)] + index16(vlp_) + static_cast<std::size_t>(Vsum)];
  vbp_ = integrate(hp_, vhp_);
  vlp_ = integrate(bp_, vbp_);
  if (lp) Vmix += static_cast<double>(index16(vlp_));
  if (bp) Vmix += static_cast<double>(index16(vbp_));
  if (hp) Vmix += vhp_;
  return fmc_.volume_row(regs_.mode_vol & 15)[fmc_.mixer_block(mixed)[static_cast<std::size_t>(Vmix)]];
}

// ---- chip ----

Chip::Chip() {
  filter_models::prepare_all();
  for (int i = 0; i < 3; ++i) voices_[i].osc.set_ring_source(&voices_[(i + 2) % 3].osc);
  select_model(ChipModel::MOS8580);
  reset();
}

void Chip::select_model(ChipModel model) {
  const bool is6581 = model == ChipModel::MOS6581;
  model_ = model;
  LadderDac dac8(8), dac12(12);
  dac8.build(model, dac_leakage_);
  dac12.build(model, dac_leakage_);
  for (unsigned i = 0; i < 256; ++i) env_dac_[i] = static_cast<float>(dac8.output(i, false));
  // The 6581's waveform ladder is compressed toward its top; its zero sits at code 0x380.
  const double zero = dac12.output(is6581 ? 0x380u : 0x800u, is6581);
  for (unsigned i = 0; i < 4096; ++i) wave_dac_[i] = static_cast<float>(dac12.output(i, is6581) - zero);
  const auto pulldown = wave_tables::pulldown(model);
  for (Voice& v : voices_) v.osc.set_model(model, pulldown);
  current_filter().reset_integrators();
}

void Chip::set_dac_leakage(double scale) {
  dac_leakage_ = clamp(scale, 0.0, 1.0);
  select_model(model_);
}

void Chip::set_noise_bits(int bits) {
  if (bits < 1 || bits > 8) return;
  dither_mask_ = (1u << bits) - 1;
  dither_centre_ = 1u << (bits - 1);
}

void Chip::select_sampling(double clock, Sampling method, double rate) {
  const double dt = 1.0 / clock;
  low_coefficient_ = static_cast<int32_t>(dt / (dt + 0.00001) * 128 + 0.5);               // 10 us
  high_coefficient_ = static_cast<int32_t>(dt / (dt + 10000 * 0.00001) * 131072 + 0.5);  // 0.1 s
  switch (method) {
    case ZeroOrder: resampler_ = std::make_unique<ZeroOrderResampler>(clock, rate); break;
    case TwoPassSinc: resampler_ = std::make_unique<TwoPassSincResampler>(clock, rate); break;
    case Pass: resampler_ = std::make_unique<PassThrough>(); break;
    default: throw SidError("Unknown sampling method");
  }
}

void Chip::reset() {
  for (Voice& v : voices_) {
    v.osc.reset();
    v.env.reset();
  }
  for (VoiceRegisters& r : regs_) r = {};
  filter6581_.reset();
  filter8580_.reset();
  out_low_ = out_high_ = 0;
  if (resampler_) resampler_->reset();
}

void Chip::write(int reg, uint8_t v) {
  if (reg < 0 || reg > 24) return;
  if (reg >= 21) {
    filter6581_.write(reg, v);
    filter8580_.write(reg, v);
    return;
  }
  VoiceRegisters& r = regs_[reg / 7];
  Voice& voice = voices_[reg / 7];
  switch (reg % 7) {
    case 0:
      r.freq = static_cast<uint16_t>((r.freq & 0xFF00u) | v);
      voice.osc.write_frequency_lo(v);
      break;
    case 1:
      r.freq = static_cast<uint16_t>((r.freq & 0x00FFu) | (v << 8));
      voice.osc.write_frequency_hi(v);
      break;
    case 2:
      r.pw = static_cast<uint16_t>((r.pw & 0xF00u) | v);
      voice.osc.write_pulse_width_lo(v);
      break;
    case 3:
      r.pw = static_cast<uint16_t>((r.pw & 0x0FFu) | ((v & 0x0Fu) << 8));
      voice.osc.write_pulse_width_hi(v);
      break;
    case 4:
      r.control = v;
      voice.osc.write_control(v);
      voice.env.write_gate(v & 1u);
      break;
    case 5:
      r.attack_decay = v;
      voice.env.write_attack_decay(v);
      break;
    case 6:
      r.sustain_release = v;
      voice.env.write_sustain_release(v);
      break;
  }
}

Registers Chip::registers() const { return {regs_, filter8580_.registers()}; }

ChipSnapshot Chip::snapshot() const {
  ChipSnapshot s;
  s.model = model_;
  s.regs = registers();
  for (int i = 0; i < 3; ++i) {
    s.oscillator[i] = voices_[i].osc.snapshot();
    s.envelope[i] = voices_[i].env.snapshot();
  }
  s.filter6581 = filter6581_.state();
  s.filter8580 = filter8580_.state();
  s.output_low = out_low_;
  s.output_high = out_high_;
  s.dither_state = dither_state_;
  s.dither_low = dither_low_;
  s.dither_mask = dither_mask_;
  s.dither_centre = dither_centre_;
  s.dac_leakage = dac_leakage_;
  return s;
}

float Chip::level(int i) const { return env_dac_[voices_[i].env.counter()] * wave_dac_[voices_[i].osc.waveform_output()]; }

void Chip::clock_voices() {
  for (Voice& v : voices_) v.osc.clock();
  for (Voice& v : voices_) v.env.clock();
  for (Voice& v : voices_) v.osc.output();
}

// Each cycle: a voice whose accumulator's top bit rose resets the next voice's accumulator when that
// one has its sync bit set, unless this voice is itself being synced in the same cycle.
void Chip::hard_sync() {
  for (int i = 0; i < 3; ++i) voices_[i].osc.synchronize(voices_[(i + 1) % 3].osc, voices_[(i + 2) % 3].osc);
}

// The external RC pair: low-pass 10 us, high-pass 0.1 s, in fixed point at the chip clock.
int32_t Chip::output_filter(uint16_t f) {
  const int64_t vi = (int64_t{f} - 0x8000) * 2048;
  const int64_t low = out_low_ + (((vi - out_low_) * low_coefficient_) >> 7);
  const int64_t d_high = ((int64_t{out_low_} - out_high_) * high_coefficient_) >> 17;
  out_low_ = static_cast<int32_t>(low);
  out_high_ = static_cast<int32_t>(out_high_ + d_high);
  return static_cast<int32_t>((int64_t{out_low_} - out_high_) >> 11);
}

// Scale, add noise less its running average, soft-clip.
int16_t Chip::finish(int32_t y) {
  dither_state_ = dither_state_ * 1664525u + 1013904223u;
  const int32_t r = static_cast<int32_t>((dither_state_ >> 20) & dither_mask_) - static_cast<int32_t>(dither_centre_);
  int32_t d = r - dither_low_;
  if (d < 0) d += 7;
  dither_low_ += d >> 3;
  const int64_t scale = model_ == ChipModel::MOS6581 ? 3 : 5;
  return limiter::clip(int64_t{y} * scale / 2 - dither_low_ + r);
}

bool Chip::clock_one(int16_t& sample) {
  clock_voices();
  float lv[3];
  uint8_t env[3];
  for (int i = 0; i < 3; ++i) {
    lv[i] = level(i);
    env[i] = voices_[i].env.counter();
  }
  const int32_t x = output_filter(current_filter().clock(lv, env));
  hard_sync();
  if (!resampler_->input(x)) return false;
  sample = finish(resampler_->output());
  return true;
}

int Chip::clock(uint32_t cycles, int16_t* samples) {
  int n = 0;
  for (; cycles != 0; --cycles)
    if (clock_one(samples[n])) ++n;
  return n;
}

int Chip::clock_with_tap(uint32_t cycles, int16_t* samples, int16_t* tap, int voice) {
  const Voice& v = voices_[voice];
  const bool tap_on = v.osc.waveform() != 0;  // as the voice stood when the call began
  int n = 0;
  for (; cycles != 0; --cycles) {
    if (!clock_one(samples[n])) continue;
    // The top 8 bits of OSC3, centred and scaled to 16 bits; 0 while the envelope is at 0.
    const int32_t osc3 = static_cast<int32_t>((v.osc.osc3() >> 4) & 0xFFu);
    tap[n++] = tap_on && v.env.counter() != 0 ? static_cast<int16_t>((osc3 - 128) * 256) : int16_t{0};
  }
  return n;
}

void Chip::clock_no_output(uint32_t cycles) {
  for (; cycles != 0; --cycles) {
    clock_voices();
    hard_sync();
  }
}

void Chip::probe_filter(const int16_t* inputs, uint16_t* outputs, int count) {
  for (int k = 0; k < count; ++k) {
    current_filter().set_external_input(static_cast<float>(inputs[k]) / 65535.0f);
    float lv[3];
    uint8_t env[3];
    for (int i = 0; i < 3; ++i) {
      voices_[i].osc.output();
      lv[i] = level(i);
      env[i] = voices_[i].env.counter();
    }
    outputs[k] = current_filter().clock(lv, env);
  }
}

}  // namespace sidchip::reference
