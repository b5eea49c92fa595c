#pragma once
// Turns one value per chip cycle into samples at the output rate. Positions carry 20 fraction bits
// (one input cycle = 2^20); a 32-bit fraction below them carries the step's remainder so the long-run
// rate is exact.

#include "csrc/sidchip/cpu_features.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sidchip {

class Resampler {
 public:
  virtual ~Resampler() = default;
  // True when an output sample is ready.
  virtual bool input(int32_t value) = 0;
  virtual int32_t output() const = 0;
  virtual void reset() = 0;
};

// Fixed-point step of clock / rate (above 1). The ratio times 2^20 is at least 2^20, so its
// remainder past the 20 fraction bits is a whole number of 2^-32 and every sum of it below 2 is
// exact in a double: a 32-bit fraction whose overflow is the carry counts the same carries as
// summing the remainder in a double and taking 1 off at each 1.
struct ResampleStep {
  ResampleStep(double clock, double rate);
  void advance(int32_t& offset) {
    fraction += remainder;
    offset += step + int32_t{fraction < remainder};
  }
  // The step with its remainder below it, for a position of 20 + 32 fraction bits.
  uint64_t fixed() const { return uint64_t{static_cast<uint32_t>(step)} << 32 | remainder; }
  int32_t step;
  uint32_t remainder;  // in 2^-32 of the position's last fraction bit
  uint32_t fraction = 0;
};

class ZeroOrderResampler final : public Resampler {
 public:
  ZeroOrderResampler(double clock, double rate) : step_(clock, rate) {}
  bool input(int32_t v) override {
    bool ready = false;
    if (offset_ < (1 << 20)) {
      // Wrapping like the chip's other 32-bit sums, so no input can overflow it.
      output_ = static_cast<int32_t>(static_cast<uint32_t>(previous_) +
                                     static_cast<uint32_t>(((int64_t{v} - previous_) * (offset_ >> 10)) >> 10));
      step_.advance(offset_);
      ready = true;
    }
    previous_ = v;
    offset_ -= 1 << 20;
    return ready;
  }
  int32_t output() const override { return output_; }
  // input() over n values, calling emit(j, output) after each value j that makes a sample.
  template <class Emit>
  void input_block(const int32_t* v, uint32_t n, Emit&& emit) {
    for (uint32_t j = 0; j < n; ++j)
      if (input(v[j])) emit(j, output_);
  }
  void reset() override {
    previous_ = offset_ = output_ = 0;
    step_.fraction = 0;
  }

 private:
  ResampleStep step_;
  int32_t previous_ = 0;
  int32_t offset_ = 0;
  int32_t output_ = 0;
};

namespace detail {

// Dot products of ring samples with 16-bit coefficients, wrapping in 32 bits. Each 32-bit sample s
// is kept as its signed low half lo and high half hi (s = hi * 2^16 + lo), so that
// s * c = lo * c + ((hi * c) mod 2^16) * 2^16 (mod 2^32): exact with 16-bit multiplies only.
// n is a multiple of 8.
struct Dot2 {
  uint32_t a, b;
};

inline uint32_t combine(uint32_t lo_sum, uint32_t hi_sum) { return lo_sum + (hi_sum << 16); }

#if defined(__SSE2__)
inline uint32_t hsum_epi32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}
// Sum of eight 16-bit lanes; only its low 16 bits matter.
inline uint32_t hsum_epi16(__m128i v) { return hsum_epi32(_mm_madd_epi16(v, _mm_set1_epi16(1))); }
inline __m128i load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

inline uint32_t dot(const int16_t* lo, const int16_t* hi, const int16_t* c, int n) {
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128(), acc_hi = _mm_setzero_si128();
  for (int k = 0; k < n; k += 8) {
    const __m128i cv = load(c + k);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load(lo + k), cv));
    acc_hi = _mm_add_epi16(acc_hi, _mm_mullo_epi16(load(hi + k), cv));
  }
  return combine(hsum_epi32(acc), hsum_epi16(acc_hi));
#else
  uint32_t sum = 0, sum_hi = 0;
  for (int k = 0; k < n; ++k) {
    sum += static_cast<uint32_t>(int32_t{lo[k]} * c[k]);
    sum_hi += static_cast<uint32_t>(int32_t{hi[k]} * c[k]);
  }
  return combine(sum, sum_hi);
