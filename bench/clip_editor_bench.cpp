// A clip editor frame with the largest fixture clip (the one with the most notes) open while
// the song plays and the editor follows the playhead: at most 4 ms of CPU.
#if __has_include("views/clip/clip_editor.h")

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_songs.h"
#include "deckwork/headless.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/clip/clip_editor.h"

namespace {

// The fixture clip with the most struck notes, with its song, imported as the Import page does.
struct Largest {
  std::optional<Song> song;
  app::ClipRef clip = 0;
  std::size_t notes = 0;
  std::string name;
};
Largest largest_fixture_clip() {
  Largest best;
  for (const char* folder : {"goattracker", "goattracker-old", "sf2", "swm", "midi"}) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const auto bytes = bench_songs::fixture_bytes(folder, e.path().filename().string());
      auto song = bench_songs::song_of(import::import_song(bytes, {}));
      if (!song) continue;
      for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t i = 0; i < song->arrangement[v].size(); ++i) {
          const ClipInst& c = song->arrangement[v][i];
          std::size_t n = 0;
          for (uint32_t s = 0; s < song->clip_length(c); ++s)
            if (const auto st = song->pattern_step(c.seq, c.offset + s)) n += st->note >= 1 && st->note <= 95;
          if (n > best.notes) {
            best.notes = n, best.clip = app::clip_ref(v, i), best.name = e.path().filename().string();
            best.song = *song;
          }
        }
    }
  }
  return best;
}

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

#endif
