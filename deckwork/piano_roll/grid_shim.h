// The lane time grid the piano roll needs: the visible grid step and the bar-label stride
// for a zoom level. Stands in for the widget kit's own until that lands; same names.
#pragma once

#include <cstdint>
#include <utility>

namespace clip_lane {

// (step in ticks, at least 1; label stride, a power of two) for `px_per_tick` points a tick.
std::pair<int64_t, uint64_t> grid_step(float px_per_tick, uint32_t beat_ticks, uint32_t bar_ticks);

}  // namespace clip_lane
