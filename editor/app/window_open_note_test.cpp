// The real program under the test's display, driven with xdotool: a note that sounds until the
// next one is dragged by the end of its drawn bar in the clip editor, and the song saved with
// Ctrl+S holds the gate off the drag wrote there.
#include "app/app_clip_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace app {
namespace window_open_note_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

constexpr uint8_t kC3 = 37, kE3 = 41;

TEST(WindowOpenNote, DraggingTheDrawnEndOfANoteThatSoundsOnGivesItAGateOffInTheSavedSong) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  set_window_size(cfg.dir(), 1400, 900);
  const fs::path song = cfg.root() / "open-note.morvane";
  // Voice 1 plays one pattern: C-3 on step 4 sounding on to E-3 on step 12, no gate off between.
  Song start = lib::default_song();
  testing::one_pattern_on_voice_1(start);
  start.pool[0][4 * 4] = kC3, start.pool[0][4 * 12] = kE3;
  if (auto bad = write_song_file(song, start)) FAIL() << *bad;
  const auto note_byte = [&](int step) {
    return shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['pool'][0][" +
                 std::to_string(4 * step) + "])\"");
  };
  ASSERT_EQ(note_byte(9), "0");

  // Where the window paints the clip, the end of the C's bar (at step 12) and three steps left of
  // it: the same App at the same size with the same song lays them out.
  ImRect clip;
  ImVec2 end, to;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    lib::new_song(start);
    d.frames(3);
    clip = testing::timeline_clip_rect(d, clip_ref(0, 0));
    testing::open_from_timeline(d, clip_ref(0, 0));
    const float px = testing::editor(d).roll.px_per_tick;
    const ImVec2 at12 = testing::cell_point(d, 12, kC3);
    end = ImVec2(at12.x - px / 2 - 2, at12.y);
    to = ImVec2(end.x - 3 * px, end.y);
    ASSERT_GT(px, 8.0f) << "steps wide enough to grab";
    ASSERT_TRUE(testing::editor(d).roll.grid_rect.Contains(to)) << "the drag stays in view";
    lib::start_with_default_song();
  }
  ASSERT_GT(clip.GetWidth(), 8.0f);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto bad = start_and_find(cfg.root(), program, w)) FAIL() << *bad;
  if (auto bad = open_song(w, song)) FAIL() << *bad;
  const auto before = settled_shot([&] { return w.shot("open-note-0-song"); });
  ASSERT_TRUE(before);
  // A double-click on the clip opens it in the clip editor (again when a busy machine lost it).
  const auto mouse = [&](const std::string& what) {
    morvane_testing::run_command("xdotool " + what);
    std::this_thread::sleep_for(120ms);
  };
  const int cx = int(clip.Min.x + std::min(12.0f, clip.GetWidth() / 3)), cy = int(clip.GetCenter().y);
  std::optional<deckwork::Image> opened;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    mouse("mousemove --window " + w.id() + " " + std::to_string(cx) + " " + std::to_string(cy));
    mouse("click --repeat 2 --delay 60 1");
    std::this_thread::sleep_for(600ms);
    const auto now = settled_shot([&] { return w.shot("open-note-1-clip"); });
    if (now && changed_in(*before, *now, int(to.x) - 40, int(to.y) - 40, int(end.x) + 40, int(end.y) + 40) > 200)
      opened = now;
  }
  ASSERT_TRUE(opened) << "the clip editor shows the clip";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "open-note-1-clip.png", keep, fs::copy_options::overwrite_existing);

  // The drag from the drawn end, in steps as a hand moves, to three steps left.
  const auto at = [&](ImVec2 p) { return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y))); };
  mouse("mousemove --window " + w.id() + " " + at(ImVec2(end.x - 20, end.y)));
  mouse("mousemove --window " + w.id() + " " + at(end));
  std::this_thread::sleep_for(250ms);
  mouse("mousedown 1");
  for (int i = 1; i <= 6; ++i)
    mouse("mousemove --window " + w.id() + " " + at(ImVec2(end.x + (to.x - end.x) * float(i) / 6, end.y)));
  std::this_thread::sleep_for(200ms);
  mouse("mouseup 1");
  ASSERT_TRUE(wait_for([&] { return w.title() == "*Morvane - open-note.morvane"; }, 5s))
      << "the drag is an edit: " << w.title();
  (void)w.shot("open-note-2-resized");

  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - open-note.morvane"; }, 10s)) << w.title();
  (void)wait_for([&] { return note_byte(9) != "0"; }, 10s, 200ms);
  EXPECT_EQ(note_byte(4), std::to_string(kC3)) << "the note stays";
  EXPECT_EQ(note_byte(9), std::to_string(PatternStep::NOTE_OFF)) << "its gate off five steps on";
  EXPECT_EQ(note_byte(12), std::to_string(kE3)) << "the next note stays";
}

}  // namespace
}  // namespace window_open_note_test
}  // namespace app
