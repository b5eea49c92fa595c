/*
 * Turns plain numbers and rects into painter calls for the lanes' small marks. Two pure helpers
 * work out values first: the glow's strength from the time, and the filter mark's five heights
 * from the mode bits. The painters then map these onto the given rect and draw back to front, so
 * call order decides what covers what. The level meter's bar is a gradient rect, and the glow
 * scales its colour once for each ring.
 */
#include "deckwork/lane/lane_paint.h"

#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork {

// The sine is moved from -1..1 to 0..1 before scaling. A quarter period in, at 0.4 s, it peaks and
// gives 0.70; at 1.2 s it gives 0.35.
float pulse_strength(double time) {
  constexpr double pi = 3.14159265358979323846;
  const double s = std::sin(2.0 * pi * time / 1.6);
  return float(0.35 + 0.35 * (0.5 + 0.5 * s));
}

Color32 scale_channels(Color32 c, float f) {
  auto m = [f](uint8_t v) {
    const float x = float(v) * f + 0.5f;
    // A float outside the range of uint8_t has no defined conversion, so NaN becomes 0 and the
    // rest is clamped before the cast.
    return uint8_t(safe_clamp(std::isnan(x) ? 0.0f : x, 0.0f, 255.0f));
  };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

std::array<int, 5> filter_mark_levels(uint8_t mode) {
  static constexpr int table[3][5] = {{2, 2, 1, 0, 0}, {0, 1, 2, 1, 0}, {0, 0, 1, 2, 2}};
  std::array<int, 5> out{};
  for (int b = 0; b < 3; ++b)
    if (mode & (1 << b))
      for (int i = 0; i < 5; ++i) out[i] = std::max(out[i], table[b][i]);
  // Each point keeps the highest level of the set bits: mode 5 merges {2,2,1,0,0} and {0,0,1,2,2}
  // into {2,2,1,2,2}.
  return out;
}

void paint_gradient_rect(const Painter& p, const ImRect& r, Color32 top, Color32 bottom) {
  const MeshVertex v[4] = {{r.Min, top}, {ImVec2(r.Max.x, r.Min.y), top}, {r.Max, bottom},
                           {ImVec2(r.Min.x, r.Max.y), bottom}};
  // Two triangles share the diagonal from top left to bottom right, so four vertices are enough.
  static constexpr uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  p.mesh({v, idx});
}

void paint_level_meter(const Painter& p, const ImRect& r, const Theme& t, float level,
                       bool show_peak, float peak) {
  p.rect_filled(r.Min, r.Max, Rounding::all(3), t.inset);
  const float h = r.GetHeight();
  if (level > 0.001f) {
    // In a well from y 50 to 150, level 0.5 puts the bar's top at 100.
    const float top = r.Max.y - h * std::min(level, 1.0f);
    paint_gradient_rect(p, ImRect(r.Min.x, top, r.Max.x, r.Max.y), t.accent.lightened(0.22f),
                        t.accent.darkened(0.32f));
  }
  if (show_peak) {
    const float y = r.Max.y - h * safe_clamp(peak, 0.0f, 1.0f);
    p.line(ImVec2(r.Min.x, y), ImVec2(r.Max.x, y), 1.5f, t.text.lightened(0.4f));
  }
  p.rect_stroke(r.Min, r.Max, Rounding::all(3), 1, t.border);
}

void paint_filter_mark(const Painter& p, const ImRect& r, uint8_t mode, const Theme& t) {
  p.rect_stroke(r.Min, r.Max, Rounding::all(3), 1, t.accent);
  const std::array<int, 5> lv = filter_mark_levels(mode);
  const float xa = r.Min.x + 3.5f, xb = r.Max.x - 3.5f;
  const float y2 = r.Min.y + 4.5f, y0 = r.Max.y - 3.0f, y1 = (y0 + y2) * 0.5f;
  ImVec2 pts[5];
  for (int i = 0; i < 5; ++i)
    pts[i] = ImVec2(xa + float(i) * (xb - xa) / 4, lv[i] == 2 ? y2 : lv[i] == 1 ? y1 : y0);
  // Only the low three bits count here, so mode 8 draws the flat foot line in the warn colour, as
  // mode 0 does.
  p.polyline(pts, 1.2f, (mode & 7) ? t.accent : t.warn, false);
}

void paint_pulse(const Painter& p, const ImRect& r, uint8_t radius, Color32 colour, float w,
                 double time) {
  const float a = pulse_strength(time);
  // Each stroke is w/3 wide and centred on its offset, so the rings cover 0..w/3, w/3..2w/3 and
  // 2w/3..w outside the rect, touching without overlap.
  const struct { float d, f; } rings[3] = {
      {w / 6, a * 5 / 6}, {w / 2, a / 2}, {w * 5 / 6, a / 6}};
  for (const auto& ring : rings) {
    const float rad = safe_clamp(std::round(float(radius) + ring.d), 0.0f, 255.0f);
    p.rect_stroke(ImVec2(r.Min.x - ring.d, r.Min.y - ring.d),
                  ImVec2(r.Max.x + ring.d, r.Max.y + ring.d), Rounding::all(rad), w / 3,
                  scale_channels(colour, ring.f), StrokeKind::Middle);
  }
}

void paint_locators(const Painter& p, const Theme& t, const ImRect& rect, float L, float R,
                    float S, float P, float E, bool on) {
  // Nothing is drawn when the band lies wholly outside the view; the negated test also stops a NaN
  // start or end.
  if (!(R > S && E > L)) return;
  const float y0 = rect.Min.y, y1 = rect.Max.y;
  const Color32 mark = on ? t.ok : t.warn.linear_times(0.6f);
  const Color32 base = on ? t.ok : t.warn;
  const Color32 dim = Color32::unmultiplied(base.r, base.g, base.b, on ? 34 : 12);
  const Color32 bright = Color32::unmultiplied(base.r, base.g, base.b, on ? 80 : 30);
  if (P > L) p.rect_filled(ImVec2(std::max(S, L), y0), ImVec2(std::min(P, R), y1), {}, dim);
  if (R > P) p.rect_filled(ImVec2(std::max(P, L), y0), ImVec2(std::min(E, R), y1), {}, bright);
  auto flag = [&](float x, float dir) {
    const ImVec2 tri[3] = {ImVec2(x, y0), ImVec2(x + 8 * dir, y0), ImVec2(x, y0 + 8)};
    p.convex_fill(tri, mark);
    p.line(ImVec2(x, y0), ImVec2(x, y1), 1.5f, mark);
  };
  // The extra point on the left keeps the flag of a locator that sits just off the edge.
  if (L - 1 <= S && S <= R) flag(S, 1);
  if (L - 1 <= E && E <= R) flag(E, -1);
  if (L <= P && P <= R && P > S) p.line(ImVec2(P, y0), ImVec2(P, y1), 2, mark.lightened(0.35f));
}

}  // namespace deckwork
