/*
 * Draws section headers, drag grips, a hue wheel and a value bar in immediate mode. header_switch
 * lays out one row from the left (chevron, power square, title) and from the right (segmented
 * switch, info text), then senses the row itself. The two grips share grip_strip and differ in
 * axis. The wheel and the bar both get their colours from hsv_colour and only paint, so handling
 * input on them is up to the caller.
 */
#include "deckwork/controls/section.h"

#include "deckwork/controls/switch.h"
#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui_internal.h>

#include <cmath>

namespace deckwork {

namespace {

Painter window_painter(const ImRect& r) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return Painter::window(r.Min, r.Max).clipped(w->ClipRect.Min, w->ClipRect.Max);
}

constexpr float kTau = 6.28318530718f;

}  // namespace

// d selects the direction: 0 points down, 1 right and any other value left. Each is two strokes
// meeting at the tip.
void paint_chevron(const Painter& p, float x, float y, uint8_t d, Color32 c) {
  if (d == 0) {
    p.line(ImVec2(x - 4, y - 2), ImVec2(x, y + 2), 1.5f, c);
    p.line(ImVec2(x, y + 2), ImVec2(x + 4, y - 2), 1.5f, c);
  } else if (d == 1) {
    p.line(ImVec2(x - 2, y - 4), ImVec2(x + 2, y), 1.5f, c);
    p.line(ImVec2(x + 2, y), ImVec2(x - 2, y + 4), 1.5f, c);
  } else {
    p.line(ImVec2(x + 2, y - 4), ImVec2(x - 2, y), 1.5f, c);
    p.line(ImVec2(x - 2, y), ImVec2(x + 2, y + 4), 1.5f, c);
  }
}

