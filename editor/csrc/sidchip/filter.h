#pragma once
// The chip's state-variable filter and output mixer, 6581 and 8580 models, run on the model tables:
// summer -> high-pass integrator -> band-pass integrator -> mixer -> volume.

#include "csrc/sidchip/chip_state.h"
#include "csrc/sidchip/filter_gate.h"
#include "csrc/sidchip/filter_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sidchip {

namespace detail {
// Out-of-range values only reach these through broken state; keeping the test a predicted branch
// (not a conditional move) keeps it off the filter's feedback path.
[[gnu::cold, gnu::noinline]] inline int64_t clamp_slow(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
[[gnu::always_inline]] inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
  if (static_cast<uint64_t>(v - lo) > static_cast<uint64_t>(hi - lo)) [[unlikely]] return clamp_slow(v, lo, hi);
  return v;
}
inline int32_t clamp_range(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(clamp64(v, lo, hi)); }
inline uint32_t index16(int32_t v) { return static_cast<uint32_t>(clamp_range(v, 0, 65535)); }
// Keeps (vc >> 15) + 32768 inside the op-amp inverse table and vc >> 14 within +-65536.
[[gnu::always_inline]] inline int64_t clamp_charge(int64_t vc) {
  return clamp64(vc, -(int64_t{1} << 30), (int64_t{1} << 30) - 1);
}
}  // namespace detail

// What one filter step reads and writes besides the integrators: the current tables, the routing as
// masks, the normalisation constants and the three outputs. Register writes rebuild it.
struct FilterCore {
  const uint16_t* summer = nullptr;
  const uint32_t* summer_vgdt_2 = nullptr;  // the integrators' Vgdt^2 of each summer entry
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

// The output voltages and capacitor charges of a filter's two integrators, held in locals while the
// clock loop steps them together and stored back after it.
template <class Integ>
struct IntegratorPair {
  IntegratorPair(const Integ& hp, const Integ& bp) : vx1(hp.vx_), vc1(hp.vc_), vx2(bp.vx_), vc2(bp.vc_) {}
  void store(Integ& hp, Integ& bp) const {
    hp.vx_ = static_cast<int32_t>(vx1);
    hp.vc_ = static_cast<int32_t>(vc1);
    bp.vx_ = static_cast<int32_t>(vx2);
    bp.vc_ = static_cast<int32_t>(vc2);
  }
  int64_t vx1, vc1, vx2, vc2;
};

class Integrator6581 {
 public:
  Integrator6581() = default;  // no tables until bind()
  explicit Integrator6581(const FilterModelConfig6581& fmc) { bind(fmc); }
  // Takes the model's tables and constants; the state stays as it is.
  void bind(const FilterModelConfig6581& fmc);
  void reset() { vx_ = vc_ = 16384; }
  // The filter's tables, which the clock loop reads; they carry the cutoff.
  void attach(GateCache6581* gates) { gates_ = gates; }
  // nVmin + nVt, which the filter's gate tables need too.
  int32_t k_offset() const { return n_k_offset_; }
  // The snake transistor's factor, 16 bits of trunc(currFactorCoeff * 8192 * snake W/L), for the
  // model's constants: the clock loop's chain takes it as this constant, bind() finds it anew.
  static constexpr int32_t kSnake = 15;
  int32_t snake_factor() const { return n_snake_; }
  IntegratorState state() const { return {vx_, vc_}; }
  [[gnu::always_inline]] int32_t solve(int32_t vi) { return solve_with(vi, vx_, vc_); }
  // One step on the output voltage vx and capacitor charge vc held by the caller.
  [[gnu::always_inline]] int32_t solve_with(int32_t vi, int32_t& vx_, int32_t& vc_) const {
    const uint32_t vgdt_2 = vgdt_square(n_vddt_, vi);
    const uint16_t n_vg = gates_->gate(vi);
    vc_ = static_cast<int32_t>(charge(n_vg, vi, vgdt_2, vx_, vc_, [this](int64_t i) { return int64_t{n_ids_15_[i]}; }));
    vx_ = opamp_rev_[vc_ >> 15];
    return vx_ - (vc_ >> 14);
  }

  class Chain;

