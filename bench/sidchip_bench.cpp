#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/sidchip.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kPalClock = 985248.6111111111;

// Both models' tables from scratch, the two models in parallel as the first chip builds them.
void build_tables(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<sidchip::FilterModelConfig8580> m8580;
    std::thread other([&] { m8580 = sidchip::FilterModelConfig8580::build(); });
    auto m6581 = sidchip::FilterModelConfig6581::build();
    other.join();
    benchmark::DoNotOptimize(m6581->mixer.data());
    benchmark::DoNotOptimize(m8580->mixer.data());
  }
}

void BM_FilterTablesBuild(benchmark::State& state) { build_tables(state); }
BENCHMARK(BM_FilterTablesBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same on two of the cores this process may use (the build's threads inherit the affinity and
// size themselves by it), as on the two-core machines the program targets.
void BM_FilterTablesBuild2Cores(benchmark::State& state) {
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) {
    state.SkipWithError("fewer than two usable cores");
    for (auto _ : state) {
    }
    return;
  }
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, picked = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++picked;
    }
  sched_setaffinity(0, sizeof two, &two);
  build_tables(state);
  sched_setaffinity(0, sizeof all, &all);
}
BENCHMARK(BM_FilterTablesBuild2Cores)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Three gated voices (saw, pulse, triangle with ring), all through the filter with resonance, at 48 kHz.
// baseline: the clock loop built for any x86-64, not the AVX2 and BMI2 one the processor may run.
void clock_chip(benchmark::State& state, int model, bool baseline = false) {
  sidchip::clock_code::force_baseline(baseline);
  sid_chip* chip = sid_create();
  sid_set_noise_bits(chip, 2);
  sid_set_dac_flag(chip, 1);
  sid_set_chip_model(chip, model);
  sid_set_sampling(chip, kPalClock, 48000.0, 1);
  const int regs[][2] = {{0, 0x45}, {1, 0x1D}, {5, 0x09}, {6, 0xF0}, {4, 0x21},   // voice 1 saw
                         {7, 0x80}, {8, 0x0E}, {9, 0x00}, {10, 0x08}, {12, 0x00}, {13, 0xF0}, {11, 0x41},
                         {14, 0x23}, {15, 0x2A}, {19, 0x00}, {20, 0xF0}, {18, 0x15},
                         {21, 0x03}, {22, 0x40}, {23, 0xF7}, {24, 0x3F}};
  for (const auto& r : regs) sid_write(chip, r[0], r[1]);
  std::vector<int16_t> buffer(4096);
  const int chunk = 20000;  // about 975 samples at 48 kHz
  int64_t cycles = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sid_clock(chip, chunk, buffer.data(), static_cast<int>(buffer.size())));
    cycles += chunk;
  }
  state.SetItemsProcessed(cycles);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(cycles) / kPalClock, benchmark::Counter::kIsRate);
  sid_destroy(chip);
  sidchip::clock_code::force_baseline(false);
}

void BM_Clock6581Filter48k(benchmark::State& state) { clock_chip(state, 1); }
void BM_Clock8580Filter48k(benchmark::State& state) { clock_chip(state, 0); }
BENCHMARK(BM_Clock6581Filter48k);
BENCHMARK(BM_Clock8580Filter48k);
void BM_Clock6581Filter48kBaseline(benchmark::State& state) { clock_chip(state, 1, true); }
void BM_Clock8580Filter48kBaseline(benchmark::State& state) { clock_chip(state, 0, true); }
BENCHMARK(BM_Clock6581Filter48kBaseline);
BENCHMARK(BM_Clock8580Filter48kBaseline);

}  // namespace
