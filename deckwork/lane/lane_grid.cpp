// The time grid shared by the lanes: tick to x, the visible grid step and snapping to it.
#include "deckwork/lane/clip_lane.h"

#include <cmath>

namespace deckwork {

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Whether a grid of `ticks` is at least 10 points apart (32-bit arithmetic).
bool wide_enough(int64_t ticks, float px_per_tick) {
  return float(ticks) * px_per_tick >= 10.0f;
}

}  // namespace

namespace clip_lane {

GridStep grid_step(float px_per_tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  const int64_t beat = beat_ticks == 0 ? 1 : int64_t(beat_ticks);
  const int64_t bar = bar_ticks == 0 ? 1 : int64_t(bar_ticks);
  GridStep g;
  g.step = bar;
  bool found = false;
  // Power-of-two parts of the beat that divide it.
  for (int64_t p = 1, n = 0; p < beat && n < 62 && !found; p *= 2, ++n)
    if (beat % p == 0 && wide_enough(p, px_per_tick)) g.step = p, found = true;
  // Power-of-two multiples of the beat that divide the bar.
  for (int64_t m = beat, n = 0; m < bar && n < 62 && !found; ++n) {
    if (bar % m == 0 && wide_enough(m, px_per_tick)) g.step = m, found = true;
    if (m > kMax64 / 2) break;
    m *= 2;
  }
  // Power-of-two groups of bars.
  for (int k = 0; k < 40 && !found; ++k) {
    const int64_t m = bar > (kMax64 >> k) ? kMax64 : bar << k;
    if (wide_enough(m, px_per_tick)) g.step = m, found = true;
  }
  if (!found) g.step = bar;

  const float bar_width = px_per_tick * float(bar);
  g.label_stride = 1;
  if (bar_width > 0.0f) {
    for (int k = 0; k < 63; ++k) {
      const uint64_t e = uint64_t(1) << k;
      g.label_stride = e;
      if (float(e) * bar_width >= 44.0f) break;
    }
  }
  return g;
}

}  // namespace clip_lane

double ClipLane::snap_tick(double tick) const {
  if (!(snap > 0.0)) return tick;
  const GridStep g = clip_lane::grid_step(px_per_tick, beat_ticks, bar_ticks);
  const double unit = std::max(snap, double(g.step));
  return std::round(tick / unit) * unit;
}

float ClipLane::tick_to_x(float lanes_left, double tick) const {
  return lanes_left + float((tick - scroll_tick) * double(px_per_tick));
}

double ClipLane::x_to_tick(float lanes_left, float x) const {
  return scroll_tick + double(x - lanes_left) / double(px_per_tick);
}

}  // namespace deckwork