// power is 0 for off, 1 for on and 2 for no square; chevron 255 means none, and then the header
// can't be clicked. power_clicked and header_clicked are only ever set to true, so the caller
// clears them before the call.
Response header_switch(const Theme& t, std::string_view title, uint8_t power, std::string_view info,
                       std::optional<HeaderSegments> segments, uint8_t chevron, bool& power_clicked,
                       bool& header_clicked, std::optional<ImGuiID> drag_id, bool inert) {
  const float s = ui_scale();
  const bool has_chevron = chevron != 255;
  Sense sense = Sense::Hover;
  // A row senses clicks only with a chevron and drags only with a drag_id; inert drops both but
  // leaves the power square and the switch working.
  if (!inert) {
    if (!has_chevron) sense = drag_id ? Sense::Drag : Sense::Hover;
    else sense = drag_id ? Sense::ClickAndDrag : Sense::Click;
  }
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = win->DC.CursorPos;
  const ImRect rect(at, ImVec2(at.x + width, at.y + 22 * s));
  ImGui::ItemSize(rect.GetSize());
  const ImGuiID area_id = win->GetID("header_switch");
  const float L = rect.Min.x, R = rect.Max.x, B = rect.Max.y, cy = (rect.Min.y + rect.Max.y) / 2;
  const Painter p = window_painter(rect);
  p.rect_filled(rect.Min, rect.Max, Rounding{5, 5, 0, 0}, t.header);
  p.line(ImVec2(L, B), ImVec2(R, B), 1, t.border);
  float x = L + 10;
  if (has_chevron) {
    paint_chevron(p, L + 12, cy, chevron, t.text_dim);
    x = L + 24;
  }
  if (power != 2) {
    const bool on = power == 1;
    const ImGuiID pid = ImHashStr(title.data(), title.size(), ImHashStr("deckwork_pwr", 0, area_id));
    const ImRect sq(x + 4 - 5.5f, cy - 5.5f, x + 4 + 5.5f, cy + 5.5f);
    const Response pr = interact(pid, sq, Sense::Click);
    p.rect_filled(sq.Min, sq.Max, Rounding::all(3), on ? t.accent : t.widget);
    p.rect_stroke(sq.Min, sq.Max, Rounding::all(3), 1, on ? t.accent : t.border);
    if (pr.clicked) power_clicked = true;
    if (pr.hovered) kit().cursor = CursorShape::PointingHand;
    x += 17.5f;
  }
  p.text(ImVec2(x, cy), Anchor::LeftCenter, title, prop_font(12), power == 0 ? t.text_dim : t.text);
  float info_right = R - 10;
  if (segments) {
    // The switch is right-aligned in a strip 4 points short of the right edge.
    // The segmented switch's own width: n equal segments as wide as the widest label + 20.
    float seg_w = 0;
    for (const std::string& l : segments->labels) seg_w = std::max(seg_w, measure_text(l, prop_font(12)).x + 20);
    const float sw = std::max(float(segments->labels.size()) * seg_w, 1.0f);
    // The switch is a layout item placed by moving the cursor, so the cursor is put back
    // afterwards or the content below the header would start from the switch.
    const ImVec2 keep = win->DC.CursorPos;
    ImGui::PushID(int(ImHashStr(title.data(), title.size(), ImHashStr("deckwork_header_switch", 0, area_id))));
    ImGui::SetCursorScreenPos(ImVec2(R - 4 - sw, cy - 8 * s));
    const Response sr = Segmented{segments->selected, segments->labels, {}, {}, 16}.show("seg", t);
    ImGui::PopID();
    ImGui::SetCursorScreenPos(keep);
    info_right = sr.rect.Min.x - 8;
  }
  if (!info.empty()) p.text(ImVec2(info_right, cy), Anchor::RightCenter, info, mono_font(11), t.text);
  // The row senses last, so that the power square and the switch take their own presses.
  Response r;
  if (sense == Sense::Hover) {
    // Without clicks or drags the row bypasses interact and fills in just the id, the rectangle
    // and the pointer.
    r.id = area_id, r.rect = rect;
    ImGui::ItemAdd(rect, area_id);
    r.pointer = ImGui::GetIO().MousePos;
  } else {
    r = interact(drag_id ? *drag_id : area_id, rect, sense);
  }
  if (drag_id && !inert) {
    if (r.dragged) kit().cursor = CursorShape::Grabbing;
    else if (r.hovered) kit().cursor = CursorShape::Grab;
  }
  if (has_chevron && r.clicked) header_clicked = true;
  if (has_chevron && !drag_id && r.hovered) kit().cursor = CursorShape::PointingHand;
  return r;
}

namespace {

Response grip_strip(const Theme& t, bool vertical, Sense sense) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const Response r = area(vertical ? "grip" : "row_grip", vertical ? ImVec2(6, avail.y) : ImVec2(avail.x, 6), sense);
  const bool hot = r.hovered || r.dragged;
  if (hot) kit().cursor = vertical ? CursorShape::ResizeHorizontal : CursorShape::ResizeVertical;
  const Color32 c = hot ? t.accent : t.border;
  const ImVec2 m = r.rect.GetCenter();
  const Painter p = window_painter(r.rect);
  if (vertical) {
    // The mark covers 15% of the side each way, at most 40 points: 30 at a height of 200, 40 at
    // 400.
    const float e = std::min(0.15f * r.rect.GetHeight(), 40.0f);
    p.line(ImVec2(m.x, m.y - e), ImVec2(m.x, m.y + e), 2, c);
  } else {
    const float e = std::min(0.15f * r.rect.GetWidth(), 40.0f);
    p.line(ImVec2(m.x - e, m.y), ImVec2(m.x + e, m.y), 2, c);
  }
  return r;
}

}  // namespace

Response grip(const Theme& t) { return grip_strip(t, true, Sense::ClickAndDrag); }
float grip_drag_x(const Theme& t) {
  const Response r = grip(t);
  return r.dragged ? r.drag_delta.x : 0.0f;
}
Response row_grip(const Theme& t) { return grip_strip(t, false, Sense::ClickAndDrag); }
float row_grip_drag_y(const Theme& t) {
  const Response r = grip_strip(t, false, Sense::Drag);
  return r.dragged ? r.drag_delta.y : 0.0f;
}

