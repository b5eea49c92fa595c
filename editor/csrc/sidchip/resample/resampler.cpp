#include "csrc/sidchip/resample/resampler.h"

#include "csrc/sidchip/sid_error.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sidchip {

namespace {

// Modified Bessel function of the first kind, order 0.
double bessel_i0(double z) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; term >= sum * 1e-6; ++k) {
    const double h = z / 2 / k;
    term *= h * h;
    sum += term;
  }
  return sum;
}

bool usable(double clock, double rate) {
  return std::isfinite(clock) && std::isfinite(rate) && clock > 0 && rate > 0 && rate < clock &&
         clock / rate < 2000.0;
}

// The coefficients: fir_res rows of stride (fir_n of them, then 0) and one more row.
std::vector<int16_t> make_sinc_table(double fc, double fs, int fir_n, int fir_res, int stride) {
  constexpr double pi = std::numbers::pi;
  std::vector<int16_t> fir(static_cast<std::size_t>(fir_res + 1) * stride, 0);
  const double half = fir_n / 2;
  const double scale = (fs / fc) * 102943.70807283034 / pi;  // 32768 * fs / fc
  for (int i = 0; i < fir_res; ++i) {
    for (int j = 0; j < fir_n; ++j) {
      const double x = j - (static_cast<double>(i) / fir_res + half);
      const double xt = x / half;
      // Kaiser window, beta 9.6567817670975, I0(beta) 2033.9090969016643.
      const double window =
          std::fabs(xt) < 1 ? bessel_i0(9.6567817670975 * std::sqrt(1 - xt * xt)) / 2033.9090969016643 : 0.0;
      const double w = x * pi * fs / fc;
      const double sinc = std::fabs(w) >= 1e-8 ? std::sin(w) / w : 1.0;
      const double c = std::clamp(std::trunc(sinc * scale * window), -32768.0, 32767.0);
      fir[static_cast<std::size_t>(i) * stride + j] = static_cast<int16_t>(c);
    }
  }
  // The last row interpolates toward row 0 one sample later: that row, shifted by one entry, over
  // the same window start (fir_n is odd and stride even, so its last entry fits).
  std::copy_n(fir.begin(), fir_n, fir.begin() + static_cast<std::ptrdiff_t>(fir_res) * stride + 1);
  return fir;
}

}  // namespace

ResampleStep::ResampleStep(double clock, double rate) {
  const double r = clock / rate * (1 << 20);
  step = static_cast<int32_t>(r);
  remainder = r - step;
}

SincResampler::SincResampler(double fc, double fs, double fh)
    : step_(usable(fc, fs) ? fc : 2.0, usable(fc, fs) ? fs : 1.0) {
  if (!usable(fc, fs) || !(fh > 0) || !(2 * fh < fs)) throw SidError("Unsupported sampling rate");
  constexpr double pi = std::numbers::pi;
  // Stop-band attenuation 96.3295986125 dB, minus 7.95.
  n_ = static_cast<int>(88.3795986125 / ((1 - 2 * fh / fs) * pi * 2 * 2.285) + 0.5);
  n_ += n_ & 1;
  const double fir_n = std::trunc(fc / fs * n_) + 1;
  if (!(fir_n < kRing)) throw SidError("Unsupported sampling rate");
  fir_n_ = static_cast<int>(fir_n) | 1;
  if (fir_n_ >= kRing) throw SidError("Unsupported sampling rate");
  fir_res_ = static_cast<int>(std::ceil(284.37901469693577 * fs / fc));  // sqrt(1.234 * 65536)
  // Whole AVX2 vectors: the padding is multiplied by zero coefficients, so adds nothing to the sums.
  stride_ = (fir_n_ + 15) & ~15;
  lo_.assign(kBuffer + kPadding, 0);
  hi_.assign(kBuffer + kPadding, 0);
  write_ = stride_;
  clock_ = fc;
  rate_ = fs;
}

void SincResampler::make_table() const {
  fir_ = make_sinc_table(clock_, rate_, fir_n_, fir_res_, stride_);
  const std::vector<int16_t>& fir = fir_;
  // The Kaiser window's ends round to 0 in every row: the dot products start past the entries 0 in
  // all rows and run whole vectors up to the last entry other than 0 in any (skipped products of 0
  // change no sum), within the stride.
  int lead = stride_, end = 0;
  for (int i = 0; i <= fir_res_; ++i) {
    const int16_t* row = &fir[static_cast<std::size_t>(i) * stride_];
    for (int j = 0; j < stride_; ++j)
      if (row[j] != 0) {
        lead = std::min(lead, j);
        end = std::max(end, j + 1);
      }
  }
  lead = std::min(lead, end);
  span_ = std::max((end - lead + 15) & ~15, 16);
  skip_ = std::min(lead, stride_ - span_);
}

