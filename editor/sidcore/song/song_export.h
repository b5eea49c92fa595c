// The song laid out for a looping export: the locator range first, then the loop's part again
// when the loop point lies before the start point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sidcore/song/song.h"

// What `Song::loop_range_song` gives.
struct Song::LoopRangeSong {
  Song song;             // the arrangement and automation laid out over the spans
  StateBefore state;     // the commands in force at loop_a, and the ticks since the last SWG
  uint32_t loop_tick = 0;  // where the laid-out song loops back to
  uint32_t end_tick = 0;   // where it ends
};

namespace song {

// The ticks from..to (not including to) of a song placed at tick `at` of another.
struct TickSpan {
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t at = 0;
  bool operator==(const TickSpan&) const = default;
};

// Each event copied into every span holding its tick, in event then span order; a copy that
// would land at tick 65536 or later is left out.
std::vector<LaneEvent> map_lane_events(std::span<const LaneEvent> events,
                                       std::span<const TickSpan> spans);
inline std::vector<LaneEvent> events_through_spans(std::span<const LaneEvent> events,
                                                   std::span<const TickSpan> spans) {
  return map_lane_events(events, spans);
}

}  // namespace song
