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
  stride_ = (fir_n_ + 7) & ~7;
  fir_.assign(static_cast<std::size_t>(fir_res_) * stride_, 0);
  lo_.assign(2 * kRing + stride_, 0);
  hi_.assign(2 * kRing + stride_, 0);

  const double half = fir_n_ / 2;
  const double scale = (fs / fc) * 102943.70807283034 / pi;  // 32768 * fs / fc
  for (int i = 0; i < fir_res_; ++i) {
    for (int j = 0; j < fir_n_; ++j) {
      const double x = j - (static_cast<double>(i) / fir_res_ + half);
      const double xt = x / half;
      // Kaiser window, beta 9.6567817670975, I0(beta) 2033.9090969016643.
      const double window =
          std::fabs(xt) < 1 ? bessel_i0(9.6567817670975 * std::sqrt(1 - xt * xt)) / 2033.9090969016643 : 0.0;
      const double w = x * pi * fs / fc;
      const double sinc = std::fabs(w) >= 1e-8 ? std::sin(w) / w : 1.0;
      const double c = std::clamp(std::trunc(sinc * scale * window), -32768.0, 32767.0);
      fir_[static_cast<std::size_t>(i) * stride_ + j] = static_cast<int16_t>(c);
    }
  }
}

void SincResampler::reset() {
  std::fill(lo_.begin(), lo_.end(), int16_t{0});
  std::fill(hi_.begin(), hi_.end(), int16_t{0});
  offset_ = output_ = 0;
  step_.accumulator = 0.0;
  stored_ = 0;
  last_wide_ = kNoWide;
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
__attribute__((target("avx2"))) inline __m128i fold(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
__attribute__((target("avx2"))) inline __m128i fold16(__m256i v) {
  return _mm_add_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
}  // namespace

__attribute__((target("avx2"))) Dot2 dot2_avx2(const int16_t* lo, const int16_t* hi, const int16_t* c1,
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
  return {combine(hsum_epi32(fold(a)), hsum_epi16(fold16(a_hi))), combine(hsum_epi32(fold(b)), hsum_epi16(fold16(b_hi)))};
}

__attribute__((target("avx2"))) Dot2 dot2_narrow_avx2(const int16_t* lo, const int16_t* c1, const int16_t* c2, int n) {
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256i l = load256(lo + k);
    a = _mm256_add_epi32(a, _mm256_madd_epi16(l, load256(c1 + k)));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(l, load256(c2 + k)));
  }
  if (k < n) {
    const __m256i l = load_low(lo + k);
    a = _mm256_add_epi32(a, _mm256_madd_epi16(l, load_low(c1 + k)));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(l, load_low(c2 + k)));
  }
  return {hsum_epi32(fold(a)), hsum_epi32(fold(b))};
}

}  // namespace sidchip::detail
#endif