void SincResampler::reset() {
  std::fill(lo_.begin(), lo_.end(), int16_t{0});
  std::fill(hi_.begin(), hi_.end(), int16_t{0});
  offset_ = output_ = 0;
  step_.accumulator = 0.0;
  stored_ = 0;
  last_wide_ = kNoWide;
  write_ = stride_;
}

namespace {

constexpr int32_t kWhole = 1 << 20;  // one input cycle in the positions' fixed point

// Rounded and scaled back by 2^15.
inline int32_t scale_back(uint32_t sum) { return static_cast<int32_t>(sum + 16384u) >> 15; }

// Each value's halves (s = hi * 2^16 + lo, lo signed); returns the index of the last value past
// 16 bits, or -1.
inline int split_exact(const int32_t* in, int16_t* lo, int16_t* hi, int n) {
  int wide = -1;
  for (int t = 0; t < n; ++t) {
    const auto l = static_cast<int16_t>(in[t]);
    const auto h = static_cast<int16_t>((static_cast<uint32_t>(in[t]) - static_cast<uint32_t>(int32_t{l})) >> 16);
    lo[t] = l;
    hi[t] = h;
    if (h != 0) wide = t;
  }
  return wide;
}

// The stores and dot products of the baseline build.
struct BaseOps {
  // split_exact() over n values, quicker while they all fit 16 bits.
  static int split(const int32_t* in, int16_t* lo, int16_t* hi, int n) {
    int t = 0;
#if defined(__SSE2__)
    // Eight at a time: v + 2^15 has high bits only when v is past 16 bits; while no value is, the
    // saturating pack is exact and the high halves are 0. A wide one found sends the whole run
    // to the exact split.
    const __m128i bias = _mm_set1_epi32(0x8000);
    __m128i any = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; t + 8 <= n; t += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + t));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + t + 4));
      any = _mm_or_si128(any, _mm_or_si128(_mm_add_epi32(a, bias), _mm_add_epi32(b, bias)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + t), _mm_packs_epi32(a, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + t), zero);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 16), zero)) != 0xFFFF) [[unlikely]]
      return split_exact(in, lo, hi, n);
#endif
    const int wide = split_exact(in + t, lo + t, hi + t, n - t);
    return wide < 0 ? -1 : t + wide;
  }
  static detail::Dot2 narrow(const int16_t* lo, const int16_t* c1, const int16_t* c2, int n) {
    return detail::dot2_narrow(lo, c1, c2, n);
  }
  static detail::Dot2 wide(const int16_t* lo, const int16_t* hi, const int16_t* c1, const int16_t* c2, int n) {
    return detail::dot2(lo, hi, c1, c2, n);
  }
};

}  // namespace

template <class Ops>
[[gnu::always_inline]] inline uint32_t SincResampler::block_body(const int32_t* v, uint32_t n, int32_t* out,
                                                                  uint32_t* at) {
  if (write_ + static_cast<int>(n) > kBuffer) {
    // Only the last stride_ samples can be read again (a window reaches fir_n_ + 1 back).
    std::copy_n(lo_.begin() + (write_ - stride_), stride_, lo_.begin());
    std::copy_n(hi_.begin() + (write_ - stride_), stride_, hi_.begin());
    write_ = stride_;
  }
  const int first = write_;
  const int64_t base = stored_;
  const int wide = Ops::split(v, &lo_[static_cast<std::size_t>(first)], &hi_[static_cast<std::size_t>(first)],
                              static_cast<int>(n));
  if (wide >= 0) last_wide_ = base + wide;
  write_ += static_cast<int>(n);
  stored_ += n;

  // The output made after value j has its windows start at lo[j] (fir_n_ + 1 samples, the last
  // value j itself): the row pair for the position's fraction, then interpolated between them.
  const int16_t* const lo = &lo_[static_cast<std::size_t>(first - fir_n_ + skip_)];
  const int16_t* const hi = &hi_[static_cast<std::size_t>(first - fir_n_ + skip_)];
  const int16_t* const fir = fir_.data() + skip_;
  const int stride = stride_, fir_res = fir_res_, span = span_;
  const int64_t narrow_from = last_wide_ + fir_n_ - base;  // j past it: no wide sample in the windows
  ResampleStep step = step_;
  // The position at value j; an output is due where it is below one input cycle.
  int32_t offset = offset_ & (kWhole - 1);
  uint32_t j = static_cast<uint32_t>(offset_) >> 20;
  uint32_t m = 0;
  while (j < n) {
    const int f = fir_res * (offset >> 10);
    const int16_t* const c1 = fir + static_cast<std::ptrdiff_t>(f >> 10) * stride;
    const detail::Dot2 d = static_cast<int64_t>(j) > narrow_from ? Ops::narrow(lo + j, c1, c1 + stride, span)
                                                                  : Ops::wide(lo + j, hi + j, c1, c1 + stride, span);
    const int32_t y1 = scale_back(d.a), y2 = scale_back(d.b);
    out[m] = y1 + static_cast<int32_t>((int64_t{y2} - y1) * (f & 1023) >> 10);
    at[m++] = j;
    step.advance(offset);
    // The position less one input cycle a value: the next output is due offset / 2^20 values on.
    j += static_cast<uint32_t>(offset) >> 20;
    offset &= kWhole - 1;
  }
  offset_ = offset + static_cast<int32_t>((j - n) << 20);
  step_.accumulator = step.accumulator;
  if (m > 0) output_ = out[m - 1];
  return m;
}

