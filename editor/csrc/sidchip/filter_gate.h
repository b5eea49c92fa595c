#pragma once
// What the 6581 filter's clock loop looks up, in one block per filter so the loop reaches all of it
// through one register: the integrators' VCR gate value at the current cutoff, with the drain-side
// current it draws, by what determines their input (the summer's index for the high-pass
// integrator, the high-pass charge for the band-pass one), each with its input's Vgdt^2; the VCR
// current held out for the source side, each output's Vgdt^2 and the op-amp inverse (the fills read
// the model's VCR gate and current tables). The gate entries are filled on first use
// after a change of cutoff or summer table (players write the cutoff every frame, and a frame meets
// only a few thousand inputs), a run of them at a time; a generation number, kept per run,
// invalidates them all.

#include "csrc/sidchip/filter_model.h"

#include <algorithm>
#include <cstdint>

namespace sidchip {

// nVg = vcr_gate[((Vddt - Vw)^2 / 2 + Vgdt^2 / 2) >> 16] for an input's Vgdt^2 (wrapped at 32 bits).
[[gnu::always_inline]] inline uint16_t vcr_gate_of_square(const uint16_t* vcr_gate, uint32_t n_vddt_vw_2, uint32_t vgdt_2) {
  return vcr_gate[(n_vddt_vw_2 + (vgdt_2 >> 1)) >> 16];
}
// Vgdt^2 = (nVddt - vi)^2, wrapping at 32 bits.
[[gnu::always_inline]] inline uint32_t vgdt_square(int32_t n_vddt, int64_t vi) {
  const uint32_t vgdt = static_cast<uint32_t>(n_vddt) - static_cast<uint32_t>(vi);
  return vgdt * vgdt;
}

// A table's address moved by `offset` entries of T, as an integer the optimiser cannot see into. The
// clock loop finds such an address while it waits on the feedback value, which then indexes it
// straight in the load's addressing; without the barrier the compiler folds the two into one index
// and puts its addition back on the feedback chain. The loads stay inside the tables. Measured
// side by side (medians of 5, loaded 8-core machine): a held 6581 note at 48 kHz runs about 6 %
// faster with the barrier (49x against 46x real time); on the player's real register traffic the
// two are level (46x).
template <class T>
[[gnu::always_inline]] inline uintptr_t opaque_address(const T* table, int64_t offset) noexcept {
  uintptr_t at = reinterpret_cast<uintptr_t>(table) + static_cast<uintptr_t>(offset) * sizeof(T);
#if defined(__GNUC__)
  asm("" : "+r"(at));
#endif
  return at;
}
template <class T>
[[gnu::always_inline]] inline const T& at_address(uintptr_t at, int64_t index) noexcept {
  return *reinterpret_cast<const T*>(at + static_cast<uintptr_t>(index) * sizeof(T));
}

// Used by the thread that clocks the filter only; allocates nothing after construction.
class GateCache6581 {
 public:
  // A gate value nVg and the 16-bit VCR current at kVgt - vi + 32768 (kVgt = nVg - nVmin - nVt) for
  // the entry's input vi: the drain-side current, so the integrator's step needs one current lookup,
  // not two; and the input's Vgdt^2, in the high half of the entry's 8-byte word, so the step's snake
  // current reads it from the same address. Valid while its run's tag equals the generation. The
  // fields are read apart, so the gate value comes straight from its load, with no masking after it.
  struct Entry {
    uint16_t gate;
    uint16_t ir;
    uint32_t vgdt_2;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  static_assert(sizeof(Entry) == 8);
  // The largest summer block sums four inputs, the resonance and the low-pass value.
  static constexpr uint32_t kSummerMax = 6 * 65536;
  // j = vc >> 14 of an integrator, whose charge vc stays within +-2^30.
  static constexpr int64_t kChargeMin = -65536, kChargeCount = 131072;
  // A miss fills the aligned run of kFill entries around it: inputs drift, so the neighbours are
  // likely next, and one mispredicted branch then serves them all.
  static constexpr uint32_t kFill = 32;

  // k_offset: the integrators' nVmin + nVt, by which the current table's index is nVg less the input.
  GateCache6581(const FilterModelConfig6581& fmc, int32_t k_offset);
  GateCache6581(const GateCache6581&) = delete;
  GateCache6581& operator=(const GateCache6581&) = delete;

  // The cutoff's gate voltage Vw; a different value starts a new generation.
  void set_vw(uint16_t vw) noexcept;
  // The summer block the high-pass gate values are for; a different one starts a new generation.
  void use_summer(const uint16_t* summer) noexcept;
  uint16_t generation() const noexcept { return generation_; }

