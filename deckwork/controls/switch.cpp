/*
 * Draws the on/off switch, the segmented switch and the tab strip, and senses clicks on them. The
 * switch is one clickable area and only reports its response, while the other two lay out a
 * passive area and sense each part under an id derived from it. Those two write the new selection
 * straight through the caller's reference. Widths come from the measured labels, and the pieces
 * are painted back to front, so the order of the paint calls decides what stays visible.
 */
#include "deckwork/controls/switch.h"

#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace deckwork {

namespace {

// The text's hash under the seed becomes the seed for the number, so parts differ by control, by
// kind and by index.
ImGuiID sub_id(ImGuiID seed, const char* text, uint64_t n) {
  return ImHashData(&n, sizeof n, ImHashStr(text, 0, seed));
}

Painter window_painter(const ImRect& r) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return Painter::window(r.Min, r.Max).clipped(w->ClipRect.Min, w->ClipRect.Max);
}

// An area that takes its place and reports hovering without claiming the hover, so that the
// parts inside it can sense the pointer themselves.
Response passive_area(std::string_view id, ImVec2 size) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // A size of zero or less takes what is left of the content region in that direction, as the tab
  // strip does for its width.
  const ImVec2 sz(size.x > 0 ? size.x : avail.x, size.y > 0 ? size.y : avail.y);
  Response r;
  r.id = w->GetID(id.data(), id.data() + id.size());
  // The rect is taken before ItemSize, which moves the cursor on to the next item.
  r.rect = ImRect(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
  ImGui::ItemSize(sz);
  ImGui::ItemAdd(r.rect, r.id);
  r.pointer = ImGui::GetIO().MousePos;
  r.hovered = ImGui::IsWindowHovered() && r.rect.Contains(r.pointer);
  return r;
}

}  // namespace

Response Switch::show(std::string_view id, float width, float height, const Theme& t, bool on) {
  const Response r = area(id, ImVec2(width, height), Sense::Click);
  const ImRect& b = r.rect;
  const float rad = height / 2;
  // The corner radius is cut to a whole number from 0 to 255, while the knob keeps the exact half
  // height: a height of 21 gives corners of 10 and a knob centred 10.5 from the end.
  const float corner = std::trunc(safe_clamp(std::isnan(rad) ? 0.0f : rad, 0.0f, 255.0f));
  const Painter p = window_painter(b);
  const Color32 track = on ? t.accent : r.hovered ? t.widget_hover : t.widget;
  p.rect_filled(b.Min, b.Max, Rounding::all(corner), track);
  p.rect_stroke(b.Min, b.Max, Rounding::all(corner), 1, t.border);
  // The knob sits one half height in from its end and is 2 smaller in radius, which leaves an even
  // margin of track around it.
  const float cx = on ? b.Max.x - rad : b.Min.x + rad;
  p.circle_filled(ImVec2(cx, (b.Min.y + b.Max.y) / 2), rad - 2,
                  on ? t.text_strong : Color32::rgb(150, 150, 150));
  return r;
}

namespace {
// The width of each segment: the widest label's, or the height for a painted square.
float segment_width(const Segmented& sg) {
  // Segments share one width: labels measuring 30 and 41 give 61 for both. A painted segment asks
  // only for a square of the scaled height, so its label is not measured.
  const float h = sg.height * ui_scale();
  float w = 0;
  for (size_t j = 0; j < sg.labels.size(); ++j) {
    const bool square = j < sg.painters.size() && sg.painters[j];
    w = std::max(w, square ? h : measure_text(sg.labels[j], prop_font(12)).x + 20);
  }
  return w;
}
}  // namespace

float Segmented::width() const { return std::max(float(labels.size()) * segment_width(*this), 1.0f); }