 private:
  friend struct IntegratorPair<Integrator6581>;
  // The capacitor charge after one step with gate value n_vg (nVg), input vi and its Vgdt^2;
  // current(i) is 16 bits of the VCR current table's entry i, shifted left by 15.
  template <class Current>
  [[gnu::always_inline]] int64_t charge(uint32_t n_vg, int64_t vi, uint32_t vgdt_2, int64_t vx, int64_t vc,
                                        const Current& current) const {
    const int64_t k_vgt_vd = detail::clamp64(int64_t{n_vg} - (vi + offset()), 0, 65535);
    return charge_with_ir(n_vg, current(k_vgt_vd), vgdt_2, vx, vc, current);
  }
  // The same with the drain-side current Ir, a function of nVg and vi alone, known.
  template <class Current>
  [[gnu::always_inline]] int64_t charge_with_ir(uint32_t n_vg, int64_t ir, uint32_t vgdt_2, int64_t vx, int64_t vc,
                                                const Current& current) const {
    const int64_t k_vgt_vs = detail::clamp64(int64_t{n_vg} - (vx + offset()), 0, 65535);
    // vc - Ir + snake current + If, If added last as it is known last.
    return detail::clamp_charge(vc - ir + snake_current(vx, vgdt_2) + current(k_vgt_vs));
  }
  // charge_with_ir for the gate entry at index k from two bases, gate_base for its gate value and
  // base for the rest, each load finding the address in its own addressing rather than all three
  // waiting on one shared addition. The source-side current's address is found from vx before the
  // entry arrives, in a table that needs no test of the index, so its lookup waits on the gate
  // value's load alone. The snake current is kSnake (15) times s = int32(Vgdt^2(vx) - the entry's
  // Vgdt^2) >> 15: the entry's 8-byte word less Vgdt^2(vx) << 32 with all ones below leaves that
  // difference in the high half, never borrowing from below, so one arithmetic shift gives s as a
  // 64-bit value; 15 s is added as 16 s - s, the -s with the terms known first, so that after the
  // entry's load the charge waits on two shifts and two additions, not on a multiply, and If is
  // added last as it is known last. vx is within 0 to 65535 (an op-amp inverse entry or the start
  // value).
  [[gnu::always_inline]] static int64_t charge_at(uintptr_t gate_base, uintptr_t base, int64_t k, int64_t vx, int64_t vc,
                                                  const GateCache6581& t) {
    using Entry = GateCache6581::Entry;
    const uint32_t gate = at_address<Entry>(gate_base, k).gate;
    const int64_t i_f = at_address<int32_t>(t.source_currents(vx), gate);
    int64_t k_too = k;
    asm("" : "+r"(k_too));  // a second index, so the two loads from base keep their own addressing too
    const int64_t ir = int64_t{at_address<Entry>(base, k_too).ir} << 15;
    uint64_t word;
    __builtin_memcpy(&word, &at_address<Entry>(base, k), 8);
    const int64_t s = static_cast<int64_t>(t.square_word(vx) - word) >> 47;
    int64_t s16 = s * 16;
    asm("" : "+r"(s16));  // kept apart, so 16 s - s is not folded back into a multiply by 15
    return detail::clamp_charge(((vc - ir - s) + s16) + i_f);
  }
  // The snake transistor's current at output voltage vx for an input of that Vgdt^2.
  [[gnu::always_inline]] int32_t snake_current(int64_t vx, uint32_t vgdt_2) const {
    return n_snake_ * (static_cast<int32_t>(vgdt_square(n_vddt_, vx) - vgdt_2) >> 15);
  }
  // kVgt = nVg - nVmin - nVt; the current table's indices kVgt - vx + 32768 and kVgt - vi + 32768
  // are nVg less this offset of vx or vi.
  int64_t offset() const { return int64_t{n_k_offset_} - 32768; }

