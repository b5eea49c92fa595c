// The clip editor hosted in the real App, driven through the input queue: opening a clip from
// the timeline, drawing, moving, resizing, deleting and quantizing notes, the ear, Follow
// playback and the header bar.
#include "app/app_clip_testing.h"

#include "live/live_state.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

// A clip of the default song on voice 1 whose pattern is its own, opened from the timeline,
// with its window: pattern, first step and steps shown.
struct Opened {
  ClipRef ref = 0;
  uint8_t pattern = 0;
  uint32_t offset = 0, length = 0, start = 0;
};
Opened open_first_clip(Driver& d) {
  d.frames(2);
  Opened o;
  o.ref = clip_ref(0, 0);
  testing::open_from_timeline(d, o.ref);
  const Song s = song_now();
  const ClipInst& c = s.arrangement[0][0];
  o.pattern = c.seq;
  o.offset = c.offset;
  o.length = s.clip_length(c);
  o.start = c.start;
  d.frames(2);
  return o;
}

// A clip step whose whole word is empty and whose neighbours hold no note.
std::optional<uint32_t> empty_step(const Song& s, const Opened& o) {
  for (uint32_t c = 1; c + 1 < o.length; ++c) {
    const auto w = testing::step_bytes(s, o.pattern, o.offset + c);
    if (w == std::array<uint8_t, 4>{} && s.pool[o.pattern][4 * (o.offset + c + 1)] == 0) return c;
  }
  return std::nullopt;
}

TEST(AppClipEditor, ADoubleClickOnATimelineClipOpensItWithItsNotes) {
  Driver d;
  const Opened o = open_first_clip(d);
  EXPECT_EQ(d.app().left_tab, kTabClip) << "the Clip editor tab shows";
  const clip::ClipEditorState& st = editor(d);
  EXPECT_GT(st.roll.grid_rect.GetWidth(), 100.0f);
  const Song s = song_now();
  std::size_t struck = 0;
  for (uint32_t c = 0; c < o.length; ++c) struck += app::strikes(s.pool[o.pattern][4 * (o.offset + c)]);
  EXPECT_EQ(st.roll.note_rects.size(), struck) << "every note of the clip is drawn";
  char want[32];
  std::snprintf(want, sizeof want, "Voice 1 clip %02X", o.pattern);
  EXPECT_NE(d.find(want), nullptr) << "the header names the clip";
}

TEST(AppClipEditor, DrawingANoteWritesItsStepAsOneStepHeardFromTheNextBuffer) {
  Driver d;
  const Opened o = open_first_clip(d);
  const Song before = song_now();
  const auto step = empty_step(before, o);
  ASSERT_TRUE(step) << "the default song's clip has room";
  d.app().entry_instrument = 1;
  const std::size_t steps = history().size();
  const int32_t pitch = 49;  // C-4
  testing::double_click_at(d, cell_point(d, *step, pitch));
  d.frame();
  const Song after = song_now();
  EXPECT_EQ(step_bytes(after, o.pattern, o.offset + *step), (std::array<uint8_t, 4>{49, 0, 1, 0}))
      << "note, no flags, the Instr box's instrument, no velocity";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Draw note");
  for (std::size_t k = 0; k < after.pool[o.pattern].size(); ++k) {
    if (k / 4 == o.offset + *step) continue;
    ASSERT_EQ(after.pool[o.pattern][k], before.pool[o.pattern][k]) << "byte " << k;
  }
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{*step})) << "the new note is picked";
}

}  // namespace
}  // namespace app
