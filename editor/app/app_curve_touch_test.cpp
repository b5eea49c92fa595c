// The curve plot under a touch screen, on the real App: two fingers spread apart zoom the frames
// about their middle as Ctrl and the wheel do, a finger held still opens the curve menu as a
// right-click does, and a tap on the line adds a dot as a click does; none of them is a drag.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::last_step;

curve::CurveEditorState& touch_state(Driver& d) { return d.app().instrument_page->lanes.curve; }

std::optional<ImRect> touch_part(Driver& d, std::string_view name, bool lanes = false) {
  const auto& rects = lanes ? d.app().instrument_page->lanes.rects : touch_state(d).rects;
  for (const auto& [n, r] : rects)
    if (n == name) return r;
  return std::nullopt;
}

ImVec2 touch_point(Driver& d, double f, double v) {
  const curve::CurveEditorState& s = touch_state(d);
  return ImVec2(float(s.graph.Min.x + (f - s.view_start) / s.view_frames * s.graph.GetWidth()),
                float(s.graph.Max.y - (v - s.lo) / double(s.hi - s.lo) * s.graph.GetHeight()));
}

// A finger event at a point of the 1920 by 1440 window, `ago` milliseconds old.
void finger(Driver& d, Uint32 type, SDL_FingerID id, ImVec2 at, Uint32 ago = 0) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.timestamp = SDL_GetTicks() - ago;
  e.tfinger.fingerId = id;
  e.tfinger.x = at.x / 1920.0f;
  e.tfinger.y = at.y / 1440.0f;
  d.ui().queue().push(e);
}

struct TouchCurve {
  Driver d{std::nullopt, {1920, 1440}};
  Lane before;
  std::size_t steps = 0;
  TouchCurve() {
    // A jump to $400, +32 a frame for 16 frames, held.
    testing::curve_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
    testing::open_page(d, 0);
    const std::optional<ImRect> tab = touch_part(d, "tab Pulse", true);
    if (tab) d.click_at(*tab);
    d.frames(3);
    before = lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][2]]; });
    steps = testing::history().size();
  }
  Lane lane() { return lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][2]]; }); }
};

TEST(CurveTouch, TwoFingersSpreadApartZoomTheFramesAboutTheirMiddleAndEditNothing) {
  TouchCurve t;
  Driver& d = t.d;
  const curve::CurveEditorState& st = touch_state(d);
  ASSERT_GT(st.graph.GetWidth(), 100.0f);
  const float v0 = st.view_frames;
  const ImVec2 mid = st.graph.GetCenter();
  const double f_mid = st.view_start + (mid.x - st.graph.Min.x) / st.graph.GetWidth() * v0;
  // 100 points apart, then 200: a spread of 2 halves the frames across.
  finger(d, SDL_FINGERDOWN, 1, ImVec2(mid.x - 50, mid.y));
  finger(d, SDL_FINGERDOWN, 2, ImVec2(mid.x + 50, mid.y));
  d.frames(2);
  finger(d, SDL_FINGERMOTION, 1, ImVec2(mid.x - 100, mid.y));
  finger(d, SDL_FINGERMOTION, 2, ImVec2(mid.x + 100, mid.y));
  d.frames(3);
  EXPECT_NEAR(st.view_frames, v0 / 2, v0 * 0.01) << "frames across before: " << v0;
  // The frame under the fingers' middle stays there.
  const double f_after = st.view_start + (mid.x - st.graph.Min.x) / st.graph.GetWidth() * st.view_frames;
  EXPECT_NEAR(f_after, f_mid, v0 * 0.01);
  finger(d, SDL_FINGERUP, 1, ImVec2(mid.x - 100, mid.y));
  finger(d, SDL_FINGERUP, 2, ImVec2(mid.x + 100, mid.y));
  d.frames(3);
  EXPECT_EQ(t.lane().rows, t.before.rows) << "a pinch edits nothing";
  EXPECT_EQ(testing::history().size(), t.steps);
  EXPECT_FALSE(st.menu);
}

TEST(CurveTouch, AFingerHeldStillOpensTheMenuAndATapOnTheLineAddsADot) {
  TouchCurve t;
  Driver& d = t.d;
  // Held on the first dot past the long touch: its menu, as a right-click opens it.
  const ImVec2 dot = touch_point(d, 0, 0x400);
  finger(d, SDL_FINGERDOWN, 7, dot, deckwork::kLongTouchMs + 100);
  ASSERT_TRUE(d.frames_until([&] { return touch_state(d).menu.has_value(); }, 3000)) << "the long touch opens the menu";
  d.frames(2);
  EXPECT_TRUE(touch_part(d, "menu Loop from here"));
  EXPECT_FALSE(touch_part(d, "menu Start with a jump")) << "the first dot is a jump already";
  finger(d, SDL_FINGERUP, 7, dot);
  d.frames(2);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(touch_state(d).menu);
  EXPECT_EQ(t.lane().rows, t.before.rows) << "the long touch is no click and no drag";
  EXPECT_EQ(testing::history().size(), t.steps);

  // A tap well above the line at frame 8 splits the ramp there, as a click does.
  const ImVec2 above = touch_point(d, 8, 0x5C0);
  finger(d, SDL_FINGERDOWN, 8, above);
  finger(d, SDL_FINGERUP, 8, above);
  d.frames(4);
  const Lane l = t.lane();
  ASSERT_EQ(l.rows.size(), 4u);
  EXPECT_EQ(l.rows[1], CurveRow(CurveRamp{32, 8}));
  EXPECT_EQ(l.rows[2], CurveRow(CurveRamp{32, 8}));
  EXPECT_EQ(last_step(), "Insert curve joint");
}

}  // namespace
}  // namespace app
