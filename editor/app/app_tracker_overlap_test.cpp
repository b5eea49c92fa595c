// The Tracker on a voice where a clip placed later plays over part of an earlier one: the rows
// the later clip covers are its own. Home, End and the row after a typed note keep to the clip
// that plays on the cursor's row; a block marked with Shift and the arrows keeps to the rows on
// which that clip plays, so a block cleared there leaves the earlier clip's hidden steps alone.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app::tracker_overlap_tests {
namespace {

using testing::Driver;
using testing::put_cursor;
using testing::tr;

std::array<uint8_t, 4> step_bytes(uint8_t pattern, uint32_t step) {
  const auto s = testing::song_now().pattern_step(pattern, step);
  return s ? std::array<uint8_t, 4>{s->note, s->flags, s->instr, s->vel} : std::array<uint8_t, 4>{};
}

// Voice 1: pattern 0 (32 steps, a note on every step) from tick 0, and over its ticks 8 to 15
// pattern 1 (8 steps, a note on every step), placed after it.
void overlapping_clips(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool.assign(2, std::vector<uint8_t>(32 * STEP_BYTES, 0));
    s.pool[1].resize(8 * STEP_BYTES);
    s.cmds.assign(2, std::vector<uint8_t>(32 * CMD_BYTES, 0));
    s.cmds[1].resize(8 * CMD_BYTES);
    for (uint32_t k = 0; k < 32; ++k) s.pool[0][k * STEP_BYTES] = uint8_t(1 + k);
    for (uint32_t k = 0; k < 8; ++k) s.pool[1][k * STEP_BYTES] = uint8_t(60 + k);
    s.arrangement[0].push_back(ClipInst{8, 0, 1, "", 0, 0});
  });
  testing::show_tracker(d);
}

TEST(AppTrackerOverlappingClips, KeysThatKeepToTheClipKeepToTheClipThatPlaysOnTheRow) {
  struct Case {
    const char* what;
    uint32_t row;
    SDL_Keycode key;
    uint16_t mod;
    int presses;
    uint32_t want_row;
  };
  const std::vector<Case> cases{
      {"End on the later clip: its last row", 12, SDLK_END, 0, 1, 15},
      {"Home on the later clip: its first row", 12, SDLK_HOME, 0, 1, 8},
      {"End on the earlier clip: its own last row", 3, SDLK_END, 0, 1, 31},
      {"Home on the earlier clip: its own first row", 20, SDLK_HOME, 0, 1, 0},
      {"Shift+Up stops at the later clip's first row", 10, SDLK_UP, KMOD_SHIFT, 4, 8},
      {"Shift+Down stops at the later clip's last row", 13, SDLK_DOWN, KMOD_SHIFT, 4, 15},
      {"Shift+Down on the earlier clip stops before the later one", 5, SDLK_DOWN, KMOD_SHIFT, 4, 7},
      {"a typed note on the later clip's last row stays there", 15, SDLK_q, 0, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    overlapping_clips(d);
    put_cursor(d, 0, 0, c.row);
    for (int i = 0; i < c.presses; ++i) d.key(c.key, c.mod);
    EXPECT_EQ(tr(d).cursor.row, c.want_row);
    if (c.mod & KMOD_SHIFT) {
      ASSERT_TRUE(tr(d).block);
      EXPECT_EQ(tr(d).block->moving, c.want_row);
    }
  }
}

TEST(AppTrackerOverlappingClips, ABlockClearedOnTheLaterClipClearsItsRowsAndNotTheStepsUnderIt) {
  Driver d;
  overlapping_clips(d);
  const Song before = testing::song_now();
  // From the later clip's row 10 (its step 2) up past its first row, then Backspace.
  put_cursor(d, 0, 0, 10);
  for (int i = 0; i < 4; ++i) d.key(SDLK_UP, KMOD_SHIFT);
  d.key(SDLK_BACKSPACE);
  EXPECT_EQ(lib::history_labels().first.back(), "Delete block");
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(step_bytes(1, k), (std::array<uint8_t, 4>{})) << "step " << k;
  EXPECT_EQ(step_bytes(1, 3), (std::array<uint8_t, 4>{63, 0, 0, 0}));
  EXPECT_EQ(testing::song_now().pool[0], before.pool[0])
      << "the earlier clip's steps, under the later one too";
}

}  // namespace
}  // namespace app::tracker_overlap_tests
