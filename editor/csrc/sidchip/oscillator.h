#pragma once
// One voice's waveform generator: 24-bit phase accumulator, 23-bit noise register, pulse comparator,
// combined waveforms and the floating-output and shift-register fades of the real chips.

#include "csrc/sidchip/wave_tables.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  const Oscillator& ring_source() const { return *ring_source_; }
  // Chip model selection: the rows follow at the next waveform change or reset.
  void set_model(ChipModel model, std::shared_ptr<const PulldownTable> pulldown);

  void write_frequency_lo(uint8_t v) { frequency_ = (frequency_ & 0xFF00u) | v; }
  void write_frequency_hi(uint8_t v) { frequency_ = (frequency_ & 0x00FFu) | (uint32_t{v} << 8); }
  void write_pulse_width_lo(uint8_t v) { pulse_width_ = (pulse_width_ & 0xF00u) | v; }
  void write_pulse_width_hi(uint8_t v) { pulse_width_ = (pulse_width_ & 0x0FFu) | ((uint32_t{v} & 0x0Fu) << 8); }
  void write_control(uint8_t v);

  [[gnu::always_inline]] inline void clock();
  [[gnu::always_inline]] inline void output() { output_with_ring(ring_source_->accumulator_); }
  // output() with the ring source's accumulator given.
  [[gnu::always_inline]] inline void output_with_ring(uint32_t source_accumulator);
  // True when this oscillator's accumulator only ever adds its frequency (or stands still under the
  // test bit) until the next register write or sync: no output can pull its top bit down.
  // (The plain sawtooth's output carries the accumulator's own top bit, so its pull-down changes nothing.)
  bool accumulator_is_plain() const { return !top_bit_pulldown_ || waveform_ == 2; }
  // True when render_plain() can run the next cycles: no test bit, no noise, and a plain accumulator.
  bool renders_plain() const { return !test_ && waveform_ != 0 && waveform_ < 8 && accumulator_is_plain(); }
  // Runs n cycles (at most kMaxRender) while renders_plain(), the ring source being plain from
  // `source` with step `source_step`, calling each(k, waveform output, OSC3) for cycle k in order.
  // The whole state after it is as after n cycles of clock() and output().
  // (512: the clock loop's stretches, which a longer one amortises the per-stretch work over, up to the
  // largest block the resampler takes; 256 ran the consultant traffic 3 % slower.)
  static constexpr uint32_t kMaxRender = 512;
  template <class Each>
  [[gnu::always_inline]] inline void render_plain(uint32_t n, uint32_t source, uint32_t source_step, Each&& each);
  // render_plain() for a waveform other than the pulse alone, writing for each cycle in place of its
  // output w the value `by_index[i]` where w is the row's (and pull-down's) value at accumulator top i,
  // or `low` where the pulse (if the waveform has it) holds the output at 0. One lookup a cycle where
  // render_plain() makes two or three; the state after it is the same.
  inline void render_by_index(uint32_t n, uint32_t source, uint32_t source_step, const uint16_t* by_index, uint16_t low,
                              uint16_t* out);
  const uint16_t* row() const { return row_; }
  const uint16_t* pulldown_row() const { return pulldown_row_; }
  // The pulse alone (its output is 0 or 0xFFF): render_pulse() can run it.
  bool pulse_alone() const { return waveform_ == 4; }
  // render_plain() for the pulse alone, writing for each cycle `high` where the output is 0xFFF and
  // `low` where it is 0.
  inline void render_pulse(uint32_t n, uint16_t low, uint16_t high, uint16_t* out);
  // With no waveform selected and no test bit the output holds (floating) and the accumulator runs
  // plain: the cycles from now through which the output stays as it is (the floating output's fade
  // comes in the cycle after them), else 0.
  uint32_t floating_hold() const {
    if (test_ || waveform_ != 0) return 0;
    return floating_countdown_ == 0 ? UINT32_MAX : static_cast<uint32_t>(floating_countdown_) - 1;
  }
  // Runs m cycles (0 < m <= floating_hold(), m <= kMaxRender) at once; the whole state after it is as
  // after m cycles of clock() and output().
  void skip_floating(uint32_t m) {
    skip_held(m);
    if (floating_countdown_ != 0) floating_countdown_ -= static_cast<int32_t>(m);
  }
  // The noise alone without the test bit: its output is the noise register's and changes only when
  // the register shifts, two cycles after bit 19 of the accumulator rises. The cycles from now
  // through which the output stays as it is (0 when it may change in the next).
  uint32_t noise_hold() const {
    if (test_ || waveform_ != 8) return 0;
    // The output is not yet the register's in the cycle after a waveform change.
    if (waveform_output_ != no_noise_or_noise_output_ || osc3_ != waveform_output_) return 0;
    if (shift_pipeline_ != 0) return shift_pipeline_ == 2 ? 1u : 0u;
    if (frequency_ == 0) return UINT32_MAX;
    const uint32_t u = accumulator_ + 0x80000u;
    const uint32_t boundary = ((u >> 20) + 1) << 20;
    return (boundary - u + frequency_ - 1) / frequency_ + 1;  // the next rise's cycle, plus two
  }
  // Runs m cycles (0 < m <= noise_hold(), m <= kMaxRender) at once, as skip_floating.
  void skip_noise(uint32_t m) { skip_held(m); }
  // Under the test bit without ring modulation a cycle reads nothing but this oscillator's state, and
  // a cycle or two after a change leaves it as it found it but for the countdowns of the shift
  // register's reset and (with no waveform) the floating output: settled_since() says whether the
  // cycle after `before` did so. The cycles from now through which only the countdowns count
  // (the next fade comes in the cycle after them):
  uint32_t countdown_hold() const {
    uint32_t h = UINT32_MAX;
    if (shift_reset_countdown_ != 0) h = static_cast<uint32_t>(shift_reset_countdown_) - 1;
    if (waveform_ == 0 && floating_countdown_ != 0) h = std::min(h, static_cast<uint32_t>(floating_countdown_) - 1);
    return h;
  }
  bool test_alone() const { return test_ && ring_mask_ == 0; }
  bool settled_since(Snapshot before) const {
    before.shift_reset_countdown = shift_reset_countdown_;
    before.floating_countdown = floating_countdown_;
    return snapshot() == before;
  }
  // Runs m settled cycles (0 < m <= countdown_hold()) at once.
  void skip_countdowns(uint32_t m) {
    if (shift_reset_countdown_ != 0) shift_reset_countdown_ -= static_cast<int32_t>(m);
    if (waveform_ == 0 && floating_countdown_ != 0) floating_countdown_ -= static_cast<int32_t>(m);
  }
  // One cycle of clock() and output(), its ring source's accumulator (after its own clock) given.
  [[gnu::always_inline]] void step(uint32_t source_accumulator) {
    clock();
    output_with_ring(source_accumulator);
  }
  // True when the ring source's top bit reaches this oscillator's output.
  bool reads_ring_source() const { return ring_mask_ != 0; }
  // The step the accumulator takes each cycle while it is plain.
  uint32_t plain_step() const { return test_ ? 0u : frequency_; }
  // Runs `n` cycles of clock() and output() for this oscillator alone, its ring source being plain
  // with accumulator `source` and step `source_step`; calls each(k, waveform output, osc3) after cycle k.
  template <class Each>
  [[gnu::always_inline]] inline void run_alone(uint32_t n, uint32_t source, uint32_t source_step, Each&& each);
  // Runs n cycles (at most kMaxRender) of clock() and output() for this oscillator alone, its ring
  // source being plain as for run_alone, by the shortest way its state allows (held outputs at once).
  inline void run_without_output(uint32_t n, uint32_t source, uint32_t source_step);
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
  // m cycles of an accumulator running plain whose output holds.
  void skip_held(uint32_t m) {
    advance_noise_clock(m);
    end_plain(accumulator_, m);
  }
  // run_alone for a 6581 waveform with the sawtooth: an output without the top bit clears the
  // accumulator's (the 6581 reads OSC3 in the same cycle).
  template <bool kPulldown, class Each>
  [[gnu::always_inline]] inline void run_pulled_down(uint32_t n, uint32_t source, uint32_t source_step, Each& each);
  template <bool kPulldown, bool kLate, bool kPulse, class Each>
  [[gnu::always_inline]] inline void render_rows(uint32_t n, const uint16_t* index, const uint16_t* pulse, Each& each);
  // The row index of each of the next n plain cycles (the accumulator's top 12 bits, the ring
  // source's top bit replacing its top bit under ring modulation).
  [[gnu::always_inline]] inline void row_indices(uint32_t n, uint32_t source, uint32_t source_step,
                                                 uint16_t* index) const;
  // The noise register's clocking over the next n cycles of a running accumulator.
  void advance_noise_clock(uint32_t n);
  // The accumulator, its top bit's rise and the pulse comparison after n plain cycles from acc.
  inline void end_plain(uint32_t acc, uint32_t n);
  void step_noise_pipeline() {
    if (--shift_pipeline_ == 1) {
      shift_latch_ = shift_register_;
      test_or_reset_ = false;
    } else if (shift_pipeline_ == 0) {
      shift_phase2(waveform_, waveform_);
    }
  }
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

