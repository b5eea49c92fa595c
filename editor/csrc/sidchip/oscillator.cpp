/*
 * Control writes turn the waveform bits into the rows, masks and countdowns that the per-cycle
 * code reads. The noise register moves in two steps, a latch and then shift_phase2(), paced by bit
 * 19 of the accumulator or by the test bit going on and off. A fade re-arms its countdown until
 * nothing is left to change.
 */
#include "csrc/sidchip/oscillator.h"

#include <utility>

namespace sidchip {

Oscillator::Oscillator() : tri_saw_(&wave_tables::tri_saw()) { reset(); }

void Oscillator::set_model(ChipModel model, std::shared_ptr<const PulldownTable> pulldown) {
  is6581_ = model == ChipModel::MOS6581;
  pulldown_ = std::move(pulldown);
}

void Oscillator::write_control(uint8_t v) {
  const uint32_t old_waveform = waveform_;
  const bool old_test = test_;
  test_ = (v & 0x08u) != 0;
  waveform_ = v >> 4;
  sync_ = (v & 0x02u) != 0;
  // Ring modulation replaces the triangle's top bit; the sawtooth ignores it.
  ring_mask_ = (v & 0x04u) && !(v & 0x20u) ? 0x800000u : 0u;

  if (waveform_ != old_waveform) {
    row_ = (*tri_saw_)[waveform_ & 3u].data();
    pulldown_row_ = nullptr;
    if (pulldown_) {
      // The noise bit is masked off, so waveforms 3 and 11 share a table; only the pulse looks at
      // it, 12 taking the last table and 4 none.
      switch (waveform_ & 7u) {
        case 3: pulldown_row_ = (*pulldown_)[0].data(); break;
        case 5: pulldown_row_ = (*pulldown_)[1].data(); break;
        case 6: pulldown_row_ = (*pulldown_)[2].data(); break;
        case 7: pulldown_row_ = (*pulldown_)[3].data(); break;
        case 4: if (waveform_ & 8u) pulldown_row_ = (*pulldown_)[4].data(); break;
        default: break;
      }
    }
    no_noise_ = (waveform_ & 8u) ? 0u : 0xFFFu;
    no_noise_or_noise_output_ = no_noise_ | noise_output_;
    no_pulse_ = (waveform_ & 4u) ? 0u : 0xFFFu;
    if (waveform_ == 0) floating_countdown_ = is6581_ ? 54000 : 800000;
    top_bit_pulldown_ = is6581_ && (waveform_ & 2u);
  }

  if (test_ != old_test) {
    if (test_) {
      // Clearing the test bit shifts from this latch, so the pending pipeline is dropped below.
      shift_latch_ = shift_register_;
      accumulator_ = 0;
      shift_reset_countdown_ = is6581_ ? 50000 : 986000;
      shift_pipeline_ = 0;
    } else {
      shift_phase2(old_waveform, waveform_);
    }
  }
}

void Oscillator::shift_phase2(uint32_t o, uint32_t n) {
  const bool swap_tri_saw = ((o & 3u) == 1 && (n & 3u) == 2) || ((o & 3u) == 2 && (n & 3u) == 1);
  // Combined noise feeds its output back into the taps: 9 to 9 does, plain noise (8 to 8) does
  // not, and a change to 8 does only from 15.
  if (o > 8 && n >= 8 && (n != 8 || o == 15) && o != 12 && n != 12 && !(is6581_ && swap_tri_saw)) {
    shift_latch_ = (shift_register_ & ~noise_taps::kMask) | noise_taps::from_output(waveform_output_);
  }
  // Chip order: shift left, bit 0 = (bit 22 | test-or-reset) ^ bit 17.
  const uint32_t feedback = ((shift_latch_ >> 5) ^ ((test_or_reset_ ? 1u : 0u) | shift_latch_)) & 1u;
  shift_register_ = (shift_latch_ >> 1) | (feedback << 22);
  set_noise_output();
}

void Oscillator::advance_noise_clock(uint32_t n) {
  // Bit 19 rises at the cycle c where floor((acc + 2^19 + (c + 1) f) / 2^20) steps up (the 24-bit
  // wrap removes whole multiples of 2^20, so it changes nothing); a rise sets the two-cycle pipeline,
  // which otherwise counts down one step a cycle.
  const uint32_t f = frequency_;
  const uint32_t u = accumulator_ + 0x80000u;
  uint32_t c = 0;  // cycles done
  auto count_down = [&](uint32_t cycles) {
    for (uint32_t i = 0; i < cycles && shift_pipeline_ != 0; ++i) step_noise_pipeline();
  };
  if (f != 0) {
    // The accumulator must still hold its start value here. From 0 with f = 0x1000, u is 0x80000
    // and the boundary 0x100000, so the rise falls in cycle 127, counted from 0.
    uint32_t boundary = ((u >> 20) + 1) << 20;
    for (;;) {
      const uint32_t rise = (boundary - u + f - 1) / f - 1;  // the cycle of the next rise
      if (rise >= n) break;
      count_down(rise - c);
      shift_pipeline_ = 2;
      c = rise + 1;
      boundary += 1u << 20;
    }
  }
  count_down(n - c);
}

void Oscillator::shift_register_bit_fade() {
  // Ones spread down from bit 22, one place a fade, so an all-zero register takes 23 fades to
  // fill.
  shift_register_ |= (shift_register_ >> 1) | 0x400000u;
  if (shift_register_ != 0x7FFFFFu) shift_reset_countdown_ = is6581_ ? 15000 : 314300;
}

void Oscillator::waveform_bit_fade() {
  // A bit survives only if the one above it is set: 0xFFF fades to 0x7FF, then 0x3FF.
  waveform_output_ &= waveform_output_ >> 1;
  osc3_ = waveform_output_;
  if (waveform_output_ != 0) floating_countdown_ = is6581_ ? 1400 : 50000;
}

void Oscillator::reset() {
  frequency_ = 0;
  pulse_width_ = 0;
  osc3_ = 0;
  waveform_ = 0;
  test_ = sync_ = top_bit_rising_ = top_bit_pulldown_ = false;
  row_ = (*tri_saw_)[0].data();
  pulldown_row_ = nullptr;
  ring_mask_ = 0;
  no_noise_ = no_pulse_ = pulse_output_ = 0xFFF;
  waveform_output_ = 0;
  shift_reset_countdown_ = floating_countdown_ = 0;
  test_or_reset_ = true;
  shift_latch_ = 0x7FFFFF;
  // This is the all-ones latch shifted once with test_or_reset_ set: the feedback is 1 ^ 1 = 0,
  // and the clear bit 22 makes the noise output 0xFE0.
  shift_register_ = 0x3FFFFF;
  noise_output_ = 0xFE0;
  no_noise_or_noise_output_ = 0xFFF;
  shift_pipeline_ = 0;
}

Oscillator::Snapshot Oscillator::snapshot() const {
  // The values are matched by position, so their order must follow Snapshot's members; swapping
  // two of the same type would still compile.
  return {row_, pulldown_row_, pulse_width_, shift_register_, shift_latch_, shift_pipeline_, ring_mask_,
          no_noise_, noise_output_, no_noise_or_noise_output_, no_pulse_, pulse_output_, waveform_output_,
          accumulator_, frequency_, tri_saw_pipeline_, osc3_, shift_reset_countdown_, floating_countdown_,
          waveform_, test_, sync_, test_or_reset_, top_bit_rising_, is6581_, top_bit_pulldown_};
}

}  // namespace sidchip
