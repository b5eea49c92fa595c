/*
 * Groups marks by distance along x, lays each crowded group out as equal slots in a box, and opens
 * at most one such box at a time, chosen by the pointer. Each frame, show() rebuilds the groups
 * with clusters(), finds the open one again by the key of its first item, and passes it through
 * layout() to draw(). FanState carries the open flag, the key and the time the pointer was last
 * near from one frame to the next, so the caller must keep it and pass a steadily advancing now.
 */
#include "deckwork/piano_roll/fan.h"

#include "deckwork/piano_roll/util.h"

#include <cmath>

namespace fan {

using piano_roll::Canvas;
using piano_roll::FanItem;

// Items are taken as ascending in x. A run grows while each item lies within gap of the one before
// it, so a long chain can be far wider than gap.
std::vector<std::pair<size_t, size_t>> clusters(std::span<const FanItem> items,
                                                const FanParams& p) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t j = 0;
  while (j < items.size()) {
    size_t e = j + 1;
    while (e < items.size() && items[e].x <= items[e - 1].x + p.gap) ++e;
    const size_t n = e - j;
    // A run counts only if its slots need more room than the marks already have. With slot 14,
    // marks at 0, 10 and 20 need 28 against 20 and qualify; a lone mark does not.
    if (n >= 2 && float(n - 1) * p.slot > items[e - 1].x - items[j].x) out.emplace_back(j, e);
    j = e;
  }
  return out;
}

// Needs at least two items in the range, which clusters() ensures, because the pitch divides by n
// - 1.
FanLayout layout(std::span<const FanItem> items, size_t first, size_t end, const ImRect& lane,
                 float band_top, float band_bottom, const FanParams& p) {
  const size_t n = end - first;
  // Slots shrink when the lane is too narrow: 41 items in a 290 px lane get 280 / 40 = 7 px
  // instead of 14.
  float pitch = std::min(p.slot, (lane.Max.x - lane.Min.x - 10) / float(n - 1));
  if (std::isnan(pitch)) pitch = p.slot;
  const float half = pitch / 2, span = float(n - 1) * pitch;
  const float lo = lane.Min.x + half;
  // If the box does not fit, lo wins and the box starts at the lane's left edge.
  const float hi = std::max(lane.Max.x - half - span, lo);
  // This is the centre of the first slot, chosen so that the box is centred over its marks.
  const float c =
      morvane::safe_clamp((items[first].x + items[end - 1].x) / 2 - span / 2, lo, hi);
  FanLayout l;
  l.rect = ImRect(c - half, band_top, c + span + half, band_bottom);
  l.first = first;
  l.count = n;
  l.first_x = items[first].x;
  l.last_x = items[end - 1].x;
  l.pitch = pitch;
  return l;
}

