// The Tracker view hosted in the real App, driven through the input queue: the toolbar's switch,
// the rows it draws, the cursor keys, note and hex entry, the cell edits and their refusals, the
// block clipboard, the command list, and a typed note heard on the chip while playing.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/tracker_testing.h"
#include "deckwork/theme.h"

#include "views/pages/caps_page.h"
#include "views/tracker/tracker.h"

#include "mapping/compete_texts.h"
#include "mapping/note_moves.h"
#include "mapping/store_reads.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_tracker.h"
#include "sidcore/store/table_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace app::tracker_tests {
namespace {

using testing::Driver;
using testing::put_cursor;
using testing::tr;

std::vector<std::string> labels() { return lib::history_labels().first; }
Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}
std::array<uint8_t, 4> step_bytes(uint8_t pattern, uint32_t step) {
  const auto s = song_now().pattern_step(pattern, step);
  return s ? std::array<uint8_t, 4>{s->note, s->flags, s->instr, s->vel} : std::array<uint8_t, 4>{};
}
std::array<uint8_t, 3> cmd_bytes(uint8_t pattern, uint32_t step) {
  const auto c = song_now().pattern_command(pattern, step);
  return c ? std::array<uint8_t, 3>{c->kind, c->p1, c->p2} : std::array<uint8_t, 3>{};
}

// Voices 1 and 2 each play a 32-step pattern of their own from tick 0 (patterns 0 and 1);
// voice 3 plays 8 steps of pattern 2 from tick 8. No automation events, no vibrato curve;
// instruments 00 and 01 alike.
void three_clips() {
  lib::edit_song("Setup", [](Song& s) {
    s.pool.assign(3, std::vector<uint8_t>(32 * 4, 0));
    s.cmds.assign(3, std::vector<uint8_t>(32 * 3, 0));
    s.wheels.clear();
    for (auto& v : s.arrangement) v.clear();
    s.kept.clear();
    for (auto& l : s.automation) l.clear();
    for (Lane& l : s.lanes)
      if (l.kind == 4) l.rows.clear();
    s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 0});
    s.arrangement[1].push_back(ClipInst{0, 0, 1, "", 0, 0});
    s.arrangement[2].push_back(ClipInst{8, 0, 2, "", 0, 8});
  });
  // Instrument 01: a copy of instrument 00.
  const auto first = lib::with_song([](const Song* s) { return s->instrument_data(0); });
  ASSERT_TRUE(first);
  ASSERT_FALSE(lib::put_instruments(1, {*first}, "Setup instrument"));
}

// The App with the three clips, switched to the Tracker view by the toolbar's switch.
void open_tracker(Driver& d) {
  d.frames(2);
  three_clips();
  d.frame();
  d.app().transport.entry_instrument = 1;
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
}

// A press and its release in the next frame (so that a typed note stops sounding).
void key(Driver& d, SDL_Keycode k, uint16_t mod = 0) { d.key(k, mod); }

TEST(AppTracker, TheToolbarSwitchShowsTheTrackerInPlaceOfTheTimeline) {
  Driver d;
  open_tracker(d);
  ASSERT_TRUE(d.find("VOICE 1"));
  ASSERT_TRUE(d.find("VOICE 3"));
  EXPECT_TRUE(d.find("V1 V2 V3"));
  // The order list: tick 0 with voices 1 and 2's patterns, tick 8 with voice 3's.
  EXPECT_TRUE(d.find("0000:"));
  EXPECT_TRUE(d.find("0008:"));
  // Empty steps read as middle dots; the gap before voice 3's clip draws no cells.
  EXPECT_FALSE(d.find_all("\xC2\xB7\xC2\xB7\xC2\xB7").empty());
  // The Tracker stands where the timeline stood: the timeline draws nothing this frame.
  const float top = d.find("VOICE 1")->a.y;
  EXPECT_GT(top, d.find("Tracker")->b.y);
  ASSERT_TRUE(d.click("DAW"));
  d.frame();
  EXPECT_FALSE(d.find("VOICE 1")) << "the DAW view shows the timeline again";
}

TEST(AppTracker, ATypedNoteWritesTheStepThePianoRollWritesAsOneUndoStep) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 0);
  // Q is the piano's note key 12: C-3 (note byte 37) at Oct 3.
  key(d, SDLK_q);
  Song want = song_now();
  app::write_note(want, 0, 0, PatternStep{37, 0, 1, 0}, 1, 1);
  EXPECT_EQ(step_bytes(0, 0), (std::array<uint8_t, 4>{37, 0, 1, 0}));
  EXPECT_EQ(song_now().pool[0], want.pool[0]) << "the piano roll's step bytes";
  EXPECT_EQ(labels().back(), "Enter note");
  EXPECT_EQ(labels()[labels().size() - 2], "Setup instrument") << "one step";
  EXPECT_EQ(tr(d).cursor.row, 1u) << "one row down";
  EXPECT_EQ(d.app().transport.playhead, 1.0) << "the playhead follows the keyboard cursor";
  d.frame();
  EXPECT_TRUE(d.find("C-3"));
  EXPECT_TRUE(d.find("01"));
  // One song, two views: back on the timeline, the clip editor draws the note on C-3's row at
  // the clip's first step.
  ASSERT_TRUE(d.click("DAW"));
  d.frames(2);
  ASSERT_EQ(d.app().tabs.view, EditorMode::Daw);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const piano_roll::PianoRoll& roll = d.app().clip_editor->roll;
  const ImVec2 cell = testing::cell_point(d, 0, 37);
  EXPECT_TRUE(std::any_of(roll.note_rects.begin(), roll.note_rects.end(), [&](const piano_roll::IdRect& r) {
    return r.rect.Contains(cell);
  })) << "the typed note in the piano roll";
  // Undo takes the note away in one step.
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(step_bytes(0, 0), (std::array<uint8_t, 4>{}));
}

