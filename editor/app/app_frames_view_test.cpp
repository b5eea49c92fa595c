// The FRAMES VIEW panel of the instrument editor on the real App: it stands right of LANES once
// the toolbar's Frames switch is on; the frames that play the lane step under the pointer are lit
// (checked against the waveform the run's chip was given on those frames); a frame pointed at in
// the List puts the frames view's head on the curve plot, and a frame of the plot pointed at
// lights the frames of the note that play it.
#include "app/instrument_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace app {
namespace {

using testing::Driver;

// Instrument 0 with a waveform program of four steps, two frames each, looping back to its
// second step.
void frames_view_waveform() {
  lib::edit_song("Waveform lane", [](Song& s) {
    Lane wave;
    wave.data = {0x81, 0x41, 0x11, 0x21};
    wave.start = 0, wave.repeat = 1, wave.end = 3, wave.len = 4, wave.speed = 0x10;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
  });
}

// The page open on instrument 0 with the frames view switched on from the toolbar, once its run
// is in and its List drawn.
SignalHost& frames_view_open(Driver& d) {
  signal_host(d.app()).view.hold = 12;  // the note held 12 steps
  testing::open_page(d, 0);
  EXPECT_TRUE(d.app().toolbar);
  d.click_at(*d.app().toolbar->control("tb_frames"));
  SignalHost& h = *d.app().signal_host;
  EXPECT_TRUE(d.frames_until([&] { return h.frames_last.has_value() && !h.still_rx; })) << h.still_error.value_or("");
  d.frames(2);
  return h;
}

void frames_view_close(Driver& d) {
  d.click_at(*d.app().toolbar->control("tb_frames"));
  d.frames(2);
}

// The chip's register file after frame f of the run's note.
std::array<uint8_t, 25> note_regs(const still::StillRun& run, size_t f) { return run.frames[size_t(run.note_frame) + f].regs; }

// The List's rows drawn that hold a frame `plays` says yes to (the fold row for any of its frames).
std::vector<size_t> expected_lit(const signal_view::FrameListResult& r, size_t frames, const auto& plays) {
  std::vector<size_t> out;
  for (size_t i = 0; i < r.rows_shown; ++i) {
    const size_t f = r.top_frame + i;
    const size_t last = r.fold_first && f == *r.fold_first ? frames - 1 : f;
    for (size_t k = f; k <= last; ++k)
      if (plays(k)) {
        out.push_back(f);
        break;
      }
  }
  return out;
}

TEST(FramesView, StandsRightOfLanesAndLightsTheFramesThatPlayTheHoveredWaveformStep) {
  Driver d(std::nullopt, {1920, 1200});
  testing::SignalPathReset reset;
  frames_view_waveform();
  SignalHost& h = frames_view_open(d);
  instrument::PageState& st = *d.app().instrument_page;
  ASSERT_TRUE(st.frames_rect && st.lanes_rect);
  EXPECT_GT(st.frames_rect->Min.x, st.lanes_rect->Max.x) << "the frames column stands right of LANES";
  EXPECT_LE(st.frames_rect->Max.x, 1920.0f);
  EXPECT_GE(st.lanes_rect->GetWidth(), 420.0f) << "LANES at its narrowest with its tabs in a row";
  const deckwork::PaintRecord* title = d.find("FRAMES VIEW");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(st.frames_rect->Contains(ImVec2(title->a.x, title->a.y))) << "the panel's title is in its header";

  const still::StillRun& run = *h.still_run;
  const size_t v = size_t(run.voice) * 7;
  const size_t N = h.frames_cache->rows->frames();
  const std::array<uint8_t, 4> bytes{0x81, 0x41, 0x11, 0x21};
  // Each step box of the waveform lane under the pointer: the frames lit are the frames on which
  // the chip was given that step's waveform.
  std::set<uint16_t> seen;
  for (const auto& [name, rect] : std::vector(st.lanes.rects)) {
    if (name.rfind("box ", 0) != 0 || name.rfind("box x", 0) == 0) continue;
    d.move(rect.GetCenter());
    d.frames(2);
    ASSERT_TRUE(st.hovered_lane_step) << name;
    const signal_view::HoveredLaneStep hs = *st.hovered_lane_step;
    EXPECT_EQ(hs.kind, signal_view::kLaneWaveform);
    EXPECT_EQ(hs.state, 0);
    ASSERT_LT(hs.position, 4u);
    seen.insert(hs.position);
    ASSERT_TRUE(h.frames_last);
    const std::vector<size_t> want = expected_lit(*h.frames_last, N, [&](size_t f) {
      return (note_regs(run, f)[v + 4] & 0xF0) == (bytes[hs.position] & 0xF0);
    });
    EXPECT_FALSE(want.empty()) << name;
    EXPECT_EQ(h.frames_last->lit_rows, want) << name << " step " << hs.position;
  }
  EXPECT_GE(seen.size(), 3u) << "the boxes name different steps";

  // Off the lane, nothing is lit.
  d.move(ImVec2(st.frames_rect->Min.x - 4, st.frames_rect->Max.y - 4));
  d.frames(2);
  EXPECT_FALSE(st.hovered_lane_step);
  EXPECT_TRUE(h.frames_last->lit_rows.empty());

  // The header's Graph choice shows the Graph; the page keeps it as its frames form.
  ASSERT_TRUE(d.click("Graph"));
  ASSERT_TRUE(d.frames_until([&] { return h.graph_last.has_value(); }));
  EXPECT_TRUE(d.app().tabs.layout.framesform);
  ASSERT_TRUE(d.click("List"));
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.framesform);
  frames_view_close(d);
  EXPECT_FALSE(st.frames_rect) << "switched off, the frames column goes";
}

