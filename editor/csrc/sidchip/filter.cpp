/*
 * Register writes are turned into table rows, input masks and cutoff currents that are ready for
 * the clocked core. The written settings are kept in the filter itself, so writes made before a
 * model is bound are only stored, and binding applies them. From then on each write recomputes
 * what depends on it.
 */
#include "csrc/sidchip/filter.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace sidchip {

void Integrator6581::bind(const FilterModelConfig6581& fmc) {
  n_ids_15_ = fmc.vcr_n_ids_15.data();
  // Pointing at entry 32768 lets the table be indexed with negative values.
  opamp_rev_ = fmc.opamp_rev.data() + 32768;
  n_vddt_ = fmc.n_vddt();
  // The two products are truncated separately, so the sum can differ by one from truncating them
  // together.
  n_k_offset_ = static_cast<int32_t>(fmc.n16 * fmc.vmin) + static_cast<int32_t>((fmc.vth - fmc.vmin) * fmc.n16);
  n_snake_ = static_cast<uint16_t>(static_cast<int64_t>(fmc.curr_factor_coeff * 8192 * fmc.wl_snake));
}

namespace {
// The 8580 clock loop's table (Integrator8580::chain_table_), made once from the first model bound:
// the tables are the same for every build of the model.
const uint64_t* chain_table8580(const FilterModelConfig8580& fmc) {
  // The static is filled on the first call only; later calls ignore their argument.
  static const std::vector<uint64_t> table = [&fmc] {
    std::vector<uint64_t> t(fmc.by_charge.size() + 65536);
    for (std::size_t u = 0; u < fmc.by_charge.size(); ++u)
      t[u] = static_cast<uint32_t>(fmc.by_charge[u].out) | (uint64_t{fmc.by_charge[u].vgdt_2} << 32);
    for (uint32_t vx = 0; vx < 65536; ++vx) {
      // The subtraction may wrap when vx exceeds n_vgt, but the 32-bit square still comes out
      // right: a difference of -3 gives 9.
      const uint32_t vgst = static_cast<uint32_t>(fmc.n_vgt) - vx;
      t[fmc.by_charge.size() + vx] = (uint64_t{vgst * vgst} << 32) | 0xFFFFFFFFu;
    }
    return t;
  }();
  return table.data();
}
}  // namespace

void Integrator8580::bind(const FilterModelConfig8580& fmc) {
  opamp_rev_ = fmc.opamp_rev.data() + 32768;
  chain_table_ = chain_table8580(fmc);
  n_vgt_ = fmc.n_vgt;
}

void Filter::bind_tables(const FilterModelConfig& fmc) {
  // Set before the updates below, which return early while it is null.
  fmc_ = &fmc;
  for (unsigned e = 0; e < 256; ++e) voice_dc_[e] = fmc.voice_dc(static_cast<uint8_t>(e));
  core_.voice_dc = voice_dc_.data();
  core_.vvr = fmc.vvr;
  core_.vmin = fmc.vmin;
  core_.n16 = fmc.n16;
  core_.resonance = fmc.resonance_row(res_filt_ >> 4);
  update_mixing();  // the volume row, the summer's and the mixer's blocks
  update_cutoff();
}

void Filter::write_fc_lo(uint8_t v) {
  // The cutoff has 11 bits, the low three from here and the upper eight from write_fc_hi: 0x80
  // there and 5 here give 0x405.
  cutoff_ = static_cast<uint16_t>((cutoff_ & 0x7F8u) | (v & 7u));
  update_cutoff();
}

void Filter::write_fc_hi(uint8_t v) {
  cutoff_ = static_cast<uint16_t>(((v << 3) & 0x7F8u) | (cutoff_ & 7u));
  update_cutoff();
}

void Filter::write_res_filt(uint8_t v) {
  res_filt_ = v;
  if (fmc_) core_.resonance = fmc_->resonance_row(v >> 4);
  filt_[0] = v & 1u;
  filt_[1] = v & 2u;
  filt_[2] = v & 4u;
  filt_ext_ = v & 8u;
  update_mixing();
}