Color32 hsv_colour(Hsv c) {
  // fmod keeps the sign, so -0.25 stays -0.25 here and the next line makes it 0.75.
  float h = std::fmod(c.h, 1.0f);
  if (h < 0) h += 1;
  // Converting NaN to int below would be undefined.
  if (std::isnan(h)) h = 0;
  const float f = h * 6;
  // A tiny negative hue plus 1 can round to exactly 1, which would give sector 6; held at 5 with r
  // = 1 it yields the same red as hue 0.
  const int sector = std::min(int(f), 5);
  const float r = f - float(sector);
  const float v = c.v, p = (1 - c.s) * v, q = (1 - c.s * r) * v, tt = (1 - c.s * (1 - r)) * v;
  float rgb[3];
  switch (sector) {
    case 0: rgb[0] = v, rgb[1] = tt, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = v, rgb[2] = tt; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
    case 4: rgb[0] = tt, rgb[1] = p, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
  }
  auto ch = [](float x) { return uint8_t(safe_clamp(std::round(x * 255), 0.0f, 255.0f)); };
  return Color32::rgb(ch(rgb[0]), ch(rgb[1]), ch(rgb[2]));
}

void paint_hue_wheel(const Painter& p, const Theme& t, const ImRect& rect, Hsv c) {
  const ImVec2 m = rect.GetCenter();
  const float R = rect.GetWidth() / 2;
  // 15 rings by 91 spokes: the last spoke repeats the first at hue 1, so the triangles need no
  // wrap-around index. Ring 0 collapses to the centre.
  std::vector<MeshVertex> vs(15 * 91);
  std::vector<uint32_t> idx;
  idx.reserve(14 * 90 * 6);
  for (int j = 0; j < 15; ++j)
    for (int k = 0; k < 91; ++k) {
      const float sat = float(j) / 14, hue = float(k) / 90;
      vs[size_t(91 * j + k)] = {ImVec2(m.x + std::cos(kTau * hue) * R * sat, m.y + std::sin(kTau * hue) * R * sat),
                                hsv_colour({hue, sat, c.v})};
    }
  for (uint32_t j = 0; j < 14; ++j)
    for (uint32_t l = 0; l < 90; ++l) {
      const uint32_t d = 91 * j + l;
      // Two triangles per cell: d + 91 is the same spoke one ring out, d + 1 the next spoke.
      for (uint32_t i : {d, d + 91, d + 92, d, d + 92, d + 1}) idx.push_back(i);
    }
  p.mesh({vs, idx});
  p.circle_stroke(m, R, 1, t.border);
  const ImVec2 mk(m.x + std::cos(kTau * c.h) * R * c.s, m.y + std::sin(kTau * c.h) * R * c.s);
  // The wider dark ring goes first, so a dark edge stays visible around the white one on light
  // colours.
  p.circle_stroke(mk, 4.5f, 2.5f, Color32::rgb(0, 0, 0));
  p.circle_stroke(mk, 4.5f, 1, Color32::rgb(255, 255, 255));
}

void paint_value_bar(const Painter& p, const Theme& t, const ImRect& r, Hsv c) {
  const Color32 top = hsv_colour({c.h, c.s, 1}), black = Color32::rgb(0, 0, 0);
  const MeshVertex vs[4] = {{r.Min, top}, {ImVec2(r.Max.x, r.Min.y), top}, {r.Max, black}, {ImVec2(r.Min.x, r.Max.y), black}};
  const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  p.mesh({vs, idx});
  p.rect_stroke(r.Min, r.Max, {}, 1, t.border, StrokeKind::Outside);
  const float y = r.Max.y - c.v * r.GetHeight();
  p.line(ImVec2(r.Min.x - 2, y), ImVec2(r.Max.x + 2, y), 2.5f, black);
  p.line(ImVec2(r.Min.x - 2, y), ImVec2(r.Max.x + 2, y), 1, Color32::rgb(255, 255, 255));
}

}  // namespace deckwork