namespace accumulator_run {
// Calls eight(k, tops of k .. k + 3, tops of k + 4 .. k + 7) for each whole eight, then one(k, top)
// for the rest, where the top of k is the top 12 bits of (start + k * f) & 0xFFFFFF, for k < n
// (start + n * f < 2^32).
template <class Eight, class One>
[[gnu::always_inline]] inline void each_top(uint32_t start, uint32_t f, uint32_t n, Eight&& eight, One&& one) {
  uint32_t k = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0xFFFFFF);
  const __m128i step = _mm_set1_epi32(static_cast<int>(8 * f));
  __m128i a = _mm_setr_epi32(static_cast<int>(start), static_cast<int>(start + f), static_cast<int>(start + 2 * f),
                             static_cast<int>(start + 3 * f));
  __m128i b = _mm_add_epi32(a, _mm_set1_epi32(static_cast<int>(4 * f)));
  for (; k + 8 <= n; k += 8) {
    eight(k, _mm_srli_epi32(_mm_and_si128(a, mask), 12), _mm_srli_epi32(_mm_and_si128(b, mask), 12));
    a = _mm_add_epi32(a, step);
    b = _mm_add_epi32(b, step);
  }
#else
  (void)eight;
#endif
  for (; k < n; ++k) one(k, ((start + k * f) & 0xFFFFFFu) >> 12);
}

