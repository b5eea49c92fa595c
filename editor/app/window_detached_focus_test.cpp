// The real program under the test's display with no window manager, driven with xdotool: the
// keyboard follows the click between the main window and the Signal Path's window of its own,
// and the Open window that Ctrl+O opens in the main window, from either window, shows above the
// window of its own with the keyboard.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

constexpr const char* kSignalWindow = "Morvane - Signal Path";
constexpr const char* kSpectrumWindow = "Morvane - Spectrum";

// Where the main window of a program at this size draws the View menu and its entry `label`.
std::pair<ImVec2, ImVec2> menu_places(const fs::path& config, const char* label) {
  testing::Driver d(config, ImVec2(1400, 900));
  d.frames(2);
  const auto centre = [&](const char* label) {
    const deckwork::PaintRecord* r = d.find(label);
    return r ? ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2) : ImVec2(-1, -1);
  };
  const ImVec2 view = centre("View");
  d.click("View");
  const ImVec2 entry = centre(label);
  d.key(SDLK_ESCAPE);
  return {view, entry};
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};
Geometry geometry(unsigned long id) {
  Geometry g;
  std::istringstream in(morvane_testing::run_command("xdotool getwindowgeometry --shell " + std::to_string(id)));
  for (std::string l; std::getline(in, l);) {
    if (l.starts_with("X=")) g.x = std::stoi(l.substr(2));
    if (l.starts_with("Y=")) g.y = std::stoi(l.substr(2));
    if (l.starts_with("WIDTH=")) g.w = std::stoi(l.substr(6));
    if (l.starts_with("HEIGHT=")) g.h = std::stoi(l.substr(7));
  }
  return g;
}

// The X window that has the keyboard now, in decimal as xdotool writes window ids.
std::string focused_window() { return shell("xdotool getwindowfocus 2>/dev/null"); }

TEST(WindowDetachedFocus, TheKeysFollowTheClickAndTheOpenWindowShowsAboveTheSignalPathWindow) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const auto [view, entry] = menu_places(cfg.dir(), "Signal Path");
  ASSERT_GT(view.x, 0);
  ASSERT_GT(entry.y, view.y);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  w.click(int(view.x), int(view.y));
  w.click(int(entry.x), int(entry.y));
  ASSERT_TRUE(wait_for([&] { return windows_named(kSignalWindow).size() == 1; }, 10s)) << "the window opens";
  const unsigned long sid = windows_named(kSignalWindow)[0];
  std::this_thread::sleep_for(800ms);
  const Geometry sg = geometry(sid);
  ASSERT_GT(sg.w, 0);

  // A click in the Signal Path window gives it the keyboard.
  (void)shell("xdotool mousemove --window " + std::to_string(sid) + " " + std::to_string(sg.w / 2) + " " +
              std::to_string(sg.h / 2) + " 2>&1");
  std::this_thread::sleep_for(300ms);
  (void)shell("xdotool click 1");
  EXPECT_TRUE(wait_for([&] { return focused_window() == std::to_string(sid); }, 5s))
      << "the Signal Path window has the keys after a click in it, not " << focused_window();

  // A click on the main window's menu bar right of its menus, outside the Signal Path window:
  // the main window takes the keyboard back, and Ctrl+O opens the Open window there.
  ASSERT_LT(w.y() + 12, sg.y) << "the menu bar lies above the Signal Path window";
  const auto before = screenshot(cfg.root() / "focus-0-screen.png");
  w.click(w.width() - 40, 12);
  EXPECT_TRUE(wait_for([&] { return focused_window() == w.id(); }, 5s))
      << "the main window has the keys after a click in it, not " << focused_window();
  (void)shell("xdotool key ctrl+o");
  std::this_thread::sleep_for(1500ms);
  const auto after = settled_shot([&] { return screenshot(cfg.root() / "focus-1-screen.png"); });
  ASSERT_TRUE(before && after);
  // The Open window (820 x 520 points in the middle of the main window) darkens the main
  // window around it, and, above the Signal Path window, covers the middle of that window.
  const int mx = w.x() + w.width() / 2, my = w.y() + w.height() / 2;
  EXPECT_GT(changed_in(*before, *after, w.x() + 10, w.y() + 30, w.x() + 200, w.y() + 120), 190 * 90 / 2)
      << "the Open window darkens the main window behind it";
  const int x0 = std::max(sg.x, mx - 300), x1 = std::min(sg.x + sg.w, mx + 300);
  const int y0 = std::max(sg.y, my - 150), y1 = std::min(sg.y + sg.h, my + 150);
  ASSERT_LT(x0 + 100, x1);
  ASSERT_LT(y0 + 50, y1);
  EXPECT_GT(changed_in(*before, *after, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 2)
      << "the Open window shows above the Signal Path window";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT")) {
    fs::copy_file(cfg.root() / "focus-0-screen.png", std::string(keep) + ".before.png", fs::copy_options::overwrite_existing);
    fs::copy_file(cfg.root() / "focus-1-screen.png", keep, fs::copy_options::overwrite_existing);
  }
}

