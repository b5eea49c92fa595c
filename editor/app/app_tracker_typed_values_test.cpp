// Hex digits typed into the Tracker's command values, driven through the real App's keys: each
// digit rolls in from the right ((old AND $0F) x 16 + digit; a digit refused leads the next one
// typed in the cell, so the last two digits typed make the value). A value the song or its player
// build cannot play is refused with the reason on the status line and the cell left as it is; so
// the song stays one the player builds, and Save then File > Open keep every command as the screen
// showed it.
#include "app/app_testing.h"
#include "app/curve_testing.h"
#include "app/tracker_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::tracker_typed_values_tests {
namespace {

using testing::Cmd;
using testing::cmd_bytes;
using testing::Driver;
using testing::history;
using testing::put_cursor;
using testing::song_now;
using testing::TempConfig;
using testing::tr;

std::optional<LaneEvent> lane_event(uint8_t lane, uint16_t tick) {
  const Song s = song_now();
  for (const LaneEvent& e : s.automation[lane])
    if (e.tick == tick) return e;
  return std::nullopt;
}

// Voices 1 and 2 each play a 32-step pattern of their own from tick 0 (patterns 0 and 1), no
// commands and no automation events; tempo 6 with no swing; a speed table of two entries.
void two_clips() {
  lib::edit_song("Setup", [](Song& s) {
    testing::one_pattern_on_voices_1_and_2(s);
    s.speeds = {{0, 0x20}, {0, 0x40}};
  });
}

void open_tracker(Driver& d) {
  d.frames(2);
  two_clips();
  testing::show_tracker(d);
}

struct Typed {
  SDL_Keycode key;
  Cmd after;                // the step's command after the digit
  bool taken;               // the digit was written: one "Set command value" step
  std::string status;       // the status line after it ("" for none)
};

TEST(AppTrackerTypedValues, DigitsRollInAndAValueTheSongOrItsPlayerCannotPlayIsRefusedWithItsReason) {
  struct Case {
    std::string_view what;
    Cmd start;
    uint8_t column;  // 3 p1, 4 p2
    std::vector<Typed> typed;
    // Voice 2's step 20 holds a SWG that changes the swing.
    bool swing_elsewhere = false;
  };
  const std::string tmp_swg =
      "No TMP here: a song changes its tempo with TMP or its swing with SWG, not both, and this one "
      "already changes the swing.";
  const std::string rpt_kind = "No RPT here: kind 46, and an RPT's is 1 wave, 2 pulse or 3 filter.";
  const std::string fx_kind = "No FX. here: kind 14, and FX. takes kinds 0 to 3 (a vibrato is a VIB).";
  auto vib = [](const std::string& why) { return "No VIB here: " + why + " (the Vibrato takes 0 to 127)."; };
  auto leg = [](const std::string& legs) {
    return "No VIB here: a leg of " + legs + " (the Vibrato takes 2 to 127).";
  };
  auto tempo = [](int t) { return "No TMP here: a tempo of " + std::to_string(t) + " (TMP takes 1 to 15)."; };
  const std::vector<Case> cases = {
      {"RPT kinds are 1 to 3: 2E and E0 refused; 0 then 3 make 03",
       {CMD_RPT, 2, 0},
       3,
       {{SDLK_e, {CMD_RPT, 2, 0}, false, rpt_kind},
        {SDLK_0,
         {CMD_RPT, 2, 0},
         false,
         "No RPT here: kind 224, and an RPT's is 1 wave, 2 pulse or 3 filter."},
        {SDLK_3, {CMD_RPT, 3, 0}, true, ""}}},
      {"FX. kinds are 0 to 3: 0E, E0 and 04 refused, then 02 taken",
       {CMD_FX, 0, 1},
       3,
       {{SDLK_e, {CMD_FX, 0, 1}, false, fx_kind},
        {SDLK_0,
         {CMD_FX, 0, 1},
         false,
         "No FX. here: kind 224, and FX. takes kinds 0 to 3 (a vibrato is a VIB)."},
        {SDLK_4,
         {CMD_FX, 0, 1},
         false,
         "No FX. here: kind 4, and FX. takes kinds 0 to 3 (a vibrato is a VIB)."},
        {SDLK_0,
         {CMD_FX, 0, 1},
         false,
         "No FX. here: kind 64, and FX. takes kinds 0 to 3 (a vibrato is a VIB)."},
        {SDLK_2, {CMD_FX, 2, 1}, true, ""}}},
      {"FX. entries 15 and 50 of a two-entry table refused; 0 then 2 make entry 2",
       {CMD_FX, 2, 1},
       4,
       {{SDLK_5,
         {CMD_FX, 2, 1},
         false,
         "No FX. here: speed-table entry 21, and the song's speed table holds 2."},
        {SDLK_0,
         {CMD_FX, 2, 1},
         false,
         "No FX. here: speed-table entry 80, and the song's speed table holds 2."},
        {SDLK_2, {CMD_FX, 2, 2}, true, ""}}},
      {"VIB legs of 0 and 1 frames (80, 01) are refused; the last two digits typed, 14, are taken",
       {CMD_VIB, 0x88, 0x58},
       3,
       {{SDLK_0, {CMD_VIB, 0x88, 0x58}, false, leg("0 frames")},
        {SDLK_1, {CMD_VIB, 0x88, 0x58}, false, leg("1 frame")},
        {SDLK_4, {CMD_VIB, 0x14, 0x58}, true, ""}}},
      {"8 then 4 over VIB 88: a leg of 4 frames with the depth following",
       {CMD_VIB, 0x88, 0x58},
       3,
       {{SDLK_8, {CMD_VIB, 0x88, 0x58}, true, ""}, {SDLK_4, {CMD_VIB, 0x84, 0x58}, true, ""}}},
      {"a VIB depth that follows the note is at most 7F: 89 and 90 refused, 0 then 7 make 07",
       {CMD_VIB, 0x84, 0x58},
       4,
       {{SDLK_9, {CMD_VIB, 0x84, 0x58}, false, vib("a following depth of 137")},
        {SDLK_0, {CMD_VIB, 0x84, 0x58}, false, vib("a following depth of 144")},
        {SDLK_7, {CMD_VIB, 0x84, 0x07}, true, ""}}},
      {"VOL is 0 to 15: 1 gives VOL 01, then 0 would give VOL 10 and is refused",
       {CMD_VOL, 0, 0},
       3,
       {{SDLK_1, {CMD_VOL, 1, 0}, true, ""},
        {SDLK_0, {CMD_VOL, 1, 0}, false, "No VOL here: a volume of 16 (VOL takes 0 to 15)."}}},
      {"a FLT mode is 0 to 8: 09 refused",
       {CMD_FLT, 0xF1, 0},
       4,
       {{SDLK_9, {CMD_FLT, 0xF1, 0}, false, "No FLT here: a filter mode of 9 (FLT takes 0 to 8)."},
        {SDLK_8, {CMD_FLT, 0xF1, 0}, false, "No FLT here: a filter mode of 152 (FLT takes 0 to 8)."}}},
      {"TMP 60 is past 15; TMP 08 would change the tempo of a song whose SWG changes the swing; 80 "
       "past 15; 0 then 6 make 06",
       {CMD_TMP, 6, 0},
       3,
       {{SDLK_0, {CMD_TMP, 6, 0}, false, tempo(96)},
        {SDLK_8, {CMD_TMP, 6, 0}, false, tmp_swg},
        {SDLK_0, {CMD_TMP, 6, 0}, false, tempo(128)},
        {SDLK_6, {CMD_TMP, 6, 0}, true, ""}},
       true},
      {"TMP with no SWG in the song: 0 then 8 make 08; 8F is past 15",
       {CMD_TMP, 6, 0},
       3,
       {{SDLK_0, {CMD_TMP, 6, 0}, false, tempo(96)},
        {SDLK_8, {CMD_TMP, 8, 0}, true, ""},
        {SDLK_f, {CMD_TMP, 8, 0}, false, tempo(143)}}},
      {"TMP 01 makes ticks of one frame, shorter than the player counts; 10 is past 15; 0 then 2 make 02",
       {CMD_TMP, 6, 0},
       3,
       {{SDLK_0, {CMD_TMP, 6, 0}, false, tempo(96)},
        {SDLK_1,
         {CMD_TMP, 6, 0},
         false,
         "No TMP here: a tick must last at least 2 frames, and TMP 01 in clip 00 (voice 1, tick 2) makes it "
         "1 "
         "frame. Raise that TMP to 2."},
        {SDLK_0, {CMD_TMP, 6, 0}, false, tempo(16)},
        {SDLK_2, {CMD_TMP, 2, 0}, true, ""}}},
      {"ADS takes every byte: both digits roll in",
       {CMD_ADS, 0x3A, 0x9F},
       3,
       {{SDLK_7, {CMD_ADS, 0xA7, 0x9F}, true, ""}, {SDLK_f, {CMD_ADS, 0x7F, 0x9F}, true, ""}}},
  };
  Driver d;
  open_tracker(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    two_clips();
    lib::set_step_command(0, 2, c.start[0], c.start[1], c.start[2]);
    if (c.swing_elsewhere) lib::set_step_command(1, 20, CMD_SWG, 0x12, 0x00);
    lib::record_undo_step("Commands");
    ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
    put_cursor(d, 0, 0, 2);  // a digit the case before refused in the cell is forgotten
    put_cursor(d, 0, c.column, 2);
    for (const Typed& t : c.typed) {
      SCOPED_TRACE(SDL_GetKeyName(t.key));
      d.app().status.clear();
      const std::size_t steps = history().size();
      d.key(t.key);
      EXPECT_EQ(cmd_bytes(0, 2), t.after);
      if (t.status.empty()) {
        EXPECT_FALSE(d.app().status.message()) << d.app().status.message()->text;
      } else {
        ASSERT_TRUE(d.app().status.message());
        EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
        EXPECT_EQ(d.app().status.message()->text, t.status);
      }
      if (!t.taken) {
        EXPECT_EQ(history().size(), steps) << "a digit not taken records no step";
      } else {
        ASSERT_EQ(history().size(), steps + 1);
        EXPECT_EQ(history().back(), "Set command value");
      }
      EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
    }
  }
}

// A command's kind typed over another keeps the values where the new kind takes them, and gives
// the new kind its defaults where it does not: the song still builds.
TEST(AppTrackerTypedValues, AKindTypedOverAnotherKeepsOnlyValuesItTakes) {
  struct Case {
    std::string_view what;
    Cmd start;
    SDL_Keycode key;
    uint8_t kind;
    bool kept;  // the old values stay; else the new kind's defaults
  };
  const std::vector<Case> cases = {
      {"FX. over TMP 0A: no FX. slides by kind 10", {CMD_TMP, 0x0A, 0}, SDLK_b, CMD_FX, false},
      {"TMP over VOL 08: a tempo of 8 is one", {CMD_VOL, 0x08, 0}, SDLK_1, CMD_TMP, true},
      {"VOL over TMP 0F: a volume of 15 is one", {CMD_TMP, 0x0F, 0}, SDLK_2, CMD_VOL, true},
  };
  Driver d;
  open_tracker(d);
  uint32_t row = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    two_clips();
    row += 2;  // a cell of its own, where no kind typed before is remembered
    lib::set_step_command(0, uint8_t(row), c.start[0], c.start[1], c.start[2]);
    lib::record_undo_step("Commands");
    ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
    put_cursor(d, 0, 2, row);
    const std::size_t steps = history().size();
    d.key(c.key);
    const Cmd after = cmd_bytes(0, row);
    EXPECT_EQ(after[0], c.kind);
    const auto defaults = song_now().command_defaults(c.kind);
    const Cmd want =
        c.kept ? Cmd{c.kind, c.start[1], c.start[2]} : Cmd{c.kind, defaults.first, defaults.second};
    EXPECT_EQ(after, want);
    EXPECT_TRUE(song_now().command_valid(after[0], after[1], after[2]));
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Set command");
    d.frames(2);
    EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  }
}

