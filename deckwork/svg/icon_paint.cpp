/*
 * Scales icons into screen rectangles, strokes or fills them through a Painter, and builds a
 * clickable icon button on top. fit supplies the one scale and origin that both painting paths use
 * to map viewBox points to the screen. IconButton::show first claims its area and reads the
 * interaction, then picks colours, paints the background and finally draws a label or an icon over
 * it.
 */
#include "deckwork/svg/icon_paint.h"

#include "deckwork/kit.h"

#include <algorithm>
#include <cmath>

namespace deckwork {

namespace svg_icon {

std::optional<Fit> fit(const SvgIcon& icon, const ImRect& rect, float inset) {
  const ImRect in(rect.Min.x + inset, rect.Min.y + inset, rect.Max.x - inset, rect.Max.y - inset);
  // Written as a negated comparison so that a NaN extent is refused along with zero and negative
  // ones.
  if (!(in.GetWidth() > 0) || !(in.GetHeight() > 0)) return std::nullopt;
  const float sx = in.GetWidth() / icon.size.x, sy = in.GetHeight() / icon.size.y;
  // The smaller ratio keeps the aspect and fits both axes. A 24 by 24 icon in a 28 by 28 rect at
  // (0, 0) with inset 6.16 has 15.68 of room, so the scale is about 0.653 and the origin (6.16,
  // 6.16).
  const float s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
  const ImVec2 c = in.GetCenter();
  return Fit{s, ImVec2(c.x - icon.size.x * s / 2, c.y - icon.size.y * s / 2)};
}

void paint(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour, float width) {
  paint_inset(icon, p, rect, colour, width, 0);
}

void paint_inset(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour,
                 float width, float inset) {
  const auto f = fit(icon, rect, inset);
  // The width is in screen units and is not multiplied by the icon's scale.
  if (!f || !(width > 0) || colour == Color32{}) return;
  std::vector<ImVec2> pts;
  for (const SvgPolyline& pl : icon.polylines) {
    if (pl.points.size() < 2) continue;
    pts.clear();
    for (const SvgPoint& q : pl.points) pts.emplace_back(f->origin.x + q.x * f->scale, f->origin.y + q.y * f->scale);
    // A closed outline is drawn as an open line that returns to its first point.
    if (pl.closed) pts.push_back(pts.front());
    p.polyline(pts, width, colour, false);
  }
}

void paint_filled(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour,
                  float inset) {
  const auto f = fit(icon, rect, inset);
  if (!f) return;
  std::vector<std::vector<ImVec2>> rings;
  for (const SvgPolyline& pl : icon.polylines) {
    std::vector<ImVec2> r;
    for (const SvgPoint& q : pl.points) r.emplace_back(f->origin.x + q.x * f->scale, f->origin.y + q.y * f->scale);
    if (!r.empty()) rings.push_back(std::move(r));
  }
  std::vector<MeshVertex> vs;
  std::vector<uint32_t> idx;
  std::vector<float> xs;
  const float top = f->origin.y, bottom = top + icon.size.y * f->scale;
  // Bounded: at most 8192 scan lines (a 4096-point tall icon).
  for (int line = 0; line < 8192; ++line) {
    const float y = top + 0.5f * float(line);
    if (!(y < bottom)) break;
    // Each strip is 0.5 high and is sampled at its middle.
    const float t = y + 0.25f;
    xs.clear();
    for (const auto& r : rings)
      for (size_t j = 0; j < r.size(); ++j) {
        // The index wraps round, so every ring is filled as if closed, even one parsed as open.
        const ImVec2 a = r[j], b = r[(j + 1) % r.size()];
        // One end is inclusive and the other exclusive, so a scan line through a vertex shared by
        // two edges going the same way counts it once. Horizontal edges never pass, which also
        // keeps the division away from zero.
        if (std::min(a.y, b.y) <= t && std::max(a.y, b.y) > t) xs.push_back(a.x + (b.x - a.x) * (t - a.y) / (b.y - a.y));
      }
    std::sort(xs.begin(), xs.end());
    // Even-odd rule: sorted crossings pair up into filled spans. Crossings 0, 3, 7, 10 fill 0 to 3
    // and 7 to 10 and leave a hole between.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const uint32_t base = uint32_t(vs.size());
      vs.push_back({ImVec2(xs[k], y), colour});
      vs.push_back({ImVec2(xs[k + 1], y), colour});
      vs.push_back({ImVec2(xs[k + 1], y + 0.5f), colour});
      vs.push_back({ImVec2(xs[k], y + 0.5f), colour});
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
    }
  }
  if (!vs.empty()) p.mesh({vs, idx});
}

}  // namespace svg_icon

Response IconButton::show(std::string_view id, const Theme& t) const {
  const Response r = area(id, ImVec2(size, size), Sense::Click);
  // The press lasts while this button owns the gesture and the mouse button is down.
  const bool pressed = kit().gesture.id == r.id && ImGui::GetIO().MouseDown[0];
  // A custom colour replaces both accent shades.
  const Color32 a0 = color ? *color : t.accent, a1 = color ? *color : t.accent_hi;
  const bool active = on || pressed;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const Painter p = Painter::window(r.rect.Min, r.rect.Max).clipped(w->ClipRect.Min, w->ClipRect.Max);
  Color32 icon_colour = t.text;
  if (framed) {
    Color32 fill = t.widget, frame = t.border;
    if (active) fill = a0.linear_times(0.3f), frame = a0, icon_colour = a1;
    else if (r.hovered) fill = t.widget_hover, frame = t.border_hi;
    p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(4), fill);
    p.rect_stroke(r.rect.Min, r.rect.Max, Rounding::all(4), 1, frame);
  } else {
    if (active) p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(4), t.widget_hover);
    else if (r.hovered) p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(4), t.widget);
    // Without a frame, a press changes only the background; the icon is tinted only while the
    // button is on.
    if (on) icon_colour = a1;
  }
  // A label takes precedence over an icon; with neither, just the background is drawn.
  if (label) {
    p.text(r.rect.GetCenter(), Anchor::Center, *label, FontId{kProportional, size * 0.5f}, t.text_strong);
  } else if (icon) {
    if (filled) svg_icon::paint_filled(*icon, p, r.rect, icon_colour, 0.22f * size);
    else svg_icon::paint_inset(*icon, p, r.rect, icon_colour, size / 14, 0.22f * size);
  }
  if (r.hovered) kit().cursor = CursorShape::PointingHand;
  return r;
}

}  // namespace deckwork
