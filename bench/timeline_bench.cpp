// A timeline frame with the largest fixture song (the one with the most placed clips), every
// clip in view, and a frame of a clip drag in progress: each at most 4 ms of CPU.
#if __has_include("views/timeline/timeline.h")

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_clips.h"
#include "bench_songs.h"
#include "deckwork/headless.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/timeline/timeline.h"

namespace {

// The fixture song with the most placed clips, imported as the Import page opens it.
std::optional<Song> largest_fixture_song(std::string& name) {
  std::optional<Song> best;
  std::size_t most = 0;
  bench_clips::for_each_fixture_song([&](const Song& song, const std::string& file) {
    const std::size_t clips = song.arrangement[0].size() + song.arrangement[1].size() + song.arrangement[2].size();
    if (clips > most) most = clips, best = song, name = file;
  });
  return best;
}

struct TimelineRig {
  deckwork::Headless h;
  timeline::TimelineState s;
  timeline::TimelineInputs in;  // what the App hands the timeline each frame
  ImRect area{ImVec2(0, 0), ImVec2(800, 600)};
  std::size_t clips = 0;
  std::string name;
  bool ok = false;

  TimelineRig() {
    lib::reset_store();
    lib::mark_ui_thread();
    auto song = largest_fixture_song(name);
    if (!song) return;
    clips = song->arrangement[0].size() + song->arrangement[1].size() + song->arrangement[2].size();
    lib::new_song(*song);
    s.lane.row_height = 120;
    s.headers.lane_open = {true, true, true, true};
    frame();
    timeline::toggle_fit(s);  // every clip in view
    frame();
    ok = true;
  }
  ~TimelineRig() { lib::reset_store(); }
  void frame() {
    h.frame([&] {
      const auto events = timeline::draw_timeline(s, in, area, false, deckwork::THEMES[0].theme);
      timeline::apply_timeline_events(s, in, events);
    });
  }
};

void BM_TimelineFrameLargestFixture(benchmark::State& state) {
  TimelineRig r;
  if (!r.ok) {
    state.SkipWithError("no fixture song (../shared/fixtures is not beside the checkout)");
    return;
  }
  for (auto _ : state) r.frame();
  state.counters["clips"] = double(r.clips);
  state.SetLabel(r.name);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TimelineFrameLargestFixture)->Unit(benchmark::kMicrosecond);

// The pointer holds V1's widest clip and moves a little every frame: the clip lane reports the
// drag, the timeline previews every dragged clip; the song is changed only at the release.
void BM_TimelineDragFrameLargestFixture(benchmark::State& state) {
  TimelineRig r;
  if (!r.ok || r.s.shown_clips.empty()) {
    state.SkipWithError("no fixture song (../shared/fixtures is not beside the checkout)");
    return;
  }
  // The widest clip of V1, pressed in its middle (away from its edges, which resize).
  const deckwork::LaneClip* widest = &r.s.shown_clips.front();
  for (const auto& k : r.s.shown_clips)
    if (app::ref_voice(k.key) == 0 && k.length > widest->length) widest = &k;
  const auto c = *widest;
  // Fitted, the clips are a few points wide and a press lands on an edge (a resize): zoom in
  // until that clip is 48 points wide, with it near the left; all of V1 is dragged.
  r.s.lane.px_per_tick = float(48 / std::max(c.length, 1.0));
  r.s.lane.scroll_tick = std::max(c.start - 20 / double(r.s.lane.px_per_tick), 0.0);
  r.frame();
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  const ImVec2 lanes(r.area.Min.x + r.s.lane.header_width,
                     r.area.Min.y + r.s.lane.strip_height + r.s.lane.ruler_height);
  const ImRect cr = r.s.lane.clip_rect(off, lanes, c);
  const ImVec2 p = cr.GetCenter();
  r.s.picked_clips.clear();
  for (const auto& k : r.s.shown_clips)
    if (app::ref_voice(k.key) == 0) r.s.picked_clips.push_back(k.key);  // drag all of V1
  r.h.move(p.x, p.y);
  r.frame();
  r.h.button(true, p.x, p.y);
  r.frame();
  r.h.move(p.x + 12, p.y);  // past the drag threshold
  r.frame();
  float dx = 12;
  for (auto _ : state) {
    dx = dx > 40 ? 12 : dx + 3;
    r.h.move(p.x + dx, p.y);
    r.frame();
  }
  if (!r.s.drag) state.SkipWithError("the drag did not start");
  state.counters["dragged"] = r.s.drag ? double(r.s.drag->clips.size()) : 0;
  state.counters["resize"] = r.s.drag && r.s.drag->resize ? 1 : 0;
  state.counters["width_px"] = cr.GetWidth();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TimelineDragFrameLargestFixture)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
