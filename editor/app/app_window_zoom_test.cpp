// The window's zoom and the text size on the real App: Preferences > Zoom scales the whole
// window at once and again after a restart, and at large text the voice headers keep their
// A, L, R, M and S buttons, which still act.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/midi_host.h"
#include "views/files/file_window.h"

#include "views/pages/midi_page.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace app::window_zoom_test {
namespace {

using app::testing::Driver;
using app::testing::file_text;
using app::testing::TempConfig;

const ImVec2 kWindow{1600, 1000};

// The window pixels a point covers: the window's width over the points the frame laid out across it
// (the renderer maps the frame's display rectangle onto the whole window).
float pixels_a_point(Driver& d) { return kWindow.x / d.ui().io().DisplaySize.x; }

ImRect in_pixels(Driver& d, const ImRect& r) {
  const float k = pixels_a_point(d);
  return ImRect(r.Min.x * k, r.Min.y * k, r.Max.x * k, r.Max.y * k);
}

// A text's painted rectangle in window pixels.
ImRect painted_pixels(Driver& d, const char* text) {
  const deckwork::PaintRecord* r = d.find(text);
  return r ? in_pixels(d, ImRect(r->a, r->b)) : ImRect();
}

// A toolbar control's rectangle in window pixels.
ImRect toolbar_pixels(Driver& d, const char* id) {
  for (const auto& [name, r] : d.app().toolbar->controls)
    if (name == id) return in_pixels(d, r);
  return {};
}

// Text is laid out again for the larger pixels (hinted, and at the nearest whole pixel size:
// 13 points at 150 % are drawn at 20 pixels, not 19.5), so its width follows the zoom within a
// few per cent; its height and the controls' sizes follow it exactly.
void expect_text_zoomed(const ImRect& now, const ImRect& before, float zoom) {
  EXPECT_NEAR(now.GetWidth(), before.GetWidth() * zoom, before.GetWidth() * zoom * 0.1f);
  EXPECT_NEAR(now.GetHeight(), before.GetHeight() * zoom, 1.0f);
}

void open_editor_page(Driver& d) {
  d.key(SDLK_p, KMOD_LCTRL);
  d.frames(2);
  ASSERT_TRUE(d.click_leftmost("Editor"));
  d.frames(2);
}

// A click made in window pixels, as the window system reports it, whatever the zoom.
void click_pixels(Driver& d, ImVec2 at) {
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    d.ui().queue().push(e);
    d.frame();
  }
  d.frame();
}

void reset_shared() { install_shared_prefs(EditorPrefs{}); }

class WindowZoom : public ::testing::Test {
 protected:
  void SetUp() override { reset_shared(); }
  void TearDown() override { reset_shared(); }
};

// 150 %: the menu bar's "File", the toolbar's Snap button and the Preferences' title are
// painted half as large again in window pixels, the window holds two thirds of the points, and a
// click on the enlarged "-" button (in window pixels) steps the zoom down. A new run starts at
// the saved zoom.
TEST_F(WindowZoom, OneHundredFiftyPercentScalesTheWholeWindowAtOnceAndAfterARestart) {
  TempConfig cfg;
  ImRect file_at_100, title_at_100, snap_at_100;
  {
    Driver d(cfg.dir(), kWindow);
    d.frames(3);
    file_at_100 = painted_pixels(d, "File");
    ASSERT_GT(file_at_100.GetWidth(), 0) << "the menu bar's File";
    snap_at_100 = toolbar_pixels(d, "snap");
    ASSERT_GT(snap_at_100.GetWidth(), 0) << "the toolbar's Snap button";
    open_editor_page(d);
    title_at_100 = painted_pixels(d, "Preferences");
    ASSERT_GT(title_at_100.GetWidth(), 0);
    // The percentage between "-" and "+", 13-point text, in points.
    const auto percent_gap = [&] {
      return d.app().editor_page.drawn.at("zoom_up").Min.x - d.app().editor_page.drawn.at("zoom_down").Max.x;
    };
    const float gap_at_100 = percent_gap();
    for (int i = 0; i < 5; ++i) {
      d.click_at(d.app().editor_page.drawn.at("zoom_up"));
      d.frames(2);
    }
    ASSERT_NEAR(d.app().editor_txt.prefs.zoom, 1.5f, 1e-5);
    EXPECT_NEAR(pixels_a_point(d), 1.5f, 1e-4) << "the zoom is on the window at once";
    EXPECT_NEAR(d.ui().io().DisplaySize.y, kWindow.y / 1.5f, 0.01f);
    expect_text_zoomed(painted_pixels(d, "Preferences"), title_at_100, 1.5f);
    EXPECT_NEAR(percent_gap(), gap_at_100, gap_at_100 * 0.08f)
        << "the page's own texts keep their size in points";
    // The "-" button where it is painted now, clicked in window pixels: 140 %.
    const ImRect minus = d.app().editor_page.drawn.at("zoom_down");
    click_pixels(d, ImVec2(minus.GetCenter().x * 1.5f, minus.GetCenter().y * 1.5f));
    EXPECT_NEAR(d.app().editor_txt.prefs.zoom, 1.4f, 1e-5) << "the click reached the button it is over";
    d.click_at(d.app().editor_page.drawn.at("zoom_up"));
    d.frames(2);
    EXPECT_TRUE(file_text(cfg.dir() / "editor.txt").find("zoom 1.5\n") != std::string::npos);
    d.key(SDLK_ESCAPE);
    d.frames(2);
    const ImRect file = painted_pixels(d, "File");
    expect_text_zoomed(file, file_at_100, 1.5f);
    EXPECT_NEAR(file.Min.x, file_at_100.Min.x * 1.5f, 1.0f);
    const ImRect snap = toolbar_pixels(d, "snap");
    EXPECT_NEAR(snap.GetWidth(), snap_at_100.GetWidth() * 1.5f, 0.5f);
    EXPECT_NEAR(snap.GetHeight(), snap_at_100.GetHeight() * 1.5f, 0.5f);
  }
  Driver again(cfg.dir(), kWindow);
  again.frames(3);
  EXPECT_NEAR(pixels_a_point(again), 1.5f, 1e-4) << "the saved zoom is on the window from the start";
  expect_text_zoomed(painted_pixels(again, "File"), file_at_100, 1.5f);
  EXPECT_NEAR(toolbar_pixels(again, "snap").GetWidth(), snap_at_100.GetWidth() * 1.5f, 0.5f);
  // The window's size kept in editor.txt stays the window's, in pixels.
  again.app().on_exit();
  EXPECT_TRUE(file_text(cfg.dir() / "editor.txt").find("window 1600 1000\n") != std::string::npos)
      << file_text(cfg.dir() / "editor.txt");
}

