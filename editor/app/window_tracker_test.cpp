// The real program under the test's display, driven with xdotool: the toolbar's Tracker switch
// clicked, the cursor moved a row down and a note typed there, the song played and saved with
// Ctrl+S, and the saved file read back.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace app::tracker_window_tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowTracker, ANoteTypedInTheTrackerIsInTheSavedSong) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const fs::path song = cfg.root() / "typed.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  // Voice 1's first clip's start tick and its step k's note and instrument bytes.
  const auto clip_step = [&](int k) {
    return shell("python3 -c \"import json; d = json.load(open('" + song.string() +
                 "')); c = d['arrangement'][0][0]; p = d['pool'][c[2]]; o = c[4] + " + std::to_string(k) +
                 "; print(c[0], p[4 * o], p[4 * o + 2])\"");
  };
  const std::string before = clip_step(0);
  ASSERT_TRUE(before.starts_with("0 ")) << "voice 1's first clip starts at tick 0";

  // Where the window paints the toolbar's Tracker switch: the same App at the same size.
  ImVec2 tracker_switch;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    d.frames(3);
    const deckwork::PaintRecord* r = d.find("Tracker");
    ASSERT_TRUE(r);
    tracker_switch = ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  }

  Running program;
  program.pid = start_program(cfg.root());
  ASSERT_GT(program.pid, 0);
  ProgramWindow w(cfg.root());
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; })) << read_file(cfg.root() / "err.txt");
  // The song opened through the file window: its path typed over the folder shown.
  w.key("ctrl+o");
  w.key("ctrl+l");
  w.key("ctrl+a");
  w.type(song.string());
  w.key("Return");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - typed.morvane"; }, 10s)) << w.title();

  // The Tracker switch, Down (the cursor from row 0 to row 1), then W there: D-3 (note byte 39)
  // at Oct 3.
  w.click(int(tracker_switch.x), int(tracker_switch.y));
  w.key("Down");
  w.key("w");
  ASSERT_TRUE(wait_for([&] { return w.title() == "*Morvane - typed.morvane"; }, 5s)) << "the note is an edit: " << w.title();
  // Play a little, pause, and look.
  w.key("space");
  std::this_thread::sleep_for(300ms);
  w.key("space");
  EXPECT_TRUE(w.shot("tracker"));
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "tracker.png", keep, fs::copy_options::overwrite_existing);

  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - typed.morvane"; }, 10s)) << w.title();
  EXPECT_EQ(clip_step(0), before) << "row 0 as it was";
  EXPECT_EQ(clip_step(1), "0 39 0") << "the typed note on row 1 with the toolbar's instrument 00";
}

}  // namespace
}  // namespace app::tracker_window_tests