// Ctrl+O typed in the Spectrum's window of its own reaches the main window, whose Open window
// then comes to the front above the Spectrum window, with the keyboard.
TEST(WindowDetachedFocus, TheOpenWindowOpenedFromTheSpectrumWindowComesAboveItWithTheKeys) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const auto [view, entry] = menu_places(cfg.dir(), "Spectrum");
  ASSERT_GT(view.x, 0);
  ASSERT_GT(entry.y, view.y);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  w.click(int(view.x), int(view.y));
  w.click(int(entry.x), int(entry.y));
  ASSERT_TRUE(wait_for([&] { return windows_named(kSpectrumWindow).size() == 1; }, 10s)) << "the window opens";
  const unsigned long sid = windows_named(kSpectrumWindow)[0];
  std::this_thread::sleep_for(800ms);
  const Geometry sg = geometry(sid);
  ASSERT_GT(sg.w, 0);
  (void)shell("xdotool mousemove --window " + std::to_string(sid) + " " + std::to_string(sg.w / 2) + " " +
              std::to_string(sg.h / 2) + " 2>&1");
  std::this_thread::sleep_for(300ms);
  (void)shell("xdotool click 1");
  ASSERT_TRUE(wait_for([&] { return focused_window() == std::to_string(sid); }, 5s))
      << "the Spectrum window has the keys after a click in it, not " << focused_window();
  std::this_thread::sleep_for(500ms);

  const auto before = screenshot(cfg.root() / "spectrum-0-screen.png");
  (void)shell("xdotool key ctrl+o");
  EXPECT_TRUE(wait_for([&] { return focused_window() == w.id(); }, 5s))
      << "the main window has the keys once its Open window is up, not " << focused_window();
  std::this_thread::sleep_for(1000ms);
  const auto after = settled_shot([&] { return screenshot(cfg.root() / "spectrum-1-screen.png"); });
  ASSERT_TRUE(before && after);
  // The Open window (820 x 520 points) lies in the middle of the main window, as does the
  // Spectrum window: where they meet, the Open window shows.
  const int mx = w.x() + w.width() / 2, my = w.y() + w.height() / 2;
  const int x0 = std::max(sg.x, mx - 400), x1 = std::min(sg.x + sg.w, mx + 400);
  const int y0 = std::max(sg.y, my - 250), y1 = std::min(sg.y + sg.h, my + 250);
  ASSERT_LT(x0 + 50, x1);
  ASSERT_LT(y0 + 30, y1);
  EXPECT_GT(changed_in(*before, *after, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 2)
      << "the Open window shows above the Spectrum window";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "spectrum-1-screen.png", std::string(keep) + ".spectrum.png",
                  fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace app