namespace {

float distance(const FanItem& first, const FanItem& last, float px) {
  return first.x > px ? first.x - px : std::max(px - last.x, 0.0f);
}

FanResult draw(Canvas& c, const piano_roll::RollStyle& st, std::span<const FanItem> items,
               const FanLayout& l, const ImRect& lane, float band_top,
               std::optional<ImVec2> pointer) {
  using deckwork::Rounding;
  FanResult r;
  r.shown = 1;
  // The clip reaches up to the band as well, since the box is above the lane while the leader
  // lines end inside it.
  c.clip(ImVec2(lane.Min.x, std::min(band_top, lane.Min.y)), lane.Max);
  const ImRect& b = l.rect;
  c.rect_filled(b.Min, b.Max, Rounding::all(2), st.bg);
  c.rect_stroke(b.Min, b.Max, Rounding::all(2), 1, st.line_hi);
  const bool over = pointer && pointer->x >= b.Min.x && pointer->x <= b.Max.x &&
                    pointer->y >= b.Min.y && pointer->y <= b.Max.y;
  const float half = l.pitch / 2;
  for (uint64_t k = 0; k < l.count; ++k) {
    const size_t i = size_t(l.first + k);
    const FanItem& it = items[i];
    const float R = b.Min.x + (float(k) + 0.5f) * l.pitch;
    const bool hov = over && std::fabs(pointer->x - R) <= half;
    if (hov)
      c.line(ImVec2(R, b.Max.y), ImVec2(it.x, lane.Min.y + 1), 1.5f, it.colour);
    else
      c.line(ImVec2(R, b.Max.y), ImVec2(it.x, lane.Min.y + 1), 1, piano_roll::fade(it.colour, 0.35f));
    c.rect_filled(ImVec2(R - half + 1, b.Min.y + 2), ImVec2(R + half - 1, b.Max.y - 2),
                  Rounding::all(2), hov ? it.colour : piano_roll::fade(it.colour, 0.55f));
    if (l.pitch >= 11 && !it.label.empty()) {
      // The cut is in bytes, so it steps back from a UTF-8 continuation byte. Two ASCII letters
      // followed by a two-byte character are cut to 2, not 3.
      size_t cut = std::min<size_t>(3, it.label.size());
      while (cut > 0 && cut < it.label.size() && (uint8_t(it.label[cut]) & 0xC0) == 0x80) --cut;
      const float size = morvane::safe_clamp(0.55f * l.pitch, 6.0f, 9.0f);
      c.text(ImVec2(R, b.Min.y + (b.Max.y - b.Min.y) / 2), deckwork::Anchor::Center,
             std::string_view(it.label).substr(0, cut), deckwork::mono_font(size),
             hov ? st.bg : st.text);
    }
    if (hov) {
      c.rect_stroke(ImVec2(R - half - 1, b.Min.y), ImVec2(R + half + 1, b.Max.y),
                    Rounding::all(2), 1, st.text_strong);
      r.hovered = 1;
      // This indexes the whole items list, not the cluster, and means something only while hovered
      // is 1.
      r.hovered_index = i;
    }
  }
  return r;
}

}  // namespace

FanResult show(FanState& st, Canvas& c, const piano_roll::RollStyle& style,
               std::span<const FanItem> items, const ImRect& lane, float band_top,
               float band_bottom, const FanParams& p, std::optional<ImVec2> pointer, double now,
               std::optional<double>* repaint_after) {
  const auto cl = clusters(items, p);
  std::optional<FanLayout> open;
  if (st.open == 1)
    for (const auto& [s, e] : cl)
      if (items[s].key == st.key) {
        open = layout(items, s, e, lane, band_top, band_bottom, p);
        break;
      }
  // The wake-up comes 50 ms after the linger ends, so that the comparison with linger below is
  // already true on that frame: 0.6 gives 0.65.
  const double linger_wait = (p.linger * 1000 + 50) / 1000;
  if (open && pointer) {
    const ImRect& b = open->rect;
    // An 8 px margin around the open box keeps it open, and returning here stops a neighbouring
    // cluster from taking over while the pointer is on the box.
    if (pointer->x >= b.Min.x - 8 && pointer->x <= b.Max.x + 8 && pointer->y >= b.Min.y - 8 &&
        pointer->y <= b.Max.y + 8) {
      st.since = now;
      if (repaint_after) *repaint_after = 0.65;
      return draw(c, style, items, *open, lane, band_top, pointer);
    }
  }
  if (pointer && pointer->x >= lane.Min.x && pointer->x <= lane.Max.x && pointer->y >= band_top &&
      pointer->y <= lane.Max.y) {
    std::optional<size_t> best;
    float best_d = 0;
    for (size_t k = 0; k < cl.size(); ++k) {
      const float d = distance(items[cl[k].first], items[cl[k].second - 1], pointer->x);
      if (d <= p.reach && (!best || d < best_d)) {
        best = k;
        best_d = d;
      }
    }
    // Opening a cluster also restarts the linger time; at equal distance the earlier cluster was
    // kept.
    if (best) {
      st = {1, items[cl[*best].first].key, now};
      const FanLayout l =
          layout(items, cl[*best].first, cl[*best].second, lane, band_top, band_bottom, p);
      return draw(c, style, items, l, lane, band_top, pointer);
    }
  }
  // The pointer has left both the box and every cluster's reach, so the fan stays until the linger
  // time runs out.
  if (open) {
    if (repaint_after) *repaint_after = linger_wait;
    if (now - st.since > p.linger) {
      st.open = 0;
      return {};
    }
    return draw(c, style, items, *open, lane, band_top, pointer);
  }
  st.open = 0;
  return {};
}

}  // namespace fan