// An automation lane's event takes its digits by the same rules.
TEST(AppTrackerTypedValues, LaneEventDigitsTakeOnlyValuesTheSongTakes) {
  Driver d;
  open_tracker(d);
  tr(d).show_automation = true;
  lib::set_lane_event("Add automation lane event", 0, 2, lib::LaneEventValue{CMD_FX, 0, 1});
  d.frame();
  put_cursor(d, 0, 6, 2);
  const std::size_t steps = history().size();
  d.key(SDLK_e);
  ASSERT_TRUE(lane_event(0, 2));
  EXPECT_EQ(lane_event(0, 2)->p1, 0) << "FX. kind 0E refused";
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->text,
            "No FX. here: kind 14, and FX. takes kinds 0 to 3 (a vibrato is a VIB).");
  d.key(SDLK_0);
  EXPECT_EQ(lane_event(0, 2)->p1, 0) << "E0 refused";
  EXPECT_EQ(history().size(), steps) << "a refused digit records no step";
  d.app().status.clear();
  d.key(SDLK_1);
  EXPECT_EQ(lane_event(0, 2)->p1, 1) << "0 then 1: 01, a slide up";
  EXPECT_FALSE(d.app().status.message());
  d.key(SDLK_3);
  EXPECT_EQ(lane_event(0, 2)->p1, 1) << "13 refused";
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->text,
            "No FX. here: kind 19, and FX. takes kinds 0 to 3 (a vibrato is a VIB).");
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit automation lane event");
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

