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
  remainder = static_cast<uint32_t>(std::ldexp(r - step, 32));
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
  const std::size_t count = static_cast<std::size_t>(fir_res_ + 1) * span_;
  rows_.assign(count + 16, 0);
  rows_start_ = (32 - reinterpret_cast<std::uintptr_t>(rows_.data()) % 32) % 32 / sizeof(int16_t);
  for (int i = 0; i <= fir_res_; ++i)
    std::copy_n(&fir[static_cast<std::size_t>(i) * stride_ + skip_], span_,
                &rows_[rows_start_ + static_cast<std::size_t>(i) * span_]);
}

void SincResampler::reset() {
  std::fill(lo_.begin(), lo_.end(), int16_t{0});
  std::fill(hi_.begin(), hi_.end(), int16_t{0});
  offset_ = output_ = 0;
  step_.fraction = 0;
  stored_ = 0;
  last_wide_ = kNoWide;
  write_ = stride_;
}

namespace {

constexpr int32_t kWhole = 1 << 20;  // one input cycle in the positions' fixed point

// Rounded and scaled back by 2^15.
inline int32_t scale_back(uint32_t sum) { return static_cast<int32_t>(sum + 16384u) >> 15; }

// The two rows' sums scaled back, then fraction / 1024 of the way from the first to the second.
inline int32_t interpolate(detail::Dot2 d, int32_t fraction) {
  const int32_t y1 = scale_back(d.a), y2 = scale_back(d.b);
  return y1 + static_cast<int32_t>((int64_t{y2} - y1) * fraction >> 10);
}

// One block's windows: the output after value j reads span samples from lo + j and hi + j against
// a pair of rows of span entries; past narrow_from no window holds a sample wider than 16 bits.
struct Windows {
  const int16_t* lo;
  const int16_t* hi;
  const int16_t* rows;
  int span;
  int64_t narrow_from;
  bool narrow(uint32_t j) const { return static_cast<int64_t>(j) > narrow_from; }
  // The first row of the pair for the position f / 1024 rows; span_known is span, or the same
  // span as a constant where the build knows it.
  const int16_t* row(uint32_t f, int span_known) const {
    return rows + static_cast<std::size_t>(f >> 10) * span_known;
  }
};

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

// The stores and dot products of the baseline build, one output at a time.
struct BaseOps {
  static constexpr bool kFour = false;
  static int span(const Windows& w) { return w.span; }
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
  // First every output's value, rows and fraction from the positions alone, then the outputs with
  // nothing carried from one to the next.
  const Windows w{&lo_[static_cast<std::size_t>(first - fir_n_ + skip_)],
                  &hi_[static_cast<std::size_t>(first - fir_n_ + skip_)], &rows_[rows_start_], span_,
                  last_wide_ + fir_n_ - base};
  // Each output's row pair and fraction between them, f / 1024 of fir_res_ rows.
  uint32_t f[kBlock];
  // The position at value j, 20 + 32 fraction bits; an output is due where it is below one input cycle.
  constexpr uint64_t kWhole64 = uint64_t{1} << 52;
  const uint64_t step = step_.fixed();
  const uint32_t fir_res = static_cast<uint32_t>(fir_res_);
  uint64_t position = uint64_t{static_cast<uint32_t>(offset_) & (kWhole - 1)} << 32 | step_.fraction;
  uint32_t j = static_cast<uint32_t>(offset_) >> 20;
  uint32_t m = 0;
  while (j < n) {
    at[m] = j;
    f[m++] = fir_res * static_cast<uint32_t>(position >> 42);
    position += step;
    // The position less one input cycle a value: the next output is due position / 2^52 values on.
    j += static_cast<uint32_t>(position >> 52);
    position &= kWhole64 - 1;
  }
  offset_ = static_cast<int32_t>(position >> 32) + static_cast<int32_t>((j - n) << 20);
  step_.fraction = static_cast<uint32_t>(position);
  uint32_t q = 0;
  if constexpr (Ops::kFour)
    for (; q + 4 <= m; q += 4) Ops::four(w, at + q, f + q, out + q);
  for (; q < m; ++q) {
    const uint32_t k = at[q];
    const int16_t* const c1 = w.row(f[q], Ops::span(w));
    const int16_t* const c2 = c1 + Ops::span(w);
    const detail::Dot2 d =
        w.narrow(k) ? Ops::narrow(w.lo + k, c1, c2, w.span) : Ops::wide(w.lo + k, w.hi + k, c1, c2, w.span);
    out[q] = interpolate(d, static_cast<int32_t>(f[q] & 1023));
  }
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

// Both rows' products in eight 32-bit lanes each, not yet summed across the lanes.
struct Lanes2 {
  __m256i a, b;
};

// Both rows' sums of eight lanes at once: adjacent lanes of a and of b side by side, the two
// halves added, then the last pair (integer sums wrap alike in any order).
__attribute__((target("avx2"))) inline Dot2 sum_both(Lanes2 s) {
  const __m256i pairs = _mm256_hadd_epi32(s.a, s.b);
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
__attribute__((target("avx2"))) inline Lanes2 wide_lanes256(const int16_t* lo, const int16_t* hi,
                                                            const int16_t* c1, const int16_t* c2, int n) {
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
  return {with_high(a, a_hi), with_high(b, b_hi)};
}

__attribute__((target("avx2"))) inline Lanes2 narrow_lanes256(const int16_t* lo, const int16_t* c1,
                                                              const int16_t* c2, int n) {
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
  return {a, b};
}

Dot2 dot2_avx2(const int16_t* lo, const int16_t* hi, const int16_t* c1, const int16_t* c2, int n) {
  return sum_both(wide_lanes256(lo, hi, c1, c2, n));
}

}  // namespace sidchip::detail

namespace sidchip {

namespace {

using detail::Lanes2;

// Four outputs from their rows' half-summed lanes: the sums of all eight rows side by side in one
// vector, scaled back, and each pair interpolated by its fraction as interpolate() does (the
// products (y2 - y1) * fraction are below 2^28, so their low 32 bits shift alike).
__attribute__((target("avx2"))) inline void finish_four(__m256i g0, __m256i g1, const uint32_t* f,
                                                        int32_t* out) {
  // g0 and g1: each 128-bit half holds one half's sums of outputs 0 and 1 (g0) or 2 and 3 (g1),
  // both rows of each side by side.
  const __m256i sums =
      _mm256_add_epi32(_mm256_permute2x128_si256(g0, g1, 0x20), _mm256_permute2x128_si256(g0, g1, 0x31));
  // y1 in each 64-bit lane's low half, y2 in its high half.
  const __m256i y = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(16384)), 15);
  const __m256i change = _mm256_sub_epi32(_mm256_srli_epi64(y, 32), y);
  const __m128i positions = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
  const __m256i fractions = _mm256_cvtepu32_epi64(_mm_and_si128(positions, _mm_set1_epi32(1023)));
  const __m256i step = _mm256_srai_epi32(_mm256_mul_epi32(change, fractions), 10);
  const __m256i result = _mm256_add_epi32(y, step);
  const __m256i low_halves = _mm256_permutevar8x32_epi32(result, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low_halves));
}

// Four outputs at once for the AVX2 build's Ops, with its lanes functions: each pair's sums
// gathered as soon as it is made, so few vectors stay live.
template <class Ops>
__attribute__((target("avx2"), always_inline)) inline void four_outputs(const Windows& w, const uint32_t* at,
                                                                        const uint32_t* f, int32_t* out) {
  // The values rise, so the first window without a wide sample makes all four so.
  const bool narrow = w.narrow(at[0]);
  auto lanes = [&](int i) __attribute__((target("avx2"), always_inline)) {
    const uint32_t k = at[i];
    const int16_t* const c1 = w.row(f[i], Ops::span(w));
    return narrow || w.narrow(k) ? Ops::narrow_lanes(w.lo + k, c1, c1 + Ops::span(w), w.span)
                                 : detail::wide_lanes256(w.lo + k, w.hi + k, c1, c1 + Ops::span(w), w.span);
  };
  auto pair = [&](int i) __attribute__((target("avx2"), always_inline)) {
    const Lanes2 s = lanes(i), t = lanes(i + 1);
    return _mm256_hadd_epi32(_mm256_hadd_epi32(s.a, s.b), _mm256_hadd_epi32(t.a, t.b));
  };
  const __m256i g0 = pair(0);
  finish_four(g0, pair(2), f, out);
}

// The stores and dot products of the AVX2 build.
struct Avx2Ops {
  static constexpr bool kFour = true;
  static int span(const Windows& w) { return w.span; }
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
      return split_wide(in, lo, hi, n);
    const int wide = split_exact(in + t, lo + t, hi + t, n - t);
    return wide < 0 ? -1 : t + wide;
  }
  // split_exact() sixteen at a time: lo sign-extended fits the signed pack, and (s - lo) >> 16,
  // shifted as unsigned, the unsigned one.
  __attribute__((target("avx2"))) static int split_wide(const int32_t* in, int16_t* lo, int16_t* hi, int n) {
    int wide = -1, t = 0;
    for (; t + 16 <= n; t += 16) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 8));
      const __m256i la = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
      const __m256i lb = _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16);
      const __m256i ha = _mm256_srli_epi32(_mm256_sub_epi32(a, la), 16);
      const __m256i hb = _mm256_srli_epi32(_mm256_sub_epi32(b, lb), 16);
      const __m256i high = _mm256_permute4x64_epi64(_mm256_packus_epi32(ha, hb), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + t),
                          _mm256_permute4x64_epi64(_mm256_packs_epi32(la, lb), 0xD8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + t), high);
      // Two bits a value, set where its high half is 0.
      const auto zero =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(high, _mm256_setzero_si256())));
      if (zero != ~0u) wide = t + (31 - __builtin_clz(~zero)) / 2;
    }
    const int tail = split_exact(in + t, lo + t, hi + t, n - t);
    return tail < 0 ? wide : t + tail;
  }
  __attribute__((target("avx2"))) static Lanes2 narrow_lanes(const int16_t* lo, const int16_t* c1,
                                                             const int16_t* c2, int n) {
    return detail::narrow_lanes256(lo, c1, c2, n);
  }
  __attribute__((target("avx2"))) static detail::Dot2 narrow(const int16_t* lo, const int16_t* c1, const int16_t* c2,
                                                             int n) {
    return detail::sum_both(detail::narrow_lanes256(lo, c1, c2, n));
  }
  __attribute__((target("avx2"))) static detail::Dot2 wide(const int16_t* lo, const int16_t* hi, const int16_t* c1,
                                                           const int16_t* c2, int n) {
    return detail::dot2_avx2(lo, hi, c1, c2, n);  // inlined by the block's flatten
  }
  __attribute__((target("avx2"))) static void four(const Windows& w, const uint32_t* at, const uint32_t* f,
                                                   int32_t* out) {
    four_outputs<Avx2Ops>(w, at, f, out);
  }
};

// Avx2Ops with the span of the 16-bit products known when compiled, so their loop unrolls whole
// and both rows are addressed from one register.
template <int kSpan>
struct Avx2Span : Avx2Ops {
  static constexpr int span(const Windows&) { return kSpan; }
  __attribute__((target("avx2"))) static Lanes2 narrow_lanes(const int16_t* lo, const int16_t* c1,
                                                             const int16_t* c2, int) {
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int k = 0; k < kSpan; k += 16) {
      __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + k));
      asm("" : "+x"(l));  // one load of the samples for both rows, as in narrow_lanes256()
      a = _mm256_add_epi32(a, _mm256_madd_epi16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + k))));
      b = _mm256_add_epi32(b, _mm256_madd_epi16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c2 + k))));
    }
    return {a, b};
  }
  __attribute__((target("avx2"))) static detail::Dot2 narrow(const int16_t* lo, const int16_t* c1,
                                                             const int16_t* c2, int n) {
    return detail::sum_both(narrow_lanes(lo, c1, c2, n));
  }
  __attribute__((target("avx2"))) static void four(const Windows& w, const uint32_t* at, const uint32_t* f,
                                                   int32_t* out) {
    four_outputs<Avx2Span>(w, at, f, out);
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
