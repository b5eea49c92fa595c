// Widgets placed between the toolkit's BeginDisabled and EndDisabled: the same press, drag or
// typed entry that edits an enabled widget edits nothing, and the widget is painted faded.
#include "deckwork/controls/knob.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/section.h"
#include "deckwork/controls/slider.h"
#include "deckwork/controls/switch.h"
#include "deckwork/controls/type_in.h"
#include "deckwork/headless.h"
#include "deckwork/lane/bar_grid.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/svg/icon_paint.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace deckwork {
namespace {

// Widgets and expected colours both come from this one theme, so the paint test can compare exact
// values.
const Theme& grey() { return THEMES[0].theme; }

// Drag and SecondaryDrag differ only in the mouse button; TypeIn is a double click, a typed number
// and Enter.
enum class Gesture : uint8_t { Click, Drag, SecondaryDrag, TypeIn };

// One widget in headless frames: `body` draws it, keeps its rect and sets `changed` when it
// edited its value or reported an edit or event.
struct Probe {
  // Lives across frames, so a button pressed in one frame is still held in the next.
  Headless h;
  bool disabled = false;
  // The bodies in the case table only ever set it, so a test clears it before the gesture that it
  // wants to judge.
  bool changed = false;
  ImRect rect;
  std::function<void(Probe&)> body;

  Probe() { testing::exact_shapes(h); }
  // `disabled` is read at the start of each frame, so a test can flip it between two frames, even
  // in the middle of a press.
  void frame() {
    h.frame([&] {
      if (disabled) ImGui::BeginDisabled();
      body(*this);
      if (disabled) ImGui::EndDisabled();
    });
  }
  // The text waits in the queue until the next frame(); anything longer than the event's fixed
  // buffer is cut.
  void text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
    h.ui().queue().push(e);
  }
  // Each pointer or button step is followed by a frame of its own, because an immediate mode
  // widget only reacts while it is being drawn.
  void run(Gesture g, ImVec2 p) {
    p = ImVec2(std::floor(p.x), std::floor(p.y));
    const uint8_t b = g == Gesture::SecondaryDrag ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y, b);
    frame();
    if (g == Gesture::Drag || g == Gesture::SecondaryDrag) {
      // Moves right and up together, so one path works for a knob, which rises as the pointer goes
      // up, and for a control that follows the horizontal axis.
      for (float d : {30.0f, 60.0f, 90.0f}) {
        h.move(p.x + d, p.y - d);
        frame();
      }
      // Released where the last step left the pointer, so the release adds no movement.
      h.button(false, p.x + 90, p.y - 90, b);
    } else {
      h.button(false, p.x, p.y, b);
    }
    frame();
    // The click above was the first half of the double click; this is the second, followed by a
    // spare frame before the text arrives.
    if (g == Gesture::TypeIn) {
      h.button(true, p.x, p.y);
      frame();
      h.button(false, p.x, p.y);
      frame();
      frame();
      // Must differ from the 7 the knob starts with, as the box returns nothing for a field left
      // as it opened.
      text("5");
      frame();
      h.key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
      h.key(false, SDLK_RETURN, SDL_SCANCODE_RETURN);
      frame();
    }
    // One more frame, so an edit or event reported a frame late still reaches `changed`.
    frame();
  }
};

struct Case {
  const char* name;
  Gesture gesture;
  // Builds a fresh widget with its own value.
  std::function<std::function<void(Probe&)>()> make;
  // Where the gesture starts; the rect's centre when absent.
  std::optional<ImVec2> at = std::nullopt;
};

// The bodies are stored in copyable std::function objects; the shared pointer makes all copies
// work on one value and keeps it alive as long as any of them.
template <class T>
std::shared_ptr<T> hold(T v) {
  return std::make_shared<T>(std::move(v));
}

// Covers ticks 16 to 16 + 32 = 48; make_lane's fixed rect depends on these numbers.
LaneClip lane_clip() {
  LaneClip c;
  c.name = "Clip";
  c.key = 1, c.row = 0, c.start = 16, c.length = 32, c.link = 1;
  c.colour = Color32::rgb(40, 100, 200);
  return c;
}

