/*
 * Lookup tables for the 6581 integrators' clock loop. The constructor fills those fixed by the
 * model; entries that also depend on vw or the summer block are outdated by advancing a
 * generation, not by clearing them.
 */
#include "csrc/sidchip/filter_gate.h"

#include <algorithm>

namespace sidchip {

GateCache6581::GateCache6581(const FilterModelConfig6581& fmc, int32_t k_offset)
    : ids_15_(fmc.vcr_n_ids_15.data()), vcr_gate_(fmc.vcr_gate.data()), n_vddt_(fmc.n_vddt()), k_offset_(k_offset) {
  std::fill(std::begin(charge_tag_), std::end(charge_tag_), uint16_t{0});
  std::fill(std::begin(summer_tag_), std::end(summer_tag_), uint16_t{0});
  std::copy(fmc.opamp_rev.begin(), fmc.opamp_rev.end(), rev_);
  const int64_t offset = int64_t{k_offset} - 32768;
  // m stands for nVg - vx + 65535, so clamping here spares the loop a range test on each load.
  for (int64_t m = 0; m < 2 * 65536; ++m) ids_wide_[m] = ids_15_[std::clamp<int64_t>(m - 65535 - offset, 0, 65535)];
  for (int64_t vx = 0; vx < 65536; ++vx) square_words_[vx] = (uint64_t{vgdt_square(n_vddt_, vx)} << 32) | 0xFFFFFFFFu;
  use_summer(fmc.summer_block(0));
  set_vw(0);
}

void GateCache6581::set_vw(uint16_t vw) noexcept {
  if (vw == vw_) return;
  vw_ = vw;
  const uint32_t d = static_cast<uint32_t>(n_vddt_ - vw);
  n_vddt_vw_2_ = (d * d) >> 1;
  advance_generation();
}

void GateCache6581::use_summer(const uint16_t* summer) noexcept {
  // Each Chain calls this when built, so an unchanged block must keep its filled entries.
  if (summer == summer_) return;
  summer_ = summer;
  advance_generation();
}

void GateCache6581::advance_generation() noexcept {
  // Tag 0 marks an entry as unfilled, so 65535 steps past 0 to 1.
  if (++generation_ != 0) return;
  // The tag wrapped: entries left from the generation about to be reused must not pass for current.
  std::fill(std::begin(charge_tag_), std::end(charge_tag_), uint16_t{0});
  std::fill(std::begin(summer_tag_), std::end(summer_tag_), uint16_t{0});
  generation_ = 1;
}

}  // namespace sidchip
