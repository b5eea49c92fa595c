// For tests of the song-wide tempo check on the real App: the refusal texts, what a refused edit
// leaves (the song as it was, no step, C02 on the status line) and that check around an edit, a
// command put on a step, the clip editor's CMD row cell of a step, and a song of two voices at
// tempo 6 without swing.
#pragma once

#include "app/app_clip_testing.h"
#include "app/tracker_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace app::testing {

inline const std::string kTmpBesideSwg =
    "No TMP here: a song changes its tempo with TMP or its swing with SWG, not both, and this one "
    "already changes the swing.";
inline const std::string kSwgBesideTmp =
    "No SWG here: a song changes its tempo with TMP or its swing with SWG, not both, and this one "
    "already changes the tempo.";

// The song as it was, no step recorded, the status line's C02 with `text`, and a song the player
// builds.
inline void refused(Driver& d, const Song& before, std::size_t steps, const std::string& text) {
  EXPECT_EQ(song_now(), before) << "the song as it was";
  EXPECT_EQ(history().size(), steps) << "no step recorded";
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  const auto& m = d.app().status.message();
  ASSERT_TRUE(m) << "the status line says why";
  EXPECT_EQ(m->code, StatusCode::C02);
  EXPECT_EQ(m->text, text);
}

// On a song the player builds, with the status line cleared: `act` is refused as `refused` checks
// it, the status line saying `text`.
inline void expect_refused(Driver& d, const std::function<void()>& act, const std::string& text) {
  ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
  d.app().status.clear();
  const Song before = song_now();
  const std::size_t steps = history().size();
  act();
  refused(d, before, steps, text);
}

inline void put_cmd(Song& s, uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
  s.cmds[pattern][step * 3] = kind, s.cmds[pattern][step * 3 + 1] = p1, s.cmds[pattern][step * 3 + 2] = p2;
}

// Voices 1 and 2 each play a 32-step pattern of their own from tick 0 (patterns 0 and 1), no
// commands and no automation events; tempo 6 with no swing, one call a frame.
inline void two_tempo_clips(Song& s) {
  one_pattern_on_voices_1_and_2(s);
  s.params.multispeed = 1;
  s.params.multispeed_mode = 0;
}

// The middle of a clip step's cell on the CMD row (shown row 0).
inline ImVec2 cmd_point(Driver& d, double step) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const ImRect& lane = roll.lane_rect;
  const float row_h = lane.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                lane.Min.y + row_h * 0.5f);
}

}  // namespace app::testing
