// The kit's gallery: every widget in its states, in both themes side by side, shown in a real
// window under the X display and shot; a few pixels of each widget are checked on the picture.
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/controls/knob.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/section.h"
#include "deckwork/controls/slider.h"
#include "deckwork/controls/switch.h"
#include "deckwork/lane/bar_grid.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/png.h"
#include "deckwork/scope/scope.h"
#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/svg/icon_paint.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace deckwork {
namespace {

// The four states a widget is shown in, one column each.
enum class State : uint8_t { Rest, Hover, Active, Disabled };
// Index i here also picks the entry in STATE_NAMES, the column's x and the slot in Page's
// four-element arrays, so the tables must keep one order.
constexpr State STATES[] = {State::Rest, State::Hover, State::Active, State::Disabled};
constexpr const char* STATE_NAMES[] = {"rest", "hover", "active", "disabled"};
constexpr float CELL = 230;  // width of a state column

// Forces a widget's state within the frame: the toolkit has one pointer, so for each hovered or
// pressed cell the pointer (and the press held since the cell's first frame) is placed on the
// widget while it is drawn and put back after; the disabled cell sits between BeginDisabled and
// EndDisabled with the pointer over it too (it must not light up).
struct Forcer {
  // What an active cell carries from one frame to the next. The toolkit and the kit each hold one
  // active widget or gesture at a time, so several cells can stay pressed together only if each
  // gets its own copy back before it is drawn.
  struct Held {
    Gesture gesture;
    ImGuiID active = 0;
    // Zero means the press begins in this frame; later frames continue it with the pointer moved
    // by the drag.
    int frames = 0;
  };
  std::map<std::string, Held> held;
  bool forcing = false;  // inside a hovered, pressed or disabled cell

  // A child window in a cell: the pointer placed on the cell is over the child.
  void begin_child(const char* id, ImVec2 size) {
    ImGui::BeginChild(id, size);
    // The toolkit takes an item as hovered only when its own window is the hovered one, and
    // BeginChild has just changed the current window. cell() puts the old value back.
    if (forcing) ImGui::GetCurrentContext()->HoveredWindow = ImGui::GetCurrentWindow();
  }

  // Saves the shared input state, overrides it for the state asked, draws, then restores it, so
  // the next cell starts from the real input. `key` must be unique within the page: it names both
  // the held press and the id scope.
  template <class F>
  void cell(const std::string& key, State s, ImVec2 at, ImVec2 drag, F&& draw) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = g.IO;
    Kit& k = kit();
    const ImVec2 pos = io.MousePos, clicked_pos = io.MouseClickedPos[0];
    const bool down = io.MouseDown[0], clicked = io.MouseClicked[0];
    const float down_for = io.MouseDownDuration[0];
    ImGuiWindow* const hovered_window = g.HoveredWindow;
    const ImGuiID hovered = g.HoveredId, active = g.ActiveId, alive = g.ActiveIdIsAlive;
    const Gesture gesture = k.gesture;
    // Read before the draw, which moves the cursor.
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const ImVec2 p(o.x + at.x, o.y + at.y);
    Held& h = held[key];
    if (s != State::Rest) {
      io.MousePos = p;
      g.HoveredWindow = g.CurrentWindow;
      // An id left hovered or active elsewhere would keep the toolkit from treating this cell's
      // widget as hovered, so both are cleared along with the gesture.
      g.HoveredId = 0;
      g.ActiveId = 0;
      k.gesture = Gesture{};
    }
    if (s == State::Active) {
      // The press lands on the widget first and moves only afterwards. In the knob row the pointer
      // is at (23, 23) from the cell's corner in the first frame and at (23, -7) from the second
      // on.
      io.MousePos = h.frames > 0 ? ImVec2(p.x + drag.x, p.y + drag.y) : p;
      io.MouseDown[0] = true;
      io.MouseClicked[0] = h.frames == 0;
      io.MouseClickedPos[0] = p;
      // Zero just in the first frame, in step with MouseClicked, so later frames read as a button
      // held and not as new clicks.
      io.MouseDownDuration[0] = h.frames == 0 ? 0.0f : 0.1f;
      k.gesture = h.gesture;
      // Zero in the first frame, which leaves the widget free to take the press; afterwards its
      // own id comes back and it goes on with the drag.
      g.ActiveId = h.active;
    }
    if (s == State::Disabled) ImGui::BeginDisabled();
    // The four columns submit widgets under the same names; the key in the id scope keeps their
    // ids apart.
    ImGui::PushID(key.c_str());
    forcing = s != State::Rest;
    draw();
    forcing = false;
    ImGui::PopID();
    if (s == State::Disabled) ImGui::EndDisabled();
    if (s == State::Active) {
      // Taken after the draw, where the widget takes the press and updates its gesture, and before
      // the restore below overwrites both.
      h.gesture = k.gesture, h.active = g.ActiveId, ++h.frames;
      io.MouseDown[0] = down, io.MouseClicked[0] = clicked, io.MouseDownDuration[0] = down_for;
      io.MouseClickedPos[0] = clicked_pos;
    }
    if (s != State::Rest) {
      io.MousePos = pos;
      g.HoveredWindow = hovered_window;
      g.HoveredId = hovered, g.ActiveId = active, g.ActiveIdIsAlive = alive;
      k.gesture = gesture;
    }
  }
};