TEST(AppTracker, TheCursorKeysMoveRowsColumnsAndWrap) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 0);
  key(d, SDLK_DOWN);
  key(d, SDLK_PAGEDOWN);
  EXPECT_EQ(tr(d).cursor.row, 5u);
  key(d, SDLK_UP);
  EXPECT_EQ(tr(d).cursor.row, 4u);
  EXPECT_EQ(d.app().transport.playhead, 4.0);
  key(d, SDLK_END, KMOD_SHIFT);
  EXPECT_EQ(tr(d).cursor.row, 31u) << "the song's last row";
  key(d, SDLK_DOWN);
  EXPECT_EQ(tr(d).cursor.row, 31u) << "no row past the song's end";
  key(d, SDLK_HOME, KMOD_SHIFT);
  EXPECT_EQ(tr(d).cursor.row, 0u);
  // Left on voice 1's note wraps to voice 3's p2; Right brings it back.
  key(d, SDLK_LEFT);
  EXPECT_EQ(tr(d).cursor, (tracker::Cursor{2, 4, 0}));
  key(d, SDLK_RIGHT);
  EXPECT_EQ(tr(d).cursor, (tracker::Cursor{0, 0, 0}));
  key(d, SDLK_TAB);
  EXPECT_EQ(tr(d).cursor.column, 1);
  // End and Home on voice 3 hold to its clip (ticks 8 to 15); in its gap they do nothing.
  put_cursor(d, 2, 0, 10);
  key(d, SDLK_END);
  EXPECT_EQ(tr(d).cursor.row, 15u);
  key(d, SDLK_HOME);
  EXPECT_EQ(tr(d).cursor.row, 8u);
  put_cursor(d, 2, 0, 3);
  key(d, SDLK_HOME);
  EXPECT_EQ(tr(d).cursor.row, 3u);
}

TEST(AppTracker, HexEntryFillsTheInstrumentCommandAndParameterCells) {
  Driver d;
  open_tracker(d);
  lib::set_pattern_step(0, 2, 49, 0, 2, 0);
  put_cursor(d, 0, 1, 2);
  key(d, SDLK_c);
  EXPECT_EQ(step_bytes(0, 2)[2], 0x2C) << "02 then C";
  key(d, SDLK_5);
  EXPECT_EQ(step_bytes(0, 2)[2], 0x05) << "2C is above 3: the digit alone";
  EXPECT_EQ(labels().back(), "Set instrument");
  // 1 then 0 on the type cell: TMP with its new values, then ARP.
  const std::size_t before = labels().size();
  put_cursor(d, 0, 2, 2);
  key(d, SDLK_1);
  EXPECT_EQ(cmd_bytes(0, 2)[0], CMD_TMP);
  key(d, SDLK_0);
  EXPECT_EQ(cmd_bytes(0, 2)[0], CMD_ARP);
  EXPECT_EQ(labels().size(), before + 2);
  EXPECT_EQ(labels().back(), "Set command");
  // Digits roll into p1: 1, 2, 3 give 01, 12, 23 (on an ADS, whose p1 takes every byte).
  lib::set_step_command(0, 2, CMD_ADS, 0, 0);
  lib::record_undo_step("ADS");
  put_cursor(d, 0, 3, 2);
  key(d, SDLK_1);
  EXPECT_EQ(cmd_bytes(0, 2)[1], 0x01);
  key(d, SDLK_2);
  EXPECT_EQ(cmd_bytes(0, 2)[1], 0x12);
  key(d, SDLK_3);
  EXPECT_EQ(cmd_bytes(0, 2)[1], 0x23);
  EXPECT_EQ(labels().back(), "Set command value");
  EXPECT_EQ(d.app().last_command_values[CMD_ADS].first, 0x23) << "kept for the next ADS";
}

// Two hex digits typed into a parameter cell, letters included, are its byte.
TEST(AppTracker, TwoHexDigitsTypedInAParameterCellAreItsByte) {
  Driver d;
  open_tracker(d);
  lib::set_step_command(0, 2, CMD_ADS, 0x3A, 0x9F);
  lib::record_undo_step("Add command");
  d.frames(2);
  put_cursor(d, 0, 3, 2);
  key(d, SDLK_7);
  key(d, SDLK_f);
  EXPECT_EQ(cmd_bytes(0, 2), (std::array<uint8_t, 3>{CMD_ADS, 0x7F, 0x9F}));
  put_cursor(d, 0, 4, 2);
  key(d, SDLK_b);
  key(d, SDLK_4);
  EXPECT_EQ(cmd_bytes(0, 2), (std::array<uint8_t, 3>{CMD_ADS, 0x7F, 0xB4}));
  EXPECT_EQ(labels().back(), "Set command value");
}

TEST(AppTracker, GateTieGlideAndClearEditTheStep) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 4);
  key(d, SDLK_KP_PLUS);
  key(d, SDLK_MINUS);
  EXPECT_EQ(step_bytes(0, 4), (std::array<uint8_t, 4>{0, 0x80, 0, 0})) << "gate on";
  EXPECT_EQ(step_bytes(0, 5), (std::array<uint8_t, 4>{96, 0, 0, 0})) << "gate off, a row further";
  EXPECT_EQ(labels().back(), "Gate off");
  EXPECT_EQ(labels()[labels().size() - 2], "Gate on");
  // On the last row of a clip the cursor stays.
  put_cursor(d, 2, 0, 15);
  key(d, SDLK_MINUS);
  EXPECT_EQ(step_bytes(2, 7)[0], 96);
  EXPECT_EQ(tr(d).cursor.row, 15u);
  // Tie on a gliding note: the glide goes, the tie comes; again: neither.
  lib::set_pattern_step(0, 8, 49, PatternStep::GLIDE, 1, 0);
  put_cursor(d, 0, 0, 8);
  key(d, SDLK_t, KMOD_SHIFT);
  EXPECT_EQ(step_bytes(0, 8)[1], PatternStep::TIE);
  EXPECT_EQ(labels().back(), "Tie note");
  key(d, SDLK_t, KMOD_SHIFT);
  EXPECT_EQ(step_bytes(0, 8)[1], 0);
  // Backspace on the instrument column clears the whole step.
  put_cursor(d, 0, 1, 8);
  key(d, SDLK_BACKSPACE);
  EXPECT_EQ(step_bytes(0, 8), (std::array<uint8_t, 4>{}));
  EXPECT_EQ(labels().back(), "Clear cell");
  // In a gap between clips nothing is written and nothing recorded.
  const std::size_t before = labels().size();
  d.app().status.clear();
  put_cursor(d, 2, 0, 2);
  key(d, SDLK_q);
  key(d, SDLK_MINUS);
  EXPECT_EQ(labels().size(), before);
  EXPECT_FALSE(d.app().status.message()) << "and nothing is said";
}