  const int32_t* n_ids_15_ = nullptr;    // the VCR current table << 15
  const uint16_t* opamp_rev_ = nullptr;  // the op-amp inverse table, shifted so index 0 is its middle entry
  GateCache6581* gates_ = nullptr;
  int32_t n_vddt_ = 0, n_k_offset_ = 0;  // nVddt; nVmin + nVt
  int32_t n_snake_ = 0;  // 16 bits of trunc(currFactorCoeff * 8192 * snake W/L)
  int32_t vx_ = 0;   // output voltage
  int32_t vc_ = 0;   // capacitor charge
};

// A filter's two integrators stepped together by the clock loop, their state in locals; the same
// results as solve() on each. The gate values, drain-side currents and inputs' Vgdt^2 come from the
// filter's lazily filled tables: the high-pass integrator's by the summer's index (its input is that
// entry), the band-pass one's by the high-pass charge (its input is a function of that). So no step
// waits on a square of its input, and the band-pass one not on the op-amp inverse. Both integrators
// carry one cutoff.
class Integrator6581::Chain : public IntegratorPair<Integrator6581> {
 public:
  Chain(const Integrator6581& hp, const Integrator6581& bp, const FilterCore& core)
      : IntegratorPair(hp, bp), t_(hp.gates_),
        summer_entries_(reinterpret_cast<const GateCache6581::Entry*>(opaque_address(t_->summer_entries(), 0))),
        charge_entries_(opaque_address(reinterpret_cast<const char*>(t_->charge_entries()), 0)) {
    t_->use_summer(core.summer);
    generation_ = t_->generation();
    lp_base_ = int64_t{detail::index16(core.lp)} + (vc2 >> 14);
  }
  // One cycle from the summer's entry i = r + the low-pass value (clamped) of the last cycle; sets the
  // band-pass value and returns the low-pass one.
  [[gnu::always_inline]] int32_t step(uint32_t i, uint32_t r, int32_t& bp) {
    GateCache6581& t = *t_;
    // i is lp_base_ + r - j2 (j2 the band-pass charge >> 14). The high-pass entry's address less
    // lp_base_ is found from r and j2 while the op-amp inverse's load brings the low-pass value,
    // whose base then indexes it in the loads themselves.
    const int64_t d = int64_t{r} - (vc2 >> 14);
    const uintptr_t entries = opaque_address(t.summer_entries(), d);
    const uintptr_t entries_too = opaque_address(summer_entries_, d);
    t.make_summer_current(i, generation_);
    vc1 = charge_at(entries, entries_too, lp_base_, vx1, vc1, t);
    const int64_t j1 = vc1 >> 14;
    vx1 = t.opamp_rev(vc1 >> 15);
    const int64_t bp64 = vx1 - j1;
    t.make_charge_current(j1, generation_);
    vc2 = charge_at(t.charge_entries(), charge_entries_, j1, vx2, vc2, t);
    vx2 = t.opamp_rev(vc2 >> 15);
    bp = static_cast<int32_t>(bp64);
    const int64_t j2 = vc2 >> 14;
    const int64_t lp = vx2 - j2;
    // The next index's base is vx2 itself while lp needs no clamp.
    lp_base_ = vx2;
    if (static_cast<uint64_t>(lp) > 65535) [[unlikely]] lp_base_ = detail::clamp_slow(lp, 0, 65535) + j2;
    return static_cast<int32_t>(lp);
  }
  // Everything step() reads besides its input (the tables' lazily filled entries change no value).
  // A held run is checked for rest at its first cycle alone: checking on through it costs this
  // chain's loop about 3 % on the fixtures' traffic.
  static constexpr uint32_t kRestCheck = 0;
  std::array<int64_t, 5> key() const { return {vx1, vc1, vx2, vc2, lp_base_}; }

 private:
  GateCache6581* t_;
  // The tables' entries again, as bases the compiler cannot tell from the cache's own.
  const GateCache6581::Entry* summer_entries_;
  uintptr_t charge_entries_;
  int64_t lp_base_;  // the clamped low-pass value plus j2, so the next summer index is lp_base_ + r - j2
  uint16_t generation_;
};

class Integrator8580 {
 public:
  Integrator8580() = default;  // no tables until bind()
  explicit Integrator8580(const FilterModelConfig8580& fmc) { bind(fmc); }
  // Takes the model's tables and constants; the state stays as it is.
  void bind(const FilterModelConfig8580& fmc);
  void reset() { vx_ = vc_ = 16384; }
  // Every cutoff's factor is below 2^15 (28,6xx at the top), so the charge's product fits 32 bits
  // in the clock loop; a larger one would be held at the limit, which no cutoff reaches.
  static constexpr uint32_t kMaxDacCurrent = 32767;
  void set_dac_current(uint16_t factor) { n_dac_ = std::min<uint32_t>(factor, kMaxDacCurrent); }
  uint32_t dac_current() const { return n_dac_; }
  IntegratorState state() const { return {vx_, vc_}; }
  [[gnu::always_inline]] int32_t solve(int32_t vi) { return solve_with(vi, vx_, vc_); }
  // One step on the output voltage vx and capacitor charge vc held by the caller.
  [[gnu::always_inline]] int32_t solve_with(int32_t vi, int32_t& vx_, int32_t& vc_) const {
    vc_ = static_cast<int32_t>(charge(FilterModelConfig8580::vgdt_2(n_vgt_, vi), vx_, vc_));
    vx_ = opamp_rev_[vc_ >> 15];
    return vx_ - (vc_ >> 14);
  }

