// Resampler sizes, rates and responses.

#include "csrc/sidchip/resample/resampler.h"

#include "csrc/sidchip/sid_error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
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

// The sinc stage as the plain formula: a ring of 32-bit values and a 32-bit wrapping sum of
// products, rounded and scaled back by 2^15, the position stepping as the rate's ratio.
struct PlainSinc {
  PlainSinc(const SincResampler& r, double clock, double rate)
      : n(r.fir_n()), res(r.fir_res()), stride(r.stride()), fir(r.coefficients()) {
    const double ratio = clock / rate * (1 << 20);
    step = static_cast<int32_t>(ratio);
    remainder = ratio - step;
  }
  int32_t convolve(int start, int row) const {
    uint32_t sum = 0;
    for (int k = 0; k < n; ++k)
      sum += static_cast<uint32_t>(ring[start + k]) * static_cast<uint32_t>(int32_t{fir[static_cast<std::size_t>(row) * stride + k]});
    return static_cast<int32_t>(sum + 16384u) >> 15;
  }
  // True with the sample in `expected` when v makes one.
  bool input(int32_t v) {
    ring[index] = ring[index + 2048] = v;
    index = (index + 1) & 2047;
    bool ready = false;
    if (offset < (1 << 20)) {
      const int f = res * (offset >> 10);
      int row = f >> 10;
      int start = index - n + 2047;
      const int32_t y1 = convolve(start, row);
      if (++row == res) {
        row = 0;
        ++start;
      }
      const int32_t y2 = convolve(start, row);
      expected = y1 + static_cast<int32_t>((int64_t{y2} - y1) * (f & 1023) >> 10);
      offset += step;
      acc += remainder;
      if (acc >= 1) {
        acc -= 1;
        offset += 1;
      }
      ready = true;
    }
    offset -= 1 << 20;
    return ready;
  }
  const int n, res, stride;
  const std::vector<int16_t>& fir;
  int32_t step;
  double remainder, acc = 0;
  int32_t offset = 0, expected = 0;
  int index = 0;
  std::vector<int32_t> ring = std::vector<int32_t>(4096, 0);
};

// Mostly full-range values, with stretches of extremes, of small ones, and of 16-bit ones (high
// halves 0) with now and then one past 16 bits, so windows go in and out of holding one.
int32_t test_value(int i, uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  int32_t v = static_cast<int32_t>(seed);
  if ((i / 700) % 4 == 1) v = (seed & 1) ? INT32_MAX : INT32_MIN;
  if ((i / 700) % 4 == 2) v >>= 14;
  if ((i / 700) % 4 == 3) v = i % 61 == 0 ? ((seed & 1) ? 32768 : -(1 << 24)) : v >> 16;
  return v;
}

// The sinc stage over full-range 32-bit inputs, against the plain formula.
TEST(Resampler, SincStageMatchesThePlainConvolutionForAnyInput) {
  for (const double rate : {121045.20, 48000.0}) {
    SCOPED_TRACE(rate);
    const double clock = rate > 100000 ? kPal : 121045.20;
    SincResampler r(clock, rate, 20000);
    const int n = r.fir_n(), res = r.fir_res(), stride = r.stride();
    const auto& fir = r.coefficients();
    ASSERT_EQ(stride % 8, 0);
    ASSERT_GE(stride, n);
    for (int row = 0; row < res; ++row)
      for (int j = n; j < stride; ++j) ASSERT_EQ(fir[static_cast<std::size_t>(row) * stride + j], 0);
    PlainSinc plain(r, clock, rate);
    uint32_t seed = 7;
    int outputs = 0;
    for (int i = 0; i < 60000; ++i) {
      const int32_t v = test_value(i, seed);
      const bool ready = plain.input(v);
      ASSERT_EQ(r.input(v), ready) << i;
      if (ready) {
        ASSERT_EQ(r.output(), plain.expected) << i;
        ++outputs;
      }
    }
    EXPECT_GT(outputs, 1000);
  }
}