// A lane of one voice row with one clip at ticks 16..48: its body spans x 232..360 at y 44..104.
std::function<void(Probe&)> make_lane() {
  auto lane = hold(ClipLane{});
  lane->header_width = 160, lane->strip_height = 14, lane->ruler_height = 22;
  lane->row_height = 60, lane->px_per_tick = 4, lane->snap = 1;
  auto rows = hold(std::vector<LaneRow>(1));
  auto clips = hold(std::vector<LaneClip>{lane_clip()});
  auto sel = hold(std::vector<uint64_t>{});
  // The copied pointers keep rows, clips and selection alive from frame to frame, while the
  // argument struct holding raw pointers to them is rebuilt for each call.
  return [=](Probe& p) {
    ClipLaneArgs a;
    a.rows = rows.get(), a.clips = clips.get(), a.selection = sel.get();
    const auto ev = lane->show(grey(), a);
    // Written out by hand, so it must follow any change to the lane's sizes: the width is 32 ticks
    // * 4 = 128, the height is the row's 60, and the left edge is 160 + 16 * 4 = 224 plus an 8
    // point inset.
    p.rect = ImRect(232, 44, 360, 104);
    p.changed |= !ev.empty();
  };
}

std::function<void(Probe&)> make_grid() {
  auto grid = hold(BarGrid{});
  auto st = hold(BarGridState{});
  st->height = 200;
  auto values = hold(std::vector<int32_t>(16, 0));
  return [=](Probe& p) {
    const auto ev = grid->show(*st, grey(), *values, {}, MarkStyle{mono_font(9), grey().warn, 0});
    // Reads the rect of the last item submitted, so nothing may be drawn between show() and this
    // line.
    p.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    p.rect.Max.y -= 14;  // the values, not the loop track under them
    p.changed |= !ev.empty();
  };
}

// The static table holds only factories; a widget's value comes into being when a test calls
// `make`, so no run inherits another's edits.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"knob drag", Gesture::Drag,
       [] {
         // Near the middle of 0..15, which leaves room for an upward drag to change it.
         auto v = hold(7.0f);
         // The Knob is a temporary that edits *v in place, so comparing *v before and after show()
         // reveals the edit.
         return std::function<void(Probe&)>([v](Probe& p) {
           const float before = *v;
           p.rect = Knob{.step = 1.0f, .value = *v, .label = "Attack", .unit = "", .max_text = "",
                         .min = 0, .max = 15, .diameter = 46, .min_width = 0, .hex = false,
                         .hex_caption = true}
                        .show("k", grey())
                        .rect;
           p.changed |= *v != before;
         });
       }},
      {"knob typed", Gesture::TypeIn,
       [] {
         auto v = hold(7.0f);
         return std::function<void(Probe&)>([v](Probe& p) {
           const float before = *v;
           p.rect = Knob{.step = 1.0f, .value = *v, .label = "Attack", .unit = "", .max_text = "",
                         .min = 0, .max = 15, .diameter = 46, .min_width = 0, .hex = false,
                         .hex_caption = false}
                        .show("k", grey())
                        .rect;
           p.changed |= *v != before;
         });
       }},
      {"range knob drag", Gesture::Drag,
       [] {
         // Start, min and max all lie inside 0..255, and the whole array is compared, so moving
         // any of the three counts as an edit.
         auto v = hold(std::array<float, 3>{100, 32, 200});
         return std::function<void(Probe&)>([v](Probe& p) {
           const auto before = *v;
           p.rect = RangeKnob{.step = 1.0f, .start = (*v)[0], .min = (*v)[1], .max = (*v)[2],
                              .label = "Range", .lo = 0, .hi = 255, .diameter = 54, .hex = true}
                        .show("rk", grey())
                        .rect;
           p.changed |= *v != before;
         });
       }},
      {"slider drag", Gesture::Drag,
       [] {
         auto v = hold(0.0f);
         return std::function<void(Probe&)>([v](Probe& p) {
           const float before = *v;
           p.rect = Slider{.step = 1.0f, .value = *v, .label = "Tuning", .unit = "", .min = -100,
                           .max = 100, .width = 240}
                        .show("s", grey())
                        .rect;
           p.changed |= *v != before;
         });
       }},
      {"switch click", Gesture::Click,
       [] {
         // Keeps no value: the switch is drawn off in each frame and the reported click is what
         // counts.
         return std::function<void(Probe&)>([](Probe& p) {
           const Response r = Switch::show("sw", 36, 18, grey(), false);
           p.rect = r.rect;
           p.changed |= r.clicked;
         });
       }},
      {"segmented click", Gesture::Click,
       [] {
         auto sel = hold(size_t(0));
         return std::function<void(Probe&)>([sel](Probe& p) {
           const size_t before = *sel;
           const Response r = Segmented{*sel, {"Select", "Draw", "Erase"}, {}, {}, 22}.show("seg", grey());
           p.rect = r.rect;
           p.rect.Max.x = p.rect.Min.x + p.rect.GetWidth() / 3 * 2.5f;  // on the third segment
           // Leaves a strip 2 points wide so that its centre is the click point. With a width of
           // 240, the right edge is 80 * 2.5 = 200 and the click falls at 199, inside the third
           // segment's 160..240. The first segment is already selected, so clicking there would
           // change nothing.
           p.rect.Min.x = p.rect.Max.x - 2;
           p.changed |= *sel != before;
         });
       }},
      {"tab click", Gesture::Click,
       [] {
         auto tab = hold(std::optional<size_t>(0));
         return std::function<void(Probe&)>([tab](Probe& p) {
           const auto before = *tab;
           auto [rects, rep] = TabStrip{*tab, {"Clip editor", "Instrument"}, 26}.show("tabs", grey());
           // Aims at the second tab, since the first is the one already open.
           p.rect = rects.at(1);
           p.changed |= rep.changed || *tab != before;
         });
       }},
      {"icon button click", Gesture::Click,
       [] {
         return std::function<void(Probe&)>([](Probe& p) {
           const Response r = IconButton{std::string("A"), std::nullopt, nullptr, 28, false, false, true}
                                  .show("ib", grey());
           p.rect = r.rect;
           p.changed |= r.clicked;
         });
       }},
      {"lane header click", Gesture::Click,
       [] {
         return std::function<void(Probe&)>([](Probe& p) {
           // Both flags start false in each frame, and either one counts, so the test does not
           // depend on which part of the header the centre hits.
           bool power = false, header = false;
           const Response r = header_switch(grey(), "Pulse program", 1, "", std::nullopt, 0, power,
                                            header, std::nullopt, false);
           p.rect = r.rect;
           p.changed |= power || header;
         });
       }},
      {"bar grid click", Gesture::Click, make_grid},
      {"bar grid drag", Gesture::Drag, make_grid},
      {"bar grid line", Gesture::SecondaryDrag, make_grid},
      {"clip lane click", Gesture::Click, make_lane},
      {"clip lane drag", Gesture::Drag, make_lane, ImVec2(300, 74)},
  };
  return all;
}

