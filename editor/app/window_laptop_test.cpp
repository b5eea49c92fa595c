// The real program under the test's display in a laptop's 1366 x 768 window, driven with xdotool:
// the song opened with Ctrl+O and a clip opened with a double-click on the timeline; in the
// window's pixels the piano roll shows at least a dozen note rows of 10 pixels, each with the
// name of the computer key that plays it drawn on its key.
#include "app/app_clip_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// A note row of the roll with a key name, as the same App at the same size lays it out: the
// middle of the row, and whether its key is a black one (light letters) or a white one (dark).
struct NamedRow {
  float y = 0;
  bool black = false;
};

// Whether a key name's letters show at the left end of a row's key: a few pixels as dark as
// text on a white key, or as light as text on a black key, where the name is drawn.
int name_ink(const deckwork::Image& shot, float keys_left, const NamedRow& row) {
  int ink = 0;
  for (int y = int(row.y) - 3; y <= int(row.y) + 3; ++y)
    for (int x = int(keys_left) + 3; x <= int(keys_left) + 13; ++x) {
      const uint32_t p = pixel(shot, x, y);
      const uint8_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      ink += row.black ? std::min({r, g, b}) > 120 : brightest(p) < 110;
    }
  return ink;
}
bool name_shows(const deckwork::Image& shot, float keys_left, const NamedRow& row) {
  return name_ink(shot, keys_left, row) >= 3;
}

TEST(WindowLaptop, AClipOpenedAt1366x768ShowsADozenNamedNoteRows) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  set_window_size(cfg.dir(), 1366, 768);
  const fs::path song = cfg.root() / "laptop.morvane";
  if (auto bad = write_song_file(song, lib::default_song())) FAIL() << *bad;

  // Where the window paints voice 1's first clip, then the roll's rows that have key names.
  ImVec2 clip;
  float keys_left = 0, row_height = 0;
  std::vector<NamedRow> rows;
  {
    testing::Driver d(cfg.dir(), ImVec2(1366, 768));
    d.frames(3);
    ASSERT_TRUE(d.open_song_file(song));
    d.frames(3);
    const ImRect c = testing::timeline_clip_rect(d, clip_ref(0, 0));
    ASSERT_GT(c.GetWidth(), 8.0f) << "voice 1's clip on the timeline";
    clip = ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y);
    testing::open_from_timeline(d, clip_ref(0, 0));
    d.frames(4);
    const piano_roll::PianoRoll& roll = testing::editor(d).roll;
    const ImRect& g = roll.grid_rect;
    keys_left = g.Min.x - roll.keys_width;
    row_height = roll.row_height;
    for (const auto& [pitch, name] : roll.key_labels) {
      const float top = g.Min.y + (roll.top_pitch - float(pitch)) * roll.row_height;
      if (top < g.Min.y || top + roll.row_height > g.Max.y) continue;
      const int pc = (pitch - 1) % 12;  // note 1 is C-0
      rows.push_back({top + roll.row_height / 2, pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10});
    }
    lib::start_with_default_song();
  }
  ASSERT_GE(row_height, 10.0f);
  ASSERT_GE(rows.size(), 12u) << "the App lays out a dozen named rows";

  Running program;
  ProgramWindow w(morvane_testing::picture_dir());
  if (auto bad = start_and_find(cfg.root(), program, w)) FAIL() << *bad;
  ASSERT_EQ(w.width(), 1366);
  ASSERT_EQ(w.height(), 768);
  if (auto bad = open_song(w, song)) FAIL() << *bad;
  (void)shell("xdotool mousemove --window " + w.id() + " " + std::to_string(int(clip.x)) + " " +
              std::to_string(int(clip.y)));
  std::this_thread::sleep_for(250ms);
  (void)shell("xdotool click --repeat 2 --delay 90 1");
  int named = 0;
  std::string missing;
  const bool shown = wait_for(
      [&] {
        const std::optional<deckwork::Image> shot = w.shot("laptop_clip");
        if (!shot) return false;
        named = 0;
        missing.clear();
        for (const NamedRow& r : rows) {
          const bool ok = name_shows(*shot, keys_left, r);
          named += ok;
          if (!ok) missing += " " + std::to_string(int(r.y)) + (r.black ? "b" : "w") + std::to_string(name_ink(*shot, keys_left, r));
        }
        return named == int(rows.size());
      },
      10s, 300ms);
  EXPECT_TRUE(shown) << named << " of " << rows.size() << " rows show their key names (missing at y:"
                     << missing << "); the window's shot is " << (morvane_testing::picture_dir() / "laptop_clip.png").string();
}

}  // namespace
}  // namespace app