// Blocks of every length up to the longest, in the baseline build and the processor's own, give
// the plain formula's samples after the same values: windows reaching back across blocks and
// across the buffer's moves of its last samples, 16-bit runs and wide values among them.
TEST(Resampler, SincStageInBlocksMatchesThePlainConvolutionInEveryBuild) {
  for (const bool baseline : {true, false}) {
    // Both passes at 48 kHz and at 44.1 kHz.
    for (const auto& [clock, rate] : {std::pair{kPal, 121045.20}, {121045.20, 48000.0}, {kPal, 100530.68}, {100530.68, 44100.0}}) {
      SCOPED_TRACE(testing::Message() << rate << (baseline ? " baseline" : " this processor's build"));
      SincResampler r(clock, rate, 20000);
      if (baseline) r.force_baseline();
      PlainSinc plain(r, clock, rate);
      uint32_t seed = 11, lengths = 3;
      std::vector<int32_t> block(SincResampler::kBlock);
      int i = 0, outputs = 0;
      for (int round = 0; round < 400; ++round) {
        lengths = lengths * 1664525u + 1013904223u;
        const uint32_t n = round % 5 == 0 ? SincResampler::kBlock : 1 + (lengths >> 8) % SincResampler::kBlock;
        std::vector<std::pair<int, int32_t>> want, got;
        for (uint32_t j = 0; j < n; ++j) {
          block[j] = test_value(i + static_cast<int>(j), seed);
          // Half the rounds 16-bit values with one in 500 past 16 bits, so windows without one come and go.
          if (round % 4 >= 2) block[j] = seed % 500 == 0 ? (round % 4 == 2 ? 32768 : -32769) : block[j] >> 16;
          if (plain.input(block[j])) want.emplace_back(i + static_cast<int>(j), plain.expected);
        }
        r.input_block(block.data(), n, [&](uint32_t j, int32_t y) { got.emplace_back(i + static_cast<int>(j), y); });
        ASSERT_EQ(got, want) << "round " << round;
        if (!got.empty()) {
          EXPECT_EQ(r.output(), got.back().second);
        }
        i += static_cast<int>(n);
        outputs += static_cast<int>(got.size());
      }
      EXPECT_GT(outputs, 5000);
    }
  }
}

// The chip hands the resampler whole blocks of values; that must give exactly the samples, at exactly
// the inputs, that feeding the values one at a time gives, for full-range values (both halves of
// the ring's split in play), every block length, and blocks that wrap around the ring.
template <class R>
void expect_blocks_match_single_inputs(R& single, R& blocked) {
  constexpr uint32_t kLongest = 256;  // the chip's stretch
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  std::vector<int32_t> block(kLongest);
  int64_t position = 0;
  for (int round = 0; round < 400; ++round) {
    const uint32_t n = round % 9 == 0 ? 1 : 1 + next() % kLongest;
    for (uint32_t j = 0; j < n; ++j) {
      block[j] = round % 4 == 0 ? static_cast<int32_t>(next()) : static_cast<int32_t>(next() % 140000) - 70000;
      // 16-bit values, one in a hundred past 16 bits: a block's late wide value among narrow windows.
      if (round % 4 == 2) block[j] = next() % 100 == 0 ? 40000 : static_cast<int32_t>(next() % 65536) - 32768;
    }
    std::vector<std::pair<int64_t, int32_t>> want, got;
    for (uint32_t j = 0; j < n; ++j)
      if (single.input(block[j])) want.emplace_back(position + j, single.output());
    blocked.input_block(block.data(), n, [&](uint32_t j, int32_t y) { got.emplace_back(position + j, y); });
    ASSERT_EQ(got, want) << "round " << round;
    position += n;
  }
}

