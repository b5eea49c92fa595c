// A clip editor frame with the largest fixture clip (the one with the most notes) open while
// the song plays and the editor follows the playhead: at most 4 ms of CPU. First the view alone,
// then the whole App around it.
#if __has_include("views/clip/clip_editor.h")

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_clips.h"
#include "deckwork/headless.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/clip/clip_editor.h"

namespace {

using bench_clips::Largest;
using bench_clips::largest_fixture_clip;

struct ClipRig {
  deckwork::Headless h;
  clip::ClipEditorState st;
  clip::ClipEditorInput in;
  app::Requests requests;
  Largest largest;
  uint32_t start = 0, ticks = 1;
  double tick = 0;
  bool ok = false;

  ClipRig() {
    lib::reset_store();
    lib::mark_ui_thread();
    largest = largest_fixture_clip();
    if (!largest.song) return;
    const ClipInst& c = largest.song->arrangement[app::ref_voice(largest.clip)][app::ref_index(largest.clip)];
    start = c.start, ticks = std::max<uint32_t>(largest.song->clip_length(c), 1);
    lib::new_song(*largest.song);
    in.clip = largest.clip;
    in.rect = ImRect(ImVec2(0, 0), ImVec2(800, 600));
    in.ui = &h.ui();
    in.playing = true;
    in.follow = true;
    in.shadows = true;
    frame();
    ok = true;
  }
  ~ClipRig() { lib::reset_store(); }
  void frame() {
    // The playhead moves a tick every three frames through the clip, as at 50 Hz and speed 6.
    tick += 1.0 / 3;
    if (tick >= ticks) tick = 0;
    in.voice_playheads.fill(double(start) + tick);
    in.frame_time += 1.0 / 60;
    h.frame([&] {
      clip::ClipEditorRequest out;
      clip::draw_clip_editor(st, in, deckwork::THEMES[0].theme, requests, out);
      if (out.switch_to) in.clip = *out.switch_to;
    });
    requests = {};
  }
};

void BM_ClipEditorFrameLargestFixtureClipFollowing(benchmark::State& state) {
  ClipRig r;
  if (!r.ok) {
    state.SkipWithError("no fixture song (../shared/fixtures is not beside the checkout)");
    return;
  }
  for (auto _ : state) r.frame();
  state.counters["notes"] = double(r.largest.notes);
  state.SetLabel(r.largest.name);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ClipEditorFrameLargestFixtureClipFollowing)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace


// The same in the whole App: one App frame at 1920 x 1440 in a window-less toolkit context with
// the fixture clip open in the Clip editor tab while the song plays from the clip's start and the
// editor follows the playhead (the frame's own work: the clip editor, the timeline above it, the
// toolbar and the rest of the main window). The time is the process's CPU a frame.
#if MORVANE_WITH_GUI

#include "app_bench_kit.h"
#include "app/hosts/clip_host.h"

namespace clip_editor_bench {

void BM_AppClipEditorFrameLargestFixtureClipFollowingCpu(benchmark::State& state) {
  bench_clips::Largest largest = bench_clips::largest_fixture_clip();
  if (!largest.song) return state.SkipWithError("no fixture song (../shared/fixtures is not beside the checkout)");
  static app_bench::BenchApp* bench = new app_bench::BenchApp;
  deckwork::Ui& ui = *bench->ui;
  app::App& a = *bench->app;
  const auto frame = [&] {
    if (bench->fonts.needs_rebuild()) bench->fonts.rebuild();
    ui.begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
    a.frame(ui, bench->host);
    ui.end_frame();
  };
  const uint32_t start = largest.song->arrangement[app::ref_voice(largest.clip)][app::ref_index(largest.clip)].start;
  lib::install_new(std::move(*largest.song), "Load");
  for (int i = 0; i < 5; ++i) frame();
  a.settings.clip_follow = true;
  app::open_clip(a, largest.clip);
  lib::seek(start);
  lib::start_playback();
  for (int i = 0; i < 30; ++i) frame();  // fonts baked, the slides measured, caches warm
  if (!app::clip_editor_in_front(a) || lib::transport_state() != lib::PlayState::playing)
    return state.SkipWithError("the clip editor is not open on a playing song");
  for (auto _ : state) {
    const double c0 = app_bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    frame();
    state.SetIterationTime(app_bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
  }
  state.counters["notes"] = double(largest.notes);
  state.counters["still_open"] = app::clip_editor_in_front(a) ? 1 : 0;
  state.SetLabel(largest.name);
  lib::stop();
}
BENCHMARK(BM_AppClipEditorFrameLargestFixtureClipFollowingCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

}  // namespace clip_editor_bench

#endif
#endif
