/*
 * Drives the bar grid through simulated pointer, key and wheel input and checks the events it
 * returns, the state it leaves and what it paints. The first tests call the text, grid-line and
 * loop-handle helpers directly; the rest go through GridRig, which lays the grid out at fixed
 * screen coordinates so that expected columns and values can be worked out by hand. Input is
 * queued first and takes effect in the next frame() call, so a press, a move and a release are
 * separated by frames. The rig keeps the last frame's events, and a test that needs a changed
 * value or view to last must write it back itself.
 */
#include "deckwork/lane/bar_grid.h"

#include "deckwork/headless.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

using E = BarGridEventKind;
// The rig draws with this theme and the drawing test looks for its accent colour, so both must use
// the same one.
const Theme& grey() { return THEMES[0].theme; }

TEST(BarGridText, ValueTextsAndGridSteps) {
  struct T { bool hex, sgn; int32_t v; const char* text; };
  // Signed text carries a sign except on zero, and signed hex uses capitals where unsigned hex has
  // a dollar sign and small letters. INT32_MIN is the edge case: its magnitude, 80000000 in hex,
  // does not fit a positive int32_t, so negating it in 32 bits would overflow.
  for (const T c : {T{false, true, 5, "+5"}, T{false, true, -3, "-3"}, T{false, false, 7, "7"},
                    T{true, false, 171, "$ab"}, T{true, false, 5, "$05"}, T{true, true, -10, "-0A"},
                    T{true, true, 63, "+3F"}, T{true, true, 0, "0"}, T{true, true, INT32_MIN, "-80000000"}})
    EXPECT_EQ(bar_grid::value_text(c.hex, c.sgn, c.v), c.text) << c.v;
  struct S { float span; bool hex; int32_t step; };
  for (const S c : {S{255, true, 64}, S{255, false, 50}, S{127, true, 16}, S{127, false, 20}, S{15, true, 1},
                    S{16, false, 1}, S{17, false, 2}, S{45, false, 10}, S{60, false, 10}, S{100, true, 16}})
    EXPECT_EQ(bar_grid::grid_step(c.span, c.hex), c.step) << c.span;
  struct C { float x; size_t col; };
  // A border belongs to the column on its right: 19.9 / 20 falls in column 0 and 20 / 20 in column
  // 1. Far or NaN positions must be dealt with before the conversion to an integer, which is
  // undefined for them.
  for (const C c : {C{-5, 0}, C{0, 0}, C{19.9f, 0}, C{20, 1}, C{1e30f, 15}, C{NAN, 0}})
    EXPECT_EQ(bar_grid::column_at(c.x, 0, 20, 16), c.col) << c.x;
}

TEST(BarGridText, GridLinesAndTheirLabels) {
  std::vector<std::string> labels;
  for (const auto& [v, l] : bar_grid::grid_lines(0, 255, 0, 255, true, 200))
    if (l) labels.push_back(bar_grid::value_text(true, false, v));
  // The step for a span of 255 is 64, and a fifth line at 256 would lie above the top, so the
  // labels end at $c0 = 192.
  EXPECT_EQ(labels, (std::vector<std::string>{"$00", "$40", "$80", "$c0"}));
  labels.clear();
  for (const auto& [v, l] : bar_grid::grid_lines(-64, 63, -64, 63, true, 200))
    if (l) labels.push_back(bar_grid::value_text(true, true, v));
  // Here the step is 16 and lines fall on its multiples, counted from zero: the bottom value -64
  // gets one, while the top value 63 does not, so the last label is +30 = 48.
  EXPECT_EQ(labels, (std::vector<std::string>{"-40", "-30", "-20", "-10", "0", "+10", "+20", "+30"}));
  for (const auto& [v, l] : bar_grid::grid_lines(0, 15, 0, 15, true, 200)) EXPECT_FALSE(l) << v;
  // A partial view of 0..100 on a 0..255 grid, usable height 52: lines every 16, labels every 32.
  std::vector<int32_t> lab;
  for (const auto& [v, l] : bar_grid::grid_lines(0, 100, 0, 255, true, 52))
    if (l) lab.push_back(v);
  EXPECT_EQ(lab, (std::vector<int32_t>{0, 32, 64, 96}));
}