TEST(Resampler, BlocksOfInputGiveTheSamplesOfSingleInputs) {
  for (double rate : {48000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    TwoPassSincResampler single(985248.6111111111, rate), blocked(985248.6111111111, rate);
    expect_blocks_match_single_inputs(single, blocked);
    ZeroOrderResampler zero_single(985248.6111111111, rate), zero_blocked(985248.6111111111, rate);
    expect_blocks_match_single_inputs(zero_single, zero_blocked);
  }
}

// Every dot-product width this processor can run gives the wrapping 32-bit sum of the split samples'
// products, over lengths that end on a whole vector and lengths that end part way through one.
TEST(Resampler, EveryDotWidthGivesThePlainSum) {
  uint32_t seed = 5;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int16_t>(seed >> 16);
  };
  std::vector<int16_t> lo(160), hi(160), c1(160), c2(160);
  for (int n = 8; n <= 160; n += 8) {
    SCOPED_TRACE(n);
    for (int k = 0; k < 160; ++k) {
      lo[k] = next();
      hi[k] = next();
      c1[k] = next();
      c2[k] = next();
    }
    auto plain = [&](const std::vector<int16_t>& c) {
      uint32_t sum = 0;
      for (int k = 0; k < n; ++k)
        sum += static_cast<uint32_t>(int64_t{hi[k]} * 65536 + lo[k]) * static_cast<uint32_t>(int32_t{c[k]});
      return sum;
    };
    const uint32_t want1 = plain(c1), want2 = plain(c2);
    auto expect = [&](const char* width, detail::Dot2 two) {
      EXPECT_EQ(two.a, want1) << width;
      EXPECT_EQ(two.b, want2) << width;
    };
    EXPECT_EQ(detail::dot(lo.data(), hi.data(), c1.data(), n), want1);
    expect("base", detail::dot2(lo.data(), hi.data(), c1.data(), c2.data(), n));
#ifdef SIDCHIP_X86_BUILDS
    if (cpu::has_avx2()) expect("avx2", detail::dot2_avx2(lo.data(), hi.data(), c1.data(), c2.data(), n));
#endif
  }
}

// Each clock, rate and band has its own coefficients, the same whenever its resampler is made
// (they are made at the first use): each table has its resampler's sizes, each row's sum is the
// unity gain of 2^15 (within the rounding of its entries), and the row past the last is row 0 one
// entry later.
TEST(Resampler, EachClockRateAndBandHasItsOwnCoefficients) {
  const struct {
    double clock, rate, band;
  } cases[] = {{kPal, 48000, 20000}, {kPal, 48000, 21000}, {1022727.14, 48000, 20000}, {kPal, 44100, 19845}, {kPal, 121045.20, 20000}};
  std::vector<std::vector<int16_t>> first;
  for (const auto& c : cases) first.push_back(SincResampler(c.clock, c.rate, c.band).coefficients());
  for (int k = static_cast<int>(std::size(cases)) - 1; k >= 0; --k) {
    const auto& c = cases[k];
    SCOPED_TRACE(testing::Message() << c.clock << " " << c.rate << " " << c.band);
    const SincResampler r(c.clock, c.rate, c.band);
    const auto& fir = r.coefficients();
    EXPECT_EQ(fir, first[static_cast<std::size_t>(k)]);
    ASSERT_EQ(fir.size(), static_cast<std::size_t>(r.fir_res() + 1) * r.stride());
    for (int row = 0; row < r.fir_res(); row += 7) {
      long sum = 0;
      for (int j = 0; j < r.stride(); ++j) sum += fir[static_cast<std::size_t>(row) * r.stride() + j];
      EXPECT_NEAR(sum, 32768, r.fir_n()) << row;
    }
    const std::size_t last = static_cast<std::size_t>(r.fir_res()) * r.stride();
    EXPECT_EQ(fir[last], 0);
    for (int j = 1; j < r.stride(); ++j) ASSERT_EQ(fir[last + j], fir[static_cast<std::size_t>(j - 1)]) << j;
    for (std::size_t other = 0; other < first.size(); ++other) {
      if (other != static_cast<std::size_t>(k)) {
        EXPECT_NE(fir, first[other]) << other;
      }
    }
  }
}

TEST(Resampler, RefusesRatesItCannotServe) {
  for (double rate : {0.0, -1.0, 2e6, std::nan(""), 100.0}) EXPECT_THROW(TwoPassSincResampler(kPal, rate), SidError) << rate;
}

}  // namespace
}  // namespace sidchip