// The enabled run is the control: it proves that the gesture really edits the widget, without
// which an unchanged disabled widget would prove nothing.
TEST(Disabled, TheGestureThatEditsAnEnabledWidgetEditsNothingWhenDisabled) {
  for (const Case& c : cases()) {
    for (const bool disabled : {false, true}) {
      Probe p;
      p.body = c.make();
      p.disabled = disabled;
      // Lays the widget out once, because the rect is empty until the body has run.
      p.frame();
      const ImVec2 at = c.at.value_or(p.rect.GetCenter());
      p.changed = false;
      p.run(c.gesture, at);
      EXPECT_EQ(p.changed, !disabled) << c.name << (disabled ? " (disabled)" : " (enabled)");
    }
  }
}

TEST(Disabled, APressHeldWhenTheWidgetTurnsDisabledEndsWithoutAnEdit) {
  Probe p;
  float v = 0;
  p.body = [&](Probe& q) {
    q.rect = Knob{.step = 1.0f, .value = v, .label = "", .unit = "", .max_text = "", .min = 0,
                  .max = 200, .diameter = 46, .min_width = 0, .hex = false, .hex_caption = false}
                 .show("k", grey())
                 .rect;
  };
  p.frame();
  // A whole starting point keeps the drag distances below exact.
  const ImVec2 c(std::floor(p.rect.GetCenter().x), std::floor(p.rect.GetCenter().y));
  p.h.move(c.x, c.y);
  p.h.button(true, c.x, c.y);
  p.frame();
  p.h.move(c.x, c.y - 50);
  p.frame();
  ASSERT_EQ(v, 50);  // 200 across 200 points
  p.disabled = true;
  // A drag still alive would give 80 here and 120 at the later move, so a value that stays at 50
  // shows it has ended.
  p.h.move(c.x, c.y - 80);
  p.frame();
  EXPECT_EQ(v, 50);
  // Enabled again with the button still held: the ended drag does not resume.
  p.disabled = false;
  p.h.move(c.x, c.y - 120);
  p.frame();
  EXPECT_EQ(v, 50);
  p.h.button(false, c.x, c.y - 120);
  p.frame();
  EXPECT_EQ(v, 50);
  // The kit must not keep a gesture owner after the release.
  EXPECT_FALSE(p.h.kit().gesture.id);
}