TEST(AppTracker, RefusedCommandsSayWhyOnTheStatusLineAndChangeNothing) {
  Driver d;
  open_tracker(d);
  // VBC in a song with no vibrato curve.
  put_cursor(d, 0, 2, 3);
  const Song before = song_now();
  const std::size_t steps = labels().size();
  key(d, SDLK_8);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C04);
  EXPECT_EQ(d.app().status.message()->text, "No VBC: this song has no vibrato curve.");
  EXPECT_EQ(song_now(), before);
  EXPECT_EQ(labels().size(), steps);
  // A TMP on a step where the global lane holds a TMP at the same tick competes.
  lib::edit_song("Lane TMP", [](Song& s) { s.automation[3].push_back(LaneEvent{3, CMD_TMP, 6, 0}); });
  const Song with_lane = song_now();
  const auto competitor = lib::with_song([](const Song* s) {
    return app::first_competitor(*s, app::CommandPlace::clip_step(0, 3), {false, CMD_TMP, 6},
                                 app::skip_own_clip_command(0, 3));
  });
  ASSERT_TRUE(competitor) << "the mapping words the competitor";
  key(d, SDLK_1);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_EQ(d.app().status.message()->text, "No TMP here: " + *competitor + ".");
  EXPECT_EQ(song_now(), with_lane);
  // A voice's automation lane takes no VOL.
  tr(d).show_automation = true;
  put_cursor(d, 0, 5, 6);
  key(d, SDLK_2);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::L05);
  EXPECT_EQ(d.app().status.message()->text, "A voice's automation lane takes no VOL.");
  EXPECT_TRUE(song_now().automation[0].empty());
  // 1 there shows nothing (it may start 10); then 0 adds an ARP event.
  d.app().status.clear();
  key(d, SDLK_1);
  EXPECT_FALSE(d.app().status.message());
  key(d, SDLK_0);
  ASSERT_EQ(song_now().automation[0].size(), 1u);
  EXPECT_EQ(song_now().automation[0][0].kind, CMD_ARP);
  EXPECT_EQ(labels().back(), "Add automation lane event");
}

// An FX. that names a speed-table entry the song lacks is taken as typed, a digit a step; the
// packer then refuses the song, and a click on the raster box shows why in the DAW view's
// Capacity page. An entry in the speed table makes the song play again.
TEST(AppTracker, AnFxWithoutItsSpeedTableEntryIsTakenAndTheRasterBoxSaysWhyTheSongCannotPlay) {
  Driver d;
  open_tracker(d);
  lib::edit_song("No speeds", [](Song& s) { s.speeds.clear(); });
  ASSERT_FALSE(lib::pack_error());
  put_cursor(d, 0, 2, 3);
  const std::size_t steps = labels().size();
  key(d, SDLK_b);
  EXPECT_EQ(cmd_bytes(0, 3), (std::array<uint8_t, 3>{CMD_FX, 0, 1})) << "a new FX. stops a slide, entry 1";
  EXPECT_FALSE(lib::pack_error()) << "FX. 0 names no entry";
  key(d, SDLK_RIGHT);
  key(d, SDLK_0);
  EXPECT_EQ(cmd_bytes(0, 3), (std::array<uint8_t, 3>{CMD_FX, 0, 1}));
  key(d, SDLK_1);
  EXPECT_EQ(cmd_bytes(0, 3), (std::array<uint8_t, 3>{CMD_FX, 1, 1})) << "a slide up at entry 1";
  const std::vector<std::string> after = labels();
  ASSERT_EQ(after.size(), steps + 3) << "each digit is a step of its own";
  EXPECT_EQ(after[steps], "Set command");
  EXPECT_EQ(after[steps + 1], "Set command value");
  EXPECT_EQ(after[steps + 2], "Set command value");
  const std::string why =
      "refers to speed-table entry 1, and the song's speed table is empty: add one with + entry in an "
      "instrument's Speed table panel.";
  ASSERT_TRUE(lib::pack_error());
  EXPECT_NE(lib::pack_error()->find("the FX."), std::string::npos) << *lib::pack_error();
  EXPECT_NE(lib::pack_error()->find(why), std::string::npos) << *lib::pack_error();
  // The raster box: CANNOT PLAY; a click goes to the DAW view with the Capacity page, where the
  // packer's sentence stands.
  d.frames(40);
  ASSERT_TRUE(d.click("CANNOT PLAY"));
  d.frames(2);
  EXPECT_EQ(d.app().tabs.view, EditorMode::Daw);
  EXPECT_TRUE(d.app().tabs.left_tab == kTabCapacity || d.app().tabs.right_tab == kTabCapacity);
  ASSERT_NE(d.app().caps_page, nullptr);
  const auto& lines = d.app().caps_page->lines;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
    return l.first.starts_with("The packer refused this song: the FX.") &&
           l.first.find(why) != std::string::npos;
  }));
  // One entry in the speed table, and the song packs.
  lib::edit_song("Speed entry", [](Song& s) { s.speeds.push_back({0, 0x20}); });
  EXPECT_FALSE(lib::pack_error());
}

