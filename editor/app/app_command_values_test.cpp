// A command's values in the real App: the Tracker's + and - keys on a VIB skip the values the
// player build refuses, a kind typed over a command keeps only values it plays, and the values last given to
// a command kind in the Tracker start that kind's new commands in the clip editor's entry list and on the
// timeline.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/tracker_testing.h"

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

using testing::Cmd;
using testing::cmd_bytes;
using testing::Driver;
using testing::history;
using testing::put_cursor;
using testing::song_now;

// Voice 1 plays a 32-step pattern of its own from tick 0 (pattern 0), no commands; voice 1's
// automation lane holds a VIB at tick 24 (so the timeline shows a VIB track); tempo 6, no swing.
void one_clip(Song& s) {
  testing::one_pattern_on_voice_1(s);
  s.automation[0].push_back(LaneEvent{24, CMD_VIB, 0x88, 0x58});
  s.params.speed = 6;
  s.params.swing = 0;
}

void open_tracker(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", one_clip);
  testing::show_tracker(d);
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
      const std::size_t steps = history().size();
      d.key(c.key);
      d.frame();
      EXPECT_EQ(cmd_bytes(0, 2), want);
      EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
      EXPECT_EQ(history().size(), steps + (want != before ? 1 : 0));
      before = want;
    }
  }
}

// A kind typed over another command keeps that command's values only where the new kind plays
// them: AD. 00 00 under an E is a VIB with a leg of 0 frames, which the player build refuses, so
// the VIB starts on its own new values.
TEST(AppCommandValues, AKindTypedOverACommandWhoseValuesItCannotPlayStartsOnItsNewValues) {
  Driver d;
  open_tracker(d);
  lib::set_step_command(0, 4, CMD_AD, 0, 0);
  lib::record_undo_step("AD.");
  ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
  put_cursor(d, 0, 2, 4);
  d.key(SDLK_e);
  d.frame();
  EXPECT_EQ(cmd_bytes(0, 4), (Cmd{CMD_VIB, 0x88, 0x58}));
  EXPECT_EQ(history().back(), "Set command");
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  // Values the new kind plays stay: AD. 84 40 under an E is VIB 84 40.
  lib::set_step_command(0, 6, CMD_AD, 0x84, 0x40);
  lib::record_undo_step("AD.");
  put_cursor(d, 0, 2, 6);
  d.key(SDLK_e);
  d.frame();
  EXPECT_EQ(cmd_bytes(0, 6), (Cmd{CMD_VIB, 0x84, 0x40}));
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

// The track row of a lane's command kind on the timeline, and the screen x of a tick.
std::optional<ImRect> track_rect(Driver& d, std::size_t lane, uint8_t kind) {
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 origin(s.timeline_rect.Min.x + s.lane.header_width,
                      s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  const auto off = s.lane.row_offsets(s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == timeline::TimelineRow{3, kind, lane})
      return ImRect(ImVec2(origin.x, origin.y + off[i]),
                    ImVec2(s.timeline_rect.Max.x, origin.y + off[i + 1]));
  return std::nullopt;
}
float tick_x(Driver& d, double tick) {
  timeline::TimelineState& s = *d.app().timeline;
  return s.lane.tick_to_x(s.timeline_rect.Min.x + s.lane.header_width, tick);
}

// A VIB typed in the Tracker: its values start the next VIB made in the timeline (a double-click
// on the VIB track) and in the clip editor's entry list, which otherwise start on 88 58.
TEST(AppCommandValues, ValuesTypedInTheTrackerStartTheTimelinesAndTheClipEditorsNewCommands) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 2, 4);
  d.key(SDLK_e);
  ASSERT_EQ(cmd_bytes(0, 4), (Cmd{CMD_VIB, 0x88, 0x58}));
  put_cursor(d, 0, 3, 4);
  d.key(SDLK_8);
  d.key(SDLK_4);
  put_cursor(d, 0, 4, 4);
  d.key(SDLK_4);  // 84, a following depth of 132: refused, it leads the next digit
  d.key(SDLK_0);
  ASSERT_EQ(cmd_bytes(0, 4), (Cmd{CMD_VIB, 0x84, 0x40}));

  // Back to the timeline, voice 1's lane open on its VIB track.
  ASSERT_TRUE(d.click("Tracker"));
  d.app().settings.snap = false;
  d.app().timeline->headers.lane_open[0] = true;
  d.app().timeline->seen_generation = UINT32_MAX;
  d.frames(30);
  const auto track = track_rect(d, 0, CMD_VIB);
  ASSERT_TRUE(track) << "voice 1's lane shows its VIB track";
  testing::double_click_at(d, ImVec2(tick_x(d, 40) + 0.5f, track->GetCenter().y));
  d.frames(2);
  std::optional<LaneEvent> added;
  const Song after = song_now();
  for (const LaneEvent& e : after.automation[0])
    if (e.tick != 24) added = e;
  ASSERT_TRUE(added) << "the double-click added a VIB";
  EXPECT_EQ(added->kind, CMD_VIB);
  EXPECT_EQ((Cmd{added->kind, added->p1, added->p2}), (Cmd{CMD_VIB, 0x84, 0x40}));
  EXPECT_EQ(history().back(), "Add automation lane event");

  // The clip editor's entry list on clip step 20's empty CMD cell.
  d.app().settings.clip_rows = {true, false, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(30);
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  const ImVec2 cell(roll.grid_rect.Min.x + float((20 + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                    roll.lane_rect.Min.y + row_h * 0.5f);
  testing::double_click_at(d, cell);
  d.frames(2);
  ASSERT_TRUE(testing::editor(d).lane.entry) << "the double-click opened the entry list";
  std::optional<ImRect> vib;
  for (const auto& [t, r] : testing::editor(d).menu_rects)
    if (t == "VIB  Vibrato") vib = r;
  ASSERT_TRUE(vib) << "the list offers VIB";
  d.click_at(vib->GetCenter());
  d.frames(2);
  EXPECT_EQ(cmd_bytes(0, 20), (Cmd{CMD_VIB, 0x84, 0x40}));
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

}  // namespace
}  // namespace app::command_values_tests
