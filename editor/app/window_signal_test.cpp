// The real program under the test's display, driven with xdotool: View > Signal Path opens the
// strip in a window of its own, and a held note key fills its rows with the note the chip plays.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

constexpr const char* kSignalWindow = "Morvane - Signal Path";

// Where the main window of a program at this size draws the View menu and its Signal Path entry.
std::pair<ImVec2, ImVec2> sigwin_menu_places(const fs::path& config) {
  testing::Driver d(config, ImVec2(1400, 900));
  d.frames(2);
  const auto centre = [&](const char* label) {
    const deckwork::PaintRecord* r = d.find(label);
    return r ? ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2) : ImVec2(-1, -1);
  };
  const ImVec2 view = centre("View");
  d.click("View");
  const ImVec2 entry = centre("Signal Path");
  d.key(SDLK_ESCAPE);
  return {view, entry};
}

TEST(WindowSignalPath, AHeldNoteKeyFillsTheSignalPathWindowsRows) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const auto [view, entry] = sigwin_menu_places(cfg.dir());
  ASSERT_GT(view.x, 0);
  ASSERT_GT(entry.y, view.y);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  w.click(int(view.x), int(view.y));
  w.click(int(entry.x), int(entry.y));
  ASSERT_TRUE(wait_for([&] { return windows_named(kSignalWindow).size() == 1; }, 10s)) << "the window opens";
  const std::string sid = std::to_string(windows_named(kSignalWindow)[0]);
  const auto shoot = [&](const std::string& name) {
    const fs::path file = cfg.root() / (name + ".png");
    int st = 0;
    morvane_testing::run_command("import -window " + sid + " png:" + quoted(file.string()) + " 2>/dev/null", &st);
    return st == 0 ? read_png(file) : std::nullopt;
  };
  std::this_thread::sleep_for(800ms);
  const auto quiet = shoot("signal-0-quiet");
  // The note key held in the main window (no window manager: it takes the focus itself).
  (void)shell("xdotool windowfocus --sync " + w.id() + " keydown z 2>&1");
  std::this_thread::sleep_for(2500ms);
  const auto held = shoot("signal-1-held");
  (void)screenshot(cfg.root() / "signal-1-screen.png");
  (void)shell("xdotool windowfocus --sync " + w.id() + " keyup z 2>&1");
  ASSERT_TRUE(quiet && held);
  ASSERT_EQ(quiet->width, held->width);
  // The rows run from about a tenth of the window's height to 22 points above its foot, right
  // of the labels: the held note draws its writes, gate band, envelope and waves there.
  const int x0 = 120, y0 = held->height / 8, x1 = held->width - 8, y1 = held->height - 40;
  EXPECT_GT(changed_in(*quiet, *held, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 20)
      << "the held note fills the rows";
  // The still button (the third from the right, as the strip lays out its header at this
  // size): the instrument's held-frame run replaces the capture, with its filter rows.
  const float s = std::clamp((float(held->height) - 16) / 206.0f, 1.0f, 3.4f);
  const int still_x = int(float(held->width) - 8 - (52 + 5 + 40 + 5 + 20) * s), still_y = int(8 + 9.5f * s);
  (void)shell("xdotool mousemove --window " + sid + " " + std::to_string(still_x) + " " + std::to_string(still_y) +
              " 2>&1");
  std::this_thread::sleep_for(300ms);
  (void)shell("xdotool click 1");
  std::this_thread::sleep_for(2500ms);
  const auto still = shoot("signal-2-still");
  ASSERT_TRUE(still);
  EXPECT_GT(changed_in(*held, *still, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 20) << "the run's rows replace the song's";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT")) {
    fs::copy_file(cfg.root() / "signal-1-held.png", keep, fs::copy_options::overwrite_existing);
    fs::copy_file(cfg.root() / "signal-2-still.png", std::string(keep) + ".still.png", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace app
