// The offline render against real time: the default song, and a GoatTracker fixture imported by
// the GoatTracker reader, packed and built as an export builds it, on a 6581 with its filter at
// 48 kHz. The "realtime" counter is seconds of song rendered per second: the speed goal is 20.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"

namespace {

std::optional<Song> default_song() {
  auto save = files::default_save_file();
  if (!save) return std::nullopt;
  return Song::from_save(std::move(*save));
}

std::optional<Song> fixture_song(const char* name) {
  std::ifstream in(std::filesystem::path(MORVANE_FIXTURES) / "goattracker" / name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  if (!imported) return std::nullopt;
  auto save = read_project_value(std::move(imported->project));
  if (!save) return std::nullopt;
  return Song::from_save(std::move(*save));
}

// Renders `song` with a mix and, when asked, the three voice stems; samples are counted and
// dropped, so the figure is the player's and the chips' work.
void render_bench(benchmark::State& state, const std::optional<Song>& song, bool stems,
                  render::Threads threads) {
  if (!song) return state.SkipWithError("the song is missing (../shared/fixtures absent?)");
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
    auto cues = render::run_render(**player, plan, [&](std::size_t k, std::span<const int16_t> s) -> morvane::Result<void> {
      if (k == 0) n += s.size();
      benchmark::DoNotOptimize(s.data());
      return {};
    }, nullptr, threads);
    if (!cues) return morvane::fail(cues.error());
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
  uint64_t samples = 0;
  for (auto _ : state) {
    auto n = once();
    if (!n) return state.SkipWithError(n.error().c_str());
    samples += *n;
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["realtime"] = benchmark::Counter(double(samples) / plan.rate, benchmark::Counter::kIsRate);
  state.counters["song_s"] = double(samples) / double(state.iterations()) / plan.rate;
}

const std::optional<Song>& the_default() {
  static const std::optional<Song> s = default_song();
  return s;
}
const std::optional<Song>& the_fixture() {
  static const std::optional<Song> s = fixture_song("consultant.sng");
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

}  // namespace

BENCHMARK(BM_RenderDefaultSongMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMixAndStemsChipThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFixtureMixAndStemsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
