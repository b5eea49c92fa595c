// Pasted block and lane texts held to what the song and its player take, through the real App's
// Ctrl+V: a block from a text editor or another song (a VBC or ARP naming a lane this song fills
// otherwise, bytes no song holds) is refused whole with C02 naming its first row that does not
// fit, and leaves the song and the history as they were; a block that fits pastes as before.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "views/clip/clip_edits.h"
#include "views/tracker/tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace app::paste_checks_in_app {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

// A lane of the song that holds rows and is neither a vibrato curve nor an arpeggio (a wave or
// pulse table): a VBC or ARP pasted from another song may name it.
unsigned table_lane(const Song& s) {
  const std::vector<uint8_t> curves = s.vibrato_curves();
  const auto arps = s.arpeggios();
  for (unsigned x = 1; x < std::min<std::size_t>(s.lanes.size(), 256); ++x) {
    if (s.lanes[x].data.empty() || std::find(curves.begin(), curves.end(), x) != curves.end()) continue;
    const bool arp = std::any_of(arps.begin(), arps.end(), [&](const auto& e) {
      return std::find(e.lanes.begin(), e.lanes.end(), x) != e.lanes.end();
    });
    if (!arp) return x;
  }
  return 0;
}

std::string hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

struct Case {
  std::string_view what;
  std::string text;    // the clipboard
  std::string status;  // the C02 text a refusal shows; empty where the paste goes in
};

TEST(AppPasteChecks, ATrackerBlockThatDoesNotFitTheSongIsRefusedNamingItsRow) {
  Driver d;
  d.frames(2);
  lib::edit_song("Setup", testing::one_pattern_on_voices_1_and_2);
  const unsigned table = table_lane(song_now());
  ASSERT_NE(table, 0u) << "the default song holds a wave or pulse table";
  const std::string t = hex2(table);
  const std::string head = "MORVANE-PAT;V=4;N=1;C=1;";
  const std::string fine = "3C,00,01,00,00,00,00;";
  const std::vector<Case> cases = {
      {"a row of FF", head + "FF,FF,FF,FF,FF,FF,FF", "Nothing pasted, row 1: a note byte of 255 (a step takes 0 to 96)."},
      {"note byte 200, which the Tracker shows as G-16", head + fine + "C8,00,00,00,00,00,00",
       "Nothing pasted, row 2: a note byte of 200 (a step takes 0 to 96)."},
      {"instrument FE", head + fine + fine + "3C,00,FE,00,00,00,00",
       "Nothing pasted, row 3: instrument FE (a song holds 00 to 3F)."},
      {"command kind 20", head + "3C,00,01,00,20,00,00",
       "Nothing pasted, row 1: No ??? here: kind 32, and the commands are kinds 1 to 16."},
      {"a VBC on a lane that holds a table", head + fine + "00,00,00,00,08," + t + ",00",
       "Nothing pasted, row 2: No VBC here: "},
      {"an ARP on a lane with no arpeggio", head + fine + "00,00,00,00,10," + t + ",00",
       "Nothing pasted, row 2: No ARP here: lane " + std::to_string(table) + ", which holds no arpeggio."},
      {"a VOL past 15", head + "00,00,00,00,02,10,00", "Nothing pasted, row 1: No VOL here: "},
      // What fits goes in: the gate off and the song's last instrument; the parts not taken are
      // not looked at.
      {"a gate off with instrument 3F and a VOL", head + "60,00,3F,00,02,0F,00", ""},
      {"bad note bytes with N=0", "MORVANE-PAT;V=4;N=0;C=1;FF,00,FE,00,02,0E,00", ""},
      {"a bad command with C=0", "MORVANE-PAT;V=4;N=1;C=0;3C,00,01,00,FF,FF,FF", ""},
  };
  std::string clipboard;
  d.ui().kit().set_clipboard = [&](const std::string& s) { clipboard = s; };
  d.ui().kit().get_clipboard = [&] { return clipboard; };
  testing::show_tracker(d);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    clipboard = c.text;
    testing::put_cursor(d, 1, 0, 4);
    d.app().status.clear();
    const Song before = song_now();
    const std::vector<std::string> steps = history();
    d.key(SDLK_v, KMOD_CTRL);
    d.frames(2);
    if (!c.status.empty()) {
      EXPECT_EQ(song_now(), before) << "nothing pasted";
      EXPECT_EQ(history(), steps) << "and no step";
      ASSERT_TRUE(d.app().status.message());
      EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
      EXPECT_TRUE(d.app().status.message()->text.starts_with(c.status)) << d.app().status.message()->text;
      continue;
    }
    ASSERT_EQ(history().size(), steps.size() + 1);
    EXPECT_EQ(history().back(), "Paste pattern");
    const Song after = song_now();
    const auto step = after.pattern_step(1, 4);
    const auto cmd = after.pattern_command(1, 4);
    ASSERT_TRUE(step && cmd);
    const auto row = read_tracker_block_text(c.text)->rows[0];
    if (c.text.find("N=1") != std::string::npos)
      EXPECT_EQ((std::array<uint8_t, 4>{step->note, step->flags, step->instr, step->vel}),
                (std::array<uint8_t, 4>{row[0], row[1], row[2], row[3]}));
    else EXPECT_EQ(*step, *before.pattern_step(1, 4)) << "the notes there stay";
    if (c.text.find("C=1") != std::string::npos) EXPECT_EQ(*cmd, (PatternCommand{row[4], row[5], row[6]}));
    else EXPECT_EQ(*cmd, *before.pattern_command(1, 4)) << "the commands there stay";
  }
}

