// A command's values in the real App: the Tracker's + and - keys on a VIB skip the values the
// player build refuses.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"

#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace app::command_values_tests {
namespace {

using testing::Driver;
using Cmd = std::array<uint8_t, 3>;

std::vector<std::string> labels() { return lib::history_labels().first; }
Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}
Cmd cmd_bytes(uint8_t pattern, uint32_t step) {
  const auto c = song_now().pattern_command(pattern, step);
  return c ? Cmd{c->kind, c->p1, c->p2} : Cmd{};
}
tracker::TrackerState& tr(Driver& d) { return *d.app().tracker; }

void put_cursor(Driver& d, uint8_t voice, uint8_t column, uint32_t row) {
  tr(d).cursor = {voice, column, row};
  d.app().transport.playhead = row;
  d.frame();
}

// Voice 1 plays a 32-step pattern of its own from tick 0 (pattern 0), no commands; voice 1's
// automation lane holds a VIB at tick 24 (so the timeline shows a VIB track); tempo 6, no swing.
void one_clip(Song& s) {
  s.pool.assign(1, std::vector<uint8_t>(32 * 4, 0));
  s.cmds.assign(1, std::vector<uint8_t>(32 * 3, 0));
  s.wheels.clear();
  for (auto& v : s.arrangement) v.clear();
  s.kept.clear();
  for (auto& l : s.automation) l.clear();
  s.automation[0].push_back(LaneEvent{24, CMD_VIB, 0x88, 0x58});
  s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 0});
  s.params.speed = 6;
  s.params.swing = 0;
}

void open_tracker(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", one_clip);
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
}

// The + and - keys on a VIB's leg (p1: the follow bit and a leg of 2 to 127 frames) and depth
// (p2: at most 127 where it follows the note) never reach a value the player build refuses: the
// song builds after every key, and with no value left in the key's direction nothing changes.
TEST(AppCommandValues, StepKeysOnAVibratoSkipValuesThePlayerBuildRefuses) {
  struct Case {
    const char* what;
    Cmd start;
    uint8_t column;  // 3 p1, 4 p2
    SDL_Keycode key;
    std::vector<Cmd> after;  // the cell after each press
  };
  const std::vector<Case> cases = {
      {"+ on a following depth of 127: none above it follows",
       {CMD_VIB, 0x84, 0x7F},
       4,
       SDLK_KP_PLUS,
       {{CMD_VIB, 0x84, 0x7F}}},
      {"+ on a depth of 127 of its own: 128",
       {CMD_VIB, 0x04, 0x7F},
       4,
       SDLK_KP_PLUS,
       {{CMD_VIB, 0x04, 0x80}}},
      {"- on a following leg of 2: legs of 1 and 0 passed over, down to 7F",
       {CMD_VIB, 0x82, 0x20},
       3,
       SDLK_MINUS,
       {{CMD_VIB, 0x7F, 0x20}}},
      {"- on a leg of 3: 2, then nothing below it",
       {CMD_VIB, 0x03, 0x20},
       3,
       SDLK_MINUS,
       {{CMD_VIB, 0x02, 0x20}, {CMD_VIB, 0x02, 0x20}}},
      {"+ on a leg of 127: 80 and 81 passed over, 82",
       {CMD_VIB, 0x7F, 0x20},
       3,
       SDLK_KP_PLUS,
       {{CMD_VIB, 0x82, 0x20}}},
  };
  Driver d;
  open_tracker(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib::edit_song("Setup", one_clip);
    lib::set_step_command(0, 2, c.start[0], c.start[1], c.start[2]);
    lib::record_undo_step("VIB");
    ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
    put_cursor(d, 0, c.column, 2);
    Cmd before = c.start;
    for (const Cmd& want : c.after) {
      const std::size_t steps = labels().size();
      d.key(c.key);
      d.frame();
      EXPECT_EQ(cmd_bytes(0, 2), want);
      EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
      EXPECT_EQ(labels().size(), steps + (want != before ? 1 : 0));
      before = want;
    }
  }
}

}  // namespace
}  // namespace app::command_values_tests