// One theme's page with the data its widgets show. Values that a press may change have one slot
// per column, so a drag in the active column leaves the other three alone. A page must live across
// frames, because the held presses and the move preview build up over them.
struct Page {
  const Theme* theme = nullptr;
  Forcer forcer;
  float knobs[4] = {100, 100, 100, 100};
  float sliders[4] = {20, 20, 20, 20};
  float rk_start[4] = {64, 64, 64, 64}, rk_min[4] = {32, 32, 32, 32}, rk_max[4] = {200, 200, 200, 200};
  size_t seg[4] = {1, 1, 1, 1}, header_seg[4] = {0, 0, 0, 0};
  std::optional<size_t> tab[4] = {0, 0, 0, 0};
  ClipLane lanes[4];
  std::optional<ClipLaneEvent> preview;  // the pressed lane's last move preview, shown as a ghost
  std::vector<LaneRow> rows;
  std::vector<LaneClip> clips;
  BarGrid grid;
  BarGridState gs[4];
  std::vector<int32_t> values;
  Scope spectrum;
  SvgIcon icon = SvgIcon::parse(
      R"(<svg viewBox="0 0 24 24"><path d="M4 4 H20 V20 H4 Z"/><path d="M8 12 L12 16 L17 7"/></svg>)");
  // Screen rectangles by name, such as "knob/hover", overwritten each frame; the test reads those
  // of the last frame drawn.
  std::map<std::string, ImRect> rects;

  // The page keeps a pointer to `t`, so the theme must outlive it.
  explicit Page(const Theme& t) : theme(&t) {
    for (ClipLane& lane : lanes) {
      // draw() aims the pointer with the same 110, 2.5 and 34, and the test works out the expected
      // tick from 2.5, so these numbers must change together.
      lane.header_width = 110, lane.px_per_tick = 2.5f, lane.row_height = 34;
    }
    rows.resize(3);
    for (size_t i = 0; i < 3; ++i) rows[i].name = "Voice " + std::to_string(i + 1);
    rows[0].mute = true, rows[1].solo = true, rows[2].controls_hidden = true;
    for (uint64_t i = 0; i < 6; ++i) {
      LaneClip c;
      c.name = "Pattern " + std::to_string(i);
      // The key equals the clip's index, which lets draw() look up clips[preview->key]. Clip 4,
      // for instance, gets row 1 and starts at tick 96, clear of clip 1, which covers 24 to 64 in
      // the same row.
      c.key = i, c.row = i % 3, c.start = double(i) * 24, c.length = 40, c.link = i;
      c.colour = Color32::rgb(214, 120, 58);
      clips.push_back(c);
    }
    grid.loop_span = LoopSpan{0, 4, 15};
    grid.cursors = {{6.5f, Color32::hex(0xFF8000)}};
    grid.hex = true;
    for (BarGridState& g : gs) g.height = 80;
    for (int i = 0; i < 16; ++i) values.push_back(i * 16);
    spectrum.height = 60;
  }

