// Keys in the Tracker view of the real App that must not edit what the musician does not mean
// to: a chord that sets off another action (Ctrl + Alt + Z opens History) types nothing into any
// column, and a key edits the row the view shows after the wheel or playback has moved the
// playhead away from the cursor.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "views/tracker/tracker.h"

#include "ui/actions.h"
#include "ui/keys.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace app::tracker_stray_keys_tests {
namespace {

using testing::Driver;
using testing::tr;

constexpr uint32_t kSteps = 128;

// Voice 1 plays one empty 128-step pattern from tick 0; voices 2 and 3 are silent.
void long_clip() {
  lib::edit_song("Setup", [](Song& s) {
    s.pool.assign(1, std::vector<uint8_t>(kSteps * STEP_BYTES, 0));
    s.cmds.assign(1, std::vector<uint8_t>(kSteps * CMD_BYTES, 0));
    s.wheels.clear();
    for (auto& v : s.arrangement) v.clear();
    s.kept.clear();
    for (auto& l : s.automation) l.clear();
    s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 0});
  });
}

std::vector<std::string> labels() { return lib::history_labels().first; }
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> pattern_0() {
  return lib::with_song([](const Song* s) { return std::pair{s->pool[0], s->cmds[0]}; });
}
uint8_t note_at(uint32_t step) { return pattern_0().first[step * STEP_BYTES]; }

void open_tracker(Driver& d) {
  d.frames(2);
  long_clip();
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
}

// History's key moved to another chord for the time of a test (the App's own key store).
struct HistoryOn {
  keys::BindingList before = keys::bindings();
  explicit HistoryOn(keys::KeyChord chord) {
    keys::BindingList l = before;
    l.push_back({keys::Action{keys::kind::History, 0}, chord});
    keys::set_bindings(l);
  }
  ~HistoryOn() { keys::set_bindings(before); }
};

TEST(TrackerStrayKeys, AChordOfAnotherActionTypesNothingInAnyColumn) {
  constexpr uint8_t kCtrlAlt = keys::kCtrl | keys::kAlt;
  struct Case {
    const char* what;
    uint8_t column;
    SDL_Keycode key;
    std::optional<keys::KeyChord> history;  // History's key for the case, else the shipped Ctrl+Alt+Z
    bool types;
  };
  const Case cases[] = {
      {"Ctrl+Alt+Z, History's key, on the note column", 0, SDLK_z, std::nullopt, false},
      {"Ctrl+Alt+C as History's key, on the instrument column", 1, SDLK_c,
       keys::KeyChord{keys::key::C, kCtrlAlt}, false},
      {"Ctrl+Alt+5 as History's key, on the type column", 2, SDLK_5,
       keys::KeyChord{keys::key::Num5, kCtrlAlt}, false},
      {"Ctrl+Alt+A as History's key, on p1", 3, SDLK_a, keys::KeyChord{keys::key::A, kCtrlAlt}, false},
      // A Ctrl + Alt chord no action takes still types, as AltGr sends it.
      {"Ctrl+Alt+Q, no action's key, on the note column", 0, SDLK_q, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    open_tracker(d);
    std::optional<HistoryOn> history;
    if (c.history) history.emplace(*c.history);
    d.key(SDLK_DOWN);
    d.key(SDLK_DOWN);
    for (uint8_t i = 0; i < c.column; ++i) d.key(SDLK_RIGHT);
    ASSERT_EQ(tr(d).cursor.row, 2u);
    ASSERT_EQ(tr(d).cursor.column, c.column);
    const auto before = pattern_0();
    const std::vector<std::string> steps = labels();

    d.key(c.key, KMOD_LCTRL | KMOD_LALT);
    d.frames(2);
    if (c.types) {
      EXPECT_NE(note_at(2), 0) << "a note on row 2";
      EXPECT_EQ(labels().size(), steps.size() + 1);
      continue;
    }
    EXPECT_TRUE(pattern_0() == before) << "the song is unchanged";
    EXPECT_EQ(labels(), steps) << "no undo step, so the redo steps stay";
    EXPECT_EQ(tr(d).cursor.row, 2u);
  }
}

// The playhead truncated to a row, as the view centres on it.
uint32_t focus_row(Driver& d) { return uint32_t(std::trunc(d.app().transport.playhead)); }

TEST(TrackerStrayKeys, AKeyEditsTheRowTheViewShowsWhenTheCursorHasLeftIt) {
  struct Case {
    const char* what;
    std::function<bool(Driver&)> move_the_view_away;
  };
  const Case cases[] = {
      {"the wheel moved the playhead down",
       [](Driver& d) {
         const tracker::Geometry& g = tr(d).geo;
         d.move(ImVec2(g.x0 + 9 * g.ch + 8, g.yf + 2 * g.rh));
         d.frame();
         for (int i = 0; i < 200 && tr(d).cursor_box && d.app().transport.playhead < kSteps - 8; ++i) {
           d.wheel(-1);
           d.frames(2);
         }
         return !tr(d).cursor_box.has_value();
       }},
      {"Play, then Space again once the view has left the cursor",
       [](Driver& d) {
         d.key(SDLK_SPACE);
         const bool left = d.frames_until([&] { return !tr(d).cursor_box.has_value(); }, 20000);
         d.key(SDLK_SPACE);
         d.frames_until([] { return lib::transport_state() != lib::PlayState::playing; });
         d.frames(3);
         return left;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    open_tracker(d);
    for (int i = 0; i < 3; ++i) d.key(SDLK_DOWN);
    ASSERT_EQ(tr(d).cursor.row, 3u);
    ASSERT_TRUE(tr(d).cursor_box);
    ASSERT_TRUE(c.move_the_view_away(d)) << "the cursor box has left the view";
    ASSERT_FALSE(tr(d).cursor_box) << "no cursor box is drawn";
    const uint32_t shown = focus_row(d);
    ASSERT_GT(shown, 3u);
    ASSERT_LT(shown, kSteps - 1);

    d.key(SDLK_q);
    d.frames(2);
    EXPECT_EQ(note_at(3), 0) << "the cursor's old row, out of view, is untouched";
    EXPECT_NE(note_at(shown), 0) << "the note goes on the focus row " << shown;
    EXPECT_EQ(labels().back(), "Enter note");
    EXPECT_EQ(tr(d).cursor.row, shown + 1) << "and the cursor moves on a row from there";
    EXPECT_TRUE(tr(d).cursor_box) << "where the view shows it";
  }
}

}  // namespace
}  // namespace app::tracker_stray_keys_tests
