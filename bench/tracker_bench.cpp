// A Tracker frame with the longest fixture song (the one whose order list runs furthest),
// scrolling while it plays: every frame the three voices move on a tick, with the automation
// lanes and the tables column shown. At most 4 ms of CPU.
#if __has_include("views/tracker/tracker.h")

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_songs.h"
#include "deckwork/headless.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/tracker/tracker.h"

namespace {

// The fixture song whose clips end latest, imported as the Import page opens it.
std::optional<Song> longest_fixture_song(std::string& name) {
  std::optional<Song> best;
  uint32_t end = 0;
  for (const char* folder : {"goattracker", "goattracker-old", "sf2", "swm", "midi"}) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      auto song = bench_songs::song_of(import::import_song(bench_songs::fixture_bytes(folder, e.path().filename().string()), {}));
      if (song && song->end_tick() > end) end = song->end_tick(), best = std::move(*song), name = e.path().filename().string();
    }
  }
  return best;
}

void BM_TrackerFramePlayingLongestFixture(benchmark::State& state) {
  lib::reset_store();
  lib::mark_ui_thread();
  std::string name;
  auto song = longest_fixture_song(name);
  if (!song) {
    state.SkipWithError("no fixture song (../shared/fixtures is not beside the checkout)");
    return;
  }
  const uint32_t end = song->end_tick();
  lib::new_song(*song);
  deckwork::Headless h;
  tracker::TrackerState s;
  s.show_automation = true;
  tracker::TrackerContext ctx;
  ctx.playing = true;
  ctx.voice_colours = {deckwork::Color32::rgb(200, 80, 80), deckwork::Color32::rgb(80, 200, 80),
                       deckwork::Color32::rgb(80, 80, 200)};
  const ImRect view(ImVec2(0, 0), ImVec2(1500, 600)), tables(ImVec2(1508, 0), ImVec2(1920, 600));
  double tick = 0;
  auto frame = [&] {
    tick = tick + 1 >= end ? 0 : tick + 1;
    ctx.voice_positions = {tick, tick * 0.9, tick};
    ctx.playhead = tick;
    h.frame([&] {
      (void)tracker::draw_tracker_view(s, ctx, view, deckwork::THEMES[0].theme);
      (void)tracker::draw_tables_column(s, tables, deckwork::THEMES[0].theme, ctx.voice_colours);
    });
  };
  frame();
  for (auto _ : state) frame();
  state.counters["ticks"] = double(end);
  state.SetLabel(name);
  state.SetItemsProcessed(int64_t(state.iterations()));
  lib::reset_store();
}
BENCHMARK(BM_TrackerFramePlayingLongestFixture)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