  // Records the rectangle of the last item submitted, so it must be called directly after the
  // widget it names.
  void keep(const std::string& name) { rects[name] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

  // One row of the page: the widget drawn four times, one state a column, starting at `y`;
  // `at` is where the pointer sits from the cell's top-left, `drag` how far a press has moved.
  // Returns the row's bottom.
  template <class F>
  float row(const char* name, float x, float y, ImVec2 at, ImVec2 drag, F&& draw) {
    float bottom = y;
    for (size_t i = 0; i < 4; ++i) {
      ImGui::SetCursorScreenPos(ImVec2(x + CELL * float(i), y));
      forcer.cell(std::string(name) + STATE_NAMES[i], STATES[i], at, drag, [&] { draw(i); });
      // The width is the cell's less a gap of 10. The bottom comes from the last item drawn, so a
      // row of several widgets is measured by its last one.
      rects[std::string(name) + "/" + STATE_NAMES[i]] = ImRect(ImVec2(x + CELL * float(i), y),
                                                               ImVec2(x + CELL * float(i + 1) - 10, ImGui::GetItemRectMax().y));
      bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
    return bottom + 10;
  }

  // Lays the page out downwards, `y` carrying each row's bottom to the next. Both pages use the
  // same widget names, and the name of the child window keeps their ids apart.
  void draw(float x, float width, float height) {
    const Theme& t = *theme;
    ImGui::SetCursorScreenPos(ImVec2(x, 8));
    ImGui::BeginChild(t == THEMES[0].theme ? "grey" : "navy", ImVec2(width, height), false,
                      ImGuiWindowFlags_NoScrollbar);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Each page fills its own background, since the toolkit's style and the clear colour follow
    // the first theme on both halves. It is painted first, so the widgets lie on top.
    Painter::window(ImVec2(o.x - 8, o.y - 8), ImVec2(o.x + width, o.y + height))
        .rect_filled(ImVec2(o.x - 8, o.y - 8), ImVec2(o.x + width, o.y + height), {}, t.bg);
    const Painter page = Painter::window(ImVec2(0, 0), ImVec2(4000, 4000));
    for (size_t i = 0; i < 4; ++i)
      page.text(ImVec2(o.x + CELL * float(i), o.y), Anchor::LeftTop, STATE_NAMES[i], prop_font(12), t.text_strong);
    float y = o.y + 20;
    y = row("knob", o.x, y, ImVec2(23, 23), ImVec2(0, -30), [&](size_t i) {
      Knob{.step = 1.0f, .value = knobs[i], .label = "Knob", .unit = "", .max_text = "", .min = 0,
           .max = 255, .diameter = 46, .min_width = 0, .hex = true, .hex_caption = true}
          .show("k", t);
      ImGui::SameLine();
      Knob{.step = 1.0f, .value = knobs[i], .label = "Level", .unit = "", .max_text = "", .min = 0,
           .max = 255, .diameter = 46, .min_width = 0, .hex = true, .hex_caption = false}
          .show("k2", t);
      ImGui::SameLine();
      RangeKnob{.step = 1.0f, .start = rk_start[i], .min = rk_min[i], .max = rk_max[i], .label = "Range",
                .lo = 0, .hi = 255, .diameter = 54, .hex = true}
          .show("rk", t);
    });
    // The pointer sits in the middle of the 36 by 18 off switch, and the on switch stays beside
    // it. Both values are constants, so a press does not flip what the next frame shows.
    y = row("switch", o.x, y, ImVec2(18, 9), ImVec2(0, 0), [&](size_t) {
      Switch::show("sw_off", 36, 18, t, false);
      ImGui::SameLine();
      Switch::show("sw_on", 36, 18, t, true);
    });
    y = row("segmented", o.x, y, ImVec2(150, 11), ImVec2(0, 0), [&](size_t i) {
      Segmented{seg[i], {"Select", "Draw", "Erase"}, {false, false, true}, {}, 22}.show("seg", t);
    });
    y = row("tabs", o.x, y, ImVec2(81, 13), ImVec2(0, 0), [&](size_t i) {
      // Opened through the forcer, because the strip sits in a child window and would otherwise
      // not see the forced pointer.
      forcer.begin_child("tabs", ImVec2(CELL - 10, 28));
      TabStrip{tab[i], {"Clip", "Sound", "Export"}, 26}.show("tabs", t);
      ImGui::EndChild();
    });
    y = row("slider", o.x, y, ImVec2(100, 8), ImVec2(30, 0), [&](size_t i) {
      Slider{.step = 1.0f, .value = sliders[i], .label = "Tuning", .unit = "cents", .min = -100, .max = 100,
             .width = 200}
          .show("slider", t);
    });
    y = row("icons", o.x, y, ImVec2(14, 14), ImVec2(0, 0), [&](size_t) {
      IconButton{std::nullopt, std::nullopt, &icon, 28, false, false, true}.show("ib_framed", t);
      ImGui::SameLine();
      IconButton{std::nullopt, std::nullopt, &icon, 28, true, false, true}.show("ib_on", t);
      ImGui::SameLine();
      IconButton{std::nullopt, std::nullopt, &icon, 28, false, true, true}.show("ib_filled", t);
      ImGui::SameLine();
      IconButton{std::string("A"), std::nullopt, nullptr, 28, false, false, true}.show("ib_label", t);
      ImGui::SameLine();
      IconButton{std::nullopt, Color32::rgb(220, 60, 60), &icon, 28, true, false, true}.show("ib_colour", t);
    });
    y = row("header", o.x, y, ImVec2(60, 12), ImVec2(0, 0), [&](size_t i) {
      forcer.begin_child("header", ImVec2(CELL - 10, 56));
      bool pc = false, hc = false;
      header_switch(t, "Pulse", 1, "", HeaderSegments{header_seg[i], {"Bars", "Table"}}, 0, pc, hc,
                    std::nullopt, false);
      header_switch(t, "Filter (off)", 0, "", std::nullopt, 1, pc, hc, std::nullopt, false);
      ImGui::EndChild();
    });
    y = row("bar_grid", o.x, y, ImVec2(100, 40), ImVec2(0, -20), [&](size_t i) {
      forcer.begin_child("grid", ImVec2(CELL - 10, 96));
      grid.show(gs[i], t, values, {ColumnMark{"fixed", true, false}}, MarkStyle{mono_font(9), t.warn, 0});
      ImGui::EndChild();
    });
    y = row("grip", o.x, y, ImVec2(3, 30), ImVec2(20, 0), [&](size_t) {
      forcer.begin_child("grips", ImVec2(40, 60));
      grip(t);
      ImGui::EndChild();
    });
    // The painters and views without states.
    ImGui::SetCursorScreenPos(ImVec2(o.x, y));
    // The two sines add up to at most 25000 in either direction, which fits int16_t, so the cast
    // does not overflow.
    std::vector<int16_t> samples(400);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(20000 * std::sin(double(i) * 0.08) + 5000 * std::sin(double(i) * 0.31));
    ImGui::BeginChild("scopes", ImVec2(width - 150, 120));
    scope::show_trace(TraceOptions{50, false, false}, t, samples, Color32::rgb(90, 220, 120), 1.0f);
    keep("trace");
    // Heights stay between 0.3 and 0.9; 3 * v shifts the curve so that the three voices differ.
    Bands bands(3);
    for (size_t v = 0; v < 3; ++v)
      for (int b = 0; b < 16; ++b) bands[v].push_back(float(0.3 + 0.6 * std::abs(std::sin(double(b + 3 * v) * 0.4))));
    spectrum.show_bars(t, bands, {Color32::rgb(230, 80, 80), Color32::rgb(80, 200, 90), Color32::rgb(80, 120, 240)},
                       {false, false, true}, 2);
    keep("spectrum");
    ImGui::EndChild();
    const ImVec2 w0(o.x + width - 140, y);
    paint_hue_wheel(page, t, ImRect(w0.x, w0.y, w0.x + 100, w0.y + 100), {0.1f, 0.8f, 1.0f});
    paint_value_bar(page, t, ImRect(w0.x + 108, w0.y, w0.x + 120, w0.y + 100), {0.1f, 0.8f, 1.0f});
    // The wheel is painted into a rect chosen here, so that rect is recorded directly and not
    // through keep().
    rects["wheel"] = ImRect(w0.x, w0.y, w0.x + 100, w0.y + 100);
    y += 130;
    // The clip lane in its four states, two by two: hovering a clip, dragging one (the move
    // preview), and disabled.
    const std::vector<uint64_t> sel{1};
    const std::vector<double> heads{30, 60, 90};
    for (size_t i = 0; i < 4; ++i) {
      // i % 2 picks the column and i / 2, an integer division, the row: state 3 lands in the right
      // column, 190 down.
      const float cx = o.x + float(i % 2) * (width / 2), cy = y + float(i / 2) * 190;
      ImGui::SetCursorScreenPos(ImVec2(cx, cy));
      page.text(ImVec2(cx, cy), Anchor::LeftTop, std::string("clip lane: ") + STATE_NAMES[i], prop_font(12), t.text_strong);
      ImGui::SetCursorScreenPos(ImVec2(cx, cy + 18));
      // Across, 110 passes the row headers and 2.5 * 40 reaches tick 40; down, 34 passes the first
      // row and 17 goes half-way into the second. That is clip 1, which covers ticks 24 to 64 in
      // row 1. The drag of 50 then moves it by 20 ticks.
      forcer.cell(std::string("lane") + STATE_NAMES[i], STATES[i], ImVec2(110 + 2.5f * 40, 14 + 22 + 34 + 17),
                  ImVec2(50, 0), [&] {
                    // As the timeline does, the move preview is drawn as a ghost clip.
                    std::vector<LaneClip> shown = clips;
                    // The preview was stored by an earlier frame's show(), so the ghost runs one
                    // frame behind the drag.
                    if (i == 2 && preview) {
                      LaneClip g = clips[preview->key];
                      g.row = preview->row, g.start = preview->tick, g.ghost = true;
                      shown.push_back(g);
                    }
                    ClipLaneArgs a;
                    // The arguments hold pointers, so their targets must live until show()
                    // returns; `shown` lasts to the end of this lambda.
                    a.rows = &rows, a.clips = &shown, a.selection = &sel, a.playheads = &heads;
                    a.cursor = std::pair<uint64_t, double>{2, 50};
                    a.active_row = 0;
                    a.locators = {16, 32, 128};
                    a.loop_on = true;
                    a.record_range = std::pair{64.0, 96.0};
                    forcer.begin_child("lane", ImVec2(width / 2 - 12, 165));
                    // The move is remembered but not written into `clips`, so the grabbed clip
                    // keeps its start and later frames repeat the same drag. The key is checked
                    // here because the ghost uses it as an index.
                    for (const ClipLaneEvent& e : lanes[i].show(t, a))
                      if (i == 2 && e.kind == ClipLaneEventKind::MovePreview && e.key < clips.size()) preview = e;
                    ImGui::EndChild();
                  });
      // The last item is the child window just closed, so the rectangle covers the whole lane.
      rects[std::string("clip_lane/") + STATE_NAMES[i]] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    ImGui::EndChild();
  }
};

// Counts the pixels of `r`, moved by `off` from window to picture coordinates, whose red, green
// and blue each differ from `c` by at most `tol`. The rectangle is cut to the picture; one wholly
// outside it gives 0.
size_t count_near(const Image& img, ImRect r, ImVec2 off, Color32 c, int tol) {
  size_t n = 0;
  const int x0 = std::max(0, int(r.Min.x + off.x)), x1 = std::min(img.width, int(r.Max.x + off.x));
  const int y0 = std::max(0, int(r.Min.y + off.y)), y1 = std::min(img.height, int(r.Max.y + off.y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Four bytes a pixel, row by row: in a picture 1900 wide, pixel (10, 2) starts at byte (2 *
      // 1900 + 10) * 4 = 15240. Alpha is not compared.
      const uint8_t* p = &img.rgba[size_t(y * img.width + x) * 4];
      n += std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
    }
  return n;
}

// Draws both pages for eight frames, grabs the X root window as a PNG and counts colours inside
// the rectangles the pages recorded. A missing display or grabbing tool skips the test, as neither
// says anything about the widgets.
TEST(Gallery, EveryWidgetInBothThemes) {
  // Declared before the shell, so it is destroyed after it.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  ShellOptions o;
  // The pages are 936 wide and start at 8 and 952; the second ends at 1888, so both fit.
  o.size = ImVec2(1900, 1400);
  o.vsync = false;
  auto shell = Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  Page grey(THEMES[0].theme), navy(THEMES[1].theme);
  // One frame is not enough: the press starts in the first, the pointer is dragged from the
  // second, and a lane's preview is drawn as a ghost one frame after it is reported.
  for (int i = 0; i < 8; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    apply_theme((*shell)->ui().context(), THEMES[0].theme);
    (*shell)->set_clear_color(THEMES[0].theme.bg);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize((*shell)->size());
    ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration);
    grey.draw(8, 936, 1380);
    navy.draw(952, 936, 1380);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  int wx = 0, wy = 0;
  // The grab covers the whole screen while the recorded rectangles are relative to this window, so
  // its position has to be added.
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  // The process id keeps test runs going on at the same time from sharing a picture.
  const std::string file = (std::filesystem::temp_directory_path() / ("kit_gallery-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  const ImVec2 off{float(wx), float(wy)};
  for (const Page* pg : {&grey, &navy}) {
    const Theme& t = *pg->theme;
    // at() throws for a name the page did not record, so a misspelt row fails the test instead of
    // counting zero pixels.
    const auto at = [&](const std::string& name) { return pg->rects.at(name); };
    const auto n = [&](const std::string& name, Color32 c, int tol) { return count_near(*img, at(name), off, c, tol); };
    // What a disabled widget's colour c looks like over the page: faded by the disabled alpha.
    const float da = ImGui::GetStyle().DisabledAlpha;
    // Each channel is mixed by itself: with an alpha of 0.5, 200 over 100 gives 150.
    const auto over_bg = [&](Color32 c) {
      const auto mix = [&](uint8_t f, uint8_t b) { return uint8_t(std::lround(f * da + b * (1 - da))); };
      return Color32::rgb(mix(c.r, t.bg.r), mix(c.g, t.bg.g), mix(c.b, t.bg.b));
    };
    for (const char* s : {"rest", "hover", "active"}) {
      const std::string st = s;
      EXPECT_GT(n("knob/" + st, t.accent, 12), 10u) << "knob arc, " << s;
      EXPECT_GT(n("switch/" + st, t.accent, 12), 40u) << "switch on, " << s;
      EXPECT_GT(n("icons/" + st, t.accent, 12), 10u) << "icon button frame, " << s;
      EXPECT_GT(n("bar_grid/" + st, t.accent, 12), 50u) << "bar outlines, " << s;
      EXPECT_GT(n("bar_grid/" + st, t.ok, 12), 20u) << "loop track, " << s;
      EXPECT_GT(n("clip_lane/" + st, Color32::rgb(214, 120, 58), 6), 300u) << "clip headers, " << s;
      EXPECT_GT(n("clip_lane/" + st, t.highlight, 12), 20u) << "playheads, " << s;
    }
    EXPECT_GT(n("header/rest", t.header, 4), 500u) << "lane header";
    // Hover and press light the off switch and the unselected tab; rest does not.
    EXPECT_GT(n("switch/hover", t.widget_hover, 2), n("switch/rest", t.widget_hover, 2) + 100) << "hovered switch";
    EXPECT_GT(n("tabs/hover", t.widget_hover, 2), 200u) << "hovered tab";
    EXPECT_GT(n("grip/hover", t.accent, 12), 10u) << "hovered grip";
    EXPECT_EQ(n("grip/rest", t.accent, 12), 0u);
    EXPECT_GT(n("grip/active", t.accent, 12), 10u) << "dragged grip";
    // A disabled cell is faded and does not light under the pointer.
    EXPECT_LT(n("switch/disabled", t.accent, 6), 10u) << "disabled switch not at full colour";
    // Finding the mixed colour tells a faded switch from one that was not drawn at all, which the
    // check above would also accept.
    EXPECT_GT(n("switch/disabled", over_bg(t.accent), 6), 40u) << "disabled switch faded";
    EXPECT_LE(n("switch/disabled", t.widget_hover, 2), n("switch/rest", t.widget_hover, 2)) << "disabled switch not hovered";
    EXPECT_LT(n("clip_lane/disabled", Color32::rgb(214, 120, 58), 6), 20u) << "faded clips";
    EXPECT_LT(n("knob/disabled", t.accent, 12), 5u) << "faded knob arcs";
    // The pressed lane shows the move preview: a ghost of the grabbed clip 50 points on.
    ASSERT_TRUE(pg->preview);
    EXPECT_EQ(pg->preview->kind, ClipLaneEventKind::MovePreview);
    // Clip 1 starts at tick 24, and 50 points at 2.5 points a tick add 20, so the preview must
    // stand at 44.
    EXPECT_DOUBLE_EQ(pg->preview->tick, 24 + 50 / 2.5);
    EXPECT_GT(n("trace", Color32::rgb(90, 220, 120), 40), 50u) << "trace";
    EXPECT_GT(n("spectrum", Color32::rgb(230, 80, 80), 12), 50u) << "spectrum";
    EXPECT_GT(n("wheel", Color32::rgb(255, 255, 255), 60), 30u) << "wheel";
  }
}

}  // namespace
}  // namespace deckwork
