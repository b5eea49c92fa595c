/*
 * Puts a small song in the store, writes to it through the two tracker writers, and compares
 * copies read back with the expected cells, lane events and undo labels. Both tests start from the
 * same four-step song, and its install accounts for the "Open" that heads each expected history.
 */
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include "sidcore/store/lib_testing.h"

namespace tracker_writes {
namespace {

Song current() {
  return lib::with_song([](const Song* s) { return s ? *s : Song{}; });
}

class TrackerWritesTest : public lib_testing::StoreTest {};

// Pattern 0 of 4 steps whose command cells stop after the first step.
Song short_cells() {
  Song s = lib_testing::named_song("cells");
  s.pool.assign(1, std::vector<uint8_t>(4 * 4, 0));
  // A command cell takes three bytes, so this covers step 0 alone; the test's write at step 2
  // forces growth to 4 * 3 = 12 bytes.
  s.cmds.assign(1, std::vector<uint8_t>(3, 0));
  return s;
}

TEST_F(TrackerWritesTest, ACommandCellIsWrittenQuietlyAndCellsGrowToTheSteps) {
  lib::install_new(short_cells(), "Open");
  lib::set_step_command(0, 2, 2, 8, 0);
  EXPECT_EQ(current().pattern_command(0, 2), (PatternCommand{2, 8, 0}));
  EXPECT_EQ(current().cmds[0].size(), 4u * 3) << "the cells filled out to the steps";
  EXPECT_EQ(lib::history_labels().first, std::vector<std::string>{"Open"}) << "no undo step";
  lib::set_step_command(0, 4, 2, 8, 0);  // past the steps: nothing
  lib::set_step_command(1, 0, 2, 8, 0);  // no such pattern: nothing
  EXPECT_EQ(current().cmds.size(), 1u);
  EXPECT_EQ(current().cmds[0].size(), 4u * 3);
}

TEST_F(TrackerWritesTest, ALaneEventAtATickIsReplacedOrRemovedAsOneStep) {
  Song s = short_cells();
  s.automation[3] = {LaneEvent{5, 1, 6, 0}, LaneEvent{9, 2, 15, 0}};
  lib::install_new(s, "Open");
  lib::set_lane_event("Edit automation lane event", 3, 5, lib::LaneEventValue{3, 0x11, 1});
  ASSERT_EQ(current().automation[3].size(), 2u);
  // The replacement goes to the end, not into tick order: the event at tick 9 moves up to index 0
  // and the new one at tick 5 follows it.
  EXPECT_EQ(current().automation[3][0], (LaneEvent{9, 2, 15, 0}));
  EXPECT_EQ(current().automation[3][1], (LaneEvent{5, 3, 0x11, 1}));
  lib::set_lane_event("Remove automation lane event", 3, 9, std::nullopt);
  EXPECT_EQ(current().automation[3], (std::vector<LaneEvent>{{5, 3, 0x11, 1}}));
  lib::set_lane_event("Add automation lane event", 7, 9, lib::LaneEventValue{3, 0, 0});  // no lane 7
  // The write to lane 7 changes no lane, yet its label still enters the history.
  EXPECT_EQ(lib::history_labels().first,
            (std::vector<std::string>{"Open", "Edit automation lane event", "Remove automation lane event",
                                      "Add automation lane event"}));
}

}  // namespace
}  // namespace tracker_writes