// The middle of a clip step's cell on the clip editor's top lane row (CMD).
ImVec2 cmd_row_point(Driver& d, double step) {
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  const ImRect& lane = roll.lane_rect;
  const float row_h = lane.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                lane.Min.y + row_h * 0.5f);
}

TEST(AppPasteChecks, ALaneTextThatDoesNotFitTheSongIsRefusedNamingItsMark) {
  Driver d;
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    p[4 * c.offset] = 37, p[4 * c.offset + 2] = 0;
  });
  d.app().settings.clip_rows = {true, true, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  const Song start = song_now();
  const ClipInst& clip = start.arrangement[0][0];
  const std::string t = hex2(table_lane(start));
  ASSERT_NE(t, "00");
  const std::string head = "MORVANE-CMD;V=4;";
  const std::vector<Case> cases = {
      {"command kind 20", head + "0,CMD,20,00,00",
       "Nothing pasted, mark 1: No ??? here: kind 32, and the commands are kinds 1 to 16."},
      {"a velocity of 20", head + "0,CMD,02,09,00;0,Velocity,00,14,00",
       "Nothing pasted, mark 2: a velocity of 20 (a note takes 0 to 15)."},
      {"a VOL on the voice lane", head + "0,Voice lane,02,08,00",
       "Nothing pasted, mark 1: a voice's automation lane takes no VOL."},
      {"an ARP on the global lane", head + "0,Global lane,10,00,00",
       "Nothing pasted, mark 1: the global lane takes no ARP."},
      {"a VBC on a lane that holds a table", head + "0,CMD,08," + t + ",00", "Nothing pasted, mark 1: No VBC here: "},
      {"an ARP on the voice lane naming a table", head + "0,Voice lane,10," + t + ",00",
       "Nothing pasted, mark 1: No ARP here: lane "},
      {"a Tracker block's ARP naming a table", "MORVANE-PAT;V=4;N=1;C=1;00,00,00,00,10," + t + ",00",
       "Nothing pasted, mark 1: No ARP here: lane "},
      {"a VOL that fits", head + "0,CMD,02,09,00", ""},
  };
  std::string board;
  d.ui().kit().set_clipboard = [&](const std::string& s) { board = s; };
  d.ui().kit().get_clipboard = [&] { return board; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    board = c.text;
    d.click_at(cmd_row_point(d, 0));
    d.frames(2);
    d.app().status.clear();
    const Song before = song_now();
    const std::vector<std::string> steps = history();
    d.key(SDLK_v, KMOD_LCTRL);
    d.frames(2);
    if (!c.status.empty()) {
      EXPECT_EQ(song_now(), before) << "nothing pasted";
      EXPECT_EQ(history(), steps) << "and no step";
      ASSERT_TRUE(d.app().status.message());
      EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
      EXPECT_TRUE(d.app().status.message()->text.starts_with(c.status)) << d.app().status.message()->text;
      continue;
    }
    ASSERT_EQ(history().size(), steps.size() + 1);
    EXPECT_EQ(history().back(), "Paste command");
    EXPECT_EQ(*song_now().pattern_command(clip.seq, clip.offset), (PatternCommand{CMD_VOL, 9, 0}));
  }
}

}  // namespace
}  // namespace app::paste_checks_in_app