TEST(LoopTrack, PlacingAndHitting) {
  auto eq = [](std::array<float, 3> a, std::array<float, 3> b) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << i;
  };
  // Handle centres stay 5.5 points inside the track, so start goes to 10 + 5.5 and end to 110 -
  // 5.5. The loop handle keeps at least 13 points right of start: 15.5 + 13 = 28.5.
  eq(place_track_handles(0, 0, 200, 10, 110), {15.5f, 28.5f, 104.5f});
  // Only the loop handle is pushed away from start; an end left of both stays at 60.
  eq(place_track_handles(100, 50, 60, 10, 110), {100, 113, 60});
  // A track 8 points long cannot hold the 5.5 point margins: the left limit 15.5 passes the right
  // limit 12.5, and the left one wins. The loop handle still keeps its 13 points and so lies
  // beyond the track.
  eq(place_track_handles(0, 0, 0, 10, 18), {15.5f, 28.5f, 15.5f});
  const std::array<float, 3> h{0, 50, 54};
  EXPECT_EQ(hit_track_handle(46, h), TrackHandle::Loop);  // 4 from loop, 8 from end
  EXPECT_EQ(hit_track_handle(3, std::array<float, 3>{0, 8, 100}), TrackHandle::Start);
  // The nearest handle wins whatever its order: end is right under the pointer, the other two are
  // 4 points away.
  EXPECT_EQ(hit_track_handle(50, std::array<float, 3>{46, 54, 50}), TrackHandle::End);
  EXPECT_FALSE(hit_track_handle(200, h));
}

// A bar grid 320 wide at (20, 20) in a child window: 16 columns of 20 points.
struct GridRig {
  Headless h;
  BarGrid grid;
  BarGridState st;
  std::vector<int32_t> values = std::vector<int32_t>(16, 0);
  std::vector<BarGridEvent> ev;
  GridRig() {
    testing::exact_shapes(h);
    // The bar area loses 8 points of its height to margins, 4 of them below the floor line.
    st.height = 208;  // usable height 200, floor line at 20 + 204 = 224
  }
  std::vector<BarGridEvent> frame() {
    h.frame([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // The child's width sets the column width, 320 / 16 = 20, so a scrollbar taking part of it
      // would shift the columns the tests aim at.
      ImGui::BeginChild("g", ImVec2(320, 300), false, ImGuiWindowFlags_NoScrollbar);
      ev = grid.show(st, grey(), values, {}, MarkStyle{mono_font(9), Color32::rgb(255, 255, 255), 0});
      ImGui::EndChild();
    });
    return ev;
  }
  // Plays the caller's part: the grid only reports changes, so a gesture that builds on earlier
  // values needs them stored before the next frame.
  void apply() {
    for (const auto& e : ev)
      if (e.kind == E::SetValue && e.column < values.size()) values[e.column] = e.value;
  }
};

TEST(BarGridGestures, ZoomAndPanTheView) {
  GridRig r;
  r.grid.view = std::pair{0.0f, 255.0f};
  r.h.move(100, 124);  // 100 above the floor line
  r.frame();
  r.h.key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  r.h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LSHIFT | KMOD_LCTRL);
  r.h.wheel(1);
  r.frame();
  ASSERT_FALSE(r.ev.empty());
  const float z = kit_of(r.h.ui().context())->input.zoom;
  // With a factor of 1 the two checks below would also hold for a view that had not zoomed at all.
  ASSERT_NE(z, 1.0f);
  // The anchor value 127.5 stays under the pointer.
  EXPECT_FLOAT_EQ(r.ev[0].lo, 127.5f - 127.5f / z);
  // The pointer is at the middle of 0..255, so both halves of the span shrink alike; a factor of 2
  // would give 63.75 to 191.25.
  EXPECT_FLOAT_EQ(r.ev[0].hi, 127.5f + 127.5f / z);
  r.h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LSHIFT);
  r.h.key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  r.frame();
  // A middle drag of 50 points down over 64..128 pans to 80..144.
  r.grid.view = std::pair{64.0f, 128.0f};
  r.h.button(true, 100, 124, SDL_BUTTON_MIDDLE);
  r.frame();
  r.h.move(100, 134);
  r.frame();
  // Panning moves the view passed in by the pointer's travel since the last frame, so the result
  // has to be fed back. The first 10 points give 67.2 to 131.2; the next 40 add 40 * 64 / 200 =
  // 12.8 to that.
  r.grid.view = std::pair{r.ev.back().lo, r.ev.back().hi};
  r.h.move(100, 174);
  r.frame();
  ASSERT_FALSE(r.ev.empty());
  EXPECT_EQ(r.ev.back().kind, E::SetView);
  EXPECT_FLOAT_EQ(r.ev.back().lo, r.grid.view->first + 12.8f);
}

