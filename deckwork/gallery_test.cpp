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

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace deckwork {
namespace {

struct Page {
  const Theme* theme = nullptr;
  float knobs[6] = {0, 40, 100, 160, 220, 255};
  float slider = 20, rk_start = 64, rk_min = 32, rk_max = 200;
  size_t seg = 1, seg_off = 0, header_seg = 0;
  std::optional<size_t> tab = 2;
  ClipLane lane;
  std::vector<LaneRow> rows;
  std::vector<LaneClip> clips;
  BarGrid grid;
  BarGridState gs;
  std::vector<int32_t> values;
  Scope spectrum;
  SvgIcon icon = SvgIcon::parse(
      R"(<svg viewBox="0 0 24 24"><path d="M4 4 H20 V20 H4 Z"/><path d="M8 12 L12 16 L17 7"/></svg>)");
  std::map<std::string, ImRect> rects;

  explicit Page(const Theme& t) : theme(&t) {
    lane.header_width = 150, lane.px_per_tick = 3, lane.row_height = 56;
    rows.resize(3);
    for (size_t i = 0; i < 3; ++i) rows[i].name = "Voice " + std::to_string(i + 1);
    rows[0].mute = true, rows[1].solo = true, rows[2].controls_hidden = true;
    for (uint64_t i = 0; i < 6; ++i) {
      LaneClip c;
      c.name = "Pattern " + std::to_string(i);
      c.key = i, c.row = i % 3, c.start = double(i) * 24, c.length = 40, c.link = i;
      c.colour = Color32::rgb(214, 120, 58);
      clips.push_back(c);
    }
    lane.lit_links = {0, 1, 2, 3, 4, 5};
    grid.loop_span = LoopSpan{0, 4, 15};
    grid.cursors = {{6.5f, Color32::hex(0xFF8000)}};
    grid.hex = true;
    gs.height = 90;
    for (int i = 0; i < 16; ++i) values.push_back(i * 16);
    spectrum.height = 60;
  }

  void keep(const std::string& name) { rects[name] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

  void draw(float x, float width) {
    const Theme& t = *theme;
    ImGui::SetCursorScreenPos(ImVec2(x, 8));
    ImGui::BeginChild(t == THEMES[0].theme ? "grey" : "navy", ImVec2(width, 1060), false,
                      ImGuiWindowFlags_NoScrollbar);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    Painter::window(ImVec2(o.x - 8, o.y - 8), ImVec2(o.x + width, o.y + 1060))
        .rect_filled(ImVec2(o.x - 8, o.y - 8), ImVec2(o.x + width, o.y + 1060), {}, t.bg);
    for (int i = 0; i < 6; ++i) {
      ImGui::PushID(i);
      Knob{.step = 1.0f, .value = knobs[i], .label = "Knob", .unit = "", .max_text = "", .min = 0,
           .max = 255, .diameter = 46, .min_width = 0, .hex = true, .hex_caption = i % 2 == 0}
          .show("k", t);
      ImGui::PopID();
      if (i == 5) keep("knob");
      ImGui::SameLine();
    }
    RangeKnob{.step = 1.0f, .start = rk_start, .min = rk_min, .max = rk_max, .label = "Range",
              .lo = 0, .hi = 255, .diameter = 54, .hex = true}
        .show("rk", t);
    ImGui::NewLine();
    Switch::show("sw_off", 36, 18, t, false);
    ImGui::SameLine();
    Switch::show("sw_on", 36, 18, t, true);
    keep("switch_on");
    ImGui::SameLine();
    Segmented{seg, {"Select", "Draw", "Erase"}, {false, false, true}, {}, 22}.show("seg", t);
    ImGui::SameLine();
    ImGui::BeginDisabled();
    Segmented{seg_off, {"Off", "Disabled"}, {}, {}, 22}.show("seg_off", t);
    ImGui::EndDisabled();
    TabStrip{tab, {"Clip editor", "Instrument", "Live clips", "Export"}, 26}.show("tabs", t);
    Slider{.step = 1.0f, .value = slider, .label = "Tuning", .unit = "cents", .min = -100, .max = 100,
           .width = 240}
        .show("slider", t);
    IconButton{std::nullopt, std::nullopt, &icon, 28, false, false, false}.show("ib_flat", t);
    ImGui::SameLine();
    IconButton{std::nullopt, std::nullopt, &icon, 28, false, false, true}.show("ib_framed", t);
    ImGui::SameLine();
    IconButton{std::nullopt, std::nullopt, &icon, 28, true, false, true}.show("ib_on", t);
    keep("icon_on");
    ImGui::SameLine();
    IconButton{std::nullopt, std::nullopt, &icon, 28, false, true, true}.show("ib_filled", t);
    ImGui::SameLine();
    IconButton{std::string("A"), std::nullopt, nullptr, 28, false, false, true}.show("ib_label", t);
    ImGui::SameLine();
    IconButton{std::nullopt, Color32::rgb(220, 60, 60), &icon, 28, true, false, true}.show("ib_colour", t);
    bool pc = false, hc = false;
    header_switch(t, "Pulse program", 1, "16 steps", HeaderSegments{header_seg, {"Bars", "Table"}}, 0, pc, hc,
                  std::nullopt, false);
    keep("header");
    header_switch(t, "Filter (off)", 0, "", std::nullopt, 1, pc, hc, std::nullopt, false);
    grid.show(gs, t, values, {ColumnMark{"fixed", true, false}}, MarkStyle{mono_font(9), t.warn, 0});
    keep("bar_grid");
    std::vector<int16_t> samples(400);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(20000 * std::sin(double(i) * 0.08) + 5000 * std::sin(double(i) * 0.31));
    scope::show_trace(TraceOptions{50, false, false}, t, samples, Color32::rgb(90, 220, 120), 1.0f);
    keep("trace");
    scope::show_trace(TraceOptions{40, true, true}, t, samples, Color32::rgb(90, 220, 120), 1.0f);
    Bands bands(3);
    for (size_t v = 0; v < 3; ++v)
      for (int b = 0; b < 16; ++b) bands[v].push_back(float(0.3 + 0.6 * std::abs(std::sin(double(b + 3 * v) * 0.4))));
    spectrum.show_bars(t, bands, {Color32::rgb(230, 80, 80), Color32::rgb(80, 200, 90), Color32::rgb(80, 120, 240)},
                       {false, false, true}, 2);
    keep("spectrum");
    const ImVec2 w0 = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(120, 100));
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(4000, 4000));
    paint_hue_wheel(p, t, ImRect(w0.x, w0.y, w0.x + 100, w0.y + 100), {0.1f, 0.8f, 1.0f});
    paint_value_bar(p, t, ImRect(w0.x + 108, w0.y, w0.x + 120, w0.y + 100), {0.1f, 0.8f, 1.0f});
    rects["wheel"] = ImRect(w0.x, w0.y, w0.x + 100, w0.y + 100);
    ImGui::SameLine();
    ImGui::BeginChild("grips", ImVec2(60, 100));
    grip(t);
    ImGui::EndChild();
    ClipLaneArgs a;
    const std::vector<uint64_t> sel{1};
    const std::vector<double> heads{30, 60, 90};
    a.rows = &rows, a.clips = &clips, a.selection = &sel, a.playheads = &heads;
    a.cursor = std::pair<uint64_t, double>{2, 50};
    a.active_row = 0;
    a.locators = {16, 32, 128};
    a.loop_on = true;
    a.record_range = std::pair{64.0, 96.0};
    ImGui::BeginChild("lane", ImVec2(width - 16, 240));
    lane.show(t, a);
    ImGui::EndChild();
    keep("clip_lane");
    ImGui::EndChild();
  }
};

size_t count_near(const Image& img, ImRect r, ImVec2 off, Color32 c, int tol) {
  size_t n = 0;
  const int x0 = std::max(0, int(r.Min.x + off.x)), x1 = std::min(img.width, int(r.Max.x + off.x));
  const int y0 = std::max(0, int(r.Min.y + off.y)), y1 = std::min(img.height, int(r.Max.y + off.y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &img.rgba[size_t(y * img.width + x) * 4];
      n += std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
    }
  return n;
}

TEST(Gallery, EveryWidgetInBothThemes) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  ShellOptions o;
  o.size = ImVec2(1500, 1080);
  o.vsync = false;
  auto shell = Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  Page grey(THEMES[0].theme), navy(THEMES[1].theme);
  for (int i = 0; i < 8; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    apply_theme((*shell)->ui().context(), THEMES[0].theme);
    (*shell)->set_clear_color(THEMES[0].theme.bg);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize((*shell)->size());
    ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration);
    grey.draw(8, 740);
    navy.draw(756, 740);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  const std::string file = std::string(MORVANE_BINARY_DIR) + "/kit_gallery.png";
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  const ImVec2 off{float(wx), float(wy)};
  for (const Page* pg : {&grey, &navy}) {
    const Theme& t = *pg->theme;
    const auto at = [&](const char* name) { return pg->rects.at(name); };
    EXPECT_GT(count_near(*img, at("knob"), off, t.accent, 12), 10u) << "knob arc";
    EXPECT_GT(count_near(*img, at("switch_on"), off, t.accent, 12), 40u) << "switch on";
    EXPECT_GT(count_near(*img, at("icon_on"), off, t.accent, 12), 10u) << "icon button frame";
    EXPECT_GT(count_near(*img, at("header"), off, t.header, 4), 500u) << "lane header";
    EXPECT_GT(count_near(*img, at("bar_grid"), off, t.accent, 12), 50u) << "bar outlines";
    EXPECT_GT(count_near(*img, at("bar_grid"), off, t.ok, 12), 20u) << "loop track";
    EXPECT_GT(count_near(*img, at("trace"), off, Color32::rgb(90, 220, 120), 40), 50u) << "trace";
    EXPECT_GT(count_near(*img, at("spectrum"), off, Color32::rgb(230, 80, 80), 12), 50u) << "spectrum";
    EXPECT_GT(count_near(*img, at("wheel"), off, Color32::rgb(255, 255, 255), 60), 30u) << "wheel";
    EXPECT_GT(count_near(*img, at("clip_lane"), off, Color32::rgb(214, 120, 58), 6), 300u) << "clip headers";
    EXPECT_GT(count_near(*img, at("clip_lane"), off, t.highlight, 12), 20u) << "playheads";
  }
}

}  // namespace
}  // namespace deckwork