// ---- Large text and the voice headers

std::optional<std::size_t> voice_row(const timeline::TimelineState& s, std::size_t v) {
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == v) return i;
  return std::nullopt;
}

// The five buttons of each voice's header as laid out this frame, at the row height drawn (the
// rows shrink to the room the timeline has); an empty rect where one is gone.
std::array<std::array<ImRect, 5>, 3> header_buttons(Driver& d) {
  timeline::TimelineState& s = *d.app().timeline;
  deckwork::ClipLane lane = s.lane;
  if (s.drawn_row_height > 0) lane.row_height = s.drawn_row_height;
  const auto rmsl = lane.button_rects(s.timeline_rect, s.lane_rows);
  const auto a = lane.a_button_rects(s.timeline_rect, s.lane_rows);
  std::array<std::array<ImRect, 5>, 3> out{};
  for (std::size_t v = 0; v < 3; ++v) {
    const auto row = voice_row(s, v);
    if (!row) continue;
    if (*row < a.size() && a[*row]) out[v][0] = *a[*row];
    if (*row < rmsl.size() && rmsl[*row]) {
      const deckwork::RMSL& b = *rmsl[*row];
      out[v][1] = b.l, out[v][2] = b.r, out[v][3] = b.m, out[v][4] = b.s;
    }
  }
  return out;
}

// Each voice's buttons drawn (their letters painted inside the header), then a click on V2's M
// mutes V2 in the engine. At 1920 x 1440 the headers are wide (A, L, R, M, S); in the smaller
// window they are compact (R, M, S stacked, L beside), and A is not offered there.
void expect_buttons_work(Driver& d, bool wide) {
  const auto b = header_buttons(d);
  const char* names[] = {"A", "L", "R", "M", "S"};
  for (std::size_t v = 0; v < 3; ++v)
    for (std::size_t k = wide ? 0 : 1; k < 5; ++k) {
      SCOPED_TRACE("V" + std::to_string(v + 1) + " " + names[k]);
      ASSERT_GT(b[v][k].GetArea(), 0) << "laid out";
      bool painted = false;
      for (const deckwork::PaintRecord* r : d.find_all(names[k]))
        painted = painted || b[v][k].Contains(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2));
      EXPECT_TRUE(painted) << "its letter is painted on it";
    }
  ASSERT_EQ(lib::voice_mutes(), 0);
  d.click_at(b[1][3]);
  d.frames(2);
  EXPECT_EQ(lib::voice_mutes(), 0b010) << "M on V2 mutes V2";
  d.click_at(header_buttons(d)[1][3]);
  d.frames(2);
  EXPECT_EQ(lib::voice_mutes(), 0);
}

