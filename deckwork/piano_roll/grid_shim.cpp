/*
 * Picks the smallest tick spacing that draws at least 10 points wide at the given zoom, and a
 * power-of-two bar stride that keeps bar labels 44 points or more apart.
 */
#include "deckwork/piano_roll/grid_shim.h"

#include <limits>

namespace clip_lane {

namespace {

bool wide_enough(int64_t ticks, float px_per_tick) { return float(ticks) * px_per_tick >= 10.0f; }

int64_t step_of(float ppt, int64_t beat, int64_t bar) {
  // With a 480-tick beat at 0.5 points a tick, 16 ticks give 8 points and 32 give 16, so the step
  // is 32.
  for (int64_t p = 1; p < beat; p *= 2)
    if (beat % p == 0 && wide_enough(p, ppt)) return p;
  for (int64_t m = beat; m < bar; m *= 2) {
    if (bar % m == 0 && wide_enough(m, ppt)) return m;
    if (m > std::numeric_limits<int64_t>::max() / 2) break;
  }
  for (int k = 0; k < 40; ++k) {
    const int64_t m = bar <= (std::numeric_limits<int64_t>::max() >> k)
                          ? bar << k
                          : std::numeric_limits<int64_t>::max();
    if (wide_enough(m, ppt)) return m;
  }
  // Reached when the zoom is zero, negative or NaN.
  return bar;
}

}  // namespace

std::pair<int64_t, uint64_t> grid_step(float px_per_tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  const int64_t beat = beat_ticks ? beat_ticks : 1;
  const int64_t bar = bar_ticks ? bar_ticks : 1;
  const int64_t step = step_of(px_per_tick, beat, bar);
  const float bar_width = px_per_tick * float(bar);
  uint64_t stride = 1;
  if (bar_width > 0.0f)
    for (int e = 0; e < 63 && float(stride) * bar_width < 44.0f; ++e) stride *= 2;
  return {step, stride};
}

}  // namespace clip_lane