  class Chain;

 private:
  friend struct IntegratorPair<Integrator8580>;
  // The capacitor charge after one step with the input's Vgdt^2.
  [[gnu::always_inline]] int64_t charge(uint32_t vgdt_2, int64_t vx, int64_t vc) const {
    const uint32_t vgst = static_cast<uint32_t>(n_vgt_) - static_cast<uint32_t>(vx);
    const int64_t current = (int64_t{static_cast<int32_t>(vgst * vgst - vgdt_2) >> 15} * n_dac_) >> 4;
    return detail::clamp_charge(vc + current);
  }

  const uint16_t* opamp_rev_ = nullptr;  // shifted so index 0 is the middle entry
  // The clock loop's table: the model's charge entries as 8-byte words, then for each output
  // voltage vx (0 to 65535) the word (vgst^2 << 32) | 0xFFFFFFFF, vgst = nVgt - vx.
  const uint64_t* chain_table_ = nullptr;
  int32_t n_vgt_ = 0;
  uint32_t n_dac_ = 0;
  int32_t vx_ = 0;
  int32_t vc_ = 0;
};

// The 8580's two integrators stepped together, their state in locals; the same results as solve()
// on each. The high-pass integrator's Vgdt^2 comes by the summer's index, the band-pass one's and
// both outputs by the charges, through the model's tables, and each output's vgst^2 by that output
// from a table beside them, so no square is worked out in the loop. Output voltages stay within 0 to
// 65535 (op-amp inverse entries or the start value).
// The charges are held as vc + 2^30, within [0, 2^31): the charge's product fits 32 bits while the
// DAC factor is below 2^15, the table index b >> 14 is j + 65536 with no sign extension, and the
// clamp is one unsigned comparison. Between the loads the chain takes five steps a charge: a
// subtraction, a shift, the product, an addition and the index's shift.
class Integrator8580::Chain {
 public:
  Chain(const Integrator8580& hp, const Integrator8580& bp, const FilterCore& core)
      : entries_(reinterpret_cast<uintptr_t>(hp.chain_table_)), summer_vgdt_2_(core.summer_vgdt_2),
        n_dac_(static_cast<int32_t>(hp.n_dac_)), lp16_(detail::index16(core.lp)), vx1_(hp.vx_), vx2_(bp.vx_),
        b1_(static_cast<uint32_t>(hp.vc_) + kBias), b2_(static_cast<uint32_t>(bp.vc_) + kBias) {}
  void store(Integrator8580& hp, Integrator8580& bp) const {
    hp.vx_ = vx1_;
    hp.vc_ = static_cast<int32_t>(b1_ - kBias);
    bp.vx_ = vx2_;
    bp.vc_ = static_cast<int32_t>(b2_ - kBias);
  }
  // One cycle from the summer's entry i = r + the low-pass value (clamped) of the last cycle; sets
  // the band-pass value and returns the low-pass one.
  [[gnu::always_inline]] int32_t step(uint32_t /*i*/, uint32_t r, int32_t& bp) {
    // The Vgdt^2's address less the low-pass value is found from r while that value's load is on
    // its way, which then indexes it in the load itself. Each Vgdt^2 is read as the high half of
    // an 8-byte word (the summer's one with the entry before it, a charge entry's with its output).
    const uintptr_t squares = opaque_address(summer_vgdt_2_ - 1, r);
    const uint32_t u1 = charge(word(squares + uintptr_t{lp16_} * 4), vx1_, b1_);  // j1 + 65536
    const uint64_t e1 = word(entries_ + uintptr_t{u1} * 8);
    const auto out1 = static_cast<int32_t>(static_cast<uint32_t>(e1));
    vx1_ = out1 + static_cast<int32_t>(u1) - kCenter;
    const uint32_t u2 = charge(e1, vx2_, b2_);
    int32_t lp;
    __builtin_memcpy(&lp, reinterpret_cast<const void*>(entries_ + uintptr_t{u2} * 8), 4);  // entry u2's output
    vx2_ = lp + static_cast<int32_t>(u2) - kCenter;
    bp = out1;
    lp16_ = detail::index16(lp);
    return lp;
  }
  // Everything step() reads besides its input. A held run is checked for rest every eighth cycle.
  static constexpr uint32_t kRestCheck = 8;
  std::array<uint32_t, 5> key() const {
    return {b1_, b2_, static_cast<uint32_t>(vx1_), static_cast<uint32_t>(vx2_), lp16_};
  }

