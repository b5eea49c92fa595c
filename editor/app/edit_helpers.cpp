/*
 * Filters and words edits from the arguments alone, keeping no state: the size of the filtered
 * pick list is what the label function takes.
 */
#include "app/edit_helpers.h"

#include <algorithm>

namespace app {

std::vector<uint8_t> voice_key_instruments(const std::array<std::optional<uint8_t>, 3>& own, uint8_t toolbar,
                                           size_t first, size_t last) {
  std::vector<uint8_t> out;
  // The cap at 3 keeps a larger `last` inside the array; `first` at or past the end gives an empty
  // list.
  for (size_t v = first; v < std::min<size_t>(last, 3); ++v) out.push_back(own[v].value_or(toolbar));
  return out;
}

std::vector<PickedLaneEvent> selected_lane_events_present(const Song& song,
                                                          const std::vector<PickedLaneEvent>& picked) {
  std::vector<PickedLaneEvent> out;
  for (const PickedLaneEvent& p : picked) {
    // Must precede the indexing below, which has no bounds check.
    if (p.lane >= song.automation.size()) continue;
    const auto& lane = song.automation[p.lane];
    if (std::any_of(lane.begin(), lane.end(), [&](const LaneEvent& e) { return e.tick == p.tick; }))
      out.push_back(p);
  }
  return out;
}

std::string remove_lane_events_label(size_t n) {
  if (n == 0) return {};
  return n == 1 ? "Remove automation lane event" : "Remove automation lane events";
}

}  // namespace app
