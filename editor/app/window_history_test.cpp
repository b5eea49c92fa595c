// The real program under the test's display, driven with xdotool: the clips deleted and the
// deletion undone, the History window opened with its key in a window of its own, and a click on
// its rows moving the song to that step and back (the title's unsaved mark and the timeline's
// pixels show the song of the step reached).
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

constexpr const char* kHistory = "Morvane - History";

// Where the history window of a program at this size draws the row of a step after "Open" and
// "Delete clips" (the same App lays it out in a window of the same size), and voice 1's first clip.
struct Layout {
  ImVec2 delete_row, open_row;
  ImRect clip;
};
Layout layout_of(const fs::path& config) {
  Layout l;
  testing::Driver d(config, ImVec2(1400, 900));
  d.host().own_windows = true;
  d.frames(2);
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 lanes(s.timeline_rect.Min.x + s.lane.header_width,
                     s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  for (const auto& c : s.shown_clips)
    if (c.key == clip_ref(0, 0)) l.clip = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes, c);
  lib::edit_song("Delete clips", [](Song&) {});
  (void)lib::undo();
  d.app().windows.history_shown = true;
  d.frames(2);
  const auto centre = [&](const char* label) {
    const deckwork::PaintRecord* r = d.find(label);
    return r ? ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2) : ImVec2(-1, -1);
  };
  l.delete_row = centre("Delete clips");
  l.open_row = centre("Open");
  return l;
}

TEST(WindowHistory, AClickOnAStepOfTheHistoryWindowMakesItsSongCurrent) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const Layout l = layout_of(cfg.dir());
  ASSERT_GT(l.delete_row.y, l.open_row.y);
  ASSERT_GT(l.clip.GetWidth(), 8.0f);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  // No window manager runs on the test's display: a window takes the focus itself.
  const auto keys = [&](const std::string& k) {
    (void)shell("xdotool windowfocus --sync " + w.id() + " key " + k + " 2>&1");
    std::this_thread::sleep_for(300ms);
  };
  // The clip is clicked once the window has drawn it, then the timeline takes the keys; a
  // busy machine may lose a key's frame, and the keys are struck once more.
  const auto before = settled_shot([&] { return w.shot("history-0-start"); });
  w.click(int(l.clip.GetCenter().x), int(l.clip.GetCenter().y));
  bool deleted = false;
  for (int attempt = 0; attempt < 3 && !deleted; ++attempt) {
    keys("ctrl+a");
    keys("Delete");
    deleted = wait_for([&] { return w.title() == "*Morvane"; }, 5s);
  }
  ASSERT_TRUE(deleted) << w.title();
  keys("ctrl+z");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane"; }, 10s)) << "undone: the song as it opened";
  keys("ctrl+alt+z");
  ASSERT_TRUE(wait_for([&] { return windows_named(kHistory).size() == 1; }, 10s)) << "the History window opens";
  const std::string hid = std::to_string(windows_named(kHistory)[0]);
  // The History window's rows are clicked once it has drawn them; a lost click is made again.
  (void)settled_shot([&] { return window_shot(hid, cfg.root() / "history-window.png"); });
  const auto click_row = [&](ImVec2 at, const char* title) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      (void)shell("xdotool mousemove --window " + hid + " " + std::to_string(int(at.x)) + " " +
                  std::to_string(int(at.y)) + " 2>&1");
      std::this_thread::sleep_for(250ms);
      (void)shell("xdotool click 1");
      if (wait_for([&] { return w.title() == title; }, 5s)) return true;
    }
    return false;
  };
  EXPECT_TRUE(click_row(l.delete_row, "*Morvane")) << "the step of the deletion: " << w.title();
  const auto jumped = settled_shot([&] { return w.shot("history-1-main"); });
  (void)screenshot(cfg.root() / "history-1-jumped.png");
  ASSERT_TRUE(before && jumped);
  const int x0 = int(l.clip.Min.x) + 2, y0 = int(l.clip.Min.y) + 2, x1 = int(l.clip.Max.x) - 2,
            y1 = int(l.clip.Max.y) - 2;
  EXPECT_GT(changed_in(*before, *jumped, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 4) << "the clip is gone";
  EXPECT_TRUE(click_row(l.open_row, "Morvane")) << "back to the song as it opened";
  // The screenshot stays in TMPDIR when asked for, to be looked at.
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "history-1-jumped.png", keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace app
