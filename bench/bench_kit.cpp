// One headless frame of the widget kit: six knobs, a range knob, a slider, a tab strip and a
// segmented switch, with three voice rows' lane painting (header layouts, meters, filter marks,
// locators and glows over 200 clips). The toolkit's draw lists are built; nothing is rendered.
#include "deckwork/controls/knob.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/slider.h"
#include "deckwork/controls/switch.h"
#include "deckwork/headless.h"
#include "deckwork/lane/bar_grid.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/lane/lane_paint.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace deckwork;

// Six hex knobs on one line, as an instrument's envelope row shows them.
void knob_row(float (&knobs)[6], const Theme& t) {
  for (int i = 0; i < 6; ++i) {
    // All six knobs use the name "k", so the pushed index is what keeps their ids apart. Each push
    // needs its pop before the next knob.
    ImGui::PushID(i);
    Knob{.step = 1.0f, .value = knobs[i], .label = "Attack", .unit = "", .max_text = "",
         .min = 0, .max = 255, .diameter = 46, .min_width = 0, .hex = true, .hex_caption = true}
        .show("k", t);
    ImGui::PopID();
    ImGui::SameLine();
  }
  // Ends the line that the last SameLine left open, so the next widget starts below the row.
  ImGui::NewLine();
}

void BM_KitFrame(benchmark::State& state) {
  Headless h;
  const Theme& t = THEMES[0].theme;
  // A fixed seed gives the same clip lengths on every run, so timings compare like with like.
  std::mt19937 rng(27);
  ClipLane lane;
  lane.px_per_tick = 0.5f;
  std::vector<LaneRow> rows(3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].name = "Voice " + std::to_string(i + 1);
  std::vector<LaneClip> clips(200);
  for (size_t i = 0; i < clips.size(); ++i) {
    clips[i].key = i;
    clips[i].row = i % 3;
    // Clips go round the three rows in 64-tick slots: clip 7 is in row 1 at tick 128. Lengths are
    // 16 to 64 ticks, so clips in a row can touch but not overlap.
    clips[i].start = double(i / 3) * 64;
    clips[i].length = 16.0 * double(1 + rng() % 4);
    clips[i].colour = Color32::hex(0x2F6FB0);
  }
  float knobs[6] = {1, 4, 8, 15, 100, 200};
  float start = 10, lo = 20, hi = 200, tune = 0;
  size_t seg = 0;
  std::optional<size_t> tab = 0;
  double time = 0;
  // Captures by reference, so the widget values and `time` live outside the frame and carry over
  // from one call to the next.
  auto body = [&] {
    knob_row(knobs, t);
    RangeKnob{.step = 1.0f, .start = start, .min = lo, .max = hi, .label = "Sweep", .lo = 0,
              .hi = 255, .diameter = 54, .hex = true}
        .show("rk", t);
    Slider{.step = 1.0f, .value = tune, .label = "Tuning", .unit = "cents", .min = -100,
           .max = 100, .width = 200}
        .show("tune", t);
    TabStrip{.selected = tab, .labels = {"Clip editor", "Instrument", "Live clips", "Clip list",
                                         "Song settings", "Capacity", "Export", "Import"},
             .height = 26}
        .show("tabs", t);
    Segmented{.selected = seg, .labels = {"Select", "Draw", "Erase"}, .alerts = {}, .painters = {},
              .height = 22}
        .show("seg", t);
    const ImRect rect(0, 300, 800, 600);
    const Painter p = Painter::window(rect.Min, rect.Max);
    const float lanes_left = rect.Min.x + lane.header_width;
    const auto off = lane.row_offsets(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Row offsets count from below the strip and ruler, so both heights are added before the
      // header is laid out.
      const float top = rect.Min.y + lane.strip_height + lane.ruler_height + off[i];
      const HeaderLayout L = clip_lane::header_layout(ImRect(0, top, lane.header_width, top + lane.row_height));
      paint_level_meter(p, L.meter, t, 0.5f, true, 0.7f);
      paint_filter_mark(p, L.filter_mark, 5, t);
    }
    for (const LaneClip& c : clips) {
      const ImRect r = lane.span_rect(rect, rows, size_t(c.row), c.start, c.start + c.length);
      // Clips wholly outside the lanes are skipped. At 0.5 pixels a tick the last clip starts 2112
      // pixels along, far beyond the 800-pixel area, so many of the 200 cost only this test.
      if (r.Max.x < lanes_left || r.Min.x > rect.Max.x) continue;
      p.rect_filled(r.Min, r.Max, Rounding::all(3), c.colour);
      // Picks keys 0, 17, 34 and so on, so only a few of the clips in view glow.
      if (c.key % 17 == 0) paint_pulse(p, r, 4, Color32::hex(0xFFFFFF), 5, time);
    }
    paint_locators(p, t, ImRect(0, rect.Min.y, 0, rect.Min.y + 36), lanes_left, rect.Max.x,
                   lane.tick_to_x(lanes_left, 0), lane.tick_to_x(lanes_left, 128),
                   lane.tick_to_x(lanes_left, 512), true);
  };
  h.frame(body);  // bake the fonts asked for
  // A second untimed frame runs with the first one's set-up done, which keeps one-time work out of
  // the measurement.
  h.frame(body);
  for (auto _ : state) {
    // Moves the glow on by a sixtieth of a second each pass, so the timed frames are not all at
    // the same point of the animation.
    time += 1.0 / 60;
    h.frame(body);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_KitFrame)->Unit(benchmark::kMicrosecond);

// The frame the kit must draw within 1 ms: the clip lane of a 3-voice song of 200 clips
// (names, selection, cursor, playheads, locators), a bar grid of 64 steps with its loop strip
// and a cursor, and six knobs.
void BM_ClipLaneFrame(benchmark::State& state) {
  Headless h;
  const Theme& t = THEMES[0].theme;
  std::mt19937 rng(27);
  ClipLane lane;
  lane.px_per_tick = 0.75f;
  lane.row_height = 56;
  std::vector<LaneRow> rows(3);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].name = "Voice " + std::to_string(i + 1);
    rows[i].chips = {Chip{"V" + std::to_string(i + 1), true, 1}};
    rows[i].level = 0.4f, rows[i].peak = 0.6f;
  }
  std::vector<LaneClip> clips(200);
  // The tick at which each voice's next clip may start. A clip of 32 ticks at 0 followed by a
  // 16-tick gap puts the next at 48, so clips in a row are in order and never overlap.
  double at[3] = {0, 0, 0};
  for (size_t i = 0; i < clips.size(); ++i) {
    // The random draws feed voice, length, gap and colour in turn from one generator. An added or
    // removed draw changes every later clip, and figures from before and after no longer compare.
    const size_t v = rng() % 3;
    // Links and names both repeat every 40 clips: clips 3, 43, 83, 123 and 163 share link 3 and
    // the name "Pattern 3".
    clips[i].key = i, clips[i].row = v, clips[i].link = i % 40;
    clips[i].start = at[v];
    clips[i].length = 16.0 * double(1 + rng() % 4);
    at[v] += clips[i].length + 16.0 * double(rng() % 2);
    clips[i].name = "Pattern " + std::to_string(i % 40);
    clips[i].colour = Color32::rgb(uint8_t(60 + rng() % 150), uint8_t(60 + rng() % 150), 200);
  }
  // Matches clips by key, which here equals their index.
  const std::vector<uint64_t> selection{3, 4, 5};
  const std::vector<double> playheads{100, 120, 140};
  std::vector<int32_t> values(64);
  for (int32_t& v : values) v = int32_t(rng() % 256);
  BarGrid grid;
  grid.loop_span = LoopSpan{0, 8, 63};
  grid.cursors = {{12.5f, Color32::hex(0xFF8000)}};
  grid.hex = true;
  BarGridState gs;
  gs.height = 120;
  float knobs[6] = {1, 4, 8, 15, 100, 200};
  auto body = [&] {
    knob_row(knobs, t);
    grid.show(gs, t, values, {}, MarkStyle{mono_font(9), t.text, 0});
    ClipLaneArgs a;
    // The arguments hold pointers to vectors declared outside the body, so the vectors must
    // outlive each show() call and nothing is rebuilt per frame.
    a.rows = &rows, a.clips = &clips, a.selection = &selection, a.playheads = &playheads;
    a.cursor = std::pair<uint64_t, double>{1, 64};
    a.locators = {0, 64, 512};
    a.loop_on = true;
    lane.show(t, a);
  };
  // Two untimed frames again, so that first-use work falls before the loop.
  h.frame(body);
  h.frame(body);
  for (auto _ : state) h.frame(body);
  // One item is one whole frame, so the item rate reads as frames per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ClipLaneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