uint32_t SincResampler::block_base(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at) {
  return block_body<BaseOps>(v, n, out, at);
}

uint32_t SincResampler::block(const int32_t* v, uint32_t n, int32_t* out, uint32_t* at) {
  if (fir_.empty()) [[unlikely]]
    make_table();
#ifdef SIDCHIP_X86_BUILDS
  if (avx2_) return block_avx2(v, n, out, at);
#endif
  return block_base(v, n, out, at);
}

uint32_t TwoPassSincResampler::block(const int32_t* v, uint32_t n) {
  const uint32_t m = first_.block(v, n, middle_.data(), middle_at_.data());
  const uint32_t k = second_.block(middle_.data(), m, out_.data(), at_.data());
  for (uint32_t q = 0; q < k; ++q) at_[q] = middle_at_[at_[q]];
  return k;
}

double TwoPassSincResampler::intermediate_rate(double fc, double fs) {
  const double half = fs > 44000 ? 20000 : fs * 0.45;
  return 2 * half + std::sqrt(2 * half * fc * (fs - 2 * half) / fs);
}

namespace {
double checked_half(double fc, double fs) {
  if (!usable(fc, fs)) throw SidError("Unsupported sampling rate");
  return fs > 44000 ? 20000 : fs * 0.45;
}
}  // namespace

TwoPassSincResampler::TwoPassSincResampler(double fc, double fs)
    : first_(fc, intermediate_rate(fc, fs), checked_half(fc, fs)),
      second_(intermediate_rate(fc, fs), fs, checked_half(fc, fs)) {}

}  // namespace sidchip

#ifdef SIDCHIP_X86_BUILDS
#include <immintrin.h>

namespace sidchip::detail {

namespace {
__attribute__((target("avx2"))) inline __m256i load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Eight values into the low half, the high half 0.
__attribute__((target("avx2"))) inline __m256i load_low(const int16_t* p) { return _mm256_zextsi128_si256(load(p)); }
}  // namespace

// Both rows' sums of eight lanes at once: adjacent lanes of a and of b side by side, the two
// halves added, then the last pair (integer sums wrap alike in any order).
__attribute__((target("avx2"))) inline Dot2 sum_both(__m256i a, __m256i b) {
  const __m256i pairs = _mm256_hadd_epi32(a, b);
  __m128i q = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1));
  return {static_cast<uint32_t>(_mm_cvtsi128_si32(q)), static_cast<uint32_t>(_mm_extract_epi32(q, 2))};
}
// The high halves' 16-bit products, pairs summed, moved up 16 bits into the low halves' lanes:
// only the low 16 bits of their sum count, so the lane sums give combine()'s total.
__attribute__((target("avx2"))) inline __m256i with_high(__m256i low, __m256i high) {
  return _mm256_add_epi32(low, _mm256_slli_epi32(_mm256_madd_epi16(high, _mm256_set1_epi16(1)), 16));
}