TEST(FramesView, TheGripWidensLanesUpToThePageEdgeAndADoubleClickNarrowsItAgain) {
  Driver d(std::nullopt, {1920, 1200});
  testing::SignalPathReset reset;
  frames_view_waveform();
  frames_view_open(d);
  instrument::PageState& st = *d.app().instrument_page;
  ASSERT_TRUE(st.lanes_rect && st.lanes_grip && st.frames_rect);
  const float narrowest = st.lanes_rect->GetWidth(), frames_left = st.frames_rect->Min.x;
  EXPECT_FALSE(d.app().settings.lanes_w);
  auto drag_grip = [&](float dx) {
    const ImVec2 from = st.lanes_grip->GetCenter();
    testing::drag_between(d, from, ImVec2(from.x + dx, from.y));
  };
  drag_grip(150);
  EXPECT_NEAR(st.lanes_rect->GetWidth(), narrowest + 150, 1.0f);
  ASSERT_TRUE(d.app().settings.lanes_w) << "the width is kept with the editor's settings";
  EXPECT_NEAR(*d.app().settings.lanes_w, narrowest + 150, 1.0f);
  EXPECT_NEAR(st.frames_rect->Min.x, frames_left + 150, 1.0f) << "the frames view moves over";
  drag_grip(-400);
  EXPECT_NEAR(st.lanes_rect->GetWidth(), narrowest, 0.5f) << "never narrower than its tabs need";
  drag_grip(3000);
  EXPECT_NEAR(st.lanes_rect->GetWidth(), st.lanes_max, 1.0f);
  EXPECT_LE(st.lanes_grip->Max.x, 1920.0f) << "the grip stops at the page's edge";
  // A double click on the grip gives LANES its narrowest width back.
  const ImVec2 g = st.lanes_grip->GetCenter();
  d.move(g);
  d.frame();
  for (int i = 0; i < 2; ++i) {
    d.button(true, g);
    d.frame();
    d.button(false, g);
    d.frame();
  }
  d.frames(2);
  EXPECT_FALSE(d.app().settings.lanes_w);
  EXPECT_NEAR(st.lanes_rect->GetWidth(), narrowest, 0.5f);
  frames_view_close(d);
}