#endif
}

#ifdef SIDCHIP_X86_BUILDS
// dot2 sixteen lanes at a time on processors with AVX2 (integer sums wrap alike in any order, so
// the results are identical). The resampler's AVX2 build takes it for windows holding a wide
// sample (inlined there); the tests hold its products against the plain sums.
Dot2 dot2_avx2(const int16_t* lo, const int16_t* hi, const int16_t* c1, const int16_t* c2, int n);
#endif

// dot2 of samples whose high halves are all 0 (values within 16 bits, as the chip's output mostly
// is): the low halves' products alone make the same sums.
inline Dot2 dot2_narrow(const int16_t* lo, const int16_t* c1, const int16_t* c2, int n) {
#if defined(__SSE2__)
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  for (int k = 0; k < n; k += 8) {
    const __m128i l = load(lo + k);
    a = _mm_add_epi32(a, _mm_madd_epi16(l, load(c1 + k)));
    b = _mm_add_epi32(b, _mm_madd_epi16(l, load(c2 + k)));
  }
  return {hsum_epi32(a), hsum_epi32(b)};
#else
  uint32_t a = 0, b = 0;
  for (int k = 0; k < n; ++k) {
    a += static_cast<uint32_t>(int32_t{lo[k]} * c1[k]);
    b += static_cast<uint32_t>(int32_t{lo[k]} * c2[k]);
  }
  return {a, b};
#endif
}

// Two coefficient rows over the same samples.
inline Dot2 dot2(const int16_t* lo, const int16_t* hi, const int16_t* c1, const int16_t* c2, int n) {
#if defined(__SSE2__)
  __m128i a = _mm_setzero_si128(), a_hi = _mm_setzero_si128();
  __m128i b = _mm_setzero_si128(), b_hi = _mm_setzero_si128();
  for (int k = 0; k < n; k += 8) {
    const __m128i l = load(lo + k), h = load(hi + k);
    const __m128i x = load(c1 + k), y = load(c2 + k);
    a = _mm_add_epi32(a, _mm_madd_epi16(l, x));
    a_hi = _mm_add_epi16(a_hi, _mm_mullo_epi16(h, x));
    b = _mm_add_epi32(b, _mm_madd_epi16(l, y));
    b_hi = _mm_add_epi16(b_hi, _mm_mullo_epi16(h, y));
  }
  return {combine(hsum_epi32(a), hsum_epi16(a_hi)), combine(hsum_epi32(b), hsum_epi16(b_hi))};
#else
  return {dot(lo, hi, c1, n), dot(lo, hi, c2, n)};
#endif
}

}  // namespace detail

class SincResampler final : public Resampler {
 public:
  // The longest window the resampler takes (the filter must be shorter).
  static constexpr int kRing = 2048;
  // Band-limited to fh (highest accurate frequency) for output rate fs; throws SidError when the
  // filter would not fit the ring.
  SincResampler(double clock, double rate, double highest_accurate_frequency);
  bool input(int32_t v) override {
    int32_t y;
    uint32_t at;
    return block(&v, 1, &y, &at) != 0;
  }
  static constexpr uint32_t kBlock = 512;
  // input() over n values (n <= kBlock): out[i] is the i-th output the values make, made after the
  // value at[i]; returns the outputs' count. The values go into the buffer at once, then the
  // positions of the outputs due among them are stepped through, then the outputs are made (four at
  // a time in the AVX2 build).
  uint32_t block(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at);
  // block() calling emit(j, output) after each value j that makes a sample.
  template <class Emit>
  void input_block(const int32_t* v, uint32_t n, Emit&& emit) {
    int32_t out[kBlock];
    uint32_t at[kBlock];
    const uint32_t m = block(v, n, out, at);
    for (uint32_t q = 0; q < m; ++q) emit(at[q], out[q]);
  }
  int32_t output() const override { return output_; }
  void reset() override;
  // The baseline build's loop on any processor (both builds give the same samples).
  void force_baseline() {
#ifdef SIDCHIP_X86_BUILDS
    avx2_ = false;
#endif
  }