TEST_F(WindowZoom, AtLargeTextTheVoiceHeadersKeepTheirButtonsAndMSilencesTheVoice) {
  struct Case {
    float scale;
    ImVec2 window;
    bool wide;
  };
  for (const Case& c : {Case{1.5f, ImVec2(1920, 1440), true}, Case{1.75f, ImVec2(1920, 1440), false},
                        Case{2.0f, ImVec2(1920, 1440), false}, Case{1.5f, ImVec2(1600, 1000), false},
                        Case{2.0f, ImVec2(1600, 1000), false}}) {
    SCOPED_TRACE("text " + std::to_string(c.scale) + " at " + std::to_string(int(c.window.x)));
    // Switched on the running App, as the Text size drop-down does.
    {
      Driver d(std::nullopt, c.window);
      d.frames(3);
      deckwork::set_ui_scale(c.scale);
      d.frames(3);
      EXPECT_NEAR(d.app().timeline->lane.ruler_height, 22 * c.scale, 1e-3);
      expect_buttons_work(d, c.wide);
    }
    reset_shared();
    // Read from editor.txt at start.
    {
      TempConfig cfg;
      std::filesystem::create_directories(cfg.dir());
      std::ofstream(cfg.dir() / "editor.txt") << "text_scale " << c.scale << "\n";
      Driver d(cfg.dir(), c.window);
      d.frames(3);
      ASSERT_FLOAT_EQ(deckwork::ui_scale(), c.scale);
      expect_buttons_work(d, c.wide);
    }
    reset_shared();
  }
}

// Back to 100 %, the rows come back to the height they had.
TEST_F(WindowZoom, TheRowsGrowWithTheTextAndComeBack) {
  Driver d(std::nullopt, ImVec2(1920, 1440));
  d.frames(3);
  const float before = d.app().timeline->lane.row_height;
  deckwork::set_ui_scale(1.5f);
  d.frames(2);
  EXPECT_NEAR(d.app().timeline->lane.row_height, before * 1.5f, 1e-3);
  deckwork::set_ui_scale(1.0f);
  d.frames(2);
  EXPECT_NEAR(d.app().timeline->lane.row_height, before, 1e-3);
}

// ---- The Editor page at large text

// At every text size the FFT rows' switches keep clear of the rows under them, and the voice
// colour fields hold their text in the monospace font at 11 (times the text size).
TEST_F(WindowZoom, TheEditorPageRowsKeepApartAndTheColourFieldsFitTheirTextAtLargeText) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    deckwork::set_ui_scale(scale);
    Driver d(std::nullopt, ImVec2(1920, 1440));
    d.frames(3);
    open_editor_page(d);
    const auto& drawn = d.app().editor_page.drawn;
    EXPECT_LE(drawn.at("fft_tilt").Max.y, drawn.at("fft_smooth").Min.y) << "FFT tilt over FFT smoothing";
    EXPECT_LE(drawn.at("fft_smooth").Max.y, drawn.at("fft_from").Min.y) << "FFT smoothing over FFT range";
    const ImRect hex = drawn.at("voice_hex1");
    const float line = deckwork::measure_text("#4ce4ff", deckwork::mono_font(11)).y;
    EXPECT_LE(hex.GetHeight(), line + 2 * ImGui::GetStyle().FramePadding.y + 1)
        << "a field for 11-point text";
    reset_shared();
  }
}

// The MIDI page's description is whole at every text size: in lines at most 720 wide.
TEST_F(WindowZoom, TheMidiPageDescriptionWrapsAtLargeText) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    deckwork::set_ui_scale(scale);
    Driver d(std::nullopt, ImVec2(1920, 1440));
    d.frames(3);
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    ASSERT_TRUE(d.click_leftmost("MIDI"));
    d.frames(2);
    const std::string description = pages::kMidiPageDescription;
    // The page's lines: from the one that starts the description down, at its left edge.
    std::string joined;
    std::optional<float> left;
    for (const deckwork::PaintRecord& r : d.log().items) {
      if (r.kind != deckwork::PaintRecord::Kind::Text || joined.size() >= description.size()) continue;
      if (!left && description.starts_with(r.text) && r.text.size() >= 12) left = r.a.x;
      if (!left || r.a.x != *left || description.find(r.text) == std::string::npos) continue;
      EXPECT_LE(r.b.x - r.a.x, 720.5f) << r.text;
      joined += (joined.empty() ? "" : " ") + r.text;
    }
    EXPECT_EQ(joined, description);
    reset_shared();
  }
}

