// A clip's left edge dragged on the timeline in the real App onto or past the clip's end: the
// clip is held on its last step, survives a save and a reopen, and a drag that changes nothing
// records nothing.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

// The clip's left edge pressed 2 points inside it (the pointer moved there first, a frame
// drawn), for a hold towards `to`, two clip widths to the right; the clip's rectangle with them.
struct EdgeHold {
  ImRect clip;
  ImVec2 from, to;
};
EdgeHold press_left_edge(Driver& d, ClipRef r) {
  EdgeHold h;
  h.clip = testing::timeline_clip_rect(d, r);
  h.from = ImVec2(h.clip.Min.x + 2, h.clip.GetCenter().y);
  h.to = ImVec2(h.clip.Min.x + 2 * h.clip.GetWidth(), h.from.y);
  d.move(h.from);
  d.frame();
  testing::press_at(d, h.from, true);
  return h;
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

TEST(AppClipResize, LeftEdgeHeldPastTheEndStaysAStepBeforeTheEndInEveryFrameAndOnRelease) {
  testing::TempConfig cfg;
  Driver d;
  // V1's clip shows 16 steps from tick 0 of a pattern of `steps`, with a note on `note_at` (or
  // none) and a linked copy at tick 64 when `linked`.
  struct Case {
    const char* name;
    std::size_t steps;
    int note_at;
    bool linked;
  };
  const Case cases[] = {
      {"the pattern ends with the clip", 16, -1, false},
      {"linked, shorter than its pattern", 32, -1, true},
      {"a note hidden after the end", 32, 24, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Song song = lib::default_song();
    song.pool[0].assign(k.steps * STEP_BYTES, 0);
    song.cmds[0].assign(k.steps * CMD_BYTES, 0);
    if (k.note_at >= 0) song.pool[0][std::size_t(k.note_at) * STEP_BYTES] = 40;
    song.arrangement[0][0].len = 16;
    if (k.linked) {
      ClipInst c = song.arrangement[0][0];
      c.start += 64;
      song.arrangement[0].push_back(c);
    }
    lib::new_song(song);
    d.frames(3);
    const Song before = testing::song_now();
    ASSERT_EQ(before.arrangement[0][0].start, 0u);
    ASSERT_EQ(before.clip_length(before.arrangement[0][0]), 16u);

    // The left edge pressed, taken two clip widths to the right and held there for many frames.
    const auto [r, from, to] = press_left_edge(d, clip_ref(0, 0));
    ASSERT_GT(r.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
    std::size_t past = 0;
    for (int i = 1; i <= 30; ++i) {
      const float x = from.x + (to.x - from.x) * std::min(1.0f, float(i) / 6);
      d.move(ImVec2(x, from.y));
      d.frame();
      if (x < r.Max.x + 4) continue;
      ++past;
      SCOPED_TRACE(i);
      const auto& shown = d.app().timeline->shown_clips;
      const auto c =
          std::find_if(shown.begin(), shown.end(), [](const auto& l) { return l.key == clip_ref(0, 0); });
      ASSERT_NE(c, shown.end());
      EXPECT_DOUBLE_EQ(c->start, 15.0) << "the preview's left edge stays a step before the end";
      EXPECT_DOUBLE_EQ(c->length, 1.0);
    }
    ASSERT_GT(past, 20u);
    const std::size_t steps = steps_now();
    testing::press_at(d, to, false);
    d.frames(3);
    ASSERT_EQ(steps_now(), steps + 1);
    const Song after = testing::song_now();
    const ClipInst& c = after.arrangement[0][0];
    EXPECT_EQ(c.start, 15u) << "the release gives the clip the preview showed";
    EXPECT_EQ(after.clip_length(c), 1u);
    if (!k.linked && k.note_at < 0) {
      EXPECT_EQ(c.offset, 0u) << "the empty steps in front go";
      EXPECT_EQ(after.pool[0].size(), 1u * STEP_BYTES);
    }
    if (k.linked) {
      EXPECT_EQ(c.offset, 15u) << "it shows the step the clip ended with";
      EXPECT_EQ(after.pool[0], before.pool[0]) << "a shared pattern keeps its steps";
      EXPECT_EQ(after.arrangement[0][1], before.arrangement[0][1]) << "the linked copy is untouched";
    }
    if (k.note_at >= 0) {
      // The empty steps in front go; the hidden note stays 9 steps after the shown one.
      ASSERT_GT(after.pool[c.seq].size(), std::size_t(c.offset + 9) * STEP_BYTES);
      EXPECT_EQ(after.pool[c.seq][std::size_t(c.offset + 9) * STEP_BYTES], 40);
    }
  }
}

TEST(AppClipResize, PickedClipsLeftEdgesHeldPastTheirEndsStopAStepBeforeEachEnd) {
  testing::TempConfig cfg;
  Driver d;
  // V1's clip spans ticks 0..16, V2's shows only 8 of its pattern's 16 steps; both are picked.
  Song song = lib::default_song();
  song.arrangement[1][0].len = 8;
  lib::new_song(song);
  d.frames(3);
  const Song before = testing::song_now();
  ASSERT_EQ(before.arrangement[1][0].start, 0u);
  ASSERT_EQ(before.clip_length(before.arrangement[1][0]), 8u);
  d.app().timeline->picked_clips = {clip_ref(0, 0), clip_ref(1, 0)};
  d.frames(2);

  // V1's left edge taken two clip widths to the right and held there.
  const auto [r, from, to] = press_left_edge(d, clip_ref(0, 0));
  ASSERT_GT(r.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
  for (int i = 1; i <= 20; ++i) {
    d.move(ImVec2(from.x + (to.x - from.x) * std::min(1.0f, float(i) / 4), from.y));
    d.frame();
  }
  const auto shown = [&](ClipRef k) {
    for (const auto& c : d.app().timeline->shown_clips)
      if (c.key == k) return std::pair<double, double>(c.start, c.length);
    return std::pair<double, double>(-1, -1);
  };
  EXPECT_EQ(shown(clip_ref(0, 0)), (std::pair<double, double>(15, 1)));
  EXPECT_EQ(shown(clip_ref(1, 0)), (std::pair<double, double>(7, 1))) << "each stops before its own end";
  testing::press_at(d, to, false);
  d.frames(3);
  EXPECT_EQ(lib::history_labels().first.back(), "Resize clips");
  const Song after = testing::song_now();
  for (const auto& [voice, start] : {std::pair<std::size_t, uint32_t>(0, 15), {1, 7}}) {
    SCOPED_TRACE(voice);
    const ClipInst& c = after.arrangement[voice][0];
    EXPECT_EQ(c.start, start);
    EXPECT_EQ(after.clip_length(c), 1u);
  }
}

}  // namespace
}  // namespace app