// out[k] = the top of k.
inline void tops(uint32_t start, uint32_t f, uint32_t n, uint16_t* out) {
  each_top(
      start, f, n,
      [out]([[maybe_unused]] uint32_t k, [[maybe_unused]] auto lo, [[maybe_unused]] auto hi) {
#if defined(__SSE2__)
        // Both halves are below 4096, so the signed pack is exact.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(lo, hi));
#endif
      },
      [out](uint32_t k, uint32_t top) { out[k] = static_cast<uint16_t>(top); });
}

// out[k] = high where the top of k reaches pw, else low. The top of k reaches pw exactly where
// (start + k * f) mod 2^24 reaches pw << 12, and that changes only where the accumulator reaches it or
// wraps, a few times a stretch at most: each run between those cycles is found by a division and filled.
inline void compare(uint32_t start, uint32_t f, uint32_t pw, uint16_t low, uint16_t high, uint32_t n, uint16_t* out) {
  const uint32_t edge = pw << 12;
  for (uint32_t k = 0; k < n;) {
    const uint32_t a = (start + k * f) & 0xFFFFFFu;
    const bool on = a >= edge;
    // Cycles until the next change: the wrap while on, reaching the edge while off.
    const uint32_t to = on ? 0x1000000u - a : edge - a;
    const uint32_t run = f == 0 ? n - k : std::min(n - k, (to + f - 1) / f);
    std::fill_n(out + k, run, on ? high : low);
    k += run;
  }
}
}  // namespace accumulator_run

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
    step_noise_pipeline();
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

template <class Each>
inline void Oscillator::run_alone(uint32_t n, uint32_t source, uint32_t source_step, Each&& each) {
  // A 6581 waveform with the sawtooth (without noise or the test bit) runs on locals; render_plain
  // serves the other waveforms without noise.
  if (!test_ && waveform_ != 0 && waveform_ < 8 && top_bit_pulldown_) {
    if (pulldown_row_) run_pulled_down<true>(n, source, source_step, each);
    else run_pulled_down<false>(n, source, source_step, each);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    clock();
    source = (source + source_step) & 0xFFFFFFu;
    output_with_ring(source);
    each(k, waveform_output_, osc3_);
  }
}

inline void Oscillator::run_without_output(uint32_t n, uint32_t source, uint32_t source_step) {
  auto one = [&](uint32_t k) { step((source + (k + 1) * source_step) & 0xFFFFFFu); };
  // Each hold runs its cycles at once, and the cycle that ends it (a fade or a shift) alone.
  auto by_holds = [&](auto&& hold, auto&& skip) {
    for (uint32_t k = 0; k < n;) {
      const uint32_t m = std::min(n - k, hold());
      if (m == 0) {
        one(k++);
      } else {
        skip(m);
        k += m;
      }
    }
  };
  if (floating_hold() != 0) {
    by_holds([this] { return floating_hold(); }, [this](uint32_t m) { skip_floating(m); });
  } else if (noise_hold() != 0) {
    by_holds([this] { return noise_hold(); }, [this](uint32_t m) { skip_noise(m); });
  } else if (test_alone()) {
    // Settled once a cycle leaves the state as it found it but for the countdowns.
    bool settled = false;
    for (uint32_t k = 0; k < n;) {
      const uint32_t m = settled ? std::min(n - k, countdown_hold()) : 0;
      if (m == 0) {
        const Snapshot before = snapshot();
        one(k++);
        settled = settled_since(before);
      } else {
        skip_countdowns(m);
        k += m;
      }
    }
  } else if (renders_plain()) {
    alignas(64) uint16_t out[kMaxRender];
    if (pulse_alone()) render_pulse(n, 0, 0, out);
    else render_plain(n, source, source_step, [](uint32_t, uint32_t, uint32_t) {});
  } else {
    run_alone(n, source, source_step, [](uint32_t, uint32_t, uint32_t) {});
  }
}

