/*
 * Drives BasicHistory through pushes and cursor moves and checks its public fields directly after
 * each stage. Several cases begin with the with_steps helper, which leaves the cursor on the
 * newest step and the saved mark where the constructor put it. From there the tests cover the cut
 * of the redo part, the 256-step limit, refused moves, and how steps with notes share the song of
 * an earlier step. Indexes shift when old steps drop out, so steps are told apart by label, song
 * text or id.
 */
#include "sidcore/store/history.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The history only carries its songs; a text stands for one here so the steps are told apart.
using H = BasicHistory<std::string>;

// Only n - 1 pushes are made because the constructor already supplies step 0. Past 256 the oldest
// steps fall out, and the saved mark goes with step 0.
H with_steps(int n) {
  H h("s0", "Open");
  for (int i = 1; i < n; ++i) h.push("s" + std::to_string(i), "edit " + std::to_string(i));
  return h;
}

TEST(History, NewHistoryIsOneSavedStep) {
  H h("song", "New");
  EXPECT_EQ(h.steps.size(), 1u);
  EXPECT_EQ(h.labels(), std::vector<std::string>{"New"});
  EXPECT_EQ(h.cursor, 0u);
  EXPECT_EQ(h.saved, 0u);
  EXPECT_FALSE(h.previous);
  EXPECT_EQ(h.moves, 0u);
  EXPECT_NE(h.ids[0], 0u);
  EXPECT_FALSE(h.unsaved());
}

TEST(History, PushDropsTheRedoPart) {
  H h = with_steps(4);  // s0..s3, cursor 3
  ASSERT_TRUE(h.move_to(h.undo_target()));
  ASSERT_TRUE(h.move_to(h.undo_target()));  // cursor 1
  // With the cursor at 1, the push keeps steps 0 and 1, erases 2 and 3, and puts the new step at
  // index 2.
  h.push("x", "Draw note");
  EXPECT_EQ(h.labels(), (std::vector<std::string>{"Open", "edit 1", "Draw note"}));
  EXPECT_EQ(h.cursor, 2u);
  EXPECT_EQ(h.previous, 1u);
  EXPECT_EQ(h.steps.size(), h.notes.size());
  EXPECT_EQ(h.steps.size(), h.ids.size());
  auto back = h.move_to(h.previous);  // flip
  ASSERT_TRUE(back);
  EXPECT_EQ(back->song, "s1");
  EXPECT_EQ(h.cursor, 1u);
}

TEST(History, The257thPushDropsTheOldestStep) {
  H h = with_steps(256);
  ASSERT_EQ(h.steps.size(), 256u);
  ASSERT_EQ(h.saved, 0u);
  uint64_t second_id = h.ids[1];
  // The push briefly makes 257 steps with the cursor at 256; dropping one from the front shifts
  // every index down by one.
  h.push("last", "edit 256");
  EXPECT_EQ(h.steps.size(), 256u);
  EXPECT_EQ(h.cursor, 255u);
  EXPECT_FALSE(h.saved);          // it marked the dropped step
  EXPECT_EQ(h.previous, 254u);    // was 255
  EXPECT_EQ(h.ids[0], second_id);
  EXPECT_EQ(h.steps[0].label, "edit 1");
  EXPECT_TRUE(h.unsaved());
}

TEST(History, ThreeHundredEditsKeepTheLast256) {
  H h = with_steps(301);  // "Open" and 300 edits
  EXPECT_EQ(h.steps.size(), 256u);
  // 301 steps exceed the limit by 45, so labels "Open" to "edit 44" are gone.
  EXPECT_EQ(h.steps.front().label, "edit 45");
  EXPECT_EQ(h.steps.back().label, "edit 300");
  EXPECT_FALSE(h.saved);
}

TEST(History, MovesThatDoNotQualifyChangeNothing) {
  H h = with_steps(3);
  ASSERT_TRUE(h.move_to(h.undo_target()));  // cursor 1, previous 2
  ASSERT_TRUE(h.move_to(h.undo_target()));  // cursor 0, previous 1
  uint64_t moves = h.moves;
  EXPECT_FALSE(h.undo_target());
  EXPECT_FALSE(h.move_to(h.undo_target()));
  EXPECT_FALSE(h.move_to(0));    // the cursor itself
  EXPECT_FALSE(h.move_to(3));    // past the end
  EXPECT_EQ(h.moves, moves);
  EXPECT_EQ(h.previous, 1u);
  ASSERT_TRUE(h.move_to(2));
  EXPECT_FALSE(h.redo_target());
  EXPECT_EQ(h.moves, moves + 1);

  H fresh("s", "New");
  EXPECT_FALSE(fresh.move_to(fresh.previous));  // flip without a previous index
}

// The mark is compared by step index, not by song content, so coming back to the marked step is
// enough to count as saved.
TEST(History, SavedMarkFollowsTheBaseStep) {
  // Save, edit, undo: saved again; redo: unsaved.
  H h("s0", "Load");
  h.push("s1", "edit");
  EXPECT_TRUE(h.unsaved());
  h.move_to(h.undo_target());
  EXPECT_FALSE(h.unsaved());
  h.move_to(h.redo_target());
  EXPECT_TRUE(h.unsaved());
}

TEST(History, KeyStepsShareTheSongOfTheirBase) {
  H h("s0", "Load");
  h.push("s0", "Keys", "keys text");
  EXPECT_FALSE(h.unsaved());  // the key step's base is the saved step
  EXPECT_EQ(h.base_step(1), 0u);
  auto m = h.move_to(h.undo_target());
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->song_changes);
  h.move_to(h.redo_target());
  // Without a note this step is its own base, so undo goes from base 2 to base 0 and the song
  // changes.
  h.push("s2", "edit");
  auto m2 = h.move_to(h.undo_target());
  ASSERT_TRUE(m2);
  EXPECT_TRUE(m2->song_changes);
}

TEST(History, SavedStepCutOffMovesToItsBaseOrGoes) {
  struct Case {
    const char* what;
    bool key_steps;
    std::optional<std::size_t> saved_after;
  };
  for (const Case& c : {Case{"edits after the saved base", false, std::nullopt},
                        Case{"key steps after the saved base", true, std::size_t{3}}}) {
    SCOPED_TRACE(c.what);
    H h = with_steps(4);  // steps 0..3
    h.push("s3", "k4", c.key_steps ? std::optional<std::string>("k") : std::nullopt);
    h.push("s3", "k5", c.key_steps ? std::optional<std::string>("k") : std::nullopt);
    // The mark sits on step 5, which the push from step 3 cuts off. Plain steps give base 5,
    // itself cut, so the mark goes; with notes on 4 and 5 the base is 3, which survives.
    h.saved = 5;
    h.move_to(3);
    h.push("new", "edit");
    EXPECT_EQ(h.saved, c.saved_after);
  }
}

TEST(History, IdsNeverRepeatAcrossHistories) {
  H a("a", "New");
  a.push("b", "x");
  H b("c", "Load");
  // Only the order is checked, since the counter is shared by the whole process and its values
  // depend on what ran before.
  EXPECT_GT(b.ids[0], a.ids[1]);
  EXPECT_GT(a.ids[1], a.ids[0]);
}

}  // namespace
