// The offline render against real time: the default song, and a GoatTracker fixture imported by
// the GoatTracker reader, packed and built as an export builds it, on a 6581 with its filter at
// 48 kHz. The "realtime" counter is seconds of song rendered per second: the speed goal is 20.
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