template <bool kPulldown, class Each>
inline void Oscillator::run_pulled_down(uint32_t n, uint32_t source, uint32_t source_step, Each& each) {
  uint32_t acc = accumulator_;
  const uint32_t frequency = frequency_, pulse_width = pulse_width_, ring_mask = ring_mask_, no_pulse = no_pulse_;
  const uint16_t* const row = row_;
  const uint16_t* const pulldown_row = pulldown_row_;
  uint32_t pulse_output = pulse_output_, w = waveform_output_;
  bool rising = top_bit_rising_;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t old = acc;
    acc = (old + frequency) & 0xFFFFFFu;
    const uint32_t risen = ~old & acc;
    rising = (risen & 0x800000u) != 0;
    if (risen & 0x080000u) [[unlikely]] {
      shift_pipeline_ = 2;
    } else if (shift_pipeline_ != 0) [[unlikely]] {
      step_noise_pipeline();
    }
    source = (source + source_step) & 0xFFFFFFu;
    const uint32_t index = (acc ^ (~source & ring_mask)) >> 12;
    w = row[index] & (no_pulse | pulse_output);
    if constexpr (kPulldown) w = pulldown_row[w];
    if (!(w & 0x800u)) {
      rising = false;
      acc &= 0x7FFFFFu;
    }
    pulse_output = (acc >> 12) >= pulse_width ? 0xFFFu : 0u;
    each(k, w, w);
  }
  accumulator_ = acc;
  pulse_output_ = pulse_output;
  waveform_output_ = osc3_ = w;
  top_bit_rising_ = rising;
}

inline void Oscillator::row_indices(uint32_t n, uint32_t source, uint32_t source_step, uint16_t* index) const {
  const uint32_t acc = accumulator_, f = frequency_, ring = ring_mask_;
  if (ring == 0) {
    accumulator_run::tops(acc + f, f, n, index);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t a = (acc + (k + 1) * f) & 0xFFFFFFu;
    const uint32_t s = (source + (k + 1) * source_step) & 0xFFFFFFu;
    index[k] = static_cast<uint16_t>((a ^ (~s & ring)) >> 12);
  }
}

template <class Each>
inline void Oscillator::render_plain(uint32_t n, uint32_t source, uint32_t source_step, Each&& each) {
  if (n == 0) return;
  // The accumulators follow from the start value alone, so these loops carry no value.
  alignas(64) uint16_t pulse[kMaxRender];
  if (waveform_ == 4) {
    render_pulse(n, 0, 0xFFF, pulse);
    for (uint32_t k = 0; k < n; ++k) each(k, pulse[k], pulse[k]);
    return;
  }
  advance_noise_clock(n);
  const uint32_t acc = accumulator_, f = frequency_;
  const bool with_pulse = waveform_ & 4u;
  if (with_pulse) accumulator_run::compare(acc + f, f, pulse_width_, 0, 0xFFF, n, pulse);
  alignas(64) uint16_t index[kMaxRender];
  row_indices(n, source, source_step, index);
  const bool late = !is6581_ && (waveform_ & 3u);
  if (pulldown_row_) {
    if (with_pulse) {
      if (late) render_rows<true, true, true>(n, index, pulse, each);
      else render_rows<true, false, true>(n, index, pulse, each);
    } else {
      if (late) render_rows<true, true, false>(n, index, pulse, each);
      else render_rows<true, false, false>(n, index, pulse, each);
    }
  } else if (with_pulse) {
    if (late) render_rows<false, true, true>(n, index, pulse, each);
    else render_rows<false, false, true>(n, index, pulse, each);
  } else {
    if (late) render_rows<false, true, false>(n, index, pulse, each);
    else render_rows<false, false, false>(n, index, pulse, each);
  }
  end_plain(acc, n);
}

