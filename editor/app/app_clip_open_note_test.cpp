// A note that sounds until the next one (no gate off of its own) in the real App's clip editor:
// its bar runs to the next note, and its end grip is where the bar ends, so a drag there gives
// it an end: one "Resize notes" step that writes its gate off.
#include "app/app_clip_testing.h"

#include "views/clip/clip_editor.h"

#include "deckwork/piano_roll/piano_roll.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <optional>

namespace app {
namespace clip_open_note_test {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

constexpr uint8_t kC3 = 37, kE3 = 41, kOff = PatternStep::NOTE_OFF;

TEST(AppClipOpenNote, DraggingTheDrawnEndOfANoteThatSoundsUntilTheNextGivesItAnEnd) {
  Driver d;
  d.frames(2);
  // Voice 1's pattern: C-3 on step 4 sounding on to E-3 on step 12.
  lib::edit_song("Set up", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool[0][4 * 4] = kC3, s.pool[0][4 * 12] = kE3;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.app().settings.clip_hear = false;
  d.frames(2);
  const float px = editor(d).roll.px_per_tick;
  ASSERT_GT(px, 8.0f) << "steps wide enough to grab";
  // The pointer over the note's tail: its end grip shows where the bar ends, at step 12.
  const ImVec2 tail = cell_point(d, 9, kC3);
  d.move(tail);
  d.frames(2);
  std::optional<ImRect> grip;
  for (const auto& g : editor(d).roll.grip_rects)
    if (g.id == 4 && !g.start) grip = g.rect;
  ASSERT_TRUE(grip) << "the note's end grip is drawn";
  const float end_x = cell_point(d, 12, kC3).x - px / 2;
  EXPECT_NEAR(grip->Max.x, end_x, 1.5f) << "the grip at the drawn end, not after the head's first step";

  // Dragged from the drawn end three steps to the left.
  const std::size_t steps = history().size();
  const ImVec2 from(end_x - 2, tail.y);
  testing::drag(d, from, ImVec2(from.x - 3 * px, from.y));
  ASSERT_EQ(history().size(), steps + 1) << "one step";
  EXPECT_EQ(history().back(), "Resize notes");
  const Song s = song_now();
  EXPECT_EQ(step_bytes(s, 0, 4), (std::array<uint8_t, 4>{kC3, 0, 0, 0})) << "the note stays";
  EXPECT_EQ(step_bytes(s, 0, 9)[0], kOff) << "its gate off after five steps";
  for (std::size_t k : {5u, 6u, 7u, 8u, 10u, 11u}) EXPECT_EQ(step_bytes(s, 0, k)[0], 0) << "step " << k;
  EXPECT_EQ(step_bytes(s, 0, 12)[0], kE3) << "the next note stays";
}

}  // namespace clip_open_note_test
}  // namespace app
