// Small song reads other views call: the picked lane events as they are now, what an event
// would compete with, and whether the instruments are already in name order.
#include "views/timeline/timeline.h"

#include <cmath>

#include "mapping/compete_texts.h"
#include "mapping/store_reads.h"
#include "sidcore/store/lib.h"

namespace timeline {

std::vector<LaneEventRecord> picked_lane_event_records(const std::vector<LaneEventRef>& picks,
                                                       const std::array<std::vector<app::ViewLaneEvent>, 4>& lanes) {
  std::vector<LaneEventRecord> out;
  for (const LaneEventRef& p : picks) {
    if (p.lane > 3) continue;
    for (const app::ViewLaneEvent& e : lanes[p.lane]) {
      const double t = std::trunc(std::clamp(e.tick, 0.0, 65535.0));
      if (uint16_t(t) == p.tick) {
        out.push_back({p.lane, p.tick, e.kind, e.p1, e.p2});
        break;
      }
    }
  }
  return out;
}

LaneCompetitor lane_competitor(std::size_t lane, uint32_t tick, uint8_t kind, uint8_t p1) {
  return lib::with_song([&](const Song* song) -> LaneCompetitor {
    if (!song) return {true, std::nullopt};
    return {false, app::first_competitor(*song, app::CommandPlace::lane_tick(lane, tick), app::Candidate{false, kind, p1},
                                         app::skip_own_lane_event(lane))};
  });
}

uint8_t instruments_in_order() {
  return lib::with_song([](const Song* song) -> uint8_t {
    if (!song) return 2;
    const std::vector<uint8_t> order = song->instruments_by_name();
    for (std::size_t j = 0; j < order.size() && j < 64; ++j)
      if (order[j] != j) return 0;
    return 1;
  });
}

}  // namespace timeline