// A program number of two digits whose first digit alone names no program the command takes: the
// first digit is kept and leads the second, so the two make the number.
TEST(AppTrackerTypedValues, AFirstDigitNotTakenLeadsTheSecond) {
  Driver d;
  open_tracker(d);
  testing::curve_song(2, {CurveSet{0x800}}, 0);
  // Lane 12 (hex): a copy of instrument 00's pulse curve; lanes 1 and 2 hold no pulse curve.
  lib::edit_song("Lane 12", [](Song& s) {
    const Lane pulse = s.lanes[s.instr_lanes[0][2]];
    while (s.lanes.size() <= 0x12) s.lanes.push_back(Lane{});
    s.lanes[0x12] = pulse;
  });
  const std::vector<uint8_t> targets = song_now().repoint_targets(2);
  ASSERT_NE(std::find(targets.begin(), targets.end(), 0x12), targets.end());
  ASSERT_EQ(std::find(targets.begin(), targets.end(), 1), targets.end());
  ASSERT_EQ(std::find(targets.begin(), targets.end(), 2), targets.end());
  lib::set_step_command(0, 2, CMD_RPT, 2, 0);
  lib::record_undo_step("RPT");
  put_cursor(d, 0, 4, 2);
  const std::size_t steps = history().size();
  d.key(SDLK_1);
  EXPECT_EQ(cmd_bytes(0, 2), (Cmd{CMD_RPT, 2, 0})) << "no pulse program 01";
  EXPECT_EQ(history().size(), steps);
  d.key(SDLK_2);
  EXPECT_EQ(cmd_bytes(0, 2), (Cmd{CMD_RPT, 2, 0x12})) << "1 then 2: program 12";
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  // A first digit not taken, then the cursor away and back: the digit is forgotten.
  lib::set_step_command(0, 2, CMD_RPT, 2, 0);
  lib::record_undo_step("RPT");
  d.key(SDLK_1);
  put_cursor(d, 0, 3, 2);
  put_cursor(d, 0, 4, 2);
  d.key(SDLK_2);
  EXPECT_EQ(cmd_bytes(0, 2), (Cmd{CMD_RPT, 2, 0})) << "2 alone names no pulse program";
}

