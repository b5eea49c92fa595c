// The real program under the test's display, driven with xdotool: Ctrl+Q ends a program whose
// song is saved at once, and with unsaved changes asks the window's close question first, whose
// Cancel (Escape) keeps the program and whose "Don't save" ends it.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace app::window_quit_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// Where a program at 1400 x 900 draws voice 1's first clip and, once Quit asks, the question's
// "Don't save" (the same App lays them out in a window of the same size, on a config folder of
// its own: its unsaved edit leaves a recovery copy there).
struct Layout {
  ImRect clip;
  ImVec2 dont_save{-1, -1};
};
Layout layout_of() {
  Layout l;
  testing::TempConfig config;
  std::ofstream(config.dir() / "editor.txt") << "window 1400 900\n";
  testing::Driver d(config.dir(), ImVec2(1400, 900));
  d.frames(2);
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 lanes(s.timeline_rect.Min.x + s.lane.header_width,
                     s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  for (const auto& c : s.shown_clips)
    if (c.key == clip_ref(0, 0)) l.clip = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes, c);
  lib::edit_song("Delete clips", [](Song&) {});
  d.frame();
  d.key(SDLK_q, KMOD_LCTRL);
  d.frames(2);
  if (const deckwork::PaintRecord* r = d.find("Don't save")) l.dont_save = ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  return l;
}

// The program's exit status once it ended by itself within `limit`; none while it runs on.
std::optional<int> ended(Running& program, std::chrono::milliseconds limit) {
  int st = 0;
  const bool gone = wait_for([&] { return ::waitpid(program.pid, &st, WNOHANG) == program.pid; }, limit, 100ms);
  if (!gone) return std::nullopt;
  program.pid = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(WindowQuit, CtrlQEndsASavedSongAtOnceAndAsksFirstWithUnsavedChanges) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const Layout l = layout_of();
  ASSERT_GT(l.clip.GetWidth(), 8.0f);
  ASSERT_GT(l.dont_save.x, 0.0f) << "the question's Don't save is drawn";
  {
    Running program;
    ProgramWindow w(cfg.root());
    if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
    (void)settled_shot([&] { return w.shot("quit-0-saved"); });
    (void)shell("xdotool windowfocus --sync " + w.id() + " key ctrl+q 2>&1");
    const std::optional<int> status = ended(program, 10s);
    ASSERT_TRUE(status) << "Ctrl+Q ends a program whose song is saved; its standard error:\n"
                        << read_file(cfg.root() / "err.txt");
    EXPECT_EQ(*status, 0);
  }
  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  const auto keys = [&](const std::string& k) {
    (void)shell("xdotool windowfocus --sync " + w.id() + " key " + k + " 2>&1");
    std::this_thread::sleep_for(300ms);
  };
  (void)settled_shot([&] { return w.shot("quit-1-start"); });
  w.click(int(l.clip.GetCenter().x), int(l.clip.GetCenter().y));
  bool deleted = false;
  for (int attempt = 0; attempt < 3 && !deleted; ++attempt) {
    keys("ctrl+a");
    keys("Delete");
    deleted = wait_for([&] { return w.title() == "*Morvane"; }, 5s);
  }
  ASSERT_TRUE(deleted) << w.title();
  const auto edited = settled_shot([&] { return w.shot("quit-2-edited"); });
  ASSERT_TRUE(edited);
  // Ctrl+Q: the question over the middle of the window, and the program runs on.
  keys("ctrl+q");
  EXPECT_FALSE(ended(program, 2s)) << "the program waits on the question";
  const auto asked = settled_shot([&] { return w.shot("quit-3-asked"); });
  ASSERT_TRUE(asked);
  const int cx = int(l.dont_save.x), cy = int(l.dont_save.y);
  EXPECT_GT(changed_in(*edited, *asked, cx - 200, cy - 80, cx + 200, cy + 20), 2000) << "the question shows";
  // Escape answers Cancel: the question goes, the song and the program stay.
  keys("Escape");
  EXPECT_FALSE(ended(program, 2s)) << "Cancel keeps the program";
  EXPECT_EQ(w.title(), "*Morvane");
  const auto cancelled = settled_shot([&] { return w.shot("quit-4-cancelled"); });
  ASSERT_TRUE(cancelled);
  EXPECT_LT(changed_in(*edited, *cancelled, cx - 200, cy - 80, cx + 200, cy + 20), 200) << "the question is gone";
  // Ctrl+Q once more, then "Don't save": the program ends.
  keys("ctrl+q");
  (void)settled_shot([&] { return w.shot("quit-5-asked-again"); });
  w.click(cx, cy);
  const std::optional<int> status = ended(program, 10s);
  ASSERT_TRUE(status) << "Don't save ends the program";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(w.title(), "") << "no window is left";
}

}  // namespace
}  // namespace app::window_quit_test
