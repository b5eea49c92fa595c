// Where the keys go across a switch between the DAW and the Tracker view on the real App: notes
// picked in the clip editor before the switch stay as they are while the Tracker's keys act in
// the Tracker, whichever way the Tracker was brought up.
#include "app/app_clip_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <functional>

namespace app::tracker_switch_keys_tests {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

std::vector<uint8_t> v1_pattern() {
  const Song s = song_now();
  return s.pool.at(s.arrangement.at(0).at(0).seq);
}

// A new song whose V1 clip is open in the clip editor with two notes drawn and both picked by
// Ctrl+A; the last press was in the roll, so the clip editor has the keys.
struct PickedInRoll {
  testing::TempConfig cfg;
  Driver d{cfg.dir(), {1920, 1440}};

  PickedInRoll() {
    d.frames(2);
    PendingRequest fresh;
    fresh.kind = SongRequest::NewSong;
    d.app().open_or_new_song(fresh, &d.host());
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    const int p0 = int(testing::editor(d).roll.top_pitch) - 6;
    testing::double_click_at(d, testing::cell_point(d, 0, p0));
    d.frames(30);
    testing::double_click_at(d, testing::cell_point(d, 4, p0));
    d.frames(30);
    d.key(SDLK_a, KMOD_LCTRL);
    d.frame();
  }
};

struct Switch {
  const char* how;
  std::function<void(Driver&)> to_tracker;
};

// Stores the Tracker view (with the clip editor below it) on page key 4 and goes back to the DAW
// view with the notes still picked and the roll pressed last.
void store_tracker_page(Driver& d) {
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  testing::store_page(d, 3);
  ASSERT_TRUE(d.click("DAW"));
  d.frames(2);
}

const Switch kSwitches[] = {
    {"the toolbar's switch",
     [](Driver& d) {
       ASSERT_TRUE(d.click("Tracker"));
       d.frames(3);
     }},
    {"the page key", [](Driver& d) { testing::page_key(d, 3); }},
    {"the View menu's page entry",
     [](Driver& d) {
       d.app().requests.run(keys::Action{keys::kind::Page, 3});
       d.frames(3);
     }},
};

struct KeyCase {
  const char* name;
  SDL_Keycode key;
  uint16_t mods;
  uint32_t cursor_row;                 // where the Tracker's cursor stands after the key
  std::vector<std::string> new_steps;  // the history steps the key adds
};

TEST(AppTrackerSwitchKeys, TheTrackersKeysActInTheTrackerAloneAfterASwitchFromTheClipEditor) {
  const KeyCase keys_cases[] = {
      {"Up", SDLK_UP, 0, 3, {}},
      {"Down", SDLK_DOWN, 0, 5, {}},
      {"Shift+Up", SDLK_UP, KMOD_LSHIFT, 3, {}},  // the block grows up a row
      {"Delete", SDLK_DELETE, 0, 4, {}},          // an empty cell of V2: nothing to clear
      {"Ctrl+D", SDLK_d, KMOD_LCTRL, 4, {}},
      {"Ctrl+V", SDLK_v, KMOD_LCTRL, 4, {}},
      {"Ctrl+X", SDLK_x, KMOD_LCTRL, 4, {}},
  };
  for (const Switch& sw : kSwitches) {
    for (const KeyCase& k : keys_cases) {
      SCOPED_TRACE(std::string(sw.how) + ", " + k.name);
      PickedInRoll p;
      Driver& d = p.d;
      ASSERT_EQ(d.app().selection.picks[0].size(), 2u) << "both notes picked";
      ASSERT_NE(d.app().tabs.focus_region, 0) << "the roll was pressed last";
      if (std::string(sw.how) != "the toolbar's switch") store_tracker_page(d);
      ASSERT_EQ(d.app().tabs.view, EditorMode::Daw);
      sw.to_tracker(d);
      ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
      d.app().tracker->cursor = {1, 0, 4};
      d.app().transport.playhead = 4;
      d.frame();
      const std::vector<uint8_t> before = v1_pattern();
      std::vector<std::string> steps = history();
      d.key(k.key, k.mods);
      d.frames(2);
      EXPECT_EQ(v1_pattern(), before) << "V1's notes stay where they were";
      steps.insert(steps.end(), k.new_steps.begin(), k.new_steps.end());
      EXPECT_EQ(history(), steps);
      EXPECT_EQ(d.app().tracker->cursor.voice, 1u);
      EXPECT_EQ(d.app().tracker->cursor.row, k.cursor_row) << "the Tracker acted";
    }
  }
}

}  // namespace
}  // namespace app::tracker_switch_keys_tests