 private:
  static constexpr uint32_t kBias = 1u << 30;
  static constexpr int32_t kCenter = 65536;
  static uint64_t word(uintptr_t at) {
    uint64_t w;
    __builtin_memcpy(&w, reinterpret_cast<const void*>(at), 8);
    return w;
  }
  // Integrator8580::charge on the biased charge b, the input's Vgdt^2 the high half of w; returns
  // the new charge >> 14. Its square sits in the high half of a word whose low half is all ones,
  // so the subtraction leaves vgst^2 - Vgdt^2 (mod 2^32) in the high half, never borrowing from
  // below, and one arithmetic shift makes that >> 15 a 64-bit value. The index is
  // (16 b + current * 16 + the product's low four bits) >> 18, the same as the new charge >> 14,
  // and needs no shift of the product first.
  // The output's vgst^2 word comes from the table beside the charge entries, by the same base.
  [[gnu::always_inline]] uint32_t charge(uint64_t w, int32_t vx, uint32_t& b) const {
    const uint64_t square = word(entries_ + (kSquares + static_cast<uintptr_t>(static_cast<uint32_t>(vx))) * 8);
    const int64_t product = (static_cast<int64_t>(square - w) >> 47) * n_dac_;
    const int64_t next = int64_t{b} + (product >> 4);
    if (static_cast<uint64_t>(next) > 0x7FFFFFFFu) [[unlikely]] {
      b = static_cast<uint32_t>(detail::clamp_slow(next, 0, 0x7FFFFFFF));
      return b >> 14;
    }
    const auto u = static_cast<uint32_t>((uint64_t{b} * 16 + static_cast<uint64_t>(product)) >> 18);
    b = static_cast<uint32_t>(next);
    return u;
  }

  static constexpr uintptr_t kSquares = 2 * 65536;  // where the vgst^2 words start in the table
  uintptr_t entries_;  // the chain table from its first entry
  const uint32_t* summer_vgdt_2_;
  int32_t n_dac_;
  uint32_t lp16_;  // the clamped low-pass value of the last cycle
  int32_t vx1_, vx2_;
  uint32_t b1_, b2_;  // the charges plus 2^30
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
  // Asks for a filter that takes its model's tables on the first bind(), not at construction.
  struct Unbound {};

  virtual ~Filter() = default;

  // Takes the model's tables, building them if no filter of the model has yet (on this thread,
  // waiting for another thread's build of them); the settings written so far apply. Only a bound
  // filter is clocked or normalises; the rest (settings, state, reset) works either way.
  virtual void bind() = 0;
  bool bound() const { return fmc_ != nullptr; }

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
  explicit Filter(float mixer_gain) : mixer_gain_(mixer_gain) {}
  // The tables' part of bind(), after the integrators' own.
  void bind_tables(const FilterModelConfig& fmc);
  virtual void update_cutoff() = 0;
  void update_mixing();
  // Takes back the outputs of a kernel stepped by the clock loop.
  void store_outputs(const FilterCore& c) {
    core_.hp = c.hp;
    core_.bp = c.bp;
    core_.lp = c.lp;
  }