TEST(BarGridGestures, ClicksDoubleClicksAndPressColumns) {
  GridRig r;
  r.grid.default_value = 9;
  r.h.move(85, 124);  // column 3, 100 above the floor: 127.5 rounds to 128
  r.frame();
  r.h.button(true, 85, 124);
  r.frame();
  r.h.button(false, 85, 124);
  auto ev = r.frame();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].column, 3u);
  EXPECT_EQ(ev[0].value, 128);
  // A second click on the same spot counts as a double click and yields default_value instead of
  // the value under the pointer.
  r.h.button(true, 85, 124);
  r.frame();
  r.h.button(false, 85, 124);
  ev = r.frame();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].value, 9);
  // A drag from column 3 keeps setting column 3; far below the floor gives the minimum.
  r.h.move(85, 100);
  r.frame();
  r.h.button(true, 85, 100);
  r.frame();
  // x = 125 lies over column 5, (125 - 20) / 20 = 5.25, yet the column stored at the press
  // decides.
  r.h.move(125, 100);
  ev = r.frame();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].column, 3u);
  r.h.move(125, 254);
  ev = r.frame();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].value, 0);
  r.h.button(false, 125, 254);
  r.frame();
  EXPECT_FALSE(r.st.press_column);
}

TEST(BarGridGestures, SecondaryLineDrawsARamp) {
  GridRig r;
  r.values.assign(8, 0);  // 8 columns of 40 points; on 0..200 the value at y is 224 - y
  r.grid.max = 200;
  auto y = [](float v) { return 224 - v; };
  r.h.move(60, y(10));
  r.frame();
  r.h.button(true, 60, y(10), SDL_BUTTON_RIGHT);
  r.frame();
  r.apply();
  r.h.move(180, y(40));
  r.frame();
  std::vector<std::pair<size_t, int32_t>> got;
  for (const auto& e : r.ev) got.emplace_back(e.column, e.value);
  // The line runs from the anchor (column 1, value 10) to the pointer (column 4, value 40), 10
  // more a column. The anchor column already holds 10 and is not sent again.
  EXPECT_EQ(got, (std::vector<std::pair<size_t, int32_t>>{{2, 20}, {3, 30}, {4, 40}}));
  r.apply();
  ASSERT_EQ(r.values[1], 10);
  r.h.move(100, y(30));
  r.frame();
  got.clear();
  for (const auto& e : r.ev) got.emplace_back(e.column, e.value);
  // Drawing back to column 2 shortens the line, so columns 3 and 4, which it no longer covers,
  // return to their values from before the press.
  EXPECT_EQ(got, (std::vector<std::pair<size_t, int32_t>>{{2, 30}, {3, 0}, {4, 0}}));
  r.apply();
  r.h.button(false, 100, y(30), SDL_BUTTON_RIGHT);
  auto ev = r.frame();
  ASSERT_EQ(ev.size(), 1u);
  // The release sends a single LineDone and no values, which lets the caller treat the whole
  // stroke as one edit.
  EXPECT_EQ(ev[0].kind, E::LineDone);
  EXPECT_TRUE(r.frame().empty());
}

