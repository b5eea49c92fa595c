/*
 * Places, hit-tests and paints the handles of a loop track, keeping no state between calls. The
 * array that place_track_handles returns is indexed by the TrackHandle values, and
 * hit_track_handle reads it the same way, so the order start, loop, end has to stay.
 */
#include "deckwork/controls/loop_track.h"

#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork {

std::array<float, 3> place_track_handles(float start_x, float loop_x, float end_x, float left,
                                         float right) {
  const float lo = left + kTrackHandleRadius;
  // On a track narrower than two radii hi falls back to lo, so the clamps still get ordered
  // bounds.
  const float hi = std::max(right - kTrackHandleRadius, lo);
  const float s = safe_clamp(start_x, lo, hi);
  // Start 20 and loop 22 become 20 and 33.
  const float l = std::max(safe_clamp(loop_x, lo, hi), s + 2 * kTrackHandleRadius + 2);
  return {s, l, safe_clamp(end_x, lo, hi)};
}

std::optional<TrackHandle> hit_track_handle(float x, const std::array<float, 3>& h) {
  const TrackHandle order[3] = {TrackHandle::Loop, TrackHandle::End, TrackHandle::Start};
  std::optional<TrackHandle> best;
  float bd = 0;
  for (TrackHandle k : order) {
    const float d = std::abs(x - h[size_t(k)]);
    // A later handle has to be strictly nearer to replace an earlier one, so the array order
    // settles ties.
    if (d <= kTrackHandleReach && (!best || d < bd)) best = k, bd = d;
  }
  return best;
}

void paint_value_track(const Painter& p, const Theme& t, float y, float s, float l, float e) {
  if (l > s) p.line(ImVec2(s, y), ImVec2(l, y), 3, t.text_dim);
  p.line(ImVec2(l, y), ImVec2(e, y), 3, t.ok);
}

void paint_value_marks(const Painter& p, float x, float y, Color32 dot, const Theme& t, bool active) {
  p.circle_filled(ImVec2(x, y), kTrackHandleRadius, t.text);
  p.circle_stroke(ImVec2(x, y), kTrackHandleRadius, 1, t.inset);
  if (active) p.circle_stroke(ImVec2(x, y), 6.5f, 1.5f, t.accent_hi);
  p.circle_filled(ImVec2(x, y), 2.5f, dot);
}

}  // namespace deckwork