Response Segmented::show(std::string_view id, const Theme& t) const {
  const float s = ui_scale(), h = height * s;
  const size_t n = labels.size();
  const float w = segment_width(*this);
  // Repeats the sum in width(), so a caller that reserves room with it gets the same size. Without
  // labels, 1 point is still laid out but nothing is painted.
  const Response r = passive_area(id, ImVec2(std::max(float(n) * w, 1.0f), h));
  if (n == 0) return r;
  const float L = r.rect.Min.x, T = r.rect.Min.y;
  const Painter p = window_painter(r.rect);
  p.rect_filled(r.rect.Min, ImVec2(L + float(n) * w, T + h), Rounding::all(4), t.widget);
  for (size_t j = 0; j < n; ++j) {
    const float x0 = L + float(j) * w, x1 = x0 + w;
    const ImRect seg(x0, T, x1, T + h);
    const Response sr = interact(sub_id(r.id, "seg", j), seg, Sense::Click);
    // alerts may be shorter than labels; a missing entry means no alert. painters is treated the
    // same way and falls back to the label.
    const bool alert = j < alerts.size() && alerts[j];
    std::optional<Color32> fill;
    Color32 content;
    // An alert colours the fill of the selected segment but only the content of the others, so the
    // selection remains visible.
    if (j == selected) fill = alert ? t.warn : t.accent, content = t.text_strong;
    else if (sr.hovered) fill = t.widget_hover, content = alert ? t.warn : t.text;
    else content = alert ? t.warn : t.text_dim;
    // Rounding is top-left, top-right, bottom-right, bottom-left.
    const Rounding rr = n == 1 ? Rounding::all(4) : j == 0 ? Rounding{4, 0, 0, 4}
                        : j == n - 1 ? Rounding{0, 4, 4, 0} : Rounding{};
    if (fill) p.rect_filled(seg.Min, seg.Max, rr, *fill);
    // The separator belongs to the segment on its right and is drawn after that segment's fill,
    // which would otherwise cover half of it.
    if (j > 0) p.line(ImVec2(x0, T), ImVec2(x0, T + h), 1, t.border_hi);
    const ImVec2 c = seg.GetCenter();
    const ImRect sq(c.x - h / 2, c.y - h / 2, c.x + h / 2, c.y + h / 2);
    if (j < painters.size() && painters[j]) (*painters[j])(p, sq, content);
    else p.text(c, Anchor::Center, labels[j], prop_font(12), content);
    // With two segments a click on either one flips, even on the one already selected: 0 becomes 1
    // wherever the click lands. An index beyond 1 cannot be flipped and takes the clicked segment
    // instead.
    if (sr.clicked) selected = (n == 2 && selected <= 1) ? 1 - selected : j;
    if (sr.hovered) kit().cursor = CursorShape::PointingHand;
  }
  p.rect_stroke(r.rect.Min, ImVec2(L + float(n) * w, T + h), Rounding::all(4), 1, t.border);
  return r;
}

namespace tab_strip {
std::vector<float> tab_widths(const std::vector<std::string>& labels) {
  std::vector<float> out;
  out.reserve(labels.size());
  for (const std::string& l : labels)
    out.push_back(std::max(measure_text(l, prop_font(12)).x + 2 * 14, scaled(54)));
  return out;
}
}  // namespace tab_strip

std::pair<std::vector<ImRect>, Response> TabStrip::show(std::string_view id, const Theme& t) const {
  const float h = height * ui_scale();
  const std::vector<float> widths = tab_strip::tab_widths(labels);
  Response r = passive_area(id, ImVec2(0, h));
  const float L = r.rect.Min.x, T = r.rect.Min.y, R = r.rect.Max.x, B = T + h;
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  // Clips to the window alone, so tabs that together are wider than the strip's area are still
  // painted up to the window's clip edge.
  const Painter p = Painter::window(win->ClipRect.Min, win->ClipRect.Max);
  std::vector<ImRect> rects;
  // Remembers where the selected tab lies, so that the base line drawn after the loop can leave a
  // gap there.
  std::optional<std::pair<float, float>> sel_span;
  bool changed = false;
  float x = L;
  for (size_t i = 0; i < labels.size(); ++i) {
    const ImRect tab(x, T, x + widths[i], B);
    rects.push_back(tab);
    const Response tr = interact(sub_id(r.id, "tab", i), tab, Sense::Click);
    const bool sel = selected && *selected == i;
    const Rounding top{4, 4, 0, 0};
    if (sel) {
      p.rect_filled(tab.Min, tab.Max, top, t.panel);
      p.rect_filled(tab.Min, ImVec2(tab.Max.x, T + 2), top, t.accent);
      p.rect_stroke(tab.Min, tab.Max, top, 1, t.border);
      sel_span = {tab.Min.x, tab.Max.x};
    } else {
      p.rect_filled(tab.Min, tab.Max, top, tr.hovered ? t.widget_hover : t.widget);
      if (i > 0) p.line(ImVec2(x, T + 4), ImVec2(x, B - 1), 1, t.border_hi);
    }
    p.text(tab.GetCenter(), Anchor::Center, labels[i], prop_font(12),
           sel || tr.hovered ? t.text : t.text_dim);
    if (tr.hovered) kit().cursor = CursorShape::PointingHand;
    if (tr.clicked) {
      // A click on the selected tab clears the selection, so callers must handle an empty one.
      selected = sel ? std::nullopt : std::optional<size_t>(i);
      changed = true;
    }
    x += widths[i];
  }
  // Half a point up centres the line of width 1 on the strip's last row.
  const float y = B - 0.5f;
  if (sel_span) {
    // The gap joins the tab to what lies below: in a strip from 0 to 300 with the selected tab at
    // 60 to 120, the line runs 0 to 60 and 120 to 300.
    p.line(ImVec2(L, y), ImVec2(sel_span->first, y), 1, t.border);
    p.line(ImVec2(sel_span->second, y), ImVec2(R, y), 1, t.border);
  } else {
    p.line(ImVec2(L, y), ImVec2(R, y), 1, t.border);
  }
  r.changed = changed;
  return {rects, r};
}

}  // namespace deckwork
