// The offline render against real time: the default song, and a GoatTracker fixture imported by
// the GoatTracker reader, packed and built as an export builds it, on a 6581 with its filter at
// 48 kHz. The "realtime" counter is seconds of song rendered per second: the speed goal is 20.
//
// The render outside the chip's clock loop (`morvane_probe render` of consultant.sng, an 8580 song,
// and of a copy of it saved with sid_model 1 for the 6581; each run a fresh process, so the model's
// tables are built during the render as in an export). The render thread is ready to clock at about
// 5 ms (import, player image, chip set-up and settle) and then waits for the filter tables, built on
// their own thread from the render's start. Three changes, each bit for bit the same (every
// fixture's WAV and stems `cmp` equal, the tables' hashes unchanged): the four solved tables (9 MB)
// zero-filled on threads of their own, not one after another (their first touch runs at about a
// millisecond a megabyte here); the 8580's summer squares (5 MB) sized during the solve and filled
// on the workers; the solve's 3 MB table of j / n16 dropped for one division of four lanes at each
// entry's start. The build of one model alone, once in a fresh process, medians of nine alternated
// (load 7): 8580 47.6 -> 27.7 ms, 6581 44.2 -> 29.9 ms; after it, sizing 4-7 ms, chunks 0.8 ms (was
// 6), the solve 19-22 ms, the squares 0.8-1.1 ms (was 3.3-3.6 after the solve). The combined-waveform
// rows, built on the render thread by its first chip of a model, summed for all 4096 values at once
// without a branch: five rows 7.7 -> 1.6 ms. A 1 s render, medians of 21 alternated (load 9-10):
// 8580 107.7 -> 73.8 ms, 6581 113.6 -> 85.2 ms. The 180 s render (eleven alternated pairs, load
// 4-10): 8580 2795 -> 2809 ms (median ratio 1.02), 6581 4058 -> 3889 ms (0.97): the 30 ms are
// under its noise. What else is outside the loop there, by perf: the 6502 0.4 %, the WAV writer's
// bytes 0.4 % and its write calls 1 %, the frames' copies 0.3 %; and the finished WAV renamed over
// an existing file 35-45 ms (ext4 writes the replaced file's data out at the rename; 0.2 ms to a new
// name). Tried and left out, each bit for bit the same: the one-output render's chip on a thread of
// its own, so that the player and the writer run beside its clock: slower, 2701 -> 3083 ms (median
// ratio 1.11, fifteen pairs); sixteen table workers in place of eight: 8580 26 / 27 ms, 6581 29 / 25
// ms, mixed; four groups of lanes in the solve in place of two: one core 103 ms either way; 2 MB
// pages for the tables (advised before they are sized): level; the solved entries' clamp and
// conversion four wide: level.
//
// Against a standard SID player (whose render this machine cannot run): the goal is 8x its
// cycle-exact render with resampling, one thread, the same song and model, where our render was
// 4.37x (8580) and 3.96x (6581) when that was measured. That build (ee7765f0) and today's, each
// rendering consultant.sng for 180 s to a new file, nine alternated rounds (load 5-6), medians:
// 8580 3.64 -> 2.44 s (ratio 1.52, about 6.7x the standard player), 6581 4.11 -> 3.37 s (1.25,
// about 5.0x). 8x is then about 1.99 s (8580) and 2.03 s (6581). The filter's loop alone on the
// same song's recorded input in the same minutes (`BM_StageFilterConsultant*`, no voices, no
// external filter, no resampler, no player) takes 111 ms / 138 ms for 12 s of song, 1.67 s /
// 2.07 s for 180 s: on the 6581 the filter alone is past the whole 8x budget, on the 8580 it
// leaves 0.32 s of it for everything else, which takes about 0.77 s today. The loop runs at its
// chain's latency (`bench/sidchip_traffic_bench.cpp`), and the filter's state in use never meets
// one started elsewhere, so a render split in time would run again (`bench/filter_pair_bench.cpp`).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>

#include "bench_songs.h"
#include "sidcore/export/audio_writer.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"

