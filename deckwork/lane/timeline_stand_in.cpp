/*
 * Paints the inside of a timeline clip: note bars, bend lines, a transpose badge and a flash
 * outline. The callback from clip_content looks up the clip's key in the per-clip maps each time
 * it runs, so refilled data shows without building the callback again. Notes and bends share one
 * mapping: ticks plus an offset scale to the rectangle's width, and rows divide its height by 28.
 */
#include "deckwork/lane/timeline_stand_in.h"

#include "deckwork/safe_clamp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace deckwork::timeline {

void paint_clip_notes(const Painter& p, const ImRect& r, const std::vector<ClipNote>& notes,
                      float length, float offset, Color32 c) {
  // Written as a negation so that a NaN length is turned away too, before it becomes a divisor.
  if (!(length > 0) || notes.empty()) return;
  const float k = r.GetWidth() / length, h = r.GetHeight();
  // Moves a channel halfway to white: 100 becomes 100 + 155 / 2 = 177.
  auto half = [](uint8_t v) { return uint8_t(int(v) + (255 - int(v)) / 2); };
  const Color32 fill = Color32::rgb(half(c.r), half(c.g), half(c.b));
  for (const ClipNote& n : notes) {
    const ImVec2 a(r.Min.x + (n.start + offset) * k, r.Min.y + n.row / 28 * h);
    p.rect_filled(a, ImVec2(a.x + std::max(n.length * k, 0.5f), a.y + 0.0642857f * h), Rounding::all(1), fill);
  }
}

std::vector<std::vector<ImVec2>> paint_clip_bends(const Painter& p, const ImRect& r,
                                                  const std::vector<BendLine>& lines, float length,
                                                  float offset) {
  std::vector<std::vector<ImVec2>> out;
  if (!(length > 0)) return out;
  const float k = r.GetWidth() / length, h = r.GetHeight();
  for (const BendLine& l : lines) {
    std::vector<ImVec2> pts;
    pts.reserve(l.size());
    for (const BendPoint& b : l) pts.emplace_back(r.Min.x + (b.tick + offset) * k, r.Min.y + b.row / 28 * h);
    p.polyline(pts, 1, Color32::rgb(255, 255, 255), false);
    // A line of fewer than two points paints nothing but still adds an entry, so result i belongs
    // to line i.
    out.push_back(std::move(pts));
  }
  return out;
}

std::string transpose_text(int8_t t, bool hex) {
  char buf[8];
  // Widened to int before abs, so even -128 has a magnitude and gives "-80".
  if (hex) std::snprintf(buf, sizeof buf, "%c%02X", t < 0 ? '-' : '+', std::abs(int(t)));
  else std::snprintf(buf, sizeof buf, "%+d", int(t));
  return buf;
}

ClipContentFn clip_content(const ClipContentData& d, const Theme& theme) {
  // The theme is copied into the callback, so only the data has to outlive it.
  const Theme t = theme;
  return [&d, t](const LaneClip& c, const ImRect& r, const Painter& p) {
    const float w = r.GetWidth(), h = r.GetHeight();
    auto it = d.notes_a.find(c.key);
    if (it == d.notes_a.end()) it = d.notes_b.find(c.key);
    const bool has_notes = it != d.notes_a.end() && it != d.notes_b.end();
    if (has_notes && w >= 16 && h >= scaled(18)) {
      const auto cs = d.content_start.find(c.key);
      // Subtracted in double and narrowed afterwards. Content starting at tick 90 in a clip
      // starting at 100 gives -10, which puts a note at tick 10 on the left edge.
      const float offset = cs == d.content_start.end() ? 0.0f : float(cs->second - c.start);
      paint_clip_notes(p, r, it->second, float(c.length), offset, c.colour);
      if (const auto b = d.bends.find(c.key); b != d.bends.end())
        paint_clip_bends(p, r, b->second, float(c.length), offset);
    }
    if (const auto tr = d.transpose.find(c.key); tr != d.transpose.end()) {
      const std::string text = transpose_text(tr->second, d.hex_data);
      const FontId f = mono_font(10);
      const ImVec2 ts = measure_text(text, f);
      const float bw = ts.x + 6;
      if (w > bw + 4) {
        const ImVec2 a(r.Max.x - bw - 2, r.Min.y + 2);
        p.rect_filled(a, ImVec2(r.Max.x - 2, a.y + ts.y + 2), Rounding::all(2), Color32::premultiplied(0, 0, 0, 170));
        p.text(ImVec2(a.x + 3, a.y + 1), Anchor::LeftTop, text, f, Color32::rgb(255, 210, 120));
      }
    }
    if (d.flash.on) {
      const auto fb = d.flash_bits.find(c.key);
      // Shifting a 64-bit value by 64 or more is undefined, so the bit number is checked first.
      if (fb != d.flash_bits.end() && d.flash.bit < 64 && (fb->second >> d.flash.bit & 1)) {
        const auto ch = [&](uint8_t v) {
          // All four channels scale together because the colour is premultiplied; strength 0.5
          // turns 200 into 100.
          return uint8_t(safe_clamp(float(v) * d.flash.strength + 0.5f, 0.0f, 255.0f));
        };
        const Color32 col = Color32::premultiplied(ch(t.ok.r), ch(t.ok.g), ch(t.ok.b), ch(t.ok.a));
        p.rect_stroke(ImVec2(r.Min.x + 1, r.Min.y + 1), ImVec2(r.Max.x - 1, r.Max.y - 1), Rounding::all(2), 2, col);
      }
    }
  };
}

}  // namespace deckwork::timeline