// The take-log folder is shown whole within the page at every text size: the row's words, its
// button and the folder's lines end inside the page's width, the lines read as the folder's
// path, and the Controller row starts under them.
TEST_F(WindowZoom, TheMidiPageShowsTheTakeLogFolderWithinThePageAtLargeText) {
  // Under /tmp itself: the folder is read back whole, and a test runner's own temporary folder
  // can have a name wider than the page (which the page then cuts in its middle).
  const std::filesystem::path root =
      std::filesystem::path("/tmp") / ("morvane-take-logs-" + std::to_string(::getpid()));
  const std::filesystem::path config = root / "Songs for the spring concert" / "morvane";
  std::filesystem::create_directories(config);
  const std::string folder = (config / "takes").string();
  for (const float scale : {1.0f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    deckwork::set_ui_scale(scale);
    Driver d(config, ImVec2(1920, 1440));
    d.frames(3);
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    ASSERT_TRUE(d.click_leftmost("MIDI"));
    d.frames(2);
    const auto& drawn = d.app().midi->page.drawn;
    ASSERT_TRUE(drawn.count("takes_folder"));
    const ImRect page = drawn.at("page"), shown = drawn.at("takes_folder"),
                 button = drawn.at("show_take_logs");
    // The page's row labels, at its left edge (the help beside the page names the rows too).
    const auto label = [&](const char* text) -> const deckwork::PaintRecord* {
      for (const deckwork::PaintRecord* r : d.find_all(text))
        if (std::abs(r->a.x - page.Min.x) < 1.0f) return r;
      return nullptr;
    };
    const deckwork::PaintRecord *row = label("Take logs"), *next = label("Controller");
    ASSERT_TRUE(row && next);
    EXPECT_GE(next->a.y, shown.Max.y) << "the next row under the folder";
    EXPECT_LE(button.Max.x, page.Max.x + 0.5f) << "the Show take logs button";
    EXPECT_FALSE(shown.Overlaps(button));
    // Every text of the row (its words, the button's, the folder's lines) ends inside the page,
    // and the folder's lines, top to bottom, make its path. Read from the row's label on, so the
    // main window's texts behind Preferences (drawn before it) do not count.
    std::string words, joined;
    const auto& items = d.log().items;
    for (auto it = items.begin() + (row - items.data()); it != items.end(); ++it) {
      const deckwork::PaintRecord& r = *it;
      if (r.kind != deckwork::PaintRecord::Kind::Text || r.a.y < row->a.y || r.b.y > next->a.y) continue;
      if (r.a.x < page.Min.x || r.a.x > page.Max.x) continue;  // the help's, beside the page
      EXPECT_LE(r.b.x, page.Max.x + 0.5f) << r.text;
      if (shown.Contains(ImRect(r.a, r.b)))
        joined += r.text;
      else if (r.text != "Take logs" && r.text != "Show take logs")
        words += (words.empty() ? "" : " ") + r.text;
    }
    EXPECT_EQ(words, "Keep a log of each take");
    EXPECT_EQ(joined, folder);
    reset_shared();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// At 150 % text in a 1000 x 600 window the file window's row of buttons and kinds fills its
// width; the Name field still has room: a click right of its label takes the keys, and the
// typed name shows whole inside the window.
TEST_F(WindowZoom, AtLargeTextInASmallWindowTheFileWindowsNameFieldCanBeSeenAndTyped) {
  struct Case {
    float scale;
    ImVec2 window;
  };
  for (const auto [scale, window] : {Case{1.0f, ImVec2(1000, 600)}, Case{1.0f, ImVec2(1920, 1440)},
                                     Case{1.5f, ImVec2(1000, 600)}, Case{2.0f, ImVec2(1920, 1440)}}) {
    SCOPED_TRACE("text " + std::to_string(scale) + " at " + std::to_string(int(window.x)));
    Driver d(std::nullopt, window);
    d.frames(2);
    deckwork::set_ui_scale(scale);
    d.frames(2);
    ASSERT_TRUE(d.click("File"));
    ASSERT_TRUE(d.click("Import..."));
    d.frames(6);
    ASSERT_TRUE(d.app().files.file_window) << "the file window is open";
    // The foot row's "Name" is the lowest of the texts "Name" (the list's column is another).
    const deckwork::PaintRecord* label = nullptr;
    for (const deckwork::PaintRecord* r : d.find_all("Name"))
      if (!label || r->a.y > label->a.y) label = r;
    ASSERT_NE(label, nullptr);
    d.click_at(ImVec2(label->b.x + 40 * scale, (label->a.y + label->b.y) / 2));
    d.type("tune.sng");
    d.frames(2);
    EXPECT_EQ(d.app().files.file_window->name, "tune.sng") << "the field took the typed name";
    const auto [x0, y0, x1, y1] = d.app().files.file_window->name_field;
    EXPECT_GE(x1 - x0, deckwork::measure_text("tune.sng", deckwork::prop_font(13)).x + 20)
        << "the field shows the whole name";
    EXPECT_LE(x1, d.ui().io().DisplaySize.x) << "inside the window";
    EXPECT_GE(x0, label->b.x) << "right of its label";
    EXPECT_LE(y1, d.ui().io().DisplaySize.y) << "above the window's foot";
    d.key(SDLK_ESCAPE);
    d.frames(2);
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::window_zoom_test