TEST(BarGridGestures, LoopHandlesDragWithinTheirNeighbours) {
  // The end column is inclusive, so its handle stands at (9 + 1) * 20 = 200. Dragging it to 280
  // gives (280 - 20) / 20 = 13, hence end 12. The limits are not symmetric: loop dragged to 1
  // takes start down with it, while start dragged towards 9 stops at loop, 5.
  struct Case { float press, to; LoopSpan want; };
  // Raw handles at 20 + (40, 100, 200).
  for (const Case c : {Case{221, 281, {2, 5, 12}}, Case{121, 41, {1, 1, 9}}, Case{61, 201, {5, 5, 9}}}) {
    GridRig r;
    r.grid.loop_span = LoopSpan{2, 5, 9};
    const float y = 20 + 208 + 7;
    r.h.move(c.press, y);
    r.frame();
    r.h.button(true, c.press, y);
    r.frame();
    // The event of this halfway stop is not written back to loop_span, so the final one is still
    // worked out from 2, 5, 9.
    r.h.move((c.press + c.to) / 2, y);
    r.frame();
    r.h.move(c.to, y);
    auto ev = r.frame();
    ASSERT_EQ(ev.size(), 1u) << c.press;
    EXPECT_EQ(ev[0].kind, E::SetLoop);
    EXPECT_EQ(ev[0].loop, c.want) << c.press;
    ev = r.frame();  // a resting pointer sends the same loop again
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].loop, c.want);
  }
}

TEST(BarGridDraw, LabelsBarsAndCursorTrail) {
  GridRig r;
  r.grid.hex = true;
  r.grid.cursors = {{2.0f, Color32::hex(0xFF8000)}};
  r.values[0] = 0x40;
  PaintLog log;
  r.frame();
  for (const char* s : {"$00", "$40", "$80", "$c0"}) EXPECT_NE(log.find_text(s), nullptr) << s;
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Mesh, Color32{}));
  bool trail = false;
  // Position 2.0 is the left edge of column 2, at 2 * 20 = 40 points from the grid's left side.
  for (const PaintRecord* m : log.of(PaintRecord::Kind::Mesh)) trail |= m->b.x == 20 + 40;
  EXPECT_TRUE(trail);
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Stroke, grey().accent));  // the bar's outline
  GridRig s;
  // No sign flag is set anywhere: a range that reaches below zero is enough to get signed text.
  s.grid.min = -64, s.grid.max = 63, s.grid.hex = true;
  s.values.assign(8, 0);  // columns 40 wide carry value labels
  s.values[0] = -10;
  PaintLog l2;
  s.frame();
  EXPECT_NE(l2.find_text("-0A"), nullptr);
  // Without a view the whole range from min to max is shown, and show() stores it in the state.
  EXPECT_FLOAT_EQ(s.st.shown_lo, -64);
  EXPECT_FLOAT_EQ(s.st.shown_hi, 63);
}

// Limits the callers keep, broken: min not below max, a loop start past the end, a height under
// 14. The grid clamps with the safe clamp (the upper bound wins) and never faults.
TEST(BarGridGestures, BrokenLimitsClampSafely) {
  {
    GridRig r;
    // std::clamp has undefined behaviour when its lower bound is above the upper one, so limits
    // like these need a clamp that defines the outcome: max, here 0.
    r.grid.min = 10, r.grid.max = 0;
    r.h.move(85, 124);
    r.frame();
    r.h.button(true, 85, 124);
    r.frame();
    r.h.button(false, 85, 124);
    const auto ev = r.frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].value, 0);
  }
  {
    GridRig r;
    r.grid.loop_span = LoopSpan{12, 4, 2};
    r.frame();
    // Drag along the loop track under the values, over every handle place.
    r.h.move(40, 235);
    r.frame();
    r.h.button(true, 40, 235);
    r.frame();
    for (float x = 40; x <= 340; x += 30) {
      r.h.move(x, 235);
      r.frame();
    }
    r.h.button(false, 340, 235);
    r.frame();
    for (const auto& e : r.ev) {
      if (e.kind == E::SetLoop) {
        EXPECT_LE(e.loop.start, e.loop.loop);
      }
    }
  }
  {
    GridRig r;
    // Less than the 8 points of margin, so the usable height would come out negative if it were
    // not limited before values are derived from it.
    r.st.height = 5;
    r.h.move(85, 22);
    r.frame();
    r.h.button(true, 85, 22);
    r.frame();
    r.h.move(120, 20);
    r.frame();
    r.h.button(false, 120, 20);
    for (const auto& e : r.frame()) {
      if (e.kind == E::SetValue) {
        EXPECT_GE(e.value, 0);
        EXPECT_LE(e.value, 255);
      }
    }
  }
}

}  // namespace
}  // namespace deckwork
