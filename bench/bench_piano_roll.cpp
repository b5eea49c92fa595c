// One frame of the piano roll showing 2,000 notes with a crowded command lane, headless: the
// whole call (input, drawing into the toolkit's draw list) and the toolkit's frame around it.
#if MORVANE_WITH_PIANO_ROLL

#include "deckwork/headless.h"
#include "deckwork/piano_roll/gallery.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PianoRollFrame2000Notes(benchmark::State& state) {
  deckwork::Headless h;
  const piano_roll::SampleClip clip = piano_roll::sample_clip(2000, 7, true);
  piano_roll::PianoRoll roll;
  roll.lane_rows = 2;
  roll.px_per_tick = 3;  // zoomed out: every note of the clip is in view
  roll.row_height = 6;
  roll.top_pitch = 84;
  roll.bends_shown = true;
  for (size_t i = 0; i < clip.notes.size(); i += 7) roll.picked_notes.push_back(clip.notes[i].id);
  const auto style = piano_roll::RollStyle::from_theme(deckwork::THEMES[0].theme);
  // A window wide enough to hold the clip, so all 2,000 notes are drawn.
  const ImVec2 size(float(clip.clip_len * 3 + 80), 600);
  std::vector<piano_roll::RollEvent> ev;
  auto frame = [&] {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ev = piano_roll::PianoRoll::show(h.ui(), roll, style, clip.frame());
    ImGui::End();
    h.ui().end_frame();
  };
  frame();
  frame();
  h.move(400, 560);  // over the lane: the fan is worked out every frame
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(ev);
  }
  state.counters["notes_drawn"] = double(roll.note_rects.size());
  state.counters["marks_drawn"] = double(roll.mark_rects.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(clip.notes.size()));
}
BENCHMARK(BM_PianoRollFrame2000Notes)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
