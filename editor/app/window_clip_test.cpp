// The real program under the test's display, driven with xdotool: a clip of the default song
// opened in the clip editor with a double-click, a note drawn in the piano roll with another,
// the song saved with Ctrl+S and the saved file read back.
#include "app/app_clip_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowClipEditor, ANoteDrawnInTheOpenedClipIsInTheSavedSong) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const fs::path song = cfg.root() / "draw.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  const auto step_note = [&](int step) {
    return shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['pool'][0][" +
                 std::to_string(4 * step) + "])\"");
  };
  const int step = 4;
  ASSERT_EQ(step_note(step), "0");

  // Where the window paints voice 1's first clip, and then the roll's cell of step 4 on the
  // C of the entry octave's next octave: the same App at the same size lays them out.
  ImRect clip;
  ImVec2 cell;
  int pitch = 0;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    d.frames(3);
    clip = testing::timeline_clip_rect(d, clip_ref(0, 0));
    testing::open_from_timeline(d, clip_ref(0, 0));
    pitch = 12 * d.app().transport.entry_octave + 13;
    cell = testing::cell_point(d, step, pitch);
    lib::start_with_default_song();
  }
  ASSERT_GT(clip.GetWidth(), 8.0f);

  Running program;
  program.pid = start_program(cfg.root());
  ASSERT_GT(program.pid, 0);
  ProgramWindow w(cfg.root());
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; }, 30s)) << read_file(cfg.root() / "err.txt");
  // Open the song: Ctrl+O, Ctrl+L, its path typed over the folder shown, Enter.
  w.key("ctrl+o");
  w.key("ctrl+l");
  w.key("ctrl+a");
  w.type(song.string());
  w.key("Return");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - draw.morvane"; }, 10s)) << w.title();

  // A double-click on the clip opens it in the clip editor; one on an empty cell draws a note.
  const auto double_click = [&](int x, int y) {
    morvane_testing::run_command("xdotool mousemove --window " + w.id() + " " + std::to_string(x) + " " +
                                 std::to_string(y));
    std::this_thread::sleep_for(250ms);
    morvane_testing::run_command("xdotool click --repeat 2 --delay 60 1");
    std::this_thread::sleep_for(600ms);
  };
  double_click(int(clip.Min.x + std::min(12.0f, clip.GetWidth() / 3)), int(clip.GetCenter().y));
  double_click(int(cell.x), int(cell.y));
  ASSERT_TRUE(wait_for([&] { return w.title() == "*Morvane - draw.morvane"; }, 5s)) << "the note is an edit: " << w.title();
  const auto shot = w.shot("clip_editor");
  ASSERT_TRUE(shot);
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "clip_editor.png", keep, fs::copy_options::overwrite_existing);

  // Ctrl+S writes the song where it came from.
  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - draw.morvane"; }, 10s)) << w.title();
  EXPECT_EQ(step_note(step), std::to_string(pitch)) << "the saved pattern holds the drawn note";
}

}  // namespace
}  // namespace app
