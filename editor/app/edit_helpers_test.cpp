// The live keys' instruments and the picked automation lane events that are still there.
#include "app/edit_helpers.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(VoiceKeyInstruments, AVoicesOwnInstrumentElseTheToolbars) {
  struct Case {
    std::array<std::optional<uint8_t>, 3> own;
    size_t first, last;
    std::vector<uint8_t> want;
  };
  // The toolbar's instrument is 7 throughout, so a 7 in the wanted list marks a voice without its
  // own. The last row passes 9 as the end: it is capped to 3, leaving only voice index 2.
  for (const Case& c : std::vector<Case>{{{}, 0, 3, {7, 7, 7}},
                                         {{std::nullopt, uint8_t(2), std::nullopt}, 0, 3, {7, 2, 7}},
                                         {{uint8_t(1), uint8_t(2), uint8_t(3)}, 1, 3, {2, 3}},
                                         {{uint8_t(1), uint8_t(2), uint8_t(3)}, 2, 9, {3}}})
    EXPECT_EQ(voice_key_instruments(c.own, 7, c.first, c.last), c.want);
}

TEST(SelectedLaneEvents, OnlyThoseStillThereAreRemovedAndCounted) {
  Song s = Song::new_blank();
  s.automation[0] = {LaneEvent{10, 1, 0, 0}, LaneEvent{20, 1, 0, 0}};
  s.automation[3] = {LaneEvent{65535, 2, 0, 0}};
  // Two picks match. Tick 15 falls between lane 0's events, lane 1 was given none, and lane 7 is
  // dropped by the range check. Tick 65535 is the largest a uint16_t holds.
  const std::vector<PickedLaneEvent> picked{{0, 20}, {0, 15}, {3, 65535}, {1, 10}, {7, 10}};
  const std::vector<PickedLaneEvent> present = selected_lane_events_present(s, picked);
  EXPECT_EQ(present, (std::vector<PickedLaneEvent>{{0, 20}, {3, 65535}}));
  EXPECT_EQ(remove_lane_events_label(present.size()), "Remove automation lane events");
  // Two picks go in, but only tick 10 has an event, so the count is 1 and the label is singular.
  EXPECT_EQ(remove_lane_events_label(selected_lane_events_present(s, {{0, 10}, {0, 11}}).size()),
            "Remove automation lane event") << "a removed event is not counted";
  EXPECT_EQ(remove_lane_events_label(0), "");
}

}  // namespace
}  // namespace app