// The AVX2 bodies, inlined into the resampler's AVX2 build.
__attribute__((target("avx2"))) inline Dot2 dot2_wide256(const int16_t* lo, const int16_t* hi, const int16_t* c1,
                                                         const int16_t* c2, int n) {
  __m256i a = _mm256_setzero_si256(), a_hi = _mm256_setzero_si256();
  __m256i b = _mm256_setzero_si256(), b_hi = _mm256_setzero_si256();
  auto add = [&](__m256i l, __m256i h, __m256i x, __m256i y) __attribute__((target("avx2"), always_inline)) {
    a = _mm256_add_epi32(a, _mm256_madd_epi16(l, x));
    a_hi = _mm256_add_epi16(a_hi, _mm256_mullo_epi16(h, x));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(l, y));
    b_hi = _mm256_add_epi16(b_hi, _mm256_mullo_epi16(h, y));
  };
  int k = 0;
  for (; k + 16 <= n; k += 16) add(load256(lo + k), load256(hi + k), load256(c1 + k), load256(c2 + k));
  if (k < n)  // the last eight (n is a multiple of 8), the upper lanes 0
    add(load_low(lo + k), load_low(hi + k), load_low(c1 + k), load_low(c2 + k));
  return sum_both(with_high(a, a_hi), with_high(b, b_hi));
}

__attribute__((target("avx2"))) inline Dot2 dot2_narrow256(const int16_t* lo, const int16_t* c1, const int16_t* c2,
                                                           int n) {
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    __m256i l = load256(lo + k);
    // Held in a register: the compiler would otherwise load the samples again for the second row,
    // four loads where three do.
    asm("" : "+x"(l));
    a = _mm256_add_epi32(a, _mm256_madd_epi16(l, load256(c1 + k)));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(l, load256(c2 + k)));
  }
  if (k < n) {
    const __m256i l = load_low(lo + k);
    a = _mm256_add_epi32(a, _mm256_madd_epi16(l, load_low(c1 + k)));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(l, load_low(c2 + k)));
  }
  return sum_both(a, b);
}

Dot2 dot2_avx2(const int16_t* lo, const int16_t* hi, const int16_t* c1, const int16_t* c2, int n) {
  return dot2_wide256(lo, hi, c1, c2, n);
}

}  // namespace sidchip::detail

namespace sidchip {

namespace {

// The stores and dot products of the AVX2 build.
struct Avx2Ops {
  // BaseOps::split() sixteen at a time (the pack works within 128-bit lanes; the permute puts the
  // halves back in order).
  __attribute__((target("avx2"))) static int split(const int32_t* in, int16_t* lo, int16_t* hi, int n) {
    const __m256i bias = _mm256_set1_epi32(0x8000);
    __m256i any = _mm256_setzero_si256();
    int t = 0;
    for (; t + 16 <= n; t += 16) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 8));
      any = _mm256_or_si256(any, _mm256_or_si256(_mm256_add_epi32(a, bias), _mm256_add_epi32(b, bias)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + t), _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + t), _mm256_setzero_si256());
    }
    if (!_mm256_testz_si256(any, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)))) [[unlikely]]
      return split_exact(in, lo, hi, n);
    const int wide = split_exact(in + t, lo + t, hi + t, n - t);
    return wide < 0 ? -1 : t + wide;
  }
  __attribute__((target("avx2"))) static detail::Dot2 narrow(const int16_t* lo, const int16_t* c1, const int16_t* c2,
                                                             int n) {
    return detail::dot2_narrow256(lo, c1, c2, n);
  }
  __attribute__((target("avx2"))) static detail::Dot2 wide(const int16_t* lo, const int16_t* hi, const int16_t* c1,
                                                           const int16_t* c2, int n) {
    return detail::dot2_avx2(lo, hi, c1, c2, n);  // inlined by the block's flatten
  }
};

// Avx2Ops with the span of the 16-bit products known when compiled, so their loop unrolls whole.
template <int kSpan>
struct Avx2Span : Avx2Ops {
  __attribute__((target("avx2"))) static detail::Dot2 narrow(const int16_t* lo, const int16_t* c1, const int16_t* c2,
                                                             int) {
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int k = 0; k < kSpan; k += 16) {
      __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + k));
      asm("" : "+x"(l));  // one load of the samples for both rows, as in dot2_narrow256()
      a = _mm256_add_epi32(a, _mm256_madd_epi16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + k))));
      b = _mm256_add_epi32(b, _mm256_madd_epi16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c2 + k))));
    }
    return detail::sum_both(a, b);
  }
};

}  // namespace

// Everything inlined, so the AVX2 bodies run inside the loop; the spans of both passes at 44.1
// and 48 kHz with their own builds.
__attribute__((target("avx2"), flatten)) uint32_t SincResampler::block_avx2(const int32_t* v, uint32_t n, int32_t* out,
                                                                            uint32_t* at) {
  switch (span_) {
    case 80: return block_body<Avx2Span<80>>(v, n, out, at);
    case 96: return block_body<Avx2Span<96>>(v, n, out, at);
    case 144: return block_body<Avx2Span<144>>(v, n, out, at);
    default: return block_body<Avx2Ops>(v, n, out, at);
  }
}

}  // namespace sidchip
#endif
