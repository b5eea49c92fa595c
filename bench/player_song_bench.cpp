// The player on whole songs: the default song and the four GoatTracker fixture songs, packed and
// assembled as the preview does, run for 3,000 frames. The counters are the figures a C64
// musician compares: the player's code bytes, the packed data, their sum, and the peak and mean
// cycles of one play call, beside GoatTracker 2.76's own packed player on the same songs; and
// the exported file's compact layout (no alignment padding): the bytes after the load address
// and the peak cycles of its player over the same 3,000 frames.
#include "player/check/song_run_testing.h"
#include "sidcore/pack3/psid/layout.h"

#include <benchmark/benchmark.h>

namespace {

struct GtFigure {
  const char* name;
  double peak_cycles, bytes;
};
// GoatTracker 2.76's packed player, measured on an independent 6502 emulator.
constexpr GtFigure kGoatTracker[] = {
    {"consultant.sng", 875, 1788}, {"everlasting.sng", 811, 1661},
    {"tempo2test.sng", 626, 1078}, {"wavecmdtest.sng", 331, 837}};

void play_song(benchmark::State& state, const morvane::Result<Song>& song, const GtFigure* gt) {
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  auto img = player::testing::song_image(*song);
  if (!img) {
    state.SkipWithError(img.error().c_str());
    return;
  }
  player::testing::SongRun run;
  for (auto _ : state) {
    run = player::testing::run_song(*img, 3000);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(run.call_cycles.data());
  }
  const double code = img->code_end - img->player_addr, blob = static_cast<double>(img->blob.size());
  state.counters["code_bytes"] = code;
  state.counters["blob_bytes"] = blob;
  state.counters["total_bytes"] = code + blob;
  state.counters["peak_cycles"] = static_cast<double>(run.peak());
  state.counters["mean_cycles"] = run.mean();
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  if (auto layout = pack3::export_::compact_layout(*song, compact)) {
    state.counters["export_bytes"] = static_cast<double>(layout->data.size() - 2);
    if (auto cost = pack3::export_::run_check(layout->image, 3000, layout->calls_per_frame))
      state.counters["export_peak_cycles"] = static_cast<double>(cost->peak);
  } else {
    state.SetLabel((gt ? std::string(gt->name) + ": " : std::string()) + "no compact layout: " + layout.error());
  }
  if (gt) {
    state.counters["gt_peak_cycles"] = gt->peak_cycles;
    state.counters["gt_bytes"] = gt->bytes;
  }
}

void BM_PlayerSongDefault(benchmark::State& state) {
  play_song(state, player::testing::default_song(), nullptr);
}
BENCHMARK(BM_PlayerSongDefault)->Unit(benchmark::kMillisecond);

void BM_PlayerSongGoatTracker(benchmark::State& state) {
  const GtFigure& gt = kGoatTracker[state.range(0)];
  state.SetLabel(gt.name);
  const auto file = player::testing::gt_fixture_dir(MORVANE_FIXTURES) / gt.name;
  if (!std::filesystem::exists(file)) {
    state.SkipWithError(("the fixture " + file.string() + " is absent").c_str());
    return;
  }
  play_song(state, player::testing::gt_song(file), &gt);
}
BENCHMARK(BM_PlayerSongGoatTracker)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
