// The republish an edit runs (the song packed with the editor's options, the player assembled for
// it in both passes, its blob laid out and the 64 KB image made), measured against one run of both
// assembly passes on its own, on songs of growing size: the default song, then the GoatTracker
// fixtures from the smallest file to the largest. Goal: the largest at most 3x both passes.
// Counters: x_passes (the republish over both passes), passes_ms, blob_bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_songs.h"
#include "player/player_source.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/pass/options.h"

namespace {

using republish_clock = std::chrono::steady_clock;

double seconds_since(republish_clock::time_point start) {
  return std::chrono::duration<double>(republish_clock::now() - start).count();
}

void republish_over(benchmark::State& state, const morvane::Result<Song>& song, bool live = false) {
  if (!song) return state.SkipWithError(song.error().c_str());
  pack3::PackOptions options = pack3::PackOptions::for_song(*song, "");
  if (live) pack3::apply_build_fields(options, {}, true, false, {0, 0}, true, false);
  const auto republish = [&] {
    pack3::CapacitySlot report;
    return pack3::PlayerImage::build(*song, options, 0x0800, &report, pack3::default_main_pass(),
                                     pack3::SourceChoice::embedded);
  };
  auto first = republish();
  if (!first) return state.SkipWithError(first.error().c_str());
  auto defs = pack3::law_defs(first->packed, 0x0800);
  if (!defs) return state.SkipWithError(defs.error().c_str());
  double built = 0, passes = 0;
  for (auto _ : state) {
    auto start = republish_clock::now();
    benchmark::DoNotOptimize(republish());
    const double b = seconds_since(start);
    start = republish_clock::now();
    benchmark::DoNotOptimize(asm6502::assemble(player::player3_source(), *defs, pack3::player_zero_page()));
    passes += seconds_since(start);
    built += b;
    state.SetIterationTime(b);
  }
  state.counters["x_passes"] = passes > 0 ? built / passes : 0;
  state.counters["passes_ms"] = 1e3 * passes / static_cast<double>(state.iterations());
  state.counters["blob_bytes"] = static_cast<double>(first->blob.size());
}

void BM_RepublishDefaultSong(benchmark::State& state) { republish_over(state, bench_songs::default_song()); }
BENCHMARK(BM_RepublishDefaultSong)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GoatTracker fixtures by file size, the smallest first; "live": with the live-input options
// the editor packs with while the transport stands.
void BM_RepublishGoatTracker(benchmark::State& state, const char* name, bool live) {
  republish_over(state, bench_songs::goattracker_song(name), live);
}
#define REPUBLISH_FIXTURE(stem)                                                                  \
  BENCHMARK_CAPTURE(BM_RepublishGoatTracker, stem, #stem ".sng", false)                          \
      ->UseManualTime()                                                                          \
      ->Unit(benchmark::kMillisecond);                                                           \
  BENCHMARK_CAPTURE(BM_RepublishGoatTracker, stem##_live, #stem ".sng", true)                    \
      ->UseManualTime()                                                                          \
      ->Unit(benchmark::kMillisecond)
REPUBLISH_FIXTURE(tempo2test);
REPUBLISH_FIXTURE(wavecmdtest);
REPUBLISH_FIXTURE(everlasting);
REPUBLISH_FIXTURE(consultant);

}  // namespace
