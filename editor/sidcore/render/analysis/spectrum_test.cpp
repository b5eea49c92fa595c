#include "sidcore/render/analysis/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::vector<int16_t> tone(double hz, double amplitude, std::size_t n) {
  std::vector<int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100.0)));
  return s;
}

// The band of `bands` log-spaced ones from 40 Hz to 16 kHz that holds a frequency.
uint32_t band_of(double hz, uint32_t bands) { return uint32_t(std::floor(std::log(hz / 40.0) / std::log(400.0) * bands)); }

std::size_t argmax(const std::vector<float>& v) { return std::size_t(std::max_element(v.begin(), v.end()) - v.begin()); }

TEST(Spectrum, PureToneReadsItsAmplitudeAtItsBin) {
  // 1033.59375 Hz lies exactly on bin 96: the window's scale makes amplitude 0.5 read 0.5.
  const auto s = tone(96 * 44100.0 / 4096, 0.5, 8000);
  const auto m = spectrum::magnitudes(s.data(), s.size());
  ASSERT_EQ(m.size(), 2049u);
  EXPECT_EQ(argmax(m), 96u);
  EXPECT_NEAR(m[96], 0.5f, 0.002f);
  EXPECT_LT(m[110], 1e-3f);
}

TEST(Spectrum, PureTonesPeakInTheirBand) {
  for (double hz : {110.0, 440.0, 1000.0, 3520.0, 9000.0}) {
    SCOPED_TRACE(hz);
    const auto s = tone(hz, 0.25, 4096);
    const auto bars = spectrum::voice_bars(s.data(), s.size(), 32);
    EXPECT_EQ(argmax(bars), band_of(hz, 32));
    EXPECT_GT(bars[band_of(hz, 32)], 0.9f);  // a quarter-scale peak fills (or nearly fills) the bar
    const auto pts = spectrum::analyzer_levels(s.data(), s.size(), 64, 0.0f, 0.0f, -90.0f, 0.0f);
    EXPECT_EQ(argmax(pts), band_of(hz, 64));
    const auto smooth = spectrum::analyzer_levels(s.data(), s.size(), 64, 0.0f, 1.0f / 6, -90.0f, 0.0f);
    EXPECT_NEAR(double(argmax(smooth)), double(band_of(hz, 64)), 1.0);
  }
}

TEST(Spectrum, SilenceAndShortInput) {
  EXPECT_EQ(spectrum::voice_bars(nullptr, 0, 24), std::vector<float>(24, 0.0f));
  EXPECT_EQ(spectrum::analyzer_levels(nullptr, 0, 24, 3.0f, 1.0f / 12, -80, 0), std::vector<float>(24, 0.0f));
  // 1000 samples fill the end of the frame; the tone is still found in its band.
  const auto s = tone(2000, 0.5, 1000);
  EXPECT_EQ(argmax(spectrum::voice_bars(s.data(), s.size(), 16)), band_of(2000, 16));
}

TEST(Spectrum, NarrowBarsInterpolateAndWideBarsTakeTheirPeak) {
  std::vector<float> m(2049, 0.0f);
  m[1] = 1.0f;
  m[2] = 3.0f;
  // 200 bars: bar 0 spans bins 3.71 .. 3.82, no whole bin; its middle between bins 3 and 4 is 0.
  EXPECT_EQ(spectrum::bar_value(m, 0, 200), 0.0f);
  m[3] = 2.0f;
  m[4] = 4.0f;
  const float g = 40.0f * 4096 / 44100, h = 40.0f * std::pow(400.0f, 1.0f / 200) * 4096 / 44100;
  const float c = (g + h) / 2;
  EXPECT_NEAR(spectrum::bar_value(m, 0, 200), 2.0f + (c - 3.0f) * 2.0f, 1e-5f);
  // One bar over everything takes the largest whole bin inside it.
  m[1000] = 7.0f;
  EXPECT_EQ(spectrum::bar_value(m, 0, 1), 7.0f);
  m[1000] = std::nanf("");
  EXPECT_EQ(spectrum::bar_value(m, 0, 1), 4.0f);
  // The peak scale: 0.25 or more is full, 48 dB below it empty.
  std::vector<float> full(2049, 0.25f), low(2049, 0.25f / 251.19f);
  EXPECT_EQ(spectrum::peak_levels(full, 8), std::vector<float>(8, 1.0f));
  for (float v : spectrum::peak_levels(low, 8)) EXPECT_NEAR(v, 0.0f, 1e-4f);
}

TEST(Spectrum, AnalyserSteps) {
  // Kernel: a bell centred on its middle weight.
  const auto w = spectrum::band_kernel(2, 1.5);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_DOUBLE_EQ(w[2], 1.0);
  EXPECT_DOUBLE_EQ(w[1], std::pow(1 - 1 / 2.25, 2));
  EXPECT_DOUBLE_EQ(w[0], 0.0);
  // Edges: a + 1 with L = 0, from 40 Hz to 16 kHz; L adds bands on both sides.
  const auto e = spectrum::band_edges(10, 0);
  ASSERT_EQ(e.size(), 11u);
  EXPECT_NEAR(e[0], 40.0 * 4096 / 44100, 1e-9);
  EXPECT_NEAR(e[10], 16000.0 * 4096 / 44100, 1e-9);
  EXPECT_EQ(spectrum::band_edges(10, 3).size(), 17u);
  // Band means of a straight-line power: a flat power reads itself, even in a band narrower than a
  // bin and past the last bin; a ramp reads its value at the band's middle.
  std::vector<double> flat(8, 2.0), ramp(8), C(8, 0.0), Cr(8, 0.0);
  for (int i = 0; i < 8; ++i) ramp[i] = i;
  for (int i = 1; i < 8; ++i) C[i] = C[i - 1] + 2.0, Cr[i] = Cr[i - 1] + (ramp[i - 1] + ramp[i]) / 2;
  const auto fm = spectrum::band_means({0.5, 0.6, 3.0, 9.0}, flat, C);
  ASSERT_EQ(fm.size(), 3u);
  for (double v : fm) EXPECT_NEAR(v, 2.0, 1e-12);
  EXPECT_NEAR(spectrum::band_means({2.2, 2.3}, ramp, Cr)[0], 2.25, 1e-12);
  EXPECT_NEAR(spectrum::band_means({6.0, 8.0}, ramp, Cr)[0], 7.0, 1e-12);  // the last segment, extended
  // Levels: the ceiling's power is a full bar, the floor's empty; tilt moves bands by o x tilt dB.
  const float ceiling_power = std::pow(10.0f, -10.0f / 10);
  EXPECT_NEAR(spectrum::band_levels(1, 0, {}, 0, {ceiling_power}, 0, -70, -10)[0], 1.0f, 1e-5f);
  EXPECT_NEAR(spectrum::band_levels(1, 0, {}, 0, {std::pow(10.0, -7.0)}, 0, -70, -10)[0], 0.0f, 1e-5f);
  const std::vector<double> means(20, 1e-4);  // -40 dB everywhere
  const auto flat_levels = spectrum::band_levels(20, 0, {}, 0, means, 0, -80, 0);
  const auto tilted = spectrum::band_levels(20, 0, {}, 0, means, 6, -80, 0);
  for (uint32_t j = 0; j < 20; ++j) {
    const float o = std::log2(40.0f * std::pow(400.0f, (j + 0.5f) / 20) / 1000.0f);
    EXPECT_NEAR(flat_levels[j], 0.5f, 1e-5f);
    EXPECT_NEAR(tilted[j] - flat_levels[j], o * 6 / 80, 1e-5f);
  }
}

}  // namespace
