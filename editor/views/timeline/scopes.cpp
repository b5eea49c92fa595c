// The scope column down the right of the timeline: one box per voice as tall as the voice's
// rows, showing what the voice does now; a click mutes or unmutes the voice; the OSC / WAVE /
// ENV / FFT switch in the first box.
#include "views/timeline/timeline.h"

#include "deckwork/kit.h"

#include <cmath>

#include "deckwork/controls/switch.h"
#include "deckwork/scope/scope.h"
#include "deckwork/svg/icon_paint.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/view_readouts.h"

namespace timeline {

std::array<ImRect, 3> voice_scope_rects(const std::vector<ImRect>& row_rects, const std::vector<TimelineRow>& rows) {
  std::array<ImRect, 3> out;
  out.fill(ImRect(0, 0, 0, 0));
  std::array<bool, 3> any{};
  for (std::size_t i = 0; i < rows.size() && i < row_rects.size(); ++i) {
    const TimelineRow& r = rows[i];
    // A voice's track and its lane's rows; the Markers row and the Global lane belong to none.
    const bool voice_row = r.kind == 1 || (r.kind >= 2 && r.id < 3);
    if (!voice_row || r.id > 2) continue;
    const std::size_t v = std::size_t(r.id);
    if (!any[v]) out[v] = row_rects[i], any[v] = true;
    else out[v].Add(row_rects[i]);
  }
  return out;
}

void draw_scope_boxes(TimelineState& s, const TimelineInputs& in, const deckwork::Theme& t) {
  // The column is what the lanes leave right of the tracks' scroll bar.
  const float width = s.lane.side_width - s.row_bar_width;
  if (!(width > 0)) return;
  const ImRect& a = s.timeline_rect;
  const auto off = drawn_row_offsets(s);
  const float lanes_top = a.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const float x0 = a.Max.x - width, x1 = a.Max.x;
  std::vector<ImRect> row_rects;
  for (std::size_t i = 0; i + 1 < off.size(); ++i)
    row_rects.emplace_back(ImVec2(x0, lanes_top + off[i]), ImVec2(x1, lanes_top + off[i + 1]));
  const auto boxes = voice_scope_rects(row_rects, s.rows);
  const auto samples = lib::voice_scope_samples();
  const float gain = scope_gain(s.scope_mode, s.normalise_scopes, samples, s.scope_peak);
  const uint8_t silenced = voice_mute_mask(s.headers);
  std::optional<std::size_t> clicked;
  std::optional<ImVec2> switch_at;  // the mode switch's top-right corner
  s.scope_box_rects.clear();
  for (std::size_t v = 0; v < 3; ++v) {
    const ImRect& b = boxes[v];
    const float bx0 = std::max(b.Min.x + 4, a.Min.x), bx1 = std::min(b.Max.x - 4, a.Max.x);
    if (bx1 - bx0 < 12) continue;
    const float d = std::min(0.15f * b.GetHeight(), 3.0f);
    // A box goes up with its voice's rows as far as the ruler, never over it.
    const float by0 = std::max(b.Min.y + d, lanes_top), by1 = std::min(b.Max.y - d, a.Max.y);
    if (by1 - by0 < 3) continue;
    ImGui::SetCursorScreenPos(ImVec2(bx0, by0));
    ImGui::PushID(int(v));
    ImGui::BeginChild("voice_scope", ImVec2(bx1 - bx0, by1 - by0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The maximise button at the box's top left, where it fits: it takes the pointer before the
    // trace under it and is painted over it.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 corner(b.Min.x + 8, by0 + 4);
    const bool fits = corner.x >= bx0 && corner.y >= by0 && corner.x + 40 <= bx1 && corner.y + 14 <= by1;
    bool maximise = false;
    if (fits) {
      ImGui::SetCursorScreenPos(corner);
      deckwork::IconButton mb;
      mb.icon = in.max_scope_icon;
      mb.size = 28;
      mb.framed = true;
      const std::string id = "scope_max_btn" + std::to_string(v);
      const deckwork::Response r = mb.show(id, t);
      s.scope_max_buttons[v] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      maximise = r.clicked;
    } else {
      s.scope_max_buttons[v] = ImRect(0, 0, 0, 0);
    }
    dl->ChannelsSetCurrent(0);
    ImGui::SetCursorScreenPos(ImVec2(bx0, by0));
    deckwork::TraceOptions o;
    o.height = by1 - by0;
    o.dimmed = (silenced >> v & 1) != 0;
    o.envelope = s.scope_mode == 2;
    const deckwork::Color32 colour = in.voice_colours[v].a ? in.voice_colours[v] : t.accent;
    if (deckwork::scope::show_trace(o, t, samples[v], colour, gain).clicked && !maximise) clicked = v;
    dl->ChannelsMerge();
    ImGui::EndChild();
    if (maximise) s.maximise_request = v;
    ImGui::PopID();
    s.scope_box_rects.push_back(ImRect(bx0, by0, bx1, by1));
    if (v == 0 && bx1 - bx0 >= 12 && by1 - by0 >= 20)
      switch_at = ImVec2(b.Max.x - 8, std::max(b.Min.y, lanes_top) + 4);
  }
  // The mode switch shows while the pointer is over a box or the switch itself, and for 0.3 s
  // after it left.
  if (switch_at) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool known = ImGui::IsMousePosValid(&io.MousePos);
    bool over = known && s.scope_switch_rect.Contains(io.MousePos);
    for (const ImRect& r : s.scope_box_rects) over = over || (known && r.Contains(io.MousePos));
    const double now = ImGui::GetTime();
    if (over) s.scope_switch_seen = now;
    if (over || now - s.scope_switch_seen < 0.3) {
      if (!over) deckwork::kit().repaint = true;  // so that it goes without more input
      std::size_t mode = s.scope_mode;
      const float w = 4 * deckwork::scaled(40);
      ImGui::SetCursorScreenPos(ImVec2(switch_at->x - w, switch_at->y));
      ImGui::PushID("scope_mode_toggle");
      deckwork::Segmented{mode, {"OSC", "WAVE", "ENV", "FFT"}, {}, {}, 18}.show("scope_mode_toggle", t);
      s.scope_switch_rect = ImRect(ImVec2(switch_at->x - w, switch_at->y), ImVec2(switch_at->x, ImGui::GetItemRectMax().y));
      ImGui::PopID();
      if (mode != s.scope_mode && mode < 4) {
        s.scope_mode = uint8_t(mode);
        lib::set_scope_mode(s.scope_mode);
      }
    } else {
      s.scope_switch_rect = ImRect(0, 0, 0, 0);
    }
  }
  if (clicked) toggle_mute(s, *clicked);
  // The grip on the column's left edge: dragged left the column widens, within 120 to 720.
  const ImRect grip(ImVec2(boxes[0].Min.x - 3, std::max(boxes[0].Min.y, lanes_top)),
                    ImVec2(boxes[0].Min.x + 3, std::min(boxes[2].Max.y, a.Max.y)));
  s.scope_grip = grip;
  if (grip.GetHeight() < 8) return;
  const ImGuiIO& io = ImGui::GetIO();
  const bool over = ImGui::IsMousePosValid(&io.MousePos) && grip.Contains(io.MousePos);
  if (over && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) s.scope_grip_from = io.MousePos.x;
  if (s.scope_grip_from) {
    if (!io.MouseDown[0]) {
      s.scope_grip_from.reset();
    } else if (io.MousePos.x != *s.scope_grip_from) {
      const float from = s.scope_width_request.value_or(in.scope_width);
      s.scope_width_request = std::clamp(from - (io.MousePos.x - *s.scope_grip_from), 120.0f, 720.0f);
      s.scope_grip_from = io.MousePos.x;
    }
  }
  if (over || s.scope_grip_from) deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
  const deckwork::Painter p = deckwork::Painter::window(a.Min, a.Max);
  const float mx = grip.GetCenter().x, my = grip.GetCenter().y, half = std::min(0.15f * grip.GetHeight(), 40.0f);
  p.rect_filled(ImVec2(mx - 1, my - half), ImVec2(mx + 1, my + half), {}, over || s.scope_grip_from ? t.accent : t.border);
}

}  // namespace timeline