TEST(AppTracker, ValueStepsWalkToWhatTheSongTakesAndRowsShiftInTheirLane) {
  Driver d;
  open_tracker(d);
  lib::edit_song("Tempo 20", [](Song& s) { s.params.speed = 20; });
  // + on an empty type cell: TMP, starting on the song's tempo held to 2..15.
  put_cursor(d, 0, 2, 1);
  key(d, SDLK_KP_PLUS);
  EXPECT_EQ(cmd_bytes(0, 1), (std::array<uint8_t, 3>{CMD_TMP, 15, 0}));
  EXPECT_EQ(labels().back(), "Set command");
  // - on TMP: no kind below it, the command goes.
  key(d, SDLK_MINUS);
  EXPECT_EQ(cmd_bytes(0, 1), (std::array<uint8_t, 3>{}));
  // + on p1 of a VOL at its top: nothing; - : the value below.
  lib::set_step_command(0, 1, CMD_VOL, 15, 0);
  lib::record_undo_step("VOL");
  put_cursor(d, 0, 3, 1);
  const std::size_t steps = labels().size();
  key(d, SDLK_KP_PLUS);
  EXPECT_EQ(labels().size(), steps);
  key(d, SDLK_MINUS);
  EXPECT_EQ(cmd_bytes(0, 1), (std::array<uint8_t, 3>{CMD_VOL, 14, 0}));
  EXPECT_EQ(labels().back(), "Set command value");
  // + on the instrument column at the song's last instrument (01): nothing.
  lib::set_pattern_step(0, 1, 37, 0, 1, 0);
  put_cursor(d, 0, 1, 1);
  const std::size_t before = labels().size();
  key(d, SDLK_KP_PLUS);
  EXPECT_EQ(step_bytes(0, 1)[2], 1);
  EXPECT_EQ(labels().size(), before);
  // Insert on the note column shifts the notes only; Shift+Delete both lanes back.
  put_cursor(d, 0, 0, 1);
  key(d, SDLK_INSERT);
  EXPECT_EQ(step_bytes(0, 2)[0], 37) << "the note moved a row down";
  EXPECT_EQ(step_bytes(0, 1)[0], 0);
  EXPECT_EQ(cmd_bytes(0, 1)[0], CMD_VOL) << "the command lane stays";
  EXPECT_EQ(labels().back(), "Shift rows");
  key(d, SDLK_DELETE, KMOD_SHIFT);
  EXPECT_EQ(step_bytes(0, 1)[0], 37) << "both lanes a row up";
  EXPECT_EQ(cmd_bytes(0, 1)[0], 0) << "the cursor's row goes, its VOL with it";
  EXPECT_EQ(labels().back(), "Shift rows");
}

TEST(AppTracker, TieOverABlockTiesEveryNoteAsOneStep) {
  Driver d;
  open_tracker(d);
  lib::set_pattern_step(0, 0, 37, 0, 1, 0);
  lib::set_pattern_step(0, 1, 38, PatternStep::TIE, 1, 0);
  lib::set_pattern_step(0, 2, 39, PatternStep::GLIDE, 1, 0);
  lib::set_pattern_step(0, 3, 96, 0, 0, 0);
  lib::record_undo_step("Notes");
  put_cursor(d, 0, 0, 0);
  for (int i = 0; i < 3; ++i) key(d, SDLK_DOWN, KMOD_SHIFT);
  const std::size_t steps = labels().size();
  key(d, SDLK_t, KMOD_SHIFT);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(step_bytes(0, k)[1], PatternStep::TIE) << k;
  EXPECT_EQ(step_bytes(0, 3)[1], 0) << "a gate off is no note";
  EXPECT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Tie notes");
  ASSERT_TRUE(tr(d).block) << "the block stays";
  key(d, SDLK_t, KMOD_SHIFT);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(step_bytes(0, k)[1], 0) << k;
  // Backspace with a block clears its rows in its lanes.
  key(d, SDLK_BACKSPACE);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(step_bytes(0, k), (std::array<uint8_t, 4>{})) << k;
  EXPECT_EQ(labels().back(), "Delete block");
  d.app().tabs.left_tab = kTabClip;
  key(d, SDLK_ESCAPE);
  EXPECT_FALSE(tr(d).block);
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip) << "Escape dropped the block, not the tab";
}

TEST(AppTracker, AClickPutsTheCursorAndADragMarksABlockInsideItsClip) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 0);
  const tracker::Geometry g = tr(d).geo;
  auto at = [&](uint8_t voice, float cell_chars, int64_t row) {
    return ImVec2(g.x0 + float(voice) * g.w + cell_chars * g.ch + 6 + 2, g.yf + float(row - g.focus[voice]) * g.rh);
  };
  // Voice 2's instrument cell three rows down: the cursor goes there, the playhead stays.
  d.click_at(at(1, 13, 3));
  EXPECT_EQ(tr(d).cursor, (tracker::Cursor{1, 1, 3}));
  EXPECT_EQ(d.app().transport.playhead, 0.0);
  // A drag on voice 3 from its clip's row 9 far down holds to the clip's last row (15).
  put_cursor(d, 2, 0, 8);
  const tracker::Geometry g2 = tr(d).geo;
  const ImVec2 from(g2.x0 + 2 * g2.w + 9 * g2.ch + 8, g2.yf + g2.rh);
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int k = 1; k <= 4; ++k) {
    d.move(ImVec2(from.x, from.y + float(k) * 3 * g2.rh));
    d.frame();
  }
  d.button(false, ImVec2(from.x, from.y + 12 * g2.rh));
  d.frame();
  ASSERT_TRUE(tr(d).block);
  EXPECT_EQ(tr(d).block->anchor, 9u);
  EXPECT_EQ(tr(d).block->moving, 15u);
  EXPECT_EQ(tr(d).block->voice, 2);
  // The wheel over the view scrolls the playhead; the cursor stays.
  const tracker::Cursor cursor = tr(d).cursor;
  const double head = d.app().transport.playhead;
  d.move(from);
  d.frame();
  d.wheel(-float(3 * g2.rh));
  d.frames(2);
  EXPECT_GT(d.app().transport.playhead, head) << "down the song";
  EXPECT_EQ(tr(d).cursor, cursor);
}

