// Resampler sizes, rates and responses.

#include "csrc/sidchip/resample/resampler.h"

#include "csrc/sidchip/sid_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sidchip {
namespace {

constexpr double kPal = 985248.6111111111;

TEST(Resampler, TwoPassSizesAtCommonRates) {
  const struct {
    double rate, mid;
    int n1, fir_n1, fir_res1, n2, fir_n2, fir_res2;
  } cases[] = {{44100, 100530.68, 10, 99, 30, 66, 151, 125}, {48000, 121045.20, -1, 83, 35, 38, 97, 113}};
  for (const auto& c : cases) {
    EXPECT_NEAR(TwoPassSincResampler::intermediate_rate(kPal, c.rate), c.mid, 0.01);
    TwoPassSincResampler r(kPal, c.rate);
    if (c.n1 > 0) {
      EXPECT_EQ(r.first().n(), c.n1);
    }
    EXPECT_EQ(r.first().fir_n(), c.fir_n1);
    EXPECT_EQ(r.first().fir_res(), c.fir_res1);
    EXPECT_EQ(r.second().n(), c.n2);
    EXPECT_EQ(r.second().fir_n(), c.fir_n2);
    EXPECT_EQ(r.second().fir_res(), c.fir_res2);
  }
  // At or below 44 kHz the pass band is 45 % of the rate.
  EXPECT_NEAR(TwoPassSincResampler::intermediate_rate(kPal, 22050), 2 * 9922.5 + std::sqrt(2 * 9922.5 * kPal * (22050 - 2 * 9922.5) / 22050), 1e-6);
  for (double rate : {8000.0, 11025.0, 96000.0, 192000.0}) {
    TwoPassSincResampler r(kPal, rate);
    EXPECT_LE(std::max(r.first().fir_n(), r.second().fir_n()), 263) << rate;
  }
}

TEST(Resampler, OutputCountMatchesTheRateOverOneSecond) {
  TwoPassSincResampler sinc(kPal, 44100);
  ZeroOrderResampler zero(kPal, 44100);
  long a = 0, b = 0;
  for (int i = 0; i < 985249; ++i) {
    a += sinc.input(i & 0xFF);
    b += zero.input(i & 0xFF);
  }
  EXPECT_NEAR(a, 44100, 1);
  EXPECT_NEAR(b, 44100, 1);
}

TEST(Resampler, ZeroOrderAtHalfTheClockGivesEverySecondInput) {
  ZeroOrderResampler r(88200, 44100);
  std::vector<int32_t> out;
  for (int i = 1; i <= 40; ++i)
    if (r.input(i * 100)) out.push_back(r.output());
  ASSERT_EQ(out.size(), 20u);
  for (std::size_t k = 1; k < out.size(); ++k) EXPECT_EQ(out[k] - out[k - 1], 200);
  EXPECT_EQ(out[0], 0);  // the previous input before the first was 0
}

// Steady amplitude of a sine of frequency f through the two-pass resampler, relative to its input.
double gain(double f, double rate) {
  TwoPassSincResampler r(kPal, rate);
  std::vector<double> out;
  for (int i = 0; i < 200000; ++i)
    if (r.input(static_cast<int32_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * f * i / kPal)))))
      out.push_back(r.output());
  double peak = 0;
  for (std::size_t k = out.size() / 2; k < out.size(); ++k) peak = std::max(peak, std::fabs(out[k]));
  return peak / 10000;
}

TEST(Resampler, PassesTheAudioBandAndStopsAboveNyquist) {
  EXPECT_NEAR(gain(1000, 48000), 1.0, 0.01);
  EXPECT_NEAR(gain(15000, 48000), 1.0, 0.02);
  EXPECT_LT(gain(30000, 48000), 0.001);  // would alias to 18 kHz
  EXPECT_LT(gain(90000, 48000), 0.001);
  // DC passes with unity gain.
  TwoPassSincResampler r(kPal, 48000);
  int32_t last = 0;
  for (int i = 0; i < 20000; ++i)
    if (r.input(12345)) last = r.output();
  EXPECT_NEAR(last, 12345, 3);
  r.reset();
  for (int i = 0; i < 2000; ++i)
    if (r.input(0)) last = r.output();
  EXPECT_EQ(last, 0);
}

TEST(Resampler, RefusesRatesItCannotServe) {
  for (double rate : {0.0, -1.0, 2e6, std::nan(""), 100.0}) EXPECT_THROW(TwoPassSincResampler(kPal, rate), SIDError) << rate;
}

}  // namespace
}  // namespace sidchip