  // The entry for summer entry i as the high-pass integrator's input, of this generation.
  [[gnu::always_inline]] const Entry& entry_of_summer(uint32_t i, uint16_t generation) noexcept {
    make_summer_current(i, generation);
    return by_summer_[i];
  }
  // Fills entry i's run if it is not of this generation.
  [[gnu::always_inline]] void make_summer_current(uint32_t i, uint16_t generation) noexcept {
    if (summer_tag_[i / kFill] != generation) [[unlikely]] fill_summer(i, generation);
  }
  // The entries by summer index; entry_of_summer checks and fills.
  const Entry* summer_entries() const noexcept { return by_summer_; }
  // The entry for the input rev[j >> 1] - j, the band-pass integrator's input when j is the
  // high-pass integrator's charge >> 14, of this generation.
  [[gnu::always_inline]] const Entry& entry_of_charge(int64_t j, uint16_t generation) noexcept {
    make_charge_current(j, generation);
    return charge(j);
  }
  // Fills the run of the entry for j if it is not of this generation.
  [[gnu::always_inline]] void make_charge_current(int64_t j, uint16_t generation) noexcept {
    if (charge_tag_[run_of_charge(j)] != generation) [[unlikely]] fill_charge(j, generation);
  }
  // The address of the entry for j = 0, so that the entry for j is j entries on.
  uintptr_t charge_entries() const noexcept { return reinterpret_cast<uintptr_t>(by_charge_ - kChargeMin); }
  // Op-amp inverse table entry for vc >> 15 (within +-32768).
  [[gnu::always_inline]] int32_t opamp_rev(int64_t v) const noexcept { return rev_[v + 32768]; }
  // For an integrator's output vx (within 0 to 65535), the address from which the source-side
  // current of gate value g, 16 bits of trunc(uCox * VCR current table entry
  // clamp(g - vx - offset, 0, 65535)) << 15 with offset the integrators' nVmin + nVt - 32768, is g
  // entries on: the table held out on both sides with its end values over every g and vx, so the
  // step needs no test of the index.
  [[gnu::always_inline]] uintptr_t source_currents(int64_t vx) const noexcept {
    return opaque_address(ids_wide_ + 65535, -vx);
  }
  // (Vgdt^2 of the input vx) << 32 with all ones below, for vx within 0 to 65535.
  [[gnu::always_inline]] uint64_t square_word(int64_t vx) const noexcept { return square_words_[vx]; }

  // The gate value straight from the formula, for an input vi.
  uint16_t gate(int64_t vi) const noexcept { return vcr_gate_of_square(vcr_gate_, n_vddt_vw_2_, vgdt_square(n_vddt_, vi)); }
  int64_t input_of_charge(int64_t j) const noexcept { return opamp_rev(j >> 1) - j; }

 private:
  Entry& charge(int64_t j) noexcept { return by_charge_[j - kChargeMin]; }
  static uint64_t run_of_charge(int64_t j) noexcept { return static_cast<uint64_t>(j - kChargeMin) / kFill; }
  // The gate value for input vi, the drain-side current it draws and the input's Vgdt^2.
  Entry packed(int64_t vi) const noexcept {
    const uint32_t vgdt_2 = vgdt_square(n_vddt_, vi);
    const uint16_t g = vcr_gate_of_square(vcr_gate_, n_vddt_vw_2_, vgdt_2);
    const int64_t at = std::clamp<int64_t>(int64_t{g} - vi - k_offset_ + 32768, 0, 65535);
    return {g, static_cast<uint16_t>(ids_15_[at] >> 15), vgdt_2};
  }
  // Out of line, so the clock loop keeps only the calls.
  [[gnu::noinline]] void fill_summer(uint32_t i, uint16_t generation) noexcept {
    const uint32_t first = i & ~(kFill - 1);
    for (uint32_t k = first; k < first + kFill; ++k) by_summer_[k] = packed(summer_[k]);
    summer_tag_[i / kFill] = generation;
  }
  [[gnu::noinline]] void fill_charge(int64_t j, uint16_t generation) noexcept {
    const int64_t first = j & ~int64_t{kFill - 1};
    for (int64_t k = first; k < first + kFill; ++k) charge(k) = packed(input_of_charge(k));
    charge_tag_[run_of_charge(j)] = generation;
  }
  void advance_generation() noexcept;

  // Neither entry table is cleared: an entry is read only after its run is filled, so the pages no
  // input reaches are never touched.
  Entry by_summer_[kSummerMax];
  uint16_t summer_tag_[kSummerMax / kFill];
  Entry by_charge_[kChargeCount];
  uint16_t charge_tag_[kChargeCount / kFill];
  const int32_t* ids_15_;  // the model's VCR current table << 15, read by the fills alone
  int32_t ids_wide_[2 * 65536];  // ids_15_ at clamp(m - 65535 - offset, 0, 65535) for entry m
  uint64_t square_words_[65536];
  const uint16_t* vcr_gate_;  // the model's, read by the fills alone
  uint16_t rev_[65536];
  const uint16_t* summer_ = nullptr;
  uint32_t n_vddt_vw_2_ = 0;
  int32_t n_vddt_;
  int32_t k_offset_;
  int32_t vw_ = -1;  // none yet
  uint16_t generation_ = 0;  // runs start with tag 0, so the first set_vw makes them all stale
};

}  // namespace sidchip