TEST(AppTracker, LaneColumnsAddEditAndRemoveAutomationEvents) {
  Driver d;
  open_tracker(d);
  tr(d).show_automation = true;
  d.frame();
  ASSERT_TRUE(d.find("GLOBAL"));
  // Right from voice 3's lane p2 goes to the global lane's type, the voice staying 3.
  put_cursor(d, 2, 7, 4);
  key(d, SDLK_RIGHT);
  EXPECT_EQ(tr(d).cursor, (tracker::Cursor{2, 8, 4}));
  // Typed 1 there: a TMP event on the global lane; its p1 takes digits; Backspace removes it.
  key(d, SDLK_1);
  ASSERT_EQ(song_now().automation[3].size(), 1u);
  EXPECT_EQ(song_now().automation[3][0].tick, 4);
  EXPECT_EQ(song_now().automation[3][0].kind, CMD_TMP);
  EXPECT_EQ(labels().back(), "Add automation lane event");
  const uint8_t tempo = song_now().automation[3][0].p1;
  EXPECT_EQ(tempo, std::clamp<uint8_t>(song_now().params.speed, 2, 15)) << "a new TMP starts on the song's tempo";
  key(d, SDLK_RIGHT);
  key(d, SDLK_0);
  EXPECT_EQ(song_now().automation[3][0].p1, tempo) << "the digit rolled in is past TMP's 15: refused";
  key(d, SDLK_8);
  EXPECT_EQ(song_now().automation[3][0].p1, 8) << "0 then 8";
  EXPECT_EQ(labels().back(), "Edit automation lane event");
  d.frame();
  EXPECT_TRUE(d.find("TMP")) << "the global lane draws its event";
  key(d, SDLK_BACKSPACE);
  EXPECT_TRUE(song_now().automation[3].empty());
  EXPECT_EQ(labels().back(), "Remove automation lane event");
  // The global lane takes no ARP (typed as 1 then 0 after a refused 1 shows nothing there).
  key(d, SDLK_LEFT);
  d.app().status.clear();
  key(d, SDLK_3);
  ASSERT_EQ(song_now().automation[3].size(), 1u) << "FLT";
  key(d, SDLK_4);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::L05);
  EXPECT_EQ(d.app().status.message()->text, "The global lane takes no MRK.");
  EXPECT_EQ(song_now().automation[3][0].kind, CMD_FLT) << "unchanged";
  // Turning AUTOMATION off puts the cursor on p2 of the same voice.
  tr(d).show_automation = false;
  d.frame();
  EXPECT_EQ(tr(d).cursor.column, 4);
}

TEST(AppTracker, TheCommandListBesideATypeCellPutsTheClickedCommand) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 2, 1);
  d.frame();
  ASSERT_EQ(tr(d).command_lines.size(), 17u) << "codes 00 to 10";
  EXPECT_TRUE(d.find("00 \xC2\xB7\xC2\xB7\xC2\xB7  (none)"));
  EXPECT_TRUE(d.find("10 ARP  Arpeggio"));
  EXPECT_TRUE(d.find("00")) << "the type cell reads as its hex code";
  for (const auto& [code, rect] : tr(d).command_lines)
    if (code == 2) d.click_at(rect);
  EXPECT_EQ(cmd_bytes(0, 1), (std::array<uint8_t, 3>{CMD_VOL, 0, 0}));
  EXPECT_EQ(labels().back(), "Set command");
  // VBC is dimmed with the song's refusal: a click puts nothing.
  const std::size_t steps = labels().size();
  for (const auto& [code, rect] : tr(d).command_lines)
    if (code == CMD_VBC) d.click_at(rect);
  EXPECT_EQ(cmd_bytes(0, 1)[0], CMD_VOL);
  EXPECT_EQ(labels().size(), steps);
}

TEST(AppTracker, TheBlockClipboardCopiesPastesAndRefusesMalformedText) {
  Driver d;
  open_tracker(d);
  std::string clipboard;
  d.ui().kit().set_clipboard = [&](const std::string& t) { clipboard = t; };
  d.ui().kit().get_clipboard = [&] { return clipboard; };
  lib::set_pattern_step(0, 0, 37, 0, 1, 0);
  lib::set_pattern_step(0, 1, 96, 0, 0, 0);
  lib::set_pattern_step(0, 2, 49, PatternStep::TIE, 2, 0x30);
  lib::set_step_command(0, 1, CMD_VOL, 8, 0);
  lib::record_undo_step("Notes");
  put_cursor(d, 0, 0, 0);
  key(d, SDLK_DOWN, KMOD_SHIFT);
  key(d, SDLK_DOWN, KMOD_SHIFT);
  ASSERT_TRUE(tr(d).block);
  EXPECT_EQ(tr(d).block->rows(), 3u);
  key(d, SDLK_c, KMOD_CTRL);
  EXPECT_EQ(clipboard, "MORVANE-PAT;V=4;N=1;C=0;25,00,01,00,00,00,00;60,00,00,00,02,08,00;31,80,02,30,00,00,00");
  // Pasted on voice 2 at row 4: the notes come, the commands there stay.
  lib::set_step_command(1, 5, CMD_FRT, 3, 0);
  lib::record_undo_step("Command");
  put_cursor(d, 1, 0, 4);
  key(d, SDLK_v, KMOD_CTRL);
  EXPECT_EQ(labels().back(), "Paste pattern");
  EXPECT_EQ(step_bytes(1, 4), step_bytes(0, 0));
  EXPECT_EQ(step_bytes(1, 5), step_bytes(0, 1));
  EXPECT_EQ(step_bytes(1, 6), step_bytes(0, 2));
  EXPECT_EQ(cmd_bytes(1, 5), (std::array<uint8_t, 3>{CMD_FRT, 3, 0})) << "C=0: the commands there stay";
  EXPECT_FALSE(tr(d).block) << "a paste drops the block";
  // A block text passed through another program reads back the same.
  clipboard = "MORVANE-PAT;V=4;N=1;C=1;3C,00,01,00,02,0F,00";
  put_cursor(d, 1, 0, 10);
  key(d, SDLK_v, KMOD_CTRL);
  EXPECT_EQ(step_bytes(1, 10), (std::array<uint8_t, 4>{0x3C, 0, 1, 0}));
  EXPECT_EQ(cmd_bytes(1, 10), (std::array<uint8_t, 3>{CMD_VOL, 0x0F, 0}));
  // A malformed text falls back to the own copy; with a competing command it is refused.
  clipboard = "MORVANE-PAT;V=4;N=1;C=1;3C,00,01";
  put_cursor(d, 1, 0, 12);
  key(d, SDLK_v, KMOD_CTRL);
  EXPECT_EQ(step_bytes(1, 12), step_bytes(0, 0)) << "the Tracker's own copy";
  lib::edit_song("Lane TMP", [](Song& s) { s.automation[3].push_back(LaneEvent{20, CMD_TMP, 6, 0}); });
  clipboard = "MORVANE-PAT;V=4;N=1;C=1;3C,00,01,00,01,06,00";
  const Song before = song_now();
  const std::size_t steps = labels().size();
  put_cursor(d, 1, 0, 20);
  key(d, SDLK_v, KMOD_CTRL);
  EXPECT_EQ(song_now(), before);
  EXPECT_EQ(labels().size(), steps);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_TRUE(d.app().status.message()->text.starts_with("No TMP here: ")) << d.app().status.message()->text;
}

