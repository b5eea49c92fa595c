// Filter model tables and the filters' responses measured through the filter probe and the output.

#include "csrc/sidchip/filter.h"
#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/spline.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace sidchip::test {
namespace {

TEST(FilterTables, LayoutAndConstants) {
  const FilterModelConfig6581& a = FilterModelConfig6581::get();
  const FilterModelConfig8580& b = FilterModelConfig8580::get();
  for (const FilterModelConfig* m : {static_cast<const FilterModelConfig*>(&a), static_cast<const FilterModelConfig*>(&b)}) {
    EXPECT_EQ(m->mixer.size(), 1835009u);
    EXPECT_EQ(m->summer.size(), 1310720u);
    EXPECT_EQ(m->volume.size(), 16u * 65536);
    EXPECT_EQ(m->resonance.size(), 16u * 65536);
    const std::size_t mixer_starts[] = {0, 1, 65537, 196609, 393217, 655361, 983041, 1376257};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(static_cast<std::size_t>(m->mixer_block(k) - m->mixer.data()), mixer_starts[k]);
    const std::size_t summer_starts[] = {0, 131072, 327680, 589824, 917504};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(static_cast<std::size_t>(m->summer_block(k) - m->summer.data()), summer_starts[k]);
  }
  EXPECT_NEAR(a.vmin, 0.81, 1e-12);
  EXPECT_NEAR(a.vmax, 10.87, 1e-12);
  EXPECT_NEAR(a.n16, 6514.41, 0.01);
  EXPECT_NEAR(a.curr_factor_coeff, 0.214043, 1e-6);
  EXPECT_NEAR(b.vmin, 1.3, 1e-12);
  EXPECT_NEAR(b.vmax, 8.91, 1e-12);
  EXPECT_NEAR(b.n16, 8611.70, 0.01);
  EXPECT_NEAR(b.curr_factor_coeff, 0.0172955, 1e-7);
  EXPECT_DOUBLE_EQ(a.voice_dc(0), 5.075 + 0.2143 * 0.0075);
  EXPECT_DOUBLE_EQ(b.voice_dc(200), 4.7975);
}

TEST(FilterTables, ResonanceGainFallsAlongTheRows) {
  // An inverting stage's output range shrinks with its gain: rows 0 to 15 have falling gains.
  auto range = [](const uint16_t* row) {
    const auto [lo, hi] = std::minmax_element(row, row + 65536);
    return int{*hi} - int{*lo};
  };
  const FilterModelConfig* models[] = {&FilterModelConfig6581::get(), &FilterModelConfig8580::get()};
  for (const FilterModelConfig* m : models) {
    for (int k = 1; k < 16; ++k) EXPECT_LE(range(m->resonance_row(k)), range(m->resonance_row(k - 1))) << k;
    for (int k = 1; k < 16; ++k) EXPECT_GE(range(m->volume_row(k)), range(m->volume_row(k - 1))) << k;
  }
  // 6581 resonance row 15 has gain 0: its output hardly moves.
  const uint16_t* flat = FilterModelConfig6581::get().resonance_row(15);
  EXPECT_LT(range(flat), 700);
}

TEST(FilterTables, OpampInverseIsZeroWhereTheSplineIsNegative) {
  const FilterModelConfig6581& a = FilterModelConfig6581::get();
  std::vector<Point> scaled;
  const std::vector<Point> points = {{0.81, 10.31}, {2.4, 10.31}, {2.6, 10.3}, {2.7, 10.29}};
  for (const Point& p : points) scaled.push_back({(p.x - p.y) * a.n16 / 2 + 32768, (p.x - a.vmin) * a.n16});
  Spline spline(scaled);
  int zeros = 0;
  for (int i = 0; i < 1000; ++i) {
    if (spline.evaluate(i).y <= 0) {
      EXPECT_EQ(a.opamp_rev[i], 0);
      ++zeros;
    }
  }
  EXPECT_GT(zeros, 0);
}

TEST(Spline, ExtrapolatesWithTheEndCubicsAndIsMonotone) {
  Spline s({{0, 0}, {1, 1}, {2, 4}, {3, 9}});
  EXPECT_DOUBLE_EQ(s.evaluate(1).y, 1);
  EXPECT_DOUBLE_EQ(s.evaluate(3).y, 9);
  double previous = s.evaluate(0).y;
  for (double x = 0.01; x <= 3; x += 0.01) {
    const double y = s.evaluate(x).y;
    ASSERT_GE(y, previous);
    previous = y;
  }
  // Past the ends: the first and last segments continue (the values jump back and forth).
  const double above = s.evaluate(4).y;
  EXPECT_GT(above, 9);
  EXPECT_DOUBLE_EQ(s.evaluate(0.5).y, Spline({{0, 0}, {1, 1}, {2, 4}, {3, 9}}).evaluate(0.5).y);
  EXPECT_LT(s.evaluate(-1).y, 0);
}

// Amplitude of a sine at f Hz fed as the external input through the current filter (probe).
double probe_gain(sid_chip* chip, double f) {
  const long period = static_cast<long>(kPal / f);
  const long settle = std::max(3 * period, 6000L);
  const long length = std::max(8 * period, 16000L);
  std::vector<int16_t> in(settle + length);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * f * i / kPal)));
  std::vector<uint16_t> out(in.size());
  sid_filter_probe(chip, in.data(), out.data(), static_cast<int>(in.size()));
  std::vector<double> x(out.begin(), out.end());
  return std::abs(tone(x, kPal, f, settle, length));
}