inline void Oscillator::render_by_index(uint32_t n, uint32_t source, uint32_t source_step, const uint16_t* by_index,
                                        uint16_t low, uint16_t* out) {
  if (n == 0) return;
  advance_noise_clock(n);
  const uint32_t acc = accumulator_, f = frequency_;
  alignas(64) uint16_t index[kMaxRender];
  row_indices(n, source, source_step, index);
  // With the pulse, each cycle's output is the row's value masked by the comparison of the cycle
  // before: all of it (0xFFFF here) or nothing, which the pull-down keeps at 0.
  const bool with_pulse = waveform_ & 4u;
  alignas(64) uint16_t pulse[kMaxRender];
  if (with_pulse) {
    pulse[0] = pulse_output_ ? 0xFFFFu : 0u;
    accumulator_run::compare(acc + f, f, pulse_width_, 0, 0xFFFF, n - 1, pulse + 1);
    for (uint32_t k = 0; k < n; ++k)
      out[k] = static_cast<uint16_t>((by_index[index[k]] & pulse[k]) | (low & ~pulse[k]));
  } else {
    for (uint32_t k = 0; k < n; ++k) out[k] = by_index[index[k]];
  }
  // The last cycle's output, OSC3 and tri/saw pipeline, as render_rows() leaves them.
  const uint32_t mask = with_pulse ? (no_pulse_ | (pulse[n - 1] & 0xFFFu)) : 0xFFFu;
  const uint32_t raw = row_[index[n - 1]];
  const uint32_t pipeline = n == 1 ? tri_saw_pipeline_ : row_[index[n - 2]];
  uint32_t x = raw & mask;
  if (pulldown_row_) x = pulldown_row_[x];
  waveform_output_ = x;
  if (!is6581_ && (waveform_ & 3u)) {
    uint32_t o3 = with_pulse ? pipeline & mask : pipeline;
    if (pulldown_row_) o3 = pulldown_row_[o3];
    osc3_ = o3;
    tri_saw_pipeline_ = raw;
  } else {
    osc3_ = x;
  }
  end_plain(acc, n);
}

inline void Oscillator::render_pulse(uint32_t n, uint16_t low, uint16_t high, uint16_t* out) {
  if (n == 0) return;
  advance_noise_clock(n);
  const uint32_t acc = accumulator_, f = frequency_, pw = pulse_width_;
  // Each cycle's output is the comparison of the cycle before.
  out[0] = pulse_output_ ? high : low;
  accumulator_run::compare(acc + f, f, pw, low, high, n - 1, out + 1);
  const uint32_t last = n == 1 ? pulse_output_ : ((((acc + (n - 1) * f) & 0xFFFFFFu) >> 12) >= pw ? 0xFFFu : 0u);
  waveform_output_ = osc3_ = last;
  end_plain(acc, n);
}

inline void Oscillator::end_plain(uint32_t acc, uint32_t n) {
  const uint32_t before = (acc + (n - 1) * frequency_) & 0xFFFFFFu;
  accumulator_ = (acc + n * frequency_) & 0xFFFFFFu;
  top_bit_rising_ = (~before & accumulator_ & 0x800000u) != 0;
  pulse_output_ = (accumulator_ >> 12) >= pulse_width_ ? 0xFFFu : 0u;
}

// kPulse: the waveform has the pulse bit, so the output is masked by last cycle's comparison.
template <bool kPulldown, bool kLate, bool kPulse, class Each>
inline void Oscillator::render_rows(uint32_t n, const uint16_t* index, const uint16_t* pulse, Each& each) {
  const uint16_t* const row = row_;
  const uint16_t* const pulldown_row = pulldown_row_;
  const uint32_t no_pulse = no_pulse_;
  uint32_t previous_pulse = pulse_output_, pipeline = tri_saw_pipeline_, x = 0, o3 = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t mask = 0xFFFu;
    if constexpr (kPulse) {
      mask = no_pulse | previous_pulse;
      previous_pulse = pulse[k];
    }
    const uint32_t raw = row[index[k]];
    x = kPulse ? raw & mask : raw;
    if constexpr (kPulldown) x = pulldown_row[x];
    if constexpr (kLate) {
      o3 = kPulse ? pipeline & mask : pipeline;
      if constexpr (kPulldown) o3 = pulldown_row[o3];
      pipeline = raw;
    } else {
      o3 = x;
    }
    each(k, x, o3);
  }
  waveform_output_ = x;
  osc3_ = o3;
  tri_saw_pipeline_ = pipeline;
}

inline void Oscillator::output_with_ring(uint32_t source_accumulator) {
  if (waveform_ != 0) {
    const uint32_t index = (accumulator_ ^ (~source_accumulator & ring_mask_)) >> 12;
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