TEST(AppTracker, TheTablesViewListsThePackedTablesAndFollowsAnEdit) {
  Driver d;
  open_tracker(d);
  lib::set_pattern_step(0, 0, 37, 0, 0, 0);
  lib::record_undo_step("A note");
  const uint32_t generation = lib::song_generation();
  d.app().tracker->show_tables = true;
  ASSERT_TRUE(d.frames_until([&] {
    return lib::player_table_map_now().has_value() && lib::song_generation() == generation && d.find("Wave");
  })) << "no table map";
  EXPECT_TRUE(d.find("Pulse"));
  const auto map = lib::player_table_map_now();
  ASSERT_FALSE(map->tables[0].empty());
  char first[16];
  std::snprintf(first, sizeof first, "01:%02x", map->tables[0][0]);
  bool shown = false;
  for (const auto& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with(first)) shown = true;
  EXPECT_TRUE(shown) << "the Wave table's first row";
  // An edit that changes the packed tables shows on the next frame after the republish.
  const auto before = map->tables;
  // Instrument 00's waveform program grows by two steps (noise, then pulse) that loop.
  lib::edit_song("Wave", [](Song& s) {
    if (s.instr_lanes[0][1] == 0 || s.instr_lanes[0][1] >= s.lanes.size()) return;
    Lane& l = s.lanes[s.instr_lanes[0][1]];
    l.data = {0x81, 0x41, 0x41};
    l.fixed.assign(3, 0);
    l.len = 3, l.start = 0, l.end = 2, l.repeat = 2;
  });
  ASSERT_TRUE(d.frames_until([&] { return lib::player_table_map_now()->tables != before; })) << "the tables never changed";
  const auto after = lib::player_table_map_now();
  d.frame();
  ASSERT_FALSE(after->tables[0].empty());
  std::snprintf(first, sizeof first, "01:%02x", after->tables[0][0]);
  shown = false;
  for (const auto& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with(first)) shown = true;
  EXPECT_TRUE(shown) << "the frame after the edit draws the new table";
  // The grip on the column's left edge: dragged 40 points left, the column is 40 wider.
  const float width = d.app().settings.table_w;
  const float x = d.app().tracker->geo.area.Max.x + ImGui::GetStyle().ItemSpacing.x - 3;
  const float y = d.app().tracker->geo.area.GetCenter().y;
  d.move(ImVec2(x, y));
  d.frame();
  d.button(true, ImVec2(x, y));
  d.frame();
  for (int k = 1; k <= 4; ++k) {
    d.move(ImVec2(x - 10 * float(k), y));
    d.frame();
  }
  d.button(false, ImVec2(x - 40, y));
  d.frame();
  EXPECT_NEAR(d.app().settings.table_w, width + 40, 1.0f);
}

