/*
 * Turns a block of 16-bit samples into display levels from 0 to 1 along a logarithmic frequency
 * axis. Both display paths start from the same windowed transform, whose shared plan is built on
 * first use. The bar path then takes a peak or an interpolated magnitude for each bar, while the
 * analyser path squares the magnitudes, averages that power over each band through a running
 * integral, smooths neighbouring bands and applies the tilt. Working buffers are local to each
 * call, so only building the plan needs guarding.
 */
#include "sidcore/render/analysis/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace spectrum {
namespace {

// The window, its amplitude scale and the transform plan, built once and then only read.
struct SpectrumPlan {
  std::vector<float> window;
  float scale = 0;
  fftwf_plan plan = nullptr;
};

// Concurrent first callers wait in call_once until the tables are complete; later calls only read
// them.
const SpectrumPlan& plan() {
  static SpectrumPlan p;
  static std::once_flag once;
  std::call_once(once, [] {
    p.window.resize(kPoints);
    double sum = 0;
    for (std::size_t n = 0; n < kPoints; ++n) {
      const double x = 2.0 * std::numbers::pi * double(n) / double(kPoints);
      p.window[n] = float(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
      sum += p.window[n];
    }
    p.scale = float(2.0 / sum);
    // The planner is the one part of the library that is not thread-safe: it runs here only.
    std::vector<float> in(kPoints);
    std::vector<fftwf_complex> out(kBins);
    // The plan is later run on other buffers, so it must accept any alignment, which
    // FFTW_UNALIGNED grants; the two vectors here can go once planning ends.
    p.plan = fftwf_plan_dft_r2c_1d(int(kPoints), in.data(), out.data(), FFTW_ESTIMATE | FFTW_UNALIGNED);
  });
  return p;
}

float height(float x) {
  if (!(x > 0)) return 0;  // also a value that is not a number
  return x > 1 ? 1.0f : x;
}

// Position, in fractional bins, of the lower edge of bar j; j = bars gives the top edge. Edge 0 is
// 40 Hz at about bin 3.72, the last 16,000 Hz at about bin 1486.08.
float edge_bin(uint32_t j, uint32_t bars) {
  return 40.0f * std::pow(400.0f, float(j) / float(bars)) * 4096.0f / 44100.0f;
}

}  // namespace

std::vector<float> magnitudes(const int16_t* samples, std::size_t count) {
  const SpectrumPlan& p = plan();
  std::vector<float> frame(kPoints, 0.0f);
  const std::size_t n = samples ? std::min(count, kPoints) : 0;
  const int16_t* newest = samples ? samples + (count - n) : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    // Short input is right-aligned: 1000 samples land at 3096 to 4095, and the window weight goes
    // by frame position, not by sample index.
    const std::size_t at = kPoints - n + i;
    frame[at] = float(newest[i]) * (1.0f / 32768.0f) * p.window[at];
  }
  std::vector<fftwf_complex> out(kBins);
  fftwf_execute_dft_r2c(p.plan, frame.data(), out.data());
  std::vector<float> mags(kBins);
  for (std::size_t k = 0; k < kBins; ++k) mags[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * p.scale;
  return mags;
}

std::vector<float> bin_magnitudes(const std::vector<float>& re, const std::vector<float>& im, float scale) {
  const std::size_t n = std::min({re.size(), im.size(), kBins});
  std::vector<float> out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale;
  return out;
}

float bar_value(const std::vector<float>& mags, uint32_t bar, uint32_t bars) {
  if (bars == 0 || mags.empty()) return 0;
  const float g = edge_bin(bar, bars), h = edge_bin(bar + 1, bars);
  // Rounding both edges up makes the range half-open, so a bin lying exactly on a shared edge
  // counts for the upper bar only.
  const std::size_t lo = std::size_t(std::ceil(g)), hi = std::size_t(std::ceil(h));
  // No whole bin lies in the bar. With 200 bars, bar 0 spans about 3.72 to 3.83 and both round up
  // to 4, so the value is read at about 3.77, between bins 3 and 4.
  if (lo >= hi) {
    const float c = (g + h) / 2;
    const std::size_t n = std::size_t(std::floor(c));
    if (n + 1 >= mags.size()) return n < mags.size() ? std::max(mags[n], 0.0f) : 0.0f;
    return mags[n] + (c - float(n)) * (mags[n + 1] - mags[n]);
  }
  float best = 0;
  for (std::size_t k = lo; k < hi && k < mags.size(); ++k)
    if (mags[k] > best) best = mags[k];  // a value that is not a number is passed over
  return best;
}

std::vector<float> peak_levels(const std::vector<float>& mags, uint32_t bars) {
  std::vector<float> out(bars);
  for (uint32_t i = 0; i < bars; ++i) {
    const float v = bar_value(mags, i, bars);
    // A magnitude of 0.25 gives 0 dB and a full bar; 0.025 gives -20 dB, so 28 / 48 or about 0.58.
    // The test on v keeps zero out of the logarithm.
    out[i] = v > 0 ? height((20.0f * std::log10(4.0f * v) + 48.0f) / 48.0f) : 0.0f;
  }
  return out;
}

std::vector<float> voice_bars(const int16_t* samples, std::size_t count, uint32_t bars) {
  return peak_levels(magnitudes(samples, count), bars);
}

std::vector<double> band_kernel(uint32_t L, double h) {
  std::vector<double> w(2 * std::size_t(L) + 1);
  for (std::size_t k = 0; k < w.size(); ++k) {
    // A width of zero or less makes each weight 1, so L = 0 leaves a single neutral weight.
    const double x = h > 0 ? (double(k) - double(L)) / h : 0.0;
    const double b = std::max(0.0, 1.0 - x * x);
    w[k] = b * b;
  }
  return w;
}

std::vector<double> band_edges(uint32_t a, uint32_t L) {
  std::vector<double> e(std::size_t(a) + 2 * std::size_t(L) + 1);
  for (std::size_t i = 0; i < e.size(); ++i)
    e[i] = 40.0 * std::pow(400.0, (double(i) - double(L)) / double(a)) * 4096.0 / 44100.0;
  return e;
}

std::vector<double> band_means(const std::vector<double>& edges, const std::vector<double>& P,
                               const std::vector<double>& C) {
  const std::size_t n = std::min(P.size(), C.size());
  // F integrates the joined-up power from bin 0 to x; holding k to the last segment extends that
  // line past the final bin. With P[k] = k, F(2.3) - F(2.2) = 2.645 - 2.42 = 0.225, which over a
  // width of 0.1 is a mean of 2.25.
  auto F = [&](double x) {
    if (n < 2) return 0.0;
    std::size_t k = x > 0 ? std::size_t(std::min(std::floor(x), double(n - 2))) : 0;
    k = std::min(k, n - 2);
    const double t = x - double(k);
    return C[k] + t * P[k] + t * t / 2 * (P[k + 1] - P[k]);
  };
  std::vector<double> out(edges.empty() ? 0 : edges.size() - 1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double x0 = edges[i], x1 = edges[i + 1];
    out[i] = x1 != x0 ? std::max(0.0, (F(x1) - F(x0)) / (x1 - x0)) : 0.0;
  }
  return out;
}

std::vector<float> band_levels(uint32_t a, uint32_t L, const std::vector<double>& weights, double weight_sum,
                               const std::vector<double>& means, float tilt, float floor, float ceiling) {
  std::vector<float> out(a, 0.0f);
  for (std::size_t j = 0; j < a; ++j) {
    double d = 0;
    if (L > 0) {
      const std::size_t from_j = j < means.size() ? means.size() - j : 0;
      const std::size_t m = std::min({2 * std::size_t(L) + 1, from_j, weights.size()});
      // The edges start L bands early, so means[j + L] is band j itself and meets the middle
      // weight.
      for (std::size_t k = 0; k < m; ++k) d += means[j + k] * weights[k];
      d = weight_sum != 0 ? d / weight_sum : 0.0;
    } else if (j < means.size()) {
      d = means[j];
    }
    const float o = std::log2(40.0f * std::pow(400.0f, (float(j) + 0.5f) / float(a)) / 1000.0f);
    const float A = float(std::sqrt(std::max(d, 0.0))) * std::pow(10.0f, o * tilt / 20.0f);
    // With no tilt, a power of 0.0001 gives A = 0.01, or -40 dB, which is 0.5 on a range from -80
    // to 0.
    out[j] = A > 0 ? height((20.0f * std::log10(A) - floor) / (ceiling - floor)) : 0.0f;
  }
  return out;
}

std::vector<float> analyzer_levels(const int16_t* samples, std::size_t count, uint32_t points, float tilt,
                                   float width, float floor, float ceiling) {
  if (points == 0) return {};
  const std::vector<float> mags = magnitudes(samples, count);
  std::vector<double> P(mags.size()), C(mags.size(), 0.0);
  for (std::size_t i = 0; i < mags.size(); ++i) P[i] = double(mags[i]) * double(mags[i]);
  for (std::size_t i = 1; i < mags.size(); ++i) C[i] = C[i - 1] + (P[i - 1] + P[i]) / 2;
  // A factor of 400 is 8.643856 octaves, so this turns a width in octaves into bands. 64 points
  // and a width of 1/6 give h of about 1.16, so L = 2 and five weights.
  const double h = double(points) * double(width) / 8.643856 * 15.0 / 16.0;
  // A width so large that its kernel outgrows the bands is held to a few thousand bands.
  const uint32_t L = h > 0 ? uint32_t(std::min(std::ceil(h), 4096.0)) : 0;
  const std::vector<double> w = band_kernel(L, h);
  double sum = 0;
  for (double x : w) sum += x;
  return band_levels(points, L, w, sum, band_means(band_edges(points, L), P, C), tilt, floor, ceiling);
}

}  // namespace spectrum
