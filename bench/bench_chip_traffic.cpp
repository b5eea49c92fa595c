// The chip on a synthetic, seeded register stream shaped as a player makes it (a write to all 25
// registers every frame, csrc/sidchip/frame_traffic.h), through the flat interface, at 48 kHz
// with the two-pass resampler, one chip on one core. The chip on the player's real write streams
// is in sidchip_traffic_bench.cpp. The held-note figures are in
// sidchip_bench.cpp. The reference model's speed on the same stream is measured too (not a goal).

#include "csrc/sidchip/frame_traffic.h"
#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sidchip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr double kPalClock = 985248.6111111111;
constexpr uint32_t kSeed = 7;

void count(benchmark::State& state, int64_t cycles) {
  state.SetItemsProcessed(cycles);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(cycles) / kPalClock, benchmark::Counter::kIsRate);
}

// model: 1 the 6581, 0 the 8580 (the flat interface's numbering).
void traffic(benchmark::State& state, int model) {
  const auto writes = sidchip::traffic::frame_writes(kSeed, 500);  // ten seconds
  sid_chip* chip = sid_create();
  sid_set_noise_bits(chip, 2);
  sid_set_dac_flag(chip, 1);
  sid_set_chip_model(chip, model);
  sid_set_sampling(chip, kPalClock, 48000.0, 1);
  std::vector<int16_t> buffer(4096);
  int64_t cycles = 0;
  for (auto _ : state) {
    for (const auto& w : writes) {
      // a frame's gap is under 20,000 cycles: under 1,000 samples at 48 kHz
      if (w.delay) benchmark::DoNotOptimize(sid_clock(chip, static_cast<int>(w.delay), buffer.data(), 4096));
      sid_write(chip, w.reg, w.value);
      cycles += w.delay;
    }
  }
  count(state, cycles);
  sid_destroy(chip);
}

void BM_Traffic6581Filter48k(benchmark::State& state) { traffic(state, 1); }
void BM_Traffic8580Filter48k(benchmark::State& state) { traffic(state, 0); }
BENCHMARK(BM_Traffic6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Traffic8580Filter48k)->Unit(benchmark::kMillisecond);

void reference_traffic(benchmark::State& state, sidchip::ChipModel model) {
  const auto writes = sidchip::traffic::frame_writes(kSeed, 50);  // one second
  sidchip::reference::Chip chip;
  chip.set_noise_bits(2);
  chip.select_model(model);
  chip.select_sampling(kPalClock, sidchip::reference::Chip::TwoPassSinc, 48000.0);
  std::vector<int16_t> buffer(4096);
  int64_t cycles = 0;
  for (auto _ : state) {
    for (const auto& w : writes) {
      benchmark::DoNotOptimize(chip.clock(w.delay, buffer.data()));
      chip.write(w.reg, w.value);
      cycles += w.delay;
    }
  }
  count(state, cycles);
}

void BM_ReferenceTraffic6581Filter48k(benchmark::State& state) { reference_traffic(state, sidchip::ChipModel::MOS6581); }
void BM_ReferenceTraffic8580Filter48k(benchmark::State& state) { reference_traffic(state, sidchip::ChipModel::MOS8580); }
BENCHMARK(BM_ReferenceTraffic6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTraffic8580Filter48k)->Unit(benchmark::kMillisecond);

}  // namespace