// Each Tracker key pressed once through the App's input queue, from its own cursor, on voice 1's
// pattern holding a gliding C-3 on step 4 and a C-4 on step 5: the cursor, the block, pattern 0's
// steps 4 to 6 and the history step the key leaves.
TEST(AppTracker, EachTrackerKeyMovesTheCursorOrEditsTheStepAsItsRowSays) {
  using Step = std::array<uint8_t, 4>;
  using Steps = std::array<Step, 3>;
  using tracker::Block;
  using tracker::Cursor;
  const Step glide_c3{37, PatternStep::GLIDE, 1, 0}, c4{49, 0, 1, 0}, none{};
  const Steps start{glide_c3, c4, none};
  struct Case {
    std::string_view what;
    SDL_Keycode key;
    uint16_t mod;
    Cursor from, to;
    std::optional<Block> block;
    Steps steps;
    std::string_view label;  // the one history step the key adds; none when empty
  };
  const std::vector<Case> cases = {
      {"a row down", SDLK_DOWN, 0, {0, 0, 4}, {0, 0, 5}, {}, start, ""},
      {"a row up", SDLK_UP, 0, {0, 0, 4}, {0, 0, 3}, {}, start, ""},
      {"four rows down", SDLK_PAGEDOWN, 0, {0, 0, 4}, {0, 0, 8}, {}, start, ""},
      {"four rows up, held at row 0", SDLK_PAGEUP, 0, {0, 0, 2}, {0, 0, 0}, {}, start, ""},
      {"a column left wraps to voice 3's p2", SDLK_LEFT, 0, {0, 0, 4}, {2, 4, 4}, {}, start, ""},
      {"Shift+Tab is a column left", SDLK_TAB, KMOD_LSHIFT, {1, 0, 4}, {0, 4, 4}, {}, start, ""},
      {"a column right to the next voice", SDLK_RIGHT, 0, {0, 4, 4}, {1, 0, 4}, {}, start, ""},
      {"Tab is a column right", SDLK_TAB, 0, {0, 0, 4}, {0, 1, 4}, {}, start, ""},
      {"the clip's first row", SDLK_HOME, 0, {2, 0, 12}, {2, 0, 8}, {}, start, ""},
      {"the clip's last row", SDLK_END, 0, {2, 0, 10}, {2, 0, 15}, {}, start, ""},
      {"no clip, no clip start", SDLK_HOME, 0, {2, 0, 3}, {2, 0, 3}, {}, start, ""},
      {"the song's first row", SDLK_HOME, KMOD_LSHIFT, {2, 0, 12}, {2, 0, 0}, {}, start, ""},
      {"the song's last row", SDLK_END, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 31}, {}, start, ""},
      {"select down from the note lane", SDLK_DOWN, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 5}, Block{0, 4, 5, 0, 0}, start,
       ""},
      {"select up from the command lane", SDLK_UP, KMOD_LSHIFT, {0, 2, 4}, {0, 2, 3}, Block{0, 4, 3, 1, 1}, start,
       ""},
      {"select left takes in the note lane", SDLK_LEFT, KMOD_LSHIFT, {0, 2, 4}, {0, 2, 4}, Block{0, 4, 4, 1, 0},
       start, ""},
      {"select right takes in the command lane", SDLK_RIGHT, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 4},
       Block{0, 4, 4, 0, 1}, start, ""},
      {"insert a row of notes", SDLK_INSERT, 0, {0, 0, 4}, {0, 0, 4}, {}, {none, glide_c3, c4}, "Shift rows"},
      {"delete a row of notes", SDLK_DELETE, 0, {0, 1, 4}, {0, 1, 4}, {}, {c4, none, none}, "Shift rows"},
      {"insert a row in both lanes", SDLK_INSERT, KMOD_LSHIFT, {0, 3, 4}, {0, 3, 4}, {}, {none, glide_c3, c4},
       "Shift rows"},
      {"delete a row in both lanes", SDLK_DELETE, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 4}, {}, {c4, none, none},
       "Shift rows"},
      {"clear the cell", SDLK_BACKSPACE, 0, {0, 0, 4}, {0, 0, 4}, {}, {none, c4, none}, "Clear cell"},
      {"gate off, a row down", SDLK_MINUS, 0, {0, 0, 4}, {0, 0, 5}, {}, {Step{96, 0, 0, 0}, c4, none}, "Gate off"},
      {"gate on, a row down", SDLK_KP_PLUS, 0, {0, 0, 5}, {0, 0, 6}, {}, {glide_c3, Step{0, PatternStep::TIE, 0, 0}, none},
       "Gate on"},
      {"tie takes the glide's place", SDLK_t, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 4}, {},
       {Step{37, PatternStep::TIE, 1, 0}, c4, none}, "Tie note"},
      {"glide off a gliding note", SDLK_g, KMOD_LSHIFT, {0, 0, 4}, {0, 0, 4}, {}, {Step{37, 0, 1, 0}, c4, none},
       "Glide note"},
      {"glide on a note", SDLK_g, KMOD_LSHIFT, {0, 0, 5}, {0, 0, 5}, {}, {glide_c3, Step{49, PatternStep::GLIDE, 1, 0}, none},
       "Glide note"},
      {"tie on an empty step: nothing", SDLK_t, KMOD_LSHIFT, {0, 0, 6}, {0, 0, 6}, {}, start, ""},
  };
  Driver d;
  open_tracker(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    lib::edit_song("Notes", [](Song& s) {
      std::fill(s.pool[0].begin(), s.pool[0].end(), uint8_t(0));
      std::fill(s.cmds[0].begin(), s.cmds[0].end(), uint8_t(0));
    });
    lib::set_pattern_step(0, 4, 37, PatternStep::GLIDE, 1, 0);
    lib::set_pattern_step(0, 5, 49, 0, 1, 0);
    lib::record_undo_step("Notes");
    tr(d).block.reset();
    put_cursor(d, c.from.voice, c.from.column, c.from.row);
    const std::size_t steps = labels().size();
    key(d, c.key, c.mod);
    EXPECT_EQ(tr(d).cursor, c.to);
    EXPECT_EQ(d.app().transport.playhead, double(c.to.row)) << "the cursor is the playhead";
    EXPECT_EQ(tr(d).block, c.block);
    EXPECT_EQ((Steps{step_bytes(0, 4), step_bytes(0, 5), step_bytes(0, 6)}), c.steps);
    if (c.label.empty()) {
      EXPECT_EQ(labels().size(), steps);
    } else {
      EXPECT_EQ(labels().size(), steps + 1) << "one undo step";
      EXPECT_EQ(labels().back(), c.label);
    }
  }
}

// The Tracker's actions come through the App's one executor: from a menu or a learned key (the
// request queue) as from the keyboard; each press acts once, in its place among the frame's
// presses; a held tie key ties once; in the DAW view the Tracker's cursor stays.
TEST(AppTracker, TrackerActionsComeThroughTheExecutorAndEachPressActsOnce) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 4);
  d.app().requests.run(keys::Action{keys::kind::RowDown, 0});
  d.frame();
  EXPECT_EQ(tr(d).cursor.row, 5u) << "a Tracker action from the request queue";
  d.app().requests.run(keys::Action{keys::kind::GateOff, 0});
  d.frame();
  EXPECT_EQ(step_bytes(0, 5), (std::array<uint8_t, 4>{96, 0, 0, 0}));
  EXPECT_EQ(labels().back(), "Gate off");
  EXPECT_EQ(tr(d).cursor.row, 6u);
  // Page Down, the note key Q and Down pressed within one frame act in that order: four rows
  // down, C-3 entered there (and a row down), then a row down.
  for (SDL_Keycode k : {SDLK_PAGEDOWN, SDLK_q, SDLK_DOWN}) d.push_key_event(true, k);
  d.frame();
  for (SDL_Keycode k : {SDLK_PAGEDOWN, SDLK_q, SDLK_DOWN}) d.push_key_event(false, k);
  d.frame();
  EXPECT_EQ(step_bytes(0, 10), (std::array<uint8_t, 4>{37, 0, 1, 0}));
  EXPECT_EQ(step_bytes(0, 6), (std::array<uint8_t, 4>{}));
  EXPECT_EQ(tr(d).cursor.row, 12u);
  // Shift+T held down: the system's repeats tie once, they do not toggle it back and forth.
  put_cursor(d, 0, 0, 10);
  for (int i = 0; i < 4; ++i) {
    d.push_key_event(true, SDLK_t, KMOD_LSHIFT);
    d.frame();
  }
  d.push_key_event(false, SDLK_t);
  d.frame();
  EXPECT_EQ(step_bytes(0, 10)[1], PatternStep::TIE);
  EXPECT_EQ(labels().back(), "Tie note");
  // The DAW view: the same action leaves the Tracker's cursor where it is.
  ASSERT_TRUE(d.click("DAW"));
  d.frame();
  d.app().requests.run(keys::Action{keys::kind::RowDown, 0});
  d.frames(2);
  EXPECT_EQ(tr(d).cursor.row, 10u);
}