void Filter::write_mode_vol(uint8_t v) {
  volume_value_ = v & 15u;
  lp_on_ = v & 0x10u;
  bp_on_ = v & 0x20u;
  hp_on_ = v & 0x40u;
  voice3_off_ = v & 0x80u;
  update_mixing();
}

void Filter::update_mixing() {
  if (!fmc_) return;  // bind() brings the settings in
  core_.volume = fmc_->volume_row(volume_value_);
  int summed = 0;
  int mixed = 0;
  for (int i = 0; i < 3; ++i) {
    const bool to_summer = filt_[i];
    // Switching voice 3 off only takes it out of the mixer; when routed to the filter it still
    // reaches the summer.
    const bool to_mixer = !filt_[i] && (i != 2 || !voice3_off_);
    summed += to_summer;
    mixed += to_mixer;
    core_.to_summer[i] = to_summer ? ~0u : 0u;
    core_.to_mixer[i] = to_mixer ? ~0u : 0u;
    core_.gain[i] = to_mixer ? mixer_gain_ : 1.0f;
  }
  // The external input counts as an input even at level 0. With only voice 1 filtered and low-pass
  // on, summed is 1 and mixed is 4: two voices, the external input and the low-pass output.
  if (filt_ext_) ++summed;
  else ++mixed;
  core_.summer_base = filt_ext_ ? normalise_summer(external_, 0) : 0u;
  core_.mixer_base = filt_ext_ ? 0u : normalise_mixer(external_, 0);
  core_.lp_mask = lp_on_ ? ~0u : 0u;
  core_.bp_mask = bp_on_ ? ~0u : 0u;
  core_.hp_mask = hp_on_ ? ~0u : 0u;
  mixed += int{lp_on_} + int{bp_on_} + int{hp_on_};
  // The tables have a block for each number of inputs, so the counts must agree with the masks set
  // above.
  core_.summer = fmc_->summer_block(summed);
  core_.summer_vgdt_2 = fmc_->summer_vgdt_2_block(summed);
  core_.mixer = fmc_->mixer_block(mixed);
}

void Filter::reset() {
  write_fc_lo(0);
  write_fc_hi(0);
  write_mode_vol(0);
  write_res_filt(0);
}

void Filter::set_external_input(float x) {
  external_ = x;
  // The external level is folded into the summer or mixer base there, so a new level has no effect
  // without this call.
  update_mixing();
}

// ---- 6581 ----

void Filter6581::bind() {
  if (bound()) return;
  const FilterModelConfig6581& fmc = bind_model();
  cutoff_table_ = fmc.cutoff_table();
  // Both integrators share this cache, so one set_vw call serves both.
  gates_ = std::make_unique<GateCache6581>(fmc, hp_int_.k_offset());
  hp_int_.attach(gates_.get());
  bp_int_.attach(gates_.get());
  // Comes last because it calls update_cutoff, which would skip the stored cutoff while gates_ is
  // still null.
  bind_tables(fmc);
}

void Filter6581::update_cutoff() {
  if (!gates_) return;  // bind() brings the cutoff in
  gates_->set_vw(cutoff_table_[cutoff_]);
}


// ---- 8580 ----

void Filter8580::bind() {
  if (!bound()) bind_tables(bind_model());
}

void Filter8580::update_cutoff() {
  if (!fmc_) return;  // bind() brings the cutoff in
  // DAC weights 0.00615 * 2^i for the set bits; a cutoff of 0 still passes half the lowest bit.
  double w = 0.003075;
  if (cutoff_ != 0) {
    // The half-bit default must be cleared before adding: cutoff 5 gives 0.00615 + 0.0246 =
    // 0.03075.
    w = 0.0;
    for (int i = 0; i < 11; ++i)
      if (cutoff_ & (1u << i)) w += 0.00615 * std::ldexp(1.0, i);
  }
  // Scaled by 2^17 and truncated to an integer, of which the low 16 bits are kept.
  const auto factor = static_cast<uint16_t>(static_cast<int64_t>(fmc_->curr_factor_coeff * 131072 * w));
  hp_int_.set_dac_current(factor);
  bp_int_.set_dac_current(factor);
}


}  // namespace sidchip
