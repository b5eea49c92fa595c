// The real program under the test's display, driven with xdotool: a song opened, a clip dragged
// on the timeline with the pointer, the song saved with Ctrl+S and the saved file read back.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "views/timeline/timeline.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowTimeline, AClipDraggedWithThePointerIsWhereTheSavedSongHasIt) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const fs::path song = cfg.root() / "drag.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  const auto first_start = [&] {
    return shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['arrangement'][0][0][0])\"");
  };
  ASSERT_EQ(first_start(), "0");

  // Where the window paints voice 1's first clip: the same App at the same size lays it out.
  ImRect clip;
  float px_per_tick = 0;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    d.frames(3);
    timeline::TimelineState& s = *d.app().timeline;
    const ImVec2 lanes(s.timeline_rect.Min.x + s.lane.header_width,
                       s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
    for (const auto& c : s.shown_clips)
      if (c.key == clip_ref(0, 0)) clip = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes, c);
    px_per_tick = s.lane.px_per_tick;
  }
  ASSERT_GT(clip.GetWidth(), 8.0f);

  Running program;
  program.pid = start_program(cfg.root());
  ASSERT_GT(program.pid, 0);
  const auto title = [] { return window_title(); };
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane"; })) << title() << read_file(cfg.root() / "err.txt");
  const std::string wid = shell("xdotool search --name Morvane | head -1");
  // No window manager runs on the test's display: the window takes the focus itself.
  const auto xdo = [&](const std::string& args) {
    (void)shell("xdotool windowfocus --sync " + wid + " " + args + " 2>&1");
    std::this_thread::sleep_for(150ms);
  };
  int wx = 0, wy = 0;
  {
    std::istringstream g(shell("xdotool getwindowgeometry --shell " + wid));
    for (std::string line; std::getline(g, line);) {
      if (line.starts_with("X=")) wx = std::stoi(line.substr(2));
      if (line.starts_with("Y=")) wy = std::stoi(line.substr(2));
    }
  }

  // Open the song: Ctrl+O, Ctrl+L, its path typed over the folder shown, Enter.
  xdo("key ctrl+o");
  xdo("key ctrl+l");
  xdo("key ctrl+a");
  xdo("type --delay 5 '" + song.string() + "'");
  xdo("key Return");
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane - drag.morvane"; }, 10s)) << title();
  std::this_thread::sleep_for(300ms);

  // Press the clip, move it four beats (16 ticks) to the right, let go.
  const int ax = wx + int(clip.GetCenter().x), ay = wy + int(clip.GetCenter().y);
  const int dx = int(std::lround(16 * px_per_tick));
  xdo("mousemove " + std::to_string(ax) + " " + std::to_string(ay));
  xdo("mousedown 1");
  for (int k = 1; k <= 4; ++k) xdo("mousemove " + std::to_string(ax + dx * k / 4) + " " + std::to_string(ay));
  xdo("mouseup 1");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(wait_for([&] { return title() == "*Morvane - drag.morvane"; }, 5s)) << "the move is an edit: " << title();
  const fs::path shot = cfg.root() / "timeline.png";
  (void)shell("import -window root png:" + shot.string());
  // The screenshot stays in TMPDIR when asked for, to be looked at.
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

  // Ctrl+S writes the song where it came from; the file has the clip at tick 16.
  xdo("key ctrl+s");
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane - drag.morvane"; }, 10s)) << title();
  EXPECT_EQ(first_start(), "16");
  EXPECT_EQ(shell("python3 -c \"import json; a = json.load(open('" + song.string() +
               "'))['arrangement']; print(len(a[0]), len(a[1]), len(a[2]))\""),
            "1 1 1")
      << "a move, not a copy";
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
}  // namespace app