TEST(AppTracker, ATypedNoteIsHeardOnTheChipWhenPlayed) {
  Driver d;
  open_tracker(d);
  put_cursor(d, 0, 0, 0);
  key(d, SDLK_q);
  ASSERT_EQ(step_bytes(0, 0)[0], 37);
  auto gate = [] { return (lib::sid_registers_now()[4] & 1) != 0; };
  ASSERT_TRUE(d.frames_until([&] { return !gate(); })) << "the entry note lets go with its key";
  put_cursor(d, 0, 0, 0);
  d.app().transport.tracker_row = 0;
  key(d, SDLK_SPACE);
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  // C-3 (note 37): 440 Hz * 2^((37 - 58) / 12) on the PAL clock of 985248 Hz.
  const double want = 440.0 * std::pow(2.0, (37 - 58) / 12.0) * 16777216.0 / 985248.0;
  auto freq = [] {
    const auto r = lib::sid_registers_now();
    return double(r[0] | (r[1] << 8));
  };
  EXPECT_TRUE(d.frames_until([&] { return gate() && std::abs(freq() - want) < 3.0; }, 10000)) << freq();
  // While playing the view takes no keys.
  const std::size_t steps = labels().size();
  key(d, SDLK_w);
  EXPECT_EQ(labels().size(), steps);
  lib::stop();
}

// A text painted whole: inside the clip it was painted under and inside `box`.
bool shown_whole(const deckwork::PaintRecord& r, const ImRect& box) {
  return r.a.x >= std::max(r.clip_min.x, box.Min.x) - 0.5f &&
         r.b.x <= std::min(r.clip_max.x, box.Max.x) + 0.5f &&
         r.a.y >= std::max(r.clip_min.y, box.Min.y) - 0.5f &&
         r.b.y <= std::min(r.clip_max.y, box.Max.y) + 0.5f;
}
bool any_shown_whole(Driver& d, const char* text, const ImRect& box) {
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (shown_whole(*r, box)) return true;
  return false;
}

// In a 1920 x 1440 window beside the tables column, at 200 % text the three voices do not fit
// side by side: the columns slide so that the cursor's voice shows whole, and a click on the part
// of voice 3 that shows reaches it. At 100 % everything fits and stays where it was.
TEST(AppTracker, EveryVoiceCanBeReachedAtLargeText) {
  struct Case {
    float scale;
    bool automation;
  };
  for (const Case& c : {Case{1.0f, false}, Case{1.0f, true}, Case{2.0f, false}, Case{2.0f, true}}) {
    SCOPED_TRACE("text " + std::to_string(c.scale) + (c.automation ? " with automation" : ""));
    Driver d(std::nullopt, ImVec2(1920, 1440));
    d.frames(2);
    deckwork::set_ui_scale(c.scale);
    open_tracker(d);
    ASSERT_TRUE(tr(d).show_tables);
    tr(d).show_automation = c.automation;
    put_cursor(d, 0, 0, 0);
    d.frame();
    const tracker::Geometry g = tr(d).geo;
    const ImRect view = g.area;
    const float x0 = view.Min.x + 12 + 32 * g.ch;
    const bool fits = x0 + 3 * g.w + (c.automation ? 16 * g.ch + 6 : 0) <= view.Max.x;
    EXPECT_EQ(fits, c.scale == 1.0f) << "the window is narrow only for the large text";
    EXPECT_FLOAT_EQ(g.x0, x0) << "voice 1 in its place";
    EXPECT_TRUE(any_shown_whole(d, "VOICE 1", view));
    EXPECT_EQ(any_shown_whole(d, "VOICE 3", view), fits);
    const int per_voice = c.automation ? 8 : 5;
    // The cursor keys walk to voice 3, and it shows whole with the cursor box.
    for (int i = 0; i < 2 * per_voice; ++i) key(d, SDLK_RIGHT);
    d.frame();
    ASSERT_EQ(tr(d).cursor, (tracker::Cursor{2, 0, 0}));
    EXPECT_TRUE(any_shown_whole(d, "VOICE 3", view)) << "voice 3 shows whole";
    ASSERT_TRUE(tr(d).cursor_box);
    EXPECT_TRUE(view.Contains(*tr(d).cursor_box)) << "with the cursor box";
    EXPECT_TRUE(any_shown_whole(d, "step", view)) << "the order list stays";
    if (fits) {
      EXPECT_FLOAT_EQ(tr(d).geo.x0, x0) << "nothing moves when it fits";
    }
    // And back to voice 1, which shows whole again in its place.
    for (int i = 0; i < 2 * per_voice; ++i) key(d, SDLK_LEFT);
    d.frame();
    ASSERT_EQ(tr(d).cursor, (tracker::Cursor{0, 0, 0}));
    EXPECT_FLOAT_EQ(tr(d).geo.x0, x0);
    EXPECT_TRUE(any_shown_whole(d, "VOICE 1", view));
    // Where part of voice 3 shows, a click on its row counter reaches it.
    const float v3 = x0 + 2 * g.w + 6 + g.ch;
    if (v3 < view.Max.x) {
      d.click_at(ImVec2(v3, g.yf));
      d.frames(2);
      EXPECT_EQ(tr(d).cursor.voice, 2) << "the click lands on voice 3";
      EXPECT_TRUE(any_shown_whole(d, "VOICE 3", view));
    }
    // The tables column's "+n more, drag wider", when too narrow for all four, is not cut at its foot.
    int mores = 0;
    for (const char* text : {"+1 more, drag wider", "+2 more, drag wider", "+3 more, drag wider"})
      for (const deckwork::PaintRecord* r : d.find_all(text)) {
        ++mores;
        EXPECT_LE(r->b.y, std::min(r->clip_max.y, view.Max.y) + 0.5f) << "not cut at the column's foot";
      }
    EXPECT_EQ(mores > 0, c.scale > 1.0f);
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
}

}  // namespace
}  // namespace app::tracker_tests