TEST(FramesView, AFramePointedAtPutsTheHeadOnTheCurvePlotAndACurveFramePointedAtLightsItsFrames) {
  Driver d(std::nullopt, {1920, 1700});  // tall enough for the curve's row table under its plot
  testing::SignalPathReset reset;
  // A pulse curve: $200, up 40 a frame for 6 frames, down 40 for 6, round the loop from row 1.
  lib::edit_song("Pulse curve", [](Song& s) {
    s.add_slot_curve(0, 2);
    Lane& l = s.lanes[s.instr_lanes[0][2]];
    l.rows = {CurveSet{0x200}, CurveRamp{40, 6}, CurveRamp{-40, 6}};
    song::normalize_curve(l, 1);
    l.repeat = 1;
  });
  testing::open_page(d, 0);
  d.app().instrument_page->lanes.open_slot = 2;
  SignalHost& h = frames_view_open(d);
  instrument::PageState& st = *d.app().instrument_page;
  curve::CurveEditorState& ce = st.lanes.curve;
  // The curve: frame 0 at $200, frames 1..6 up, 7..12 down; 13 frames, the loop 12 from frame 1.
  auto curve_value = [&](size_t k) { return 0x200 + 40 * int(std::min<size_t>(k, 6)) - 40 * int(k > 6 ? k - 6 : 0); };
  // The curve frame the run's chip plays on note frame f, from its pulse width after the frame
  // and whether the width last rose or fell (a frame the player holds plays its frame again);
  // none before the curve's first value.
  const still::StillRun& run = *h.still_run;
  auto width = [&](size_t f) {
    const std::array<uint8_t, 25>& r = run.frames[size_t(run.note_frame) + f].regs;
    const size_t v = size_t(run.voice) * 7;
    return r[v + 2] | (r[v + 3] & 0x0F) << 8;
  };
  auto curve_frame = [&](size_t f) -> std::optional<size_t> {
    const int w = width(f);
    size_t k = f;
    while (k > 0 && width(k - 1) == w) --k;
    const bool rising = k == 0 || width(k - 1) < w;
    if (w < 0x200 || w > 0x2F0 || (w - 0x200) % 40 != 0) return std::nullopt;
    if (rising) return size_t((w - 0x200) / 40);
    return size_t(6 + (0x2F0 - w) / 40);
  };

  // The List's row of note frame 14 (in the second lap) under the pointer: the head stands on
  // the plot at the curve's frame the chip plays there, on the curve's value.
  const signal_view::FrameListResult& list = *h.frames_last;
  ASSERT_GT(list.rows_shown, 15u);
  const size_t f = 14;
  d.move(ImVec2(list.area.Min.x + 40, list.rows_top + list.row_height * (float(f - list.top_frame) + 0.5f)));
  d.frames(3);
  ASSERT_EQ(h.hovered_frame, std::optional<uint64_t>(f));
  std::optional<ImRect> head;
  for (const auto& [name, rect] : ce.rects)
    if (name == "frames head") head = rect;
  ASSERT_TRUE(head) << "the curve plot draws the frames view's head";
  ASSERT_TRUE(curve_frame(f)) << "the chip plays the curve on frame " << f;
  const float x = ce.graph.Min.x + (float(*curve_frame(f)) - ce.view_start) / ce.view_frames * ce.graph.GetWidth();
  EXPECT_NEAR(head->GetCenter().x, x, 0.5f) << "at the curve's frame " << *curve_frame(f);
  const double per_point = double(ce.hi - ce.lo) / ce.graph.GetHeight();
  const double value = ce.lo + (ce.graph.Max.y - head->GetCenter().y) * per_point;
  EXPECT_NEAR(value, double(curve_value(*curve_frame(f))), per_point + 0.5) << "the head stands on the curve";

  // The plot's frame 4 under the pointer: the frames lit are those that play it, the first pass
  // and each lap of the loop.
  const float x4 = ce.graph.Min.x + (4 - ce.view_start) / ce.view_frames * ce.graph.GetWidth();
  d.move(ImVec2(x4, ce.graph.GetCenter().y));
  d.frames(3);
  ASSERT_TRUE(st.hovered_lane_step);
  EXPECT_EQ(st.hovered_lane_step->kind, signal_view::kLanePulse);
  EXPECT_EQ(st.hovered_lane_step->state, 1);
  EXPECT_EQ(st.hovered_lane_step->value_index, 4u);
  EXPECT_EQ(st.hovered_lane_step->position, 1u) << "the frame is in the first ramp";
  EXPECT_FALSE(h.hovered_frame);
  const size_t N = h.frames_cache->rows->frames();
  const std::vector<size_t> want = expected_lit(*h.frames_last, N, [&](size_t k) { return curve_frame(k) == size_t{4}; });
  ASSERT_GE(want.size(), 2u);
  EXPECT_EQ(h.frames_last->lit_rows, want);

  // The row table's second row (the ramp up) under the pointer: the frames lit are the six that
  // play it in each pass.
  std::optional<ImRect> table;
  for (const auto& [name, rect] : ce.rects)
    if (name == "table") table = rect;
  ASSERT_TRUE(table);
  for (float y = table->Min.y + 1; y < table->Max.y; y += 3) {
    d.move(ImVec2(table->Min.x + 60, y));
    d.frame();
    if (st.hovered_lane_step && st.hovered_lane_step->position == 1) break;
  }
  d.frame();
  ASSERT_TRUE(st.hovered_lane_step && st.hovered_lane_step->position == 1) << "a row of the table names its row";
  EXPECT_EQ(st.hovered_lane_step->state, 0) << "the row alone, no frame";
  const std::vector<size_t> ramp = expected_lit(*h.frames_last, N, [&](size_t k) {
    const std::optional<size_t> c = curve_frame(k);
    return c && *c >= 1 && *c <= 6;
  });
  EXPECT_EQ(h.frames_last->lit_rows, ramp);
  frames_view_close(d);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Two panel columns: beside each other in a wide window, the second under the first behind its
// rule where the window cannot hold both beside LANES, and beside again once it is widened.
TEST(InstrumentColumns, TheSecondColumnStandsUnderTheFirstInANarrowWindow) {
  Driver d(std::nullopt, {1920, 1100});
  d.app().tabs.layout.column_break = 3;  // ENVELOPE, INSTRUMENT, VIBRATO | PULSE, FILTER, SPEED TABLE
  testing::open_page(d, 0);
  const instrument::PageState& st = *d.app().instrument_page;
  auto beside = [&] {
    const ImRect a = st.panel_rects[instrument::kEnvelope], b = st.panel_rects[instrument::kPulse];
    return b.Min.x >= a.Max.x;
  };
  ASSERT_FALSE(st.columns_stacked);
  EXPECT_TRUE(beside());
  EXPECT_EQ(d.find("second column"), nullptr);
  EXPECT_GT(st.lanes_rect->Min.x, st.panel_rects[instrument::kPulse].Max.x) << "LANES right of both columns";
  d.resize({1200, 1100});
  d.frames(3);
  EXPECT_TRUE(st.columns_stacked);
  EXPECT_FALSE(beside());
  const deckwork::PaintRecord* rule = d.find("second column");
  ASSERT_NE(rule, nullptr);
  const float envelope_x = st.panel_rects[instrument::kEnvelope].Min.x;
  EXPECT_FLOAT_EQ(st.panel_rects[instrument::kPulse].Min.x, envelope_x) << "the same column";
  EXPECT_GT(rule->a.y, st.panel_rects[instrument::kVibrato].Max.y) << "the rule under the first column's last panel";
  EXPECT_LT(st.lanes_rect->Min.x, envelope_x + 2 * 370.0f) << "LANES right of the one column";
  d.resize({1920, 1100});
  d.frames(3);
  EXPECT_FALSE(st.columns_stacked);
  EXPECT_TRUE(beside());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A window too narrow for the frames view beside LANES: the columns scroll sideways, and a
// sideways wheel brings the frames view's far edge into the page.
TEST(InstrumentColumns, TheColumnsScrollSidewaysToAFramesViewPastThePageEdge) {
  Driver d(std::nullopt, {1300, 1100});
  testing::SignalPathReset reset;
  frames_view_waveform();
  frames_view_open(d);
  const instrument::PageState& st = *d.app().instrument_page;
  ASSERT_TRUE(st.frames_rect && st.lanes_rect);
  const float over = st.frames_rect->Max.x - 1300;
  ASSERT_GT(over, 0.0f) << "the frames view runs past the page's edge, never narrower than its columns";
  EXPECT_EQ(st.columns_scroll, 0.0f);
  // The pointer on the envelope panel's part that shows in the page (the page may end above the
  // panel's foot).
  const ImRect envelope = st.panel_rects[instrument::kEnvelope];
  d.move(ImVec2(envelope.GetCenter().x, (envelope.Min.y + std::min(envelope.Max.y, st.page_rect.Max.y)) / 2));
  d.frame();
  for (int i = 0; i < 40 && st.frames_rect->Max.x > 1300; ++i) {
    d.wheel(0, -1);  // towards the right, as the toolkit reads it
    d.frames(2);
  }
  EXPECT_GT(st.columns_scroll, 0.0f);
  EXPECT_LE(st.frames_rect->Max.x, 1300.0f) << "scrolled into the page";
  frames_view_close(d);
}

}  // namespace
}  // namespace app