// The host's id is taken from the knob's response, because the box state is stored under an id
// derived from it.
TEST(Disabled, AnOpenTypeInBoxClosesWhenItsHostTurnsDisabled) {
  Probe p;
  float v = 7;
  ImGuiID host = 0;
  p.body = [&](Probe& q) {
    const Response r = Knob{.step = 1.0f, .value = v, .label = "Attack", .unit = "", .max_text = "",
                            .min = 0, .max = 15, .diameter = 46, .min_width = 0, .hex = false,
                            .hex_caption = false}
                           .show("k", grey());
    q.rect = r.rect, host = r.id;
  };
  p.frame();
  const ImVec2 c(std::floor(p.rect.GetCenter().x), std::floor(p.rect.GetCenter().y));
  // Two clicks on the same point in successive frames make the double click that opens the box.
  for (int i = 0; i < 2; ++i) {
    p.h.move(c.x, c.y);
    p.h.button(true, c.x, c.y);
    p.frame();
    p.h.button(false, c.x, c.y);
    p.frame();
  }
  p.frame();
  // Without this check the null expected further down could also mean that the box never opened.
  ASSERT_NE(p.h.kit().temp.get<TypeInState>(TypeIn::box_id(host)), nullptr) << "the box opened";
  // Leaves an unconfirmed 3 in the field, so a wrongly confirmed box would show up as a changed
  // value.
  p.text("3");
  p.frame();
  p.disabled = true;
  p.frame();
  EXPECT_EQ(p.h.kit().temp.get<TypeInState>(TypeIn::box_id(host)), nullptr);
  p.disabled = false;
  // Enter goes to the enabled knob: if the box had survived, this would commit the 3.
  p.h.key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  p.h.key(false, SDLK_RETURN, SDL_SCANCODE_RETURN);
  p.frame();
  p.frame();
  EXPECT_EQ(v, 7);  // cancelled, as by Escape
}

// Matches the exact colour, so a faded shade does not count as the full one.
bool drew_colour(const PaintLog& log, Color32 c) {
  for (const PaintRecord& r : log.items)
    if (r.colour == c) return true;
  return false;
}

// Faded by the style's disabled alpha (the toolkit's default 0.6), as the toolkit fades its own
// items: all four premultiplied channels.
TEST(Disabled, PaintFadesByTheToolkitsDisabledAlpha) {
  Probe p;
  const float a = p.h.ui().context()->Style.DisabledAlpha;
  ASSERT_FLOAT_EQ(a, 0.6f);
  const Color32 accent = grey().accent;
  const Color32 faded = accent.times(a);
  // If fading left the accent unchanged, the checks for one colour without the other could not
  // both hold.
  ASSERT_NE(faded, accent);
  // Drawn switched on, the state that paints the accent.
  p.body = [&](Probe& q) { q.rect = Switch::show("sw", 36, 18, grey(), true).rect; };
  {
    // The block gives each frame its own log, so colours from the enabled frame cannot satisfy the
    // disabled check.
    PaintLog log;
    p.frame();
    EXPECT_TRUE(drew_colour(log, accent));
    EXPECT_FALSE(drew_colour(log, faded));
  }
  p.disabled = true;
  {
    PaintLog log;
    p.frame();
    EXPECT_FALSE(drew_colour(log, accent));
    EXPECT_TRUE(drew_colour(log, faded));
    // Alpha is 255 * 0.6 = 153, and the colour channels shrink by the same factor because they are
    // premultiplied.
    EXPECT_EQ(faded, Color32::premultiplied(uint8_t(std::lround(accent.r * a)), uint8_t(std::lround(accent.g * a)),
                                            uint8_t(std::lround(accent.b * a)), 153));
  }
  // Hovering a disabled switch does not light it.
  p.h.move(p.rect.GetCenter().x, p.rect.GetCenter().y);
  // Drawn switched off, where the plain and the hovered widget colours can be told apart.
  p.body = [&](Probe& q) { q.rect = Switch::show("sw", 36, 18, grey(), false).rect; };
  PaintLog log;
  p.frame();
  EXPECT_FALSE(drew_colour(log, grey().widget_hover.times(a)));
  EXPECT_TRUE(drew_colour(log, grey().widget.times(a)));
}

}  // namespace
}  // namespace deckwork
