// The republish an edit runs (the song packed with the editor's options, the player assembled for
// it in both passes, its blob laid out and the 64 KB image made), measured against one run of both
// assembly passes on its own, on songs of growing size: the default song, then the GoatTracker
// fixtures from the smallest file to the largest (the older format's after them), then a song
// played 1, 2, 4 and 8 times over with its patterns copied. Goal: the largest at most 3x both
// passes. Counters: x_passes (the republish over both passes), passes_ms, blob_bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

// One republish, the report dropped as the store's is replaced: kept out of line, so that a
// profiler counts a republish as one call (valgrind --tool=callgrind
// --toggle-collect='*republish_once*').
[[gnu::noinline]] morvane::Result<pack3::PlayerImage> republish_once(const Song& song,
                                                                     const pack3::PackOptions& options) {
  pack3::CapacitySlot report;
  return pack3::PlayerImage::build(song, options, 0x0800, &report, pack3::default_main_pass(),
                                   pack3::SourceChoice::embedded);
}

void republish_over(benchmark::State& state, const morvane::Result<Song>& song, bool live = false) {
  if (!song) return state.SkipWithError(song.error().c_str());
  pack3::PackOptions options = pack3::PackOptions::for_song(*song, "");
  if (live) pack3::apply_build_fields(options, {}, true, false, {0, 0}, true, false);
  const auto republish = [&] { return republish_once(*song, options); };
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

// The GoatTracker 2 examples in the older format (the GTS4 files and a GTUltra song of three
// voices), smallest first; unleash is the largest GoatTracker song the editor imports (the larger
// GTUltra file is of six voices, which it refuses).
void BM_RepublishOldGoatTracker(benchmark::State& state, const char* name) {
  const auto bytes = bench_songs::fixture_bytes("goattracker-old", name);
  if (bytes.empty()) return state.SkipWithError((std::string("the fixture ") + name + " is absent").c_str());
  republish_over(state, bench_songs::song_of(import::import_song(bytes, {})));
}
#define REPUBLISH_OLD_FIXTURE(stem, file)                                                       \
  BENCHMARK_CAPTURE(BM_RepublishOldGoatTracker, stem, file)                                     \
      ->UseManualTime()                                                                          \
      ->Unit(benchmark::kMillisecond)
REPUBLISH_OLD_FIXTURE(lman, "gtultra_3ch_LMan-SID-Chip-Club-Menu.sng");
REPUBLISH_OLD_FIXTURE(2xtest, "2xtest.gts4.sng");
REPUBLISH_OLD_FIXTURE(funktest, "funktest.gts4.sng");
REPUBLISH_OLD_FIXTURE(hyperspace, "hyperspace.gts4.sng");
REPUBLISH_OLD_FIXTURE(unleash, "unleash.gts4.sng");

// `base` played `times` over: each later round places copies of the patterns the song plays, their
// notes moved a semitone or two up or down (a fixed seed) so that each copy packs to bytes of its
// own, after the round before.
Song repeated(const Song& base, std::size_t times) {
  Song s = base;
  uint32_t end = 0;
  for (const auto& voice : base.arrangement)
    for (const ClipInst& c : voice) end = std::max(end, base.clip_end(c));
  std::mt19937 rng(1234);
  for (std::size_t round = 1; round < times; ++round) {
    std::vector<int> copy_of(base.pool.size(), -1);
    for (std::size_t v = 0; v < base.arrangement.size(); ++v)
      for (ClipInst c : base.arrangement[v]) {
        if (copy_of[c.seq] < 0) {
          std::vector<uint8_t> steps = base.pool[c.seq];
          constexpr int kShifts[] = {-2, -1, 1, 2};
          const int shift = kShifts[rng() % 4];
          for (std::size_t k = 0; k + 3 < steps.size(); k += 4)
            if (steps[k] >= 1 && steps[k] <= 95)
              steps[k] = static_cast<uint8_t>(std::clamp(steps[k] + shift, 1, 90));
          copy_of[c.seq] = static_cast<int>(s.pool.size());
          s.pool.push_back(std::move(steps));
          s.cmds.push_back(c.seq < base.cmds.size() ? base.cmds[c.seq] : std::vector<uint8_t>{});
        }
        c.seq = static_cast<uint8_t>(copy_of[c.seq]);
        c.start += static_cast<uint32_t>(round) * end;
        s.arrangement[v].push_back(c);
      }
  }
  return s;
}

// A GoatTracker 2.76 song played over: everlasting.sng 1, 2, 4 and 8 times (its blob from 1.1 to
// 3.5 KB), consultant.sng 1, 2 and 4 times (8 would take each voice's orderlist past its 255 bytes).
void BM_RepublishRepeatedSong(benchmark::State& state, const char* name) {
  const auto song = bench_songs::goattracker_song(name);
  if (!song) return state.SkipWithError(song.error().c_str());
  Song longer = repeated(*song, static_cast<std::size_t>(state.range(0)));
  if (longer.pool.size() > MAX_PATTERNS) return state.SkipWithError("the copies take more than 256 patterns");
  republish_over(state, longer);
}
BENCHMARK_CAPTURE(BM_RepublishRepeatedSong, everlasting, "everlasting.sng")
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepublishRepeatedSong, consultant, "consultant.sng")
    ->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
