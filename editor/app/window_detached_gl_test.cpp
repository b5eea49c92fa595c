// The real program under the test's display (Mesa's software GL), driven with xdotool: every
// view with a window of its own opened and closed from the main window (the Inspector twice).
// The program reports no GL error on its standard error, and its menu bar draws its labels as at
// the start.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app::window_detached_gl_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// A way to open or close a view from the main window: a View menu entry's place, or keys.
struct Toggle {
  std::optional<std::pair<ImVec2, ImVec2>> menu;  // the View menu's title and the entry
  std::string keys;
};

struct View {
  const char* title;  // its window's title
  Toggle toggle;
};

// Where the main window of a program at this size draws the View menu and one of its entries.
std::optional<std::pair<ImVec2, ImVec2>> view_entry(const fs::path& config, const char* entry) {
  testing::Driver d(config, ImVec2(1400, 900));
  d.host().own_windows = true;
  d.frames(2);
  const auto centre = [&](const char* label) -> std::optional<ImVec2> {
    const deckwork::PaintRecord* r = d.find(label);
    if (!r) return std::nullopt;
    return ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  };
  const auto view = centre("View");
  if (!view || !d.click("View")) return std::nullopt;
  const auto at = centre(entry);
  if (!at || at->y <= view->y) return std::nullopt;
  return std::pair{*view, *at};
}

int gl_error_lines(const std::string& err) {
  int n = 0;
  for (size_t at = err.find("gl: error"); at != std::string::npos; at = err.find("gl: error", at + 1)) ++n;
  return n;
}

TEST(WindowDetachedGl, OpeningAndClosingEveryViewsOwnWindowMakesNoGlErrorAndTheMenuBarDrawsItsLabels) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const std::vector<View> views = {
      {"Morvane - Signal Path", {view_entry(cfg.dir(), "Signal Path"), ""}},
      {"Morvane - Spectrum", {view_entry(cfg.dir(), "Spectrum"), ""}},
      {"Morvane - Transport", {view_entry(cfg.dir(), "Detach transport"), ""}},
      {"Morvane - History", {std::nullopt, "ctrl+alt+z"}},
      {"Morvane - Help", {std::nullopt, "F12"}},
  };
  for (const View& v : views)
    ASSERT_TRUE(v.toggle.menu || !v.toggle.keys.empty()) << v.title << ": no menu entry";
  // The Inspector's own window: View > Inspector shows it floating in the main window, its
  // Detach button moves it into a window of its own, where it opens from then on.
  const auto inspector = view_entry(cfg.dir(), "Inspector");
  ASSERT_TRUE(inspector);
  std::optional<ImVec2> detach;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    d.host().own_windows = true;
    d.app().windows.inspector_open = true;
    d.frames(3);
    if (const deckwork::PaintRecord* r = d.find("Detach"))
      detach = ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  }
  ASSERT_TRUE(detach) << "the floating Inspector's Detach button";

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  const fs::path err_file = cfg.root() / "err.txt";
  const auto start = settled_shot([&] { return w.shot("detached-gl-start"); });
  ASSERT_TRUE(start);
  const auto press = [&](const Toggle& t) {
    if (t.menu) {
      w.click(int(t.menu->first.x), int(t.menu->first.y));
      w.click(int(t.menu->second.x), int(t.menu->second.y));
    } else {
      // No window manager runs on the test's display: the main window takes the keys itself.
      (void)shell("xdotool windowfocus --sync " + w.id() + " key " + t.keys + " 2>&1");
      std::this_thread::sleep_for(600ms);
    }
  };
  // Opens the view's window and closes it again from the main window; what went wrong, if anything.
  const auto cycle = [&](const char* title, const Toggle& t) -> std::optional<std::string> {
    press(t);
    if (!wait_for([&] { return windows_named(title).size() == 1; }, 10s)) return "its window did not open";
    std::this_thread::sleep_for(800ms);  // frames of its own
    press(t);
    if (!wait_for([&] { return windows_named(title).empty(); }, 10s)) return "its window did not close";
    std::this_thread::sleep_for(500ms);  // the main window's frames after it
    return std::nullopt;
  };
  for (const View& v : views) {
    const int before = gl_error_lines(read_file(err_file));
    if (auto why = cycle(v.title, v.toggle)) ADD_FAILURE() << v.title << ": " << *why;
    EXPECT_EQ(gl_error_lines(read_file(err_file)), before) << v.title;
  }
  const Toggle open_inspector{inspector, ""};
  press(open_inspector);
  w.click(int(detach->x), int(detach->y));
  ASSERT_TRUE(wait_for([&] { return windows_named("Morvane - Inspector").size() == 1; }, 10s))
      << "the Inspector's Detach button moves it into a window of its own";
  std::this_thread::sleep_for(800ms);
  for (int round = 0; round < 2; ++round) {
    const int before = gl_error_lines(read_file(err_file));
    press(open_inspector);  // closes it
    EXPECT_TRUE(wait_for([&] { return windows_named("Morvane - Inspector").empty(); }, 10s));
    std::this_thread::sleep_for(500ms);
    if (round == 0) {
      press(open_inspector);  // it opens in its own window again
      EXPECT_TRUE(wait_for([&] { return windows_named("Morvane - Inspector").size() == 1; }, 10s));
      std::this_thread::sleep_for(800ms);
    }
    EXPECT_EQ(gl_error_lines(read_file(err_file)), before) << "Morvane - Inspector, closing " << round + 1;
  }
  const std::string err = read_file(err_file);
  EXPECT_EQ(err.find("gl: error"), std::string::npos) << err;
  // Every window closed, the menu bar is as it was: its labels drawn from the font texture.
  const auto end = settled_shot([&] { return w.shot("detached-gl-end"); });
  ASSERT_TRUE(end);
  ASSERT_EQ(end->width, start->width);
  const int bar = int(inspector->first.y * 2);
  EXPECT_EQ(changed_in(*start, *end, 0, 0, 400, bar), 0) << "the menu bar's labels";
}

}  // namespace
}  // namespace app::window_detached_gl_test
