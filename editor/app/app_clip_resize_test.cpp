// A clip's left edge dragged on the timeline in the real App onto or past the clip's end: the
// clip is held on its last step, survives a save and a reopen, and a drag that changes nothing
// records nothing.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;

std::size_t steps_now() { return lib::history_labels().first.size(); }

// A press 2 points inside the clip's left edge, dragged right by `widths` of the clip's width.
void drag_left_edge(Driver& d, ClipRef r, float widths) {
  const ImRect c = testing::timeline_clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
  const ImVec2 from(c.Min.x + 2, c.GetCenter().y);
  testing::drag(d, from, ImVec2(from.x + c.GetWidth() * widths, from.y));
  d.frames(3);
}

TEST(AppClipResize, LeftEdgeDraggedOntoOrPastTheEndKeepsTheLastStepThroughSaveAndReopen) {
  testing::TempConfig cfg;
  Driver d;
  struct Case {
    bool linked;
    float widths;
  };
  for (const Case& k : {Case{false, 1.0f}, Case{false, 1.3f}, Case{true, 1.0f}, Case{true, 1.3f}}) {
    SCOPED_TRACE(std::string(k.linked ? "linked" : "alone") + " x" + std::to_string(k.widths));
    // The default song: V1's clip plays its 16 empty steps from tick 0.
    lib::new_song(lib::default_song());
    d.frames(3);
    if (k.linked)
      lib::edit_song("link", [](Song& s) {
        ClipInst c = s.arrangement[0][0];
        c.start += 64;
        s.arrangement[0].push_back(c);
      });
    d.frames(3);
    const Song before = testing::song_now();
    ASSERT_EQ(before.arrangement[0][0].start, 0u);
    ASSERT_EQ(before.clip_length(before.arrangement[0][0]), 16u);
    ASSERT_EQ(before.pool[0].size(), 16u * STEP_BYTES);

    const std::size_t steps = steps_now();
    drag_left_edge(d, clip_ref(0, 0), k.widths);
    ASSERT_EQ(steps_now(), steps + 1);
    EXPECT_EQ(lib::history_labels().first.back(), "Resize clip");
    const Song after = testing::song_now();
    ASSERT_FALSE(after.arrangement[0].empty());
    const ClipInst& c = after.arrangement[0][0];
    // Held on the last step: one step long, ending where the clip ended.
    EXPECT_EQ(c.start, 15u);
    EXPECT_EQ(after.clip_length(c), 1u);
    EXPECT_EQ(c.seq, 0);
    if (k.linked) {
      EXPECT_EQ(c.offset, 15u) << "a shared pattern keeps its steps";
      EXPECT_EQ(after.pool[0].size(), 16u * STEP_BYTES);
      EXPECT_EQ(after.arrangement[0][1], before.arrangement[0][1]) << "the linked copy is untouched";
    } else {
      EXPECT_EQ(c.offset, 0u) << "the empty steps in front go";
      EXPECT_EQ(after.pool[0].size(), 1u * STEP_BYTES);
    }

    testing::TempFolder dir("clipresize");
    const std::filesystem::path file = dir.path / "resized.morvane";
    ASSERT_TRUE(lib::save_song(file));
    ASSERT_TRUE(d.open_song_file(file));
    d.frames(3);
    const Song back = testing::song_now();
    EXPECT_EQ(back.arrangement[0], after.arrangement[0]) << "the reopened song has the resized clip";
    EXPECT_EQ(back.pool[0], after.pool[0]);
  }
}

TEST(AppClipResize, LeftEdgeOfAOneStepClipDraggedPastItsEndRecordsNothing) {
  testing::TempConfig cfg;
  Driver d;
  Song one = lib::default_song();
  one.arrangement[0][0].len = 1;
  one.pool[0].resize(STEP_BYTES);
  one.cmds[0].resize(CMD_BYTES);
  lib::new_song(one);
  d.frames(3);
  d.app().timeline->lane.px_per_tick = 24;  // a one-step clip wide enough to grab by its edge
  d.frames(3);
  const Song before = testing::song_now();
  ASSERT_EQ(before.clip_length(before.arrangement[0][0]), 1u);
  const std::size_t steps = steps_now();
  const auto said = d.app().status.message();
  for (float widths : {1.0f, 2.0f, 4.0f}) {
    SCOPED_TRACE(widths);
    drag_left_edge(d, clip_ref(0, 0), widths);
    EXPECT_TRUE(testing::song_now() == before) << "the clip cannot get shorter than a step";
    EXPECT_EQ(steps_now(), steps) << "an edge drag that changes nothing adds no step";
    EXPECT_EQ(d.app().status.message(), said) << "nor says anything";
  }
}

}  // namespace
}  // namespace app
