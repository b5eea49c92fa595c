// Small list builders for the live keys and the timeline's edits.
//
//   the play-along, before preparing instruments:   voice_key_instruments(own, toolbar, 0, 3)
//   deleting the picked automation lane events:     selected_lane_events_present(song, picked)
//
// Thread contract: any thread (pure).
#pragma once

#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// For voices [first, last) in order: the voice's own instrument when it has one, else the
// toolbar's.
std::vector<uint8_t> voice_key_instruments(const std::array<std::optional<uint8_t>, 3>& own, uint8_t toolbar,
                                           size_t first = 0, size_t last = 3);

// A picked automation lane event: lane 0 to 3 (the voices, then the global lane) and its tick.
struct PickedLaneEvent {
  size_t lane = 0;
  uint16_t tick = 0;
  bool operator==(const PickedLaneEvent&) const = default;
};
// The picked events whose lane still holds an event at their tick, in order.
std::vector<PickedLaneEvent> selected_lane_events_present(const Song& song, const std::vector<PickedLaneEvent>& picked);
// The edit's label for removing `n` events; empty for none (nothing to do).
std::string remove_lane_events_label(size_t n);

}  // namespace app
