#pragma once
// One voice's waveform generator: 24-bit phase accumulator, 23-bit noise register, pulse comparator,
// combined waveforms and the floating-output and shift-register fades of the real chips.

#include "csrc/sidchip/wave_tables.h"

#include <cstdint>

namespace sidchip {

class Oscillator {
 public:
  // Every field, for whole-state comparisons.
  struct Snapshot {
    const uint16_t* row;
    const uint16_t* pulldown_row;
    uint32_t pulse_width, shift_register, shift_latch;
    int32_t shift_pipeline;
    uint32_t ring_mask, no_noise, noise_output, no_noise_or_noise_output, no_pulse, pulse_output, waveform_output;
    uint32_t accumulator, frequency, tri_saw_pipeline, osc3;
    int32_t shift_reset_countdown, floating_countdown;
    uint32_t waveform;
    bool test, sync, test_or_reset, top_bit_rising, is6581, top_bit_pulldown;
    bool operator==(const Snapshot&) const = default;
  };

  Oscillator();

  void set_ring_source(const Oscillator* source) { ring_source_ = source; }
  // Chip model selection: the rows follow at the next waveform change or reset.
  void set_model(ChipModel model, std::shared_ptr<const PulldownTable> pulldown);

  void write_frequency_lo(uint8_t v) { frequency_ = (frequency_ & 0xFF00u) | v; }
  void write_frequency_hi(uint8_t v) { frequency_ = (frequency_ & 0x00FFu) | (uint32_t{v} << 8); }
  void write_pulse_width_lo(uint8_t v) { pulse_width_ = (pulse_width_ & 0xF00u) | v; }
  void write_pulse_width_hi(uint8_t v) { pulse_width_ = (pulse_width_ & 0x0FFu) | ((uint32_t{v} & 0x0Fu) << 8); }
  void write_control(uint8_t v);

  [[gnu::always_inline]] inline void clock();
  [[gnu::always_inline]] inline void output();
  // Hard sync of `target` by this oscillator, `source` being this oscillator's own sync source.
  void synchronize(Oscillator& target, const Oscillator& source) const {
    if (top_bit_rising_ && target.sync_ && !(sync_ && source.top_bit_rising_)) target.accumulator_ = 0;
  }
  void reset();

  uint32_t accumulator() const { return accumulator_; }
  uint32_t frequency() const { return frequency_; }
  uint32_t waveform() const { return waveform_; }
  uint32_t waveform_output() const { return waveform_output_; }
  uint32_t osc3() const { return osc3_; }
  uint32_t shift_register() const { return shift_register_; }
  bool test() const { return test_; }
  bool sync() const { return sync_; }
  bool top_bit_rising() const { return top_bit_rising_; }
  Snapshot snapshot() const;

 private:
  void shift_phase2(uint32_t old_bits, uint32_t new_bits);
  void set_noise_output() {
    const uint32_t s = shift_register_;
    noise_output_ = ((s & (1u << 2)) << 9) | ((s & (1u << 4)) << 6) | ((s & (1u << 8)) << 1) |
                    ((s & (1u << 11)) >> 3) | ((s & (1u << 13)) >> 6) | ((s & (1u << 17)) >> 11) |
                    ((s & (1u << 20)) >> 15) | ((s & (1u << 22)) >> 18);
    no_noise_or_noise_output_ = no_noise_ | noise_output_;
  }
  [[gnu::always_inline]] inline void write_shift_register();
  void shift_register_bit_fade();
  void waveform_bit_fade();

