// The real program under the test's display, driven with xdotool: a clip of the default song
// opened in the clip editor with a double-click, a note drawn in the piano roll with another,
// the song saved with Ctrl+S and the saved file read back, and the song played with Space on
// JACK's dummy server: the note is heard on the program's playback ports when its step comes.
#include "app/app_clip_testing.h"
#include "app/program_jack_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowClipEditor, ANoteDrawnInTheOpenedClipIsInTheSavedSong) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  MORVANE_NEED_TOOL("jackd");
  ::signal(SIGPIPE, SIG_IGN);  // a client whose server went away is told so, not ended
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "audio_driver interface\nwindow 1400 900\n";
  const fs::path song = cfg.root() / "draw.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  const auto step_note = [&](int step) {
    return shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['pool'][0][" +
                 std::to_string(4 * step) + "])\"");
  };
  // Step 10 of the default song's speed 6 comes 1.2 s after the start, once the chip's output
  // coming up at the player's start (about half a second) has died away.
  const int step = 10;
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
    ASSERT_TRUE(testing::editor(d).roll.grid_rect.Contains(cell)) << "the step is in view";
    lib::start_with_default_song();
  }
  ASSERT_GT(clip.GetWidth(), 8.0f);

  JackRun r;
  start_on_jack(r, cfg.root(), "morvane-clip-" + std::to_string(::getpid()));
  if (HasFatalFailure()) return end_program(r);
  if (!r.skip.empty()) {
    end_program(r);
    GTEST_SKIP() << r.skip;
  }
  ProgramWindow w(cfg.root());
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; }, 30s)) << read_file(r.program.err);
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

  // Space plays the song from its start: before the note's step the ports carry at most the
  // chip's output coming up as the player turns its volume up; when the step comes, the note,
  // many times louder. What the ports carry, 100 ms at a time.
  const double before = r.listener->rms_over(300ms);
  (void)shell("xdotool windowfocus --sync " + r.wid + " key space >/dev/null 2>&1");
  std::vector<double> heard;
  for (int i = 0; i < 25; ++i) heard.push_back(r.listener->rms_over(100ms));
  end_program(r);
  std::ostringstream trace;
  for (double v : heard) trace << ' ' << v;
  const auto loudest = [&](int from, int to) { return *std::max_element(heard.begin() + from, heard.begin() + to); };
  EXPECT_LT(before, 1e-4) << "silent before Space";
  EXPECT_GT(loudest(12, 25), 0.02) << "the note is heard when its step comes:" << trace.str();
  EXPECT_GT(loudest(12, 25), 5 * loudest(7, 10)) << "and not before it:" << trace.str();
}

}  // namespace
}  // namespace app