Chip filter_chip(int model, int cutoff, int resonance, int mode) {
  Chip chip = make_chip(model, 0.0);
  write_all(chip.get(), {{21, cutoff & 7}, {22, cutoff >> 3}, {23, (resonance << 4) | 0x08}, {24, mode | 0x0F}});
  return chip;
}

struct Sweep {
  std::vector<double> f, gain;
  double peak_f() const { return f[std::max_element(gain.begin(), gain.end()) - gain.begin()]; }
  double peak() const { return *std::max_element(gain.begin(), gain.end()); }
};

Sweep sweep(int model, int cutoff, int resonance, int mode) {
  Chip chip = filter_chip(model, cutoff, resonance, mode);
  Sweep s;
  for (int k = 0; k <= 18; ++k) {
    s.f.push_back(200.0 * std::pow(2.0, k / 3.0));
    s.gain.push_back(probe_gain(chip.get(), s.f.back()));
  }
  return s;
}

TEST(FilterResponse, LowPassAttenuatesAboveTheCutoff) {
  for (int model : {0, 1}) {
    Chip chip = filter_chip(model, 0x100, 0, 0x10);
    const double low = probe_gain(chip.get(), 150);
    const double high = probe_gain(chip.get(), 12000);
    EXPECT_GT(low, 300) << "model " << model;
    EXPECT_LT(high, low * 0.1) << "model " << model;
  }
}

TEST(FilterResponse, BandPassPeaksWhereLowAndHighPassMeetAndRisesWithCutoff) {
  for (int model : {0, 1}) {
    double previous_peak = 0;
    const std::vector<int> cutoffs = model == 0 ? std::vector<int>{0x080, 0x100, 0x200} : std::vector<int>{0x200, 0x240};
    for (int cutoff : cutoffs) {
      const Sweep bp = sweep(model, cutoff, 0, 0x20);
      const Sweep lp = sweep(model, cutoff, 0, 0x10);
      const Sweep hp = sweep(model, cutoff, 0, 0x40);
      // The cutoff: where the low-pass and high-pass outputs are equally strong.
      std::size_t cross = 0;
      while (cross + 1 < lp.f.size() && lp.gain[cross + 1] > hp.gain[cross + 1]) ++cross;
      const double fc = lp.f[cross];
      const double peak = bp.peak_f();
      EXPECT_GT(peak, fc / 1.6) << "model " << model << " cutoff " << cutoff;
      EXPECT_LT(peak, fc * 1.6) << "model " << model << " cutoff " << cutoff;
      EXPECT_GT(bp.peak(), 2 * bp.gain.front()) << "model " << model << " cutoff " << cutoff;
      EXPECT_GT(bp.peak(), 2 * bp.gain.back()) << "model " << model << " cutoff " << cutoff;
      EXPECT_GE(peak, previous_peak);
      previous_peak = peak;
    }
  }
}

TEST(FilterResponse, ResonanceRaisesThePeak) {
  for (int model : {0, 1}) {
    const Sweep flat = sweep(model, 0x200, 0, 0x20);
    const Sweep sharp = sweep(model, 0x200, 12, 0x20);
    EXPECT_GT(sharp.peak(), flat.peak() * 1.5) << "model " << model;
  }
}

TEST(FilterRegisters, CutoffComposition) {
  SID sid;
  sid.write(21, 0x07);
  sid.write(22, 0xFF);
  EXPECT_EQ(sid.filter().cutoff(), 0x7FF);
  sid.reset();
  sid.write(21, 0xFF);
  EXPECT_EQ(sid.filter().cutoff(), 0x007);
  sid.selectModel(0);
  EXPECT_EQ(sid.filter().cutoff(), 0x007) << "both models keep the registers";
}

TEST(FilterRegisters, UnroutedUnfilteredOutputIsTheVolumeOfTheMixedVoices) {
  SID sid;
  sid.write(24, 0x0B);
  int16_t zero[1] = {0};
  uint16_t out[1];
  sid.probeFilter(zero, out, 1);
  const FilterModelConfig8580& m = FilterModelConfig8580::get();
  const Filter& f = sid.filter();
  uint32_t sum = f.normalise_mixer(0.0f, 0);  // the external input
  for (int i = 0; i < 3; ++i) sum += f.normalise_mixer(sid.voice(i).level(), sid.voice(i).env.counter());
  EXPECT_EQ(out[0], m.volume_row(11)[m.mixer_block(4)[sum]]);
}

TEST(FilterRegisters, Voice3OffSilencesVoice3OnlyWhileUnrouted) {
  auto level = [](int reg23, int reg24) {
    Chip chip = make_chip(0);
    write_all(chip.get(), {{14, 0x00}, {15, 0x20}, {19, 0x00}, {20, 0xF0}, {18, 0x21}, {21, 0}, {22, 0xFF},
                           {23, reg23}, {24, reg24}});
    const std::vector<double> x = render(chip.get(), 100000);
    return std::abs(tone(x, 48000.0, 0x2000 * kPal / 16777216.0, 1200, x.size() - 1200));
  };
  const double on = level(0x00, 0x0F);
  EXPECT_GT(on, 1000);
  EXPECT_LT(level(0x00, 0x8F), on * 0.01);
  EXPECT_GT(level(0x04, 0x9F), on * 0.3);
}

}  // namespace
}  // namespace sidchip::test
