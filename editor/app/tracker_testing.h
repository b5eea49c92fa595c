// For tests of the Tracker on the real App: a step's command as its three bytes, the Tracker's
// state and its cursor put on a cell, the view switched to by the toolbar, and the song of a
// pattern of its own on each of voices 1 and 2.
#pragma once

#include "app/app_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace app::testing {

// A command cell's kind, p1 and p2.
using Cmd = std::array<uint8_t, 3>;

// The command on a pattern's step now; all zero where there is none.
inline Cmd cmd_bytes(uint8_t pattern, uint32_t step) {
  const auto c = song_now().pattern_command(pattern, step);
  return c ? Cmd{c->kind, c->p1, c->p2} : Cmd{};
}

inline tracker::TrackerState& tr(Driver& d) { return *d.app().tracker; }

// The cursor on a voice's column and row, the playhead on that row, and a frame drawn.
inline void put_cursor(Driver& d, uint8_t voice, uint8_t column, uint32_t row) {
  tr(d).cursor = {voice, column, row};
  d.app().transport.playhead = row;
  d.frame();
}

// A frame, then the toolbar's Tracker switch clicked and two frames drawn: the Tracker shows.
inline void show_tracker(Driver& d) {
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
}

// Inside a song edit: voices 1 and 2 each play a 32-step pattern of their own from tick 0
// (patterns 0 and 1), no commands and no automation events; tempo 6 with no swing.
inline void one_pattern_on_voices_1_and_2(Song& s) {
  one_pattern_on_voice_1(s);
  s.pool.assign(2, std::vector<uint8_t>(32 * STEP_BYTES, 0));
  s.cmds.assign(2, std::vector<uint8_t>(32 * CMD_BYTES, 0));
  s.arrangement[1].push_back(ClipInst{0, 0, 1, "", 0, 0});
  s.params.speed = 6;
  s.params.swing = 0;
}

}  // namespace app::testing
