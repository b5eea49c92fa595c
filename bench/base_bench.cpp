#include "sidcore/base/clamp.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// Keeps the benchmark program non-empty and measures the clamp the core uses on every sample.
static void BM_SafeClamp(benchmark::State& state) {
  int32_t v = -40000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvane::safe_clamp<int32_t>(v, -32768, 32767));
    v = (v + 7919) % 80000 - 40000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SafeClamp);