  const TriSawTable* tri_saw_;
  std::shared_ptr<const PulldownTable> pulldown_;
  const uint16_t* row_ = nullptr;
  const uint16_t* pulldown_row_ = nullptr;
  uint32_t pulse_width_ = 0;
  uint32_t shift_register_ = 0;  // reversed: stored bit 22 is the chip's bit 0
  uint32_t shift_latch_ = 0;
  int32_t shift_pipeline_ = 0;
  uint32_t ring_mask_ = 0;
  uint32_t no_noise_ = 0, noise_output_ = 0, no_noise_or_noise_output_ = 0;
  uint32_t no_pulse_ = 0, pulse_output_ = 0, waveform_output_ = 0;
  uint32_t accumulator_ = 0x555555;
  uint32_t frequency_ = 0;
  uint32_t tri_saw_pipeline_ = 0x555;
  uint32_t osc3_ = 0;
  int32_t shift_reset_countdown_ = 0;
  int32_t floating_countdown_ = 0;
  uint32_t waveform_ = 0;
  bool test_ = false, sync_ = false, test_or_reset_ = false, top_bit_rising_ = false;
  bool is6581_ = false, top_bit_pulldown_ = false;
  const Oscillator* ring_source_ = this;
};

namespace noise_taps {
// Stored shift-register bits that feed the noise output's bits 11 .. 4.
constexpr uint32_t kMask = (1u << 2) | (1u << 4) | (1u << 8) | (1u << 11) | (1u << 13) | (1u << 17) |
                           (1u << 20) | (1u << 22);
// Places waveform output bits 11 .. 4 at the register's tap positions.
constexpr uint32_t from_output(uint32_t w) {
  return ((w & 0x800u) >> 9) | ((w & 0x400u) >> 6) | ((w & 0x200u) >> 1) | ((w & 0x100u) << 3) |
         ((w & 0x080u) << 6) | ((w & 0x040u) << 11) | ((w & 0x020u) << 15) | ((w & 0x010u) << 18);
}
}  // namespace noise_taps

inline void Oscillator::clock() {
  if (test_) {
    if (shift_reset_countdown_ != 0 && --shift_reset_countdown_ == 0) {
      shift_register_bit_fade();
      shift_latch_ = shift_register_;
      set_noise_output();
    }
    test_or_reset_ = true;
    pulse_output_ = 0xFFF;
    return;
  }
  const uint32_t old = accumulator_;
  accumulator_ = (old + frequency_) & 0xFFFFFFu;
  const uint32_t risen = ~old & accumulator_;
  top_bit_rising_ = (risen & 0x800000u) != 0;
  // Bit 19 of the accumulator clocks the noise register, two cycles later.
  if (risen & 0x080000u) {
    shift_pipeline_ = 2;
  } else if (shift_pipeline_ != 0) {
    --shift_pipeline_;
    if (shift_pipeline_ == 1) {
      shift_latch_ = shift_register_;
      test_or_reset_ = false;
    } else if (shift_pipeline_ == 0) {
      shift_phase2(waveform_, waveform_);
    }
  }
}

inline void Oscillator::write_shift_register() {
  if (waveform_ <= 8) return;
  if (shift_pipeline_ == 1 || test_) {
    noise_output_ = waveform_output_;
  } else {
    noise_output_ &= waveform_output_;
    shift_register_ &= ~noise_taps::kMask | noise_taps::from_output(waveform_output_);
  }
  no_noise_or_noise_output_ = noise_output_ | no_noise_;
}

inline void Oscillator::output() {
  if (waveform_ != 0) {
    const uint32_t index = (accumulator_ ^ (~ring_source_->accumulator_ & ring_mask_)) >> 12;
    const uint32_t mask = (no_pulse_ | pulse_output_) & no_noise_or_noise_output_;
    waveform_output_ = row_[index] & mask;
    if (pulldown_row_) waveform_output_ = pulldown_row_[waveform_output_];
    if (!is6581_ && (waveform_ & 3u)) {
      // The 8580 reads OSC3 half a cycle late.
      osc3_ = tri_saw_pipeline_ & mask;
      if (pulldown_row_) osc3_ = pulldown_row_[osc3_];
      tri_saw_pipeline_ = row_[index];
    } else {
      osc3_ = waveform_output_;
    }
    if (top_bit_pulldown_ && !(waveform_output_ & 0x800u)) {
      top_bit_rising_ = false;
      accumulator_ &= 0x7FFFFFu;
    }
    write_shift_register();
  } else if (floating_countdown_ != 0 && --floating_countdown_ == 0) {
    waveform_bit_fade();
  }
  pulse_output_ = (accumulator_ >> 12) >= pulse_width_ ? 0xFFFu : 0u;
}

}  // namespace sidchip
