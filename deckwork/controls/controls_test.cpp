// Widgets in headless frames with input set by hand.
#include "deckwork/controls/knob.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/slider.h"
#include "deckwork/controls/switch.h"
#include "deckwork/controls/type_in.h"

#include "deckwork/headless.h"
#include "deckwork/kit.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

#include <limits>

namespace deckwork {
namespace {

const Theme& grey() { return THEMES[0].theme; }

struct Rig {
  Headless h;
  Rig() { testing::exact_shapes(h); }
  void text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
    h.ui().queue().push(e);
  }
  void tap(SDL_Keycode k, SDL_Scancode sc) {
    h.key(true, k, sc);
    h.key(false, k, sc);
  }
};

struct KnobRig : Rig {
  float value = 0;
  ImRect rect;
  std::optional<std::vector<std::optional<float>>> typed;
  void frame() {
    h.frame([&] {
      rect = Knob{.step = 1.0f, .value = value, .label = "Attack", .unit = "", .max_text = "",
                  .min = 0, .max = 15, .diameter = 46, .min_width = 0, .hex = false,
                  .hex_caption = true}
                 .show("attack", grey())
                 .rect;
    });
  }
  // Whole points: the input queue carries integer positions.
  ImVec2 centre() const { return ImVec2(std::floor(rect.GetCenter().x), std::floor(rect.GetCenter().y)); }
};

TEST(KnobWidget, DragUpSweepsTheRangeAndShiftSlowsIt) {
  KnobRig k;
  k.frame();
  const ImVec2 c = k.centre();
  k.h.move(c.x, c.y);
  k.h.button(true, c.x, c.y);
  k.frame();
  k.h.move(c.x, c.y - 100);
  k.frame();
  EXPECT_EQ(k.value, 8);  // 7.5 kept unsnapped, 8 written
  k.h.move(c.x, c.y - 120);
  k.frame();
  EXPECT_EQ(k.value, 9);  // 7.5 + 1.5
  k.h.key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  k.h.move(c.x, c.y - 160);
  k.frame();
  EXPECT_EQ(k.value, 10);  // 9 + 1 (40 points at 1/600)
  k.h.key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  k.h.move(c.x, c.y - 1000);
  k.frame();
  EXPECT_EQ(k.value, 15);
  k.h.move(c.x, c.y - 960);
  k.frame();
  EXPECT_EQ(k.value, 12);  // back down at once from the clamped top
  k.h.button(false, c.x, c.y - 960);
  k.frame();
  EXPECT_EQ(k.value, 12);
}

void double_click(Rig& r, ImVec2 p, const std::function<void()>& frame) {
  r.h.move(p.x, p.y);
  r.h.button(true, p.x, p.y);
  frame();
  r.h.button(false, p.x, p.y);
  frame();
  r.h.button(true, p.x, p.y);
  frame();
  r.h.button(false, p.x, p.y);
}

TEST(TypeInBox, EnterCommitsEscapeCancels) {
  KnobRig k;
  k.value = 10;
  k.frame();
  double_click(k, k.centre(), [&] { k.frame(); });
  k.frame();  // the release: a double click, the box opens
  k.frame();  // field 0 takes the focus with its text selected
  k.text("c");
  k.frame();
  k.tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
  k.frame();
  EXPECT_EQ(k.value, 12);  // "c" typed over the selected "A", read as hex

  // Escape after editing: nothing changes; the next open shows the current value.
  double_click(k, k.centre(), [&] { k.frame(); });
  k.frame();
  k.frame();
  k.text("3");
  k.frame();
  k.tap(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  k.frame();
  k.frame();
  EXPECT_EQ(k.value, 12);
}

TEST(TypeInBox, SingleClickDoesNotOpenAndOutsidePressConfirms) {
  KnobRig k;
  k.value = 3;
  k.frame();
  const ImVec2 c = k.centre();
  k.h.move(c.x, c.y);
  k.h.button(true, c.x, c.y);
  k.frame();
  k.h.button(false, c.x, c.y);
  k.frame();
  k.text("9");  // no box: the typing goes nowhere
  k.frame();
  k.tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
  k.frame();
  EXPECT_EQ(k.value, 3);
  for (int i = 0; i < 30; ++i) k.frame();  // past the double-click time
  double_click(k, c, [&] { k.frame(); });
  k.frame();
  k.frame();
  k.text("9");
  k.frame();
  // A press far outside the box confirms it.
  k.h.move(700, 500);
  k.h.button(true, 700, 500);
  k.frame();
  k.h.button(false, 700, 500);
  k.frame();
  EXPECT_EQ(k.value, 9);
}

TEST(TypeInBox, UntouchedFieldsReturnNothing) {
  Rig r;
  float start = 10, min = 20, max = 128;
  ImRect rect;
  auto frame = [&] {
    r.h.frame([&] {
      rect = RangeKnob{.step = 1.0f, .start = start, .min = min, .max = max, .label = "Sweep",
                       .lo = 0, .hi = 255, .diameter = 54, .hex = true}
                 .show("sweep", grey())
                 .rect;
    });
  };
  frame();
  const ImVec2 c(std::floor(rect.GetCenter().x), std::floor(rect.Min.y + 27));
  double_click(r, c, frame);
  frame();
  frame();
  r.tap(SDLK_TAB, SDL_SCANCODE_TAB);  // to "Min", its whole text selected
  frame();
  frame();  // the toolkit hands the focus on over two frames
  r.text("90");
  frame();
  r.tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
  frame();
  EXPECT_EQ(start, 10);  // untouched
  EXPECT_EQ(min, 144);   // $90 typed as the lower handle above the upper: both take it
  EXPECT_EQ(max, 144);
}

TEST(SliderWidget, DragAddsTheMovementAlongTheTrack) {
  Rig r;
  float v = 0;
  ImRect rect;
  auto frame = [&] {
    r.h.frame([&] {
      rect = Slider{.step = 1.0f, .value = v, .label = "Tuning", .unit = "cents", .min = -100,
                    .max = 100, .width = 208}
                 .show("tuning", grey())
                 .rect;
    });
  };
  frame();
  const ImVec2 c = rect.GetCenter();
  r.h.move(c.x, c.y);
  frame();
  EXPECT_EQ(r.h.kit().cursor, CursorShape::ResizeHorizontal);  // on hover already
  r.h.button(true, c.x, c.y);
  frame();
  r.h.move(c.x + 40, c.y);
  frame();
  EXPECT_EQ(v, 40);  // track of 200 points over a span of 200
  r.h.move(c.x + 400, c.y);
  frame();
  EXPECT_EQ(v, 100);
  r.h.button(false, c.x + 400, c.y);
  frame();
}

TEST(SwitchAndStrips, SegmentedTwoFlipAndTabsClear) {
  Rig r;
  size_t sel = 0;
  std::optional<size_t> tab = 1;
  Response sw;
  std::vector<ImRect> tabs;
  bool changed = false;
  ImRect seg;
  auto frame = [&] {
    r.h.frame([&] {
      sw = Switch::show("sw", 34, 18, grey(), true);
      seg = Segmented{.selected = sel, .labels = {"A", "Long label"}, .alerts = {}, .painters = {},
                      .height = 22}
                .show("seg", grey())
                .rect;
      auto [rects, rep] = TabStrip{.selected = tab, .labels = {"Clip editor", "Instrument", "Export"},
                                   .height = 26}
                              .show("tabs", grey());
      tabs = rects;
      changed = rep.changed;
    });
  };
  frame();
  EXPECT_FLOAT_EQ(seg.GetWidth(), 2 * (measure_text("Long label", prop_font(12)).x + 20));
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_FLOAT_EQ(tabs[1].Min.x, tabs[0].Max.x);
  auto click = [&](ImVec2 p) {
    r.h.move(p.x, p.y);
    r.h.button(true, p.x, p.y);
    frame();
    r.h.button(false, p.x, p.y);
    frame();
    for (int i = 0; i < 30; ++i) frame();  // no double clicks
  };
  // Two segments: a click on segment 0 while 0 is selected selects 1.
  click(ImVec2(seg.Min.x + 5, seg.GetCenter().y));
  EXPECT_EQ(sel, 1u);
  click(ImVec2(seg.Max.x - 5, seg.GetCenter().y));
  EXPECT_EQ(sel, 0u);  // flips whichever was clicked
  // Clicking the selected tab clears the selection and marks the report changed.
  r.h.move(tabs[1].GetCenter().x, tabs[1].GetCenter().y);
  r.h.button(true, tabs[1].GetCenter().x, tabs[1].GetCenter().y);
  frame();
  r.h.button(false, tabs[1].GetCenter().x, tabs[1].GetCenter().y);
  frame();
  EXPECT_TRUE(changed);
  EXPECT_FALSE(tab);
  frame();
  EXPECT_FALSE(changed);
  EXPECT_FLOAT_EQ(tab_strip::tab_widths({"", "Export"})[0], 54);
}

TEST(SwitchAndStrips, SwitchRadiusAndThumb) {
  Rig r;
  r.h.frame([&] {
    auto probe = testing::DrawProbe::start(ImGui::GetWindowDrawList());
    const Response on = Switch::show("on", 34, 18, grey(), true);
    const ImRect thumb = probe.bounds(grey().text_strong);
    EXPECT_NEAR(thumb.GetCenter().x, on.rect.Max.x - 9, 0.5);
    EXPECT_NEAR(thumb.GetWidth(), 14, 0.5);
    auto probe2 = testing::DrawProbe::start(ImGui::GetWindowDrawList());
    const Response off = Switch::show("off", 34, 18, grey(), false);
    EXPECT_NEAR(probe2.bounds(Color32::rgb(150, 150, 150)).GetCenter().x, off.rect.Min.x + 9, 0.5);
    EXPECT_TRUE(probe2.drew(grey().widget));
  });
}

// Ranges whose bounds cross: the drags clamp with the safe clamp (the upper bound wins), and
// widgets given such a range or NaN ends draw and drag without fault.
TEST(CrossedRanges, DragsClampSafelyAndWidgetsEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float dy : {-100.0f, 0.0f, 100.0f}) {
    const auto [kc, kq] = knob::drag_value(5, dy, false, 10, 0, 1.0f);
    EXPECT_EQ(kc, 0) << dy;
    EXPECT_EQ(kq, 0) << dy;
    const auto [sc, sq] = slider::drag_value(5, dy, false, 200, 10, 0, 1.0f);
    EXPECT_EQ(sc, 0) << dy;
    EXPECT_EQ(sq, 0) << dy;
  }
  struct Range {
    float lo, hi;
  };
  for (const Range g : {Range{10, 0}, Range{nan, 255}, Range{0, nan}, Range{nan, nan}}) {
    Rig r;
    float k = 5, s = 5, start = 5, rmin = 2, rmax = 8;
    ImRect kr, sr, rr;
    auto frame = [&] {
      r.h.frame([&] {
        kr = Knob{.step = 1.0f, .value = k, .label = "K", .unit = "", .max_text = "", .min = g.lo,
                  .max = g.hi, .diameter = 46, .min_width = 0, .hex = false, .hex_caption = true}
                 .show("k", grey())
                 .rect;
        sr = Slider{.step = 1.0f, .value = s, .label = "S", .unit = "", .min = g.lo, .max = g.hi, .width = 200}
                 .show("s", grey())
                 .rect;
        rr = RangeKnob{.step = 1.0f, .start = start, .min = rmin, .max = rmax, .label = "R", .lo = g.lo,
                       .hi = g.hi, .diameter = 54, .hex = true}
                 .show("rk", grey())
                 .rect;
      });
    };
    frame();
    for (const ImRect* rect : {&kr, &sr, &rr}) {
      const ImVec2 c(std::floor(rect->GetCenter().x), std::floor(rect->GetCenter().y));
      r.h.move(c.x, c.y);
      r.h.button(true, c.x, c.y);
      frame();
      r.h.move(c.x + 40, c.y - 40);
      frame();
      r.h.button(false, c.x + 40, c.y - 40);
      frame();
    }
    if (g.lo == 10) {  // crossed, both ends numbers: the upper bound wins
      EXPECT_EQ(k, 0);
      EXPECT_EQ(s, 0);
      EXPECT_EQ(start, 0);
    }
  }
}

}  // namespace
}  // namespace deckwork