  int fir_n() const { return fir_n_; }
  int fir_res() const { return fir_res_; }
  int n() const { return n_; }
  // Row r's coefficients start at r * stride(); the entries past fir_n() are 0. A last row past
  // the fir_res() rows holds row 0 one sample later (its first entry 0).
  int stride() const { return stride_; }
  const std::vector<int16_t>& coefficients() const {
    if (fir_.empty()) make_table();
    return fir_;
  }

 private:
  // block() with the stores and dot products of one instruction set, Ops (the same sums from any).
  template <class Ops>
  uint32_t block_body(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at);
  uint32_t block_base(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at);
#ifdef SIDCHIP_X86_BUILDS
  __attribute__((target("avx2"))) uint32_t block_avx2(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at);
#endif

#ifdef SIDCHIP_X86_BUILDS
  bool avx2_ = cpu::has_avx2();
#endif
  // The coefficients and the dot products' span, made at the first use: a chip's rate is often
  // tried by making a resampler that is never run.
  void make_table() const;
  double clock_ = 0, rate_ = 0;
  mutable std::vector<int16_t> fir_;  // fir_res_ + 1 rows of stride_ (fir_n_ rounded up to 16, zero padded)
  int fir_res_ = 0;
  int fir_n_ = 0;
  int stride_ = 0;
  mutable int skip_ = 0, span_ = 0;  // the entries the dot products take: span_ (a multiple of 16) from skip_
  // Those entries alone, row after row (a row pair side by side), from a 32-byte boundary at
  // rows_[rows_start_] so no vector load of them splits a cache line.
  mutable std::vector<int16_t> rows_;
  mutable std::size_t rows_start_ = 0;
  int n_ = 0;
  ResampleStep step_;
  int32_t offset_ = 0;
  int32_t output_ = 0;
  int64_t stored_ = 0;  // samples taken in since the reset
  // The sample count at or after the last sample with a high half other than 0; far back while none.
  static constexpr int64_t kNoWide = INT64_MIN / 2;
  int64_t last_wide_ = kNoWide;
  // Each sample's halves at write_ - 1 and before, in a straight buffer so every window is
  // contiguous; when a block would run past kBuffer, the last stride_ samples (the longest reach
  // back of a window) move to the start. The padding past kBuffer is only read against zero
  // coefficients.
  static constexpr int kBuffer = 2 * kRing;
  static constexpr int kPadding = 16;
  int write_ = 0;
  std::vector<int16_t> lo_, hi_;
};

class TwoPassSincResampler final : public Resampler {
 public:
  TwoPassSincResampler(double clock, double rate);
  [[gnu::always_inline]] bool input(int32_t v) override { return first_.input(v) && second_.input(first_.output()); }
  // n <= SincResampler::kBlock. The first pass's samples go on to the second as one block.
  uint32_t block(const int32_t* v, uint32_t n);
  template <class Emit>
  void input_block(const int32_t* v, uint32_t n, Emit&& emit) {
    const uint32_t m = block(v, n);
    for (uint32_t q = 0; q < m; ++q) emit(at_[q], out_[q]);
  }
  int32_t output() const override { return second_.output(); }
  void reset() override {
    first_.reset();
    second_.reset();
  }
  static double intermediate_rate(double clock, double rate);
  const SincResampler& first() const { return first_; }
  const SincResampler& second() const { return second_; }

 private:
  SincResampler first_, second_;
  // One block's first-pass samples and the input each came after; the second pass's samples and
  // the first pass's sample each came after, then the input that one came after.
  std::array<int32_t, SincResampler::kBlock> middle_{};
  std::array<uint32_t, SincResampler::kBlock> middle_at_{};
  std::array<int32_t, SincResampler::kBlock> out_{};
  std::array<uint32_t, SincResampler::kBlock> at_{};
};

class PassThrough final : public Resampler {
 public:
  bool input(int32_t v) override {
    value_ = v;
    return true;
  }
  int32_t output() const override { return value_; }
  template <class Emit>
  void input_block(const int32_t* v, uint32_t n, Emit&& emit) {
    for (uint32_t j = 0; j < n; ++j) emit(j, value_ = v[j]);
  }
  void reset() override { value_ = 0; }

 private:
  int32_t value_ = 0;
};

}  // namespace sidchip
