/*
 * Draws a glow that swells and fades with time, as three nested outlines, and a two-tone locator
 * band with flags at its ends. Both painters work from their arguments alone and keep no state
 * between calls.
 */
#include "deckwork/piano_roll/lane_paint_shim.h"

#include "deckwork/piano_roll/util.h"

#include <cmath>

namespace deckwork {

void paint_pulse(piano_roll::Canvas& c, const ImRect& r, uint8_t radius, Color32 colour, float w,
                 double time) {
  const float p = float(0.35 + 0.35 * (0.5 + 0.5 * std::sin(2 * M_PI * time / 1.6)));
  // With w = 6 the rings sit 1, 3 and 5 out and are 2 wide, so together they fill the band from 0
  // to 6.
  const float rings[3][2] = {{w / 6, p * 5 / 6}, {w / 2, p / 2}, {w * 5 / 6, p / 6}};
  for (const auto& ring : rings) {
    const float d = ring[0];
    const float rr = morvane::safe_clamp(std::round(float(radius) + d), 0.0f, 255.0f);
    // Stroked on the outline's middle: the grown rectangle's edge runs through the stroke.
    const float h = w / 6;
    c.rect_stroke(ImVec2(r.Min.x - d - h, r.Min.y - d - h), ImVec2(r.Max.x + d + h, r.Max.y + d + h),
                  Rounding::all(rr), w / 3, piano_roll::fade(colour, ring[1]));
  }
}

void paint_locators(piano_roll::Canvas& c, const piano_roll::RollStyle& st, const ImRect& r,
                    float L, float R, float S, float P, float E, bool on) {
  // Written as a negation, so NaN edges also draw nothing.
  if (!(R > S && E > L)) return;
  const float y0 = r.Min.y, y1 = r.Max.y;
  const Color32 mark = on ? st.good : st.bad.linear_times(0.6f);
  auto at = [](Color32 c0, uint8_t a) { return c0.times(float(a) / 255.0f); };
  const Color32 dim = on ? at(st.good, 34) : at(st.bad, 12);
  const Color32 bright = on ? at(st.good, 80) : at(st.bad, 30);
  if (P > L) c.rect_filled({std::max(S, L), y0}, {std::min(P, R), y1}, {}, dim);
  if (R > P) c.rect_filled({std::max(P, L), y0}, {std::min(E, R), y1}, {}, bright);
  // A start up to 1 point left of the strip still gets its flag.
  if (L - 1 <= S && S <= R) {
    const ImVec2 tri[3] = {{S, y0}, {S + 8, y0}, {S, y0 + 8}};
    c.convex_fill(tri, mark);
    c.line({S, y0}, {S, y1}, 1.5f, mark);
  }
  if (L - 1 <= E && E <= R) {
    const ImVec2 tri[3] = {{E, y0}, {E - 8, y0}, {E, y0 + 8}};
    c.convex_fill(tri, mark);
    c.line({E, y0}, {E, y1}, 1.5f, mark);
  }
  // No separate loop line when the loop begins at the start.
  if (L <= P && P <= R && P > S) c.line({P, y0}, {P, y1}, 2, mark.lightened(0.35f));
}

}  // namespace deckwork