// The keys the random run found: an RPT's kind typed E then 1 over 2, and then a pulse curve's lane as its
// program. What the Tracker shows after them is what Save and File > Open give back.
TEST(AppTrackerTypedValues, SaveAndOpenKeepTheTypedCommandAsShown) {
  TempConfig cfg;
  Driver d;
  open_tracker(d);
  // Instrument 00's pulse curve, a lane numbered by one hex digit: the program the RPT names.
  testing::curve_song(2, {CurveSet{0x800}}, 0);
  const uint16_t curve = lib::with_song([](const Song* s) { return s->instr_lanes[0][2]; });
  ASSERT_GT(curve, 0);
  ASSERT_LT(curve, 16);
  lib::set_step_command(0, 2, CMD_RPT, 2, 0);
  lib::record_undo_step("RPT");
  put_cursor(d, 0, 3, 2);
  d.key(SDLK_e);
  d.key(SDLK_1);
  put_cursor(d, 0, 4, 2);
  d.key(curve < 10 ? SDL_Keycode(SDLK_0 + curve) : SDL_Keycode(SDLK_a + curve - 10));
  const Cmd shown = cmd_bytes(0, 2);
  EXPECT_EQ(shown, (Cmd{CMD_RPT, 2, uint8_t(curve)}))
      << "E, 1 and RPT 1 with no program refused; the pulse program re-pointed at the curve";
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  const std::filesystem::path file = cfg.root() / "typed.morvane";
  d.app().files.song_path = file;
  d.key(SDLK_s, KMOD_LCTRL);
  d.frames(2);
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(d.open_song_file(file));
  EXPECT_EQ(cmd_bytes(0, 2), shown) << "the command read back as the screen showed it";
}

}  // namespace
}  // namespace app::tracker_typed_values_tests
