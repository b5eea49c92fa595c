// A clip longer than the 255 steps a resize makes (five clips of 64 steps merged) dragged by an
// edge on the timeline of the real App: the edge not grabbed stays where it was and the clip
// keeps the notes between, whether the drag trims its start or its end; its end dragged out
// leaves it as long as it was.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::timeline_review_resize_test {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

TEST(AppTimelineLongClip, AnEdgeDraggedOnAClipLongerThan255StepsMovesThatEdgeOnly) {
  struct Case {
    const char* what;
    bool left;            // the left edge grabbed, else the right one
    int ticks;            // how far it is dragged (right is positive)
    uint32_t start, end;  // the clip after it
    const char* step;     // the step it makes, where it changes what the clip plays
  };
  const Case cases[] = {
      {"its start trimmed by a bar", true, 16, 16, 320, "Resize clip"},
      {"its end trimmed by a bar", false, -16, 0, 304, "Resize clip"},
      {"its end dragged out a bar", false, 16, 0, 320, nullptr},
  };
  // Each case on its own App; an assertion ends its case only.
  const auto run = [](const Case& c) {
    Driver d;
    d.frames(2);
    // Voice 1 plays one clip of 320 steps, a note on every 16th, as five merged 64-step clips
    // make; the other voices nothing.
    lib::edit_song("Set up", [](Song& s) {
      testing::one_pattern_on_voice_1(s);
      s.pool[0].assign(320 * STEP_BYTES, 0);
      s.cmds[0].assign(320 * CMD_BYTES, 0);
      for (std::size_t k = 0; k < 320; k += 16) s.pool[0][k * STEP_BYTES] = uint8_t(25 + k / 16);
    });
    tl(d).lane.px_per_tick = 2;
    d.frames(2);
    const Song before = song_now();
    ASSERT_EQ(before.clip_length(before.arrangement[0][0]), 320u);
    const std::vector<std::string> steps = history();
    const ImRect r = timeline::shown_clip_rect(tl(d), clip_ref(0, 0)).value_or(ImRect());
    ASSERT_GT(r.GetWidth(), 600.0f) << testing::box(r);
    const ImVec2 from(c.left ? r.Min.x + 1 : r.Max.x - 1, r.GetCenter().y);
    testing::drag_between(d, from, ImVec2(from.x + float(c.ticks) * tl(d).lane.px_per_tick, from.y));
    const Song after = song_now();
    ASSERT_EQ(after.arrangement[0].size(), 1u);
    const ClipInst& clip = after.arrangement[0][0];
    EXPECT_EQ(clip.start, c.start);
    EXPECT_EQ(after.clip_end(clip), c.end);
    if (c.step) {
      ASSERT_EQ(history().size(), steps.size() + 1);
      EXPECT_EQ(history().back(), c.step);
    }
    // The notes between the edges are those the clip played there before.
    const std::vector<uint8_t> window = after.clip_window(clip).steps;
    ASSERT_EQ(window.size(), (c.end - c.start) * STEP_BYTES);
    for (uint32_t t = c.start; t < c.end; ++t)
      EXPECT_EQ(window[(t - c.start) * STEP_BYTES], before.pool[0][t * STEP_BYTES]) << "tick " << t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}

}  // namespace
}  // namespace app::timeline_review_resize_test
