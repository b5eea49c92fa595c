// Filter model tables and the filters' responses measured through the filter probe and the output.

#include "csrc/sidchip/filter.h"
#include "csrc/sidchip/filter_gate.h"
#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/spline.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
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

// The 6581 clock loop's chain multiplies by the snake transistor's factor as a constant: the
// factor from the model's constants must be that one.
TEST(FilterTables, SnakeFactorIsTheClockLoopsConstant) {
  const FilterModelConfig6581& m = FilterModelConfig6581::get();
  const auto factor = static_cast<uint16_t>(static_cast<int64_t>(m.curr_factor_coeff * 8192 * m.wl_snake));
  EXPECT_EQ(factor, Integrator6581::kSnake);
  EXPECT_EQ(Integrator6581(m).snake_factor(), Integrator6581::kSnake);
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

// The 6581 gate value as the integrator defines it, from the model's tables alone.
uint16_t expected_gate(const FilterModelConfig6581& m, uint16_t vw, int64_t vi) {
  const uint32_t n_vddt = static_cast<uint32_t>(static_cast<int32_t>((m.vddt - m.vmin) * m.n16));
  const uint32_t w = n_vddt - vw, d = n_vddt - static_cast<uint32_t>(vi);
  return m.vcr_gate[(((w * w) >> 1) + ((d * d) >> 1)) >> 16];
}

// The 16-bit drain-side VCR current at gate value g and input vi: the current table at
// kVgt - vi + 32768, kVgt = nVg - nVmin - nVt, clamped to the table.
uint32_t expected_current(const FilterModelConfig6581& m, uint16_t g, int64_t vi) {
  const int64_t k_vgt = int64_t{g} - static_cast<int32_t>(m.n16 * m.vmin) - static_cast<int32_t>((m.vth - m.vmin) * m.n16);
  return static_cast<uint32_t>(m.vcr_n_ids_15[static_cast<std::size_t>(std::clamp<int64_t>(k_vgt - vi + 32768, 0, 65535))] >> 15);
}

// Every entry of both lazily filled tables against the formula: the high-pass one over a summer
// block, the band-pass one over every charge (its input rev[j >> 1] - j reaches about -65536 to
// 131071, where the square wraps at 32 bits), each gate value with the current it draws and its
// input's Vgdt^2. Reads twice, so filled entries are checked too.
void expect_gates(GateCache6581& cache, const FilterModelConfig6581& m, uint16_t vw, const uint16_t* summer,
                  uint32_t summer_size) {
  const uint16_t* rev = m.opamp_rev.data() + 32768;
  const uint32_t n_vddt = static_cast<uint32_t>(static_cast<int32_t>((m.vddt - m.vmin) * m.n16));
  auto entry = [&](int64_t vi) {
    const uint16_t g = expected_gate(m, vw, vi);
    const uint32_t d = n_vddt - static_cast<uint32_t>(vi);
    return GateCache6581::Entry{g, static_cast<uint16_t>(expected_current(m, g, vi)), d * d};
  };
  for (int pass = 0; pass < 2; ++pass) {
    const uint16_t g = cache.generation();
    int bad = 0;
    for (uint32_t i = 0; i < summer_size && bad < 5; ++i)
      if (cache.entry_of_summer(i, g) != entry(summer[i])) {
        ADD_FAILURE() << "summer entry " << i << " vw " << vw << " pass " << pass;
        ++bad;
      }
    for (int64_t j = GateCache6581::kChargeMin; j < GateCache6581::kChargeMin + GateCache6581::kChargeCount && bad < 5; ++j) {
      if (cache.entry_of_charge(j, g) != entry(int64_t{rev[j >> 1]} - j)) {
        ADD_FAILURE() << "charge " << j << " vw " << vw << " pass " << pass;
        ++bad;
      }
    }
  }
}

TEST(FilterGateCache, MatchesTheFormulaAcrossCutoffAndSummerChanges) {
  const FilterModelConfig6581& m = FilterModelConfig6581::get();
  const std::vector<uint16_t> cutoff = m.cutoff_table();
  auto cache = std::make_unique<GateCache6581>(m, Integrator6581(m).k_offset());
  struct Case {
    int fc, summer_block;
  };
  const Case cases[] = {{0x203, 3}, {0x7FF, 3}, {0x000, 3}, {0x000, 4}, {0x400, 0}, {0x203, 3}};
  for (const Case& c : cases) {
    const uint16_t vw = cutoff[c.fc];
    cache->set_vw(vw);
    cache->use_summer(m.summer_block(c.summer_block));
    expect_gates(*cache, m, vw, m.summer_block(c.summer_block), (c.summer_block + 2) * 65536u);
  }
}

// The source-side currents and output squares the 6581 chain reads with no test of the index,
// against the formula at the ends of the gate value's and the output's ranges and between.
TEST(FilterGateCache, SourceCurrentsAndOutputSquaresCoverEveryGateAndOutput) {
  const FilterModelConfig6581& m = FilterModelConfig6581::get();
  auto cache = std::make_unique<GateCache6581>(m, Integrator6581(m).k_offset());
  const uint32_t n_vddt = static_cast<uint32_t>(static_cast<int32_t>((m.vddt - m.vmin) * m.n16));
  const uint32_t values[] = {0, 1, 255, 8533, 24235, 32767, 32768, 41300, 60000, 65534, 65535};
  for (const uint32_t vx : values) {
    const uint32_t d = n_vddt - vx;
    EXPECT_EQ(cache->square_word(vx), (uint64_t{d * d} << 32) | 0xFFFFFFFFu) << "vx " << vx;
    for (const uint32_t g : values)
      EXPECT_EQ(at_address<int32_t>(cache->source_currents(vx), g) >> 15, static_cast<int32_t>(expected_current(m, static_cast<uint16_t>(g), vx)))
          << "gate " << g << " vx " << vx;
  }
}

TEST(FilterGateCache, TagWrapLeavesNoStaleEntry) {
  const FilterModelConfig6581& m = FilterModelConfig6581::get();
  const std::vector<uint16_t> cutoff = m.cutoff_table();
  const uint16_t* summer = m.summer_block(1);
  auto cache = std::make_unique<GateCache6581>(m, Integrator6581(m).k_offset());
  cache->use_summer(summer);
  cache->set_vw(cutoff[0x100]);
  const uint16_t filled = cache->generation();
  expect_gates(*cache, m, cutoff[0x100], summer, 3 * 65536u);
  // Walk the generation all the way round to the same number with another cutoff in force: an
  // entry still tagged from before would then pass for current.
  int toggle = 0;
  do cache->set_vw(cutoff[0x500 + (toggle ^= 1)]);
  while (cache->generation() != filled || cutoff[0x500 + toggle] == cutoff[0x100]);
  expect_gates(*cache, m, cutoff[0x500 + toggle], summer, 3 * 65536u);
}

// The clock loop's kernel against the per-cycle step over a signal with cutoff, resonance and routing
// writes between runs, on both models: every run's outputs and final state agree.
template <class F>
void expect_run_matches_step() {
  F run_filter, step_filter;
  const int writes[][2] = {{23, 0xF7}, {24, 0x3F}, {21, 3}, {22, 0x40}, {22, 0x90}, {23, 0x33}, {24, 0x1F},
                           {22, 0x10}, {23, 0xF5}, {21, 7}, {22, 0xFF}, {23, 0x8F}, {24, 0x7F}, {22, 0x00}};
  uint32_t a = 0, b = 0, seed = 7;
  std::vector<uint32_t> vsum(256), vmix(256), run_out(256);
  for (const auto& w : writes) {
    for (F* f : {&run_filter, &step_filter}) {
      if (w[0] == 21) f->write_fc_lo(static_cast<uint8_t>(w[1]));
      if (w[0] == 22) f->write_fc_hi(static_cast<uint8_t>(w[1]));
      if (w[0] == 23) f->write_res_filt(static_cast<uint8_t>(w[1]));
      if (w[0] == 24) f->write_mode_vol(static_cast<uint8_t>(w[1]));
    }
    for (int chunk = 0; chunk < 40; ++chunk) {
      for (uint32_t k = 0; k < 256; ++k) {
        a += 0x1D45 * 16;
        b += 0x0E80 * 16;
        seed = seed * 1664525u + 1013904223u;
        const float x[3] = {(a >> 20) / 2048.0f - 1.0f, (b >> 31) ? 0.8f : -0.8f, ((seed >> 20) & 1) ? 0.9f : -0.9f};
        vsum[k] = vmix[k] = 0;
        for (int v = 0; v < 3; ++v) {
          const uint32_t n = run_filter.normalise_summer(x[v], static_cast<uint8_t>(200 + 20 * v));
          if (w[0] == 23 ? (w[1] >> v) & 1 : v < 2) vsum[k] += n;
          else vmix[k] += n;
        }
      }
      auto kernel = run_filter.kernel();
      kernel.run(vsum.data(), vmix.data(), 256, [&](uint32_t k, uint32_t m) { run_out[k] = kernel.volume_output(m); });
      run_filter.store(kernel);
      for (uint32_t k = 0; k < 256; ++k) {
        auto step = step_filter.kernel();
        const uint16_t out = step.solve(vsum[k], vmix[k]);
        step_filter.store(step);
        ASSERT_EQ(run_out[k], out) << "write " << w[0] << "=" << w[1] << " chunk " << chunk << " cycle " << k;
      }
      ASSERT_EQ(run_filter.high_pass(), step_filter.high_pass());
      ASSERT_EQ(run_filter.band_pass(), step_filter.band_pass());
      ASSERT_EQ(run_filter.low_pass(), step_filter.low_pass());
    }
  }
}

TEST(FilterKernel, RunMatchesTheSingleStep) {
  expect_run_matches_step<Filter6581>();
  expect_run_matches_step<Filter8580>();
}

// The kernel against the per-cycle step where the summer's input holds for whole runs (a voice
// that stops, or every voice routed past the filter) while the mixer's input moves, with high
// resonance, so the filter rings down to rest (at a run's first cycle or part-way through one) and
// the kernel takes its settled outputs: every output and the final state agree, and the filter does
// come to rest.
template <class F>
void expect_held_input_matches_step() {
  for (const int res_filt : {0xF1, 0x01, 0x00}) {
    SCOPED_TRACE(testing::Message() << "res/filt " << res_filt);
    F run_filter, step_filter;
    for (F* f : {&run_filter, &step_filter}) {
      f->write_res_filt(static_cast<uint8_t>(res_filt));
      f->write_mode_vol(0x7F);
      f->write_fc_hi(0x30);
    }
    std::vector<uint32_t> vsum(256), vmix(256), run_out(256);
    bool settled = false, settled_part_way = false;
    for (int chunk = 0; chunk < 400; ++chunk) {
      bool at_rest_before = false;
      const bool held = chunk % 100 >= 3;  // three runs of signal, then the input holds
      for (uint32_t k = 0; k < 256; ++k) {
        const float x = held ? 0.25f : (((chunk * 256 + k) / 37) % 2 ? 0.9f : -0.9f);
        vsum[k] = run_filter.normalise_summer(x, 200) & (res_filt & 1 ? 0xFFFFu : 0u);
        vmix[k] = run_filter.normalise_summer((k % 50) / 50.0f, 180);
      }
      auto kernel = run_filter.kernel();
      kernel.run(vsum.data(), vmix.data(), 256, [&](uint32_t k, uint32_t m) { run_out[k] = kernel.volume_output(m); });
      run_filter.store(kernel);
      for (uint32_t k = 0; k < 256; ++k) {
        auto step = step_filter.kernel();
        const uint16_t out = step.solve(vsum[k], vmix[k]);
        const auto before = step_filter.state();
        step_filter.store(step);
        const auto after = step_filter.state();
        settled |= held && before == after;
        // Settled at a cycle past a held run's first, as well as at its first.
        if (held && before == after && k > 0 && !at_rest_before) settled_part_way = true;
        if (k == 0) at_rest_before = before == after;
        ASSERT_EQ(run_out[k], out) << "chunk " << chunk << " cycle " << k;
      }
      ASSERT_EQ(run_filter.high_pass(), step_filter.high_pass());
      ASSERT_EQ(run_filter.band_pass(), step_filter.band_pass());
      ASSERT_EQ(run_filter.low_pass(), step_filter.low_pass());
    }
    EXPECT_TRUE(settled);
    if (res_filt & 1) {
      EXPECT_TRUE(settled_part_way) << "the filter comes to rest within a held run";
    }
  }
}

TEST(FilterKernel, AHeldInputMatchesTheSingleStepAsTheFilterComesToRest) {
  expect_held_input_matches_step<Filter6581>();
  expect_held_input_matches_step<Filter8580>();
}

// The same from states no signal reaches: integrators at the ends of their charge range, where the
// low-pass and band-pass values leave the tables and every index into them is clamped, and outputs
// left out of range. The kernel's shortcuts past those clamps must give way to them.
template <class F>
void expect_run_matches_step_at_the_limits() {
  constexpr int64_t kTop = (int64_t{1} << 30) - 1, kBottom = -(int64_t{1} << 30);
  struct Start {
    int64_t vc1, vc2;
    int32_t lp, bp;
  };
  const Start starts[] = {{kTop, kTop, 70000, -5}, {kBottom, kBottom, -300, 65536}, {0, kTop, 65535, 0},
                          {kTop, kBottom, 0, 65535}, {16384, kBottom, -1, 1 << 20}};
  std::vector<uint32_t> vsum(64), vmix(64, 1000), run_out(64);
  for (uint32_t k = 0; k < 64; ++k) vsum[k] = (k * 7919u) % 196608u;
  for (const Start& start : starts) {
    SCOPED_TRACE(testing::Message() << "vc1 " << start.vc1 << " vc2 " << start.vc2 << " lp " << start.lp);
    F filter;
    filter.write_res_filt(0xF3);
    filter.write_mode_vol(0x7F);
    auto first = filter.kernel();
    IntegratorPair<typename F::Kernel::Integrator> pair(first.hp, first.bp);
    pair.vc1 = start.vc1;
    pair.vc2 = start.vc2;
    pair.store(first.hp, first.bp);
    first.core.lp = start.lp;
    first.core.bp = start.bp;
    auto run = first, step = first;
    run.run(vsum.data(), vmix.data(), 64, [&](uint32_t k, uint32_t m) { run_out[k] = run.volume_output(m); });
    for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(run_out[k], step.solve(vsum[k], vmix[k])) << "cycle " << k;
    EXPECT_EQ(run.core.hp, step.core.hp);
    EXPECT_EQ(run.core.bp, step.core.bp);
    EXPECT_EQ(run.core.lp, step.core.lp);
  }
}

TEST(FilterKernel, RunMatchesTheSingleStepAtTheLimits) {
  expect_run_matches_step_at_the_limits<Filter6581>();
  expect_run_matches_step_at_the_limits<Filter8580>();
}

// The 8580 integrators' charge multiplies in 32 bits, which holds while the cutoff's DAC current
// factor stays below 2^15: every cutoff's factor must, none held at the limit.
TEST(FilterRegisters, Every8580CutoffCurrentFitsFifteenBits) {
  Filter8580 filter;
  uint32_t top = 0;
  for (int fc = 0; fc < 2048; ++fc) {
    filter.write_fc_lo(static_cast<uint8_t>(fc & 7));
    filter.write_fc_hi(static_cast<uint8_t>(fc >> 3));
    ASSERT_EQ(filter.cutoff(), fc);
    const uint32_t factor = filter.kernel().hp.dac_current();
    ASSERT_LT(factor, Integrator8580::kMaxDacCurrent) << fc;
    EXPECT_EQ(filter.kernel().bp.dac_current(), factor);
    top = std::max(top, factor);
  }
  EXPECT_GT(top, 16384u) << "the top cutoffs reach the factor's highest bit";
}

TEST(FilterRegisters, CutoffComposition) {
  Sid sid;
  sid.write(21, 0x07);
  sid.write(22, 0xFF);
  EXPECT_EQ(sid.filter().cutoff(), 0x7FF);
  sid.reset();
  sid.write(21, 0xFF);
  EXPECT_EQ(sid.filter().cutoff(), 0x007);
  sid.select_model(ChipModel::MOS6581);
  EXPECT_EQ(sid.filter().cutoff(), 0x007) << "both models keep the registers";
}

TEST(FilterRegisters, UnroutedUnfilteredOutputIsTheVolumeOfTheMixedVoices) {
  Sid sid;
  sid.write(24, 0x0B);
  int16_t zero[1] = {0};
  uint16_t out[1];
  sid.probe_filter(zero, out, 1);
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

namespace sidchip::test {
namespace {

// The chip takes a model's filter tables when it first needs them: settings written before that
// (while the other model was current, or before any model was named) must reach the filter as if
// it had had its tables all along. Each pair of chips gets the same writes in the two orders; their
// samples and filter states must agree, with the voices routed through a resonant filter so the
// cutoff, routing, mode and volume all shape the output.
TEST(FilterTablesOnFirstUse, SettingsWrittenBeforeAModelsFirstUseApplyToIt) {
  const std::pair<int, int> writes[] = {{0, 0x00}, {1, 0x10}, {2, 0x00}, {3, 0x08}, {5, 0x09}, {6, 0xF0},
                                        {7, 0x00}, {8, 0x22}, {12, 0x0A}, {13, 0xF0}, {21, 5}, {22, 0x84},
                                        {23, 0xE3}, {24, 0x1F}, {4, 0x41}, {11, 0x21}};
  struct Case {
    const char* name;
    ChipModel first, used;  // the model current at the writes, then the one the chip plays
  } cases[] = {{"6581 after writes on an 8580", ChipModel::MOS8580, ChipModel::MOS6581},
               {"8580 after writes on a 6581", ChipModel::MOS6581, ChipModel::MOS8580}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sid late, early;
    late.select_model(c.first);
    for (Sid* s : {&late, &early}) s->select_sampling(985248.0, Sid::TwoPassSinc, 48000.0);
    early.select_model(c.used);
    for (const auto& [reg, value] : writes) {
      late.write(reg, static_cast<uint8_t>(value));
      early.write(reg, static_cast<uint8_t>(value));
    }
    late.select_model(c.used);
    std::vector<int16_t> a(4000), b(4000);
    ASSERT_EQ(late.clock(60000, a.data(), 4000), early.clock(60000, b.data(), 4000));
    EXPECT_EQ(a, b);
    // The played filter's state (the oscillators keep traces of the model current at the writes).
    const ChipSnapshot x = late.snapshot(), y = early.snapshot();
    EXPECT_EQ(c.used == ChipModel::MOS6581 ? x.filter6581 : x.filter8580,
              c.used == ChipModel::MOS6581 ? y.filter6581 : y.filter8580);
    EXPECT_EQ(late.filter().cutoff(), (0x84 << 3) | 5);
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000) << "the voices sound";
  }
}

// A chip never told its model plays as an 8580 told so.
TEST(FilterTablesOnFirstUse, AChipNeverGivenAModelClocksAsAnExplicit8580) {
  Sid plain, told;
  told.select_model(ChipModel::MOS8580);
  for (Sid* s : {&plain, &told}) {
    s->select_sampling(985248.0, Sid::TwoPassSinc, 48000.0);
    for (const auto& [reg, value] : {std::pair{1, 0x20}, {6, 0xF0}, {21, 2}, {22, 0x60}, {23, 0xF1}, {24, 0x1F}, {4, 0x21}})
      s->write(reg, static_cast<uint8_t>(value));
  }
  EXPECT_EQ(plain.snapshot(), told.snapshot()) << "before the first clock";
  std::vector<int16_t> a(2000), b(2000);
  ASSERT_EQ(plain.clock(30000, a.data(), 2000), told.clock(30000, b.data(), 2000));
  EXPECT_EQ(a, b);
  EXPECT_EQ(plain.snapshot(), told.snapshot());
}

// Makes a chip of `model`, sets it up, clocks and probes it, then exits 0 when that model's tables
// and not the other's were built, else with a code naming the fault.
[[noreturn]] void use_one_model_and_exit(ChipModel model) {
  const ChipModel other = model == ChipModel::MOS6581 ? ChipModel::MOS8580 : ChipModel::MOS6581;
  const bool before = filter_models::built(model) || filter_models::built(other);
  Sid sid;
  sid.set_dac_leakage(0.5);
  sid.select_model(model);
  sid.select_sampling(985248.0, Sid::TwoPassSinc, 48000.0);
  sid.write(23, 0xF1);
  int16_t out[100];
  sid.clock(5000, out, 100);
  const int16_t in[4] = {0, 100, 200, 300};
  uint16_t probed[4];
  sid.probe_filter(in, probed, 4);
  std::exit(before ? 3 : !filter_models::built(model) ? 4 : filter_models::built(other) ? 5 : 0);
}

// In a process of its own (the other tests build both models), a chip made and set to one model,
// clocked and probed, builds that model's tables and not the other's.
TEST(FilterTablesOnFirstUseDeathTest, AChipBuildsOnlyItsOwnModelsTables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(use_one_model_and_exit(ChipModel::MOS6581), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(use_one_model_and_exit(ChipModel::MOS8580), testing::ExitedWithCode(0), "");
}

// Three threads make chips of the 6581 at once, before any has its tables (as the live chip and
// render threads may): every chip gets the one set of tables and renders the same samples. Exits 0
// when they agree, and the 8580's tables were never built.
[[noreturn]] void race_for_one_model_and_exit() {
  std::vector<std::vector<int16_t>> out(3, std::vector<int16_t>(2000));
  std::vector<const uint16_t*> summer(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      Sid sid;
      sid.select_model(ChipModel::MOS6581);
      sid.select_sampling(985248.0, Sid::TwoPassSinc, 48000.0);
      for (const auto& [reg, value] : {std::pair{1, 0x30}, {6, 0xF0}, {22, 0x40}, {23, 0xF1}, {24, 0x1F}, {4, 0x41}})
        sid.write(reg, static_cast<uint8_t>(value));
      sid.clock(40000, out[t].data(), 2000);
      summer[t] = FilterModelConfig6581::get().summer.data();
    });
  }
  for (auto& th : threads) th.join();
  const bool same = out[0] == out[1] && out[1] == out[2] && summer[0] == summer[1] && summer[1] == summer[2];
  std::exit(!same ? 6 : filter_models::built(ChipModel::MOS8580) ? 5 : 0);
}

TEST(FilterTablesOnFirstUseDeathTest, ChipsMadeOnThreadsAtOnceShareOneBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(race_for_one_model_and_exit(), testing::ExitedWithCode(0), "");
}

// The cutoff curve from the model's constants alone is the built model's, entry for entry; in a
// process of its own, reading it builds neither model's tables. Exits 0 when both hold.
[[noreturn]] void read_cutoff_curve_and_exit() {
  const std::vector<uint16_t> curve = FilterModelConfig6581::cutoff_curve();
  const bool built = filter_models::built(ChipModel::MOS6581) || filter_models::built(ChipModel::MOS8580);
  std::exit(built ? 3 : curve != FilterModelConfig6581::get().cutoff_table() ? 4 : 0);
}

TEST(FilterTablesOnFirstUseDeathTest, TheCutoffCurveBuildsNoModel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_cutoff_curve_and_exit(), testing::ExitedWithCode(0), "");
}

// Only the 8580's chain reads the summer entries' Vgdt^2, so only the 8580 model holds them: one a
// summer entry and one before the first, each (nVgt - s)^2 below nVgt, else 0.
TEST(FilterTables, OnlyThe8580HoldsTheSummersVgdtSquares) {
  EXPECT_EQ(FilterModelConfig6581::get().summer_vgdt_2_block(3), nullptr);
  const FilterModelConfig8580& m = FilterModelConfig8580::get();
  ASSERT_EQ(m.summer_vgdt_2.size(), m.summer.size() + 1);
  for (int k = 0; k < 5; ++k) {
    const uint16_t* summer = m.summer_block(k);
    const uint32_t* squares = m.summer_vgdt_2_block(k);
    for (uint32_t i = 0; i < (k + 2) * 65536u; i += 997) {
      const uint32_t d = summer[i] < m.n_vgt ? static_cast<uint32_t>(m.n_vgt - summer[i]) : 0u;
      ASSERT_EQ(squares[i], d * d) << "block " << k << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace sidchip::test