  const FilterModelConfig* fmc_ = nullptr;  // none until bind()
  std::array<double, 256> voice_dc_{};  // the model's voice DC per envelope counter, copied for the hot loop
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
  using Integrator = Integ;
  FilterCore core;
  Integ hp, bp;
  // One cycle from the summer's and the mixer's summed inputs.
  [[gnu::always_inline]] uint16_t solve(uint32_t vsum, uint32_t vmix) { return filter_solve(core, hp, bp, vsum, vmix); }
  // n cycles from the summer's inputs vsum and the mixer's vmix, writing each cycle's mixer index
  // (the output is volume_output() of it). The same steps as solve(), with every value the loop
  // carries in a local, so the chain of lookups stays in registers.
  template <class Each>
  [[gnu::always_inline]] inline void run(const uint32_t* vsum, const uint32_t* vmix, uint32_t n, Each&& each);
  uint16_t volume_output(uint32_t mixed) const { return core.volume[core.mixer[mixed]]; }
};

template <class Integ>
template <class Each>
inline void FilterKernel<Integ>::run(const uint32_t* vsum, const uint32_t* vmix, uint32_t n, Each&& each) {
  typename Integ::Chain chain(hp, bp, core);
  int32_t hpv = core.hp, bpv = core.bp, lpv = core.lp;
  const uint16_t* const summer = core.summer;
  const uint16_t* const resonance = core.resonance;
  const uint32_t lp_mask = core.lp_mask, bp_mask = core.bp_mask, hp_mask = core.hp_mask;
  uint32_t bp16 = detail::index16(bpv), lp16 = detail::index16(lpv);
  auto step = [&](uint32_t k) __attribute__((always_inline)) {
    // r, the summer's index less the low-pass value, is known before that value arrives.
    const uint32_t r = resonance[bp16] + vsum[k];
    const uint32_t i = lp16 + r;
    hpv = summer[i];
    lpv = chain.step(i, r, bpv);
    bp16 = detail::index16(bpv);
    lp16 = detail::index16(lpv);
    each(k, vmix[k] + (lp16 & lp_mask) + (bp16 & bp_mask) + (static_cast<uint32_t>(hpv) & hp_mask));
  };
  uint32_t k = 0;
  // A stretch whose summer input holds (no voice routed to the filter, or the routed ones
  // still) often finds the filter settled: a cycle that leaves every value the chain carries as
  // it found them leaves it so on every cycle after, so those cycles take its outputs as they stand.
  // The filter also settles part-way through such a stretch (on an 8580 song's render about one
  // cycle in thirty), so the chain may ask for every kRestCheck-th cycle of it to be checked, the
  // first one included; with kRestCheck 0 only the first is.
  if (n > 1 && std::all_of(vsum + 1, vsum + n, [v = vsum[0]](uint32_t x) { return x == v; })) {
    constexpr uint32_t kCheckEvery = Integ::Chain::kRestCheck;
    while (k < n) {
      const auto before = chain.key();
      const int32_t hp0 = hpv, bp0 = bpv, lp0 = lpv;
      step(k++);
      if (chain.key() == before && hpv == hp0 && bpv == bp0 && lpv == lp0) {
        const uint32_t held = (lp16 & lp_mask) + (bp16 & bp_mask) + (static_cast<uint32_t>(hpv) & hp_mask);
        for (; k < n; ++k) each(k, vmix[k] + held);
        break;
      }
      if constexpr (kCheckEvery == 0) break;
      else
        for (const uint32_t end = std::min(n, k + kCheckEvery - 1); k < end; ++k) step(k);
    }
  }
  for (; k < n; ++k) step(k);
  chain.store(hp, bp);
  core.hp = hpv;
  core.bp = bpv;
  core.lp = lpv;
}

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
  FilterState state() const { return {core_.hp, core_.bp, core_.lp, hp_int_.state(), bp_int_.state(), external_}; }
  void reset_integrators() override {
    hp_int_.reset();
    bp_int_.reset();
  }

 protected:
  explicit FilterWith(float mixer_gain) : Filter(mixer_gain) {}
  // The integrators' and the tables' part of bind().
  const Config& bind_model() {
    const Config& fmc = Config::get();
    hp_int_.bind(fmc);
    bp_int_.bind(fmc);
    return fmc;
  }
  Integ hp_int_, bp_int_;
};

class Filter6581 final : public FilterWith<Integrator6581, FilterModelConfig6581> {
 public:
  Filter6581() : FilterWith(1.07f) { bind(); }
  explicit Filter6581(Unbound) : FilterWith(1.07f) {}
  void bind() override;
  uint16_t normalise_mixer(float x, uint8_t envelope) const override {
    return normalise_summer(x * 1.07f, envelope);  // unrouted voices enter the mixer 7 % stronger
  }

 private:
  void update_cutoff() override;
  std::vector<uint16_t> cutoff_table_;
  std::unique_ptr<GateCache6581> gates_;  // held apart, so the integrators' pointer to it stays valid
};

class Filter8580 final : public FilterWith<Integrator8580, FilterModelConfig8580> {
 public:
  Filter8580() : FilterWith(1.0f) { bind(); }
  explicit Filter8580(Unbound) : FilterWith(1.0f) {}
  void bind() override;
  uint16_t normalise_mixer(float x, uint8_t envelope) const override { return normalise_summer(x, envelope); }

 private:
  void update_cutoff() override;
};

}  // namespace sidchip