namespace {

// Renders `song` with a mix and, when asked, the three voice stems; samples are counted and
// dropped, so the figure is the player's and the chips' work, or with `flac` written as an
// export writes them, to FLAC files in a temporary folder.
void render_bench(benchmark::State& state, const morvane::Result<Song>& song, bool stems,
                  render::Threads threads, bool flac = false) {
  if (!song) return state.SkipWithError(song.error().c_str());
  auto image = render::image_for_song(*song);
  if (!image) return state.SkipWithError(image.error().c_str());
  std::vector<render::RenderOutput> outs(1);
  if (stems)
    for (uint8_t v = 0; v < 3; ++v) outs.push_back(render::RenderOutput{std::nullopt, false, uint8_t(1u << v)});
  render::RenderPlan plan = render::plan_for_song(*song, outs);
  plan.rate = 48'000;
  plan.chip_model = 1;
  plan.tail_seconds = 0;
  plan.fade_seconds = 0;
  auto once = [&]() -> morvane::Result<uint64_t> {
    auto player = engine::LivePlayer::for_image(*image);
    if (!player) return morvane::fail(player.error());
    uint64_t n = 0;
    std::vector<exporter::AudioFileWriter> writers;
    const auto dir = std::filesystem::temp_directory_path();
    if (flac)
      for (std::size_t k = 0; k < outs.size(); ++k) {
        auto w = exporter::AudioFileWriter::create(dir / ("morvane_render_bench_" + std::to_string(k) + ".flac"),
                                                   true, plan.rate);
        if (!w) return morvane::fail(w.error());
        writers.push_back(std::move(*w));
      }
    auto cues = render::run_render(**player, plan, [&](std::size_t k, std::span<const int16_t> s) -> morvane::Result<void> {
      if (k == 0) n += s.size();
      if (flac) return writers[k].write_samples(s);
      benchmark::DoNotOptimize(s.data());
      return {};
    }, nullptr, threads);
    if (!cues) return morvane::fail(cues.error());
    if (flac) {
      if (auto r = exporter::finish_all(writers); !r) return morvane::fail(r.error());
      for (std::size_t k = 0; k < outs.size(); ++k)
        std::filesystem::remove(dir / ("morvane_render_bench_" + std::to_string(k) + ".flac"));
    }
    return n;
  };
  // The chip's filter tables are made once a process, by the first chip of a model: not timed.
  if (plan.end_tick > plan.start_tick + 4) {
    render::RenderPlan warm = plan;
    warm.end_tick = plan.start_tick + 4;
    auto player = engine::LivePlayer::for_image(*image);
    if (player) (void)render::run_render(**player, warm, [](std::size_t, std::span<const int16_t>) -> morvane::Result<void> {
      return {};
    }, nullptr, threads);
  }
  // CPU seconds of the whole process and of this (the render's) thread: on a loaded machine the
  // chip threads wait for a core, so the wall-clock figure alone does not say what the render
  // needs. With a core a thread the render takes the longest of its own thread's time and one
  // chip thread's share of the rest.
  auto cpu = [](clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  const double proc0 = cpu(CLOCK_PROCESS_CPUTIME_ID), own0 = cpu(CLOCK_THREAD_CPUTIME_ID);
  uint64_t samples = 0;
  for (auto _ : state) {
    auto n = once();
    if (!n) return state.SkipWithError(n.error().c_str());
    samples += *n;
  }
  const double proc = cpu(CLOCK_PROCESS_CPUTIME_ID) - proc0, own = cpu(CLOCK_THREAD_CPUTIME_ID) - own0;
  const double song_total = double(samples) / plan.rate;
  state.counters["cpu_s"] = proc / double(state.iterations());
  if (threads == render::Threads::per_chip && outs.size() > 1 && proc > 0) {
    const double longest = std::max(own, (proc - own) / double(outs.size()));
    state.counters["render_thread_cpu_s"] = own / double(state.iterations());
    state.counters["core_a_thread_realtime"] = song_total / longest;
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["realtime"] = benchmark::Counter(double(samples) / plan.rate, benchmark::Counter::kIsRate);
  state.counters["song_s"] = double(samples) / double(state.iterations()) / plan.rate;
}

const morvane::Result<Song>& the_default() {
  static const morvane::Result<Song> s = bench_songs::default_song();
  return s;
}
const morvane::Result<Song>& the_fixture() {
  static const morvane::Result<Song> s = bench_songs::goattracker_song("consultant.sng");
  return s;
}

void BM_RenderDefaultSongMix(benchmark::State& s) { render_bench(s, the_default(), false, render::Threads::one); }
void BM_RenderFixtureMix(benchmark::State& s) { render_bench(s, the_fixture(), false, render::Threads::one); }
void BM_RenderFixtureMixAndStemsChipThreads(benchmark::State& s) {
  render_bench(s, the_fixture(), true, render::Threads::per_chip);
}
void BM_RenderFixtureMixAndStemsOneThread(benchmark::State& s) {
  render_bench(s, the_fixture(), true, render::Threads::one);
}
void BM_RenderFixtureMixAndStemsToFlacChipThreads(benchmark::State& s) {
  render_bench(s, the_fixture(), true, render::Threads::per_chip, true);
}

}  // namespace

BENCHMARK(BM_RenderDefaultSongMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMixAndStemsChipThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMixAndStemsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMixAndStemsToFlacChipThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
