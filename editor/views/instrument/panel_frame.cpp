// The instrument editor's panel frame and header, and the folded strip of a sideways panel.
#include "views/instrument/panel_frame.h"

#include "deckwork/kit.h"
#include "deckwork/lane/bar_grid.h"
#include "deckwork/painter.h"

#include <imgui_internal.h>

#include <algorithm>

namespace instrument {

using deckwork::Painter;
using deckwork::Rounding;

namespace {

// Narrows the layout's right edge (what the content region reaches) to `right` while alive.
struct RightEdge {
  // Members initialise in declaration order, so win has to stay ahead of content and work, which
  // read the edges from it before the constructor body narrows them.
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  float content = win->ContentRegionRect.Max.x, work = win->WorkRect.Max.x;
  explicit RightEdge(float right) {
    // Taking the smaller value means a guard cannot widen the layout: one nested in another keeps
    // or reduces the edge, and destroying them inner first puts back each value in turn.
    win->ContentRegionRect.Max.x = std::min(content, right);
    win->WorkRect.Max.x = std::min(work, right);
  }
  ~RightEdge() {
    win->ContentRegionRect.Max.x = content;
    win->WorkRect.Max.x = work;
  }
  RightEdge(const RightEdge&) = delete;
  RightEdge& operator=(const RightEdge&) = delete;
};

}  // namespace

ImRect PanelFrame::folded_strip(const deckwork::Theme& t, std::string_view title, bool& open) {
  const float w = deckwork::scaled(24), band = deckwork::scaled(22);
  const deckwork::Response r =
      deckwork::area("panel_strip", ImVec2(w, std::max(ImGui::GetContentRegionAvail().y, band + 40)), deckwork::Sense::Click);
  const ImRect& s = r.rect;
  const Painter p = Painter::window(s.Min, ImVec2(s.Max.x + 1, s.Max.y + 1));
  p.rect_filled(s.Min, s.Max, Rounding::all(5), t.panel);
  p.rect_stroke(s.Min, s.Max, Rounding::all(5), 1, t.border);
  p.rect_filled(s.Min, ImVec2(s.Max.x, s.Min.y + band), Rounding{5, 5, 0, 0}, t.header);
  p.line(ImVec2(s.Min.x, s.Min.y + band), ImVec2(s.Max.x, s.Min.y + band), 1, t.border);
  const ImVec2 c(s.GetCenter().x, s.Min.y + band / 2);
  p.line(ImVec2(c.x - 2, c.y - 4), ImVec2(c.x + 2, c.y), 1.5f, t.text_dim);
  p.line(ImVec2(c.x + 2, c.y), ImVec2(c.x - 2, c.y + 4), 1.5f, t.text_dim);
  const deckwork::FontId font = deckwork::prop_font(12);
  // The title's length runs down the strip, so half its measured width is added to find its
  // middle: a 60-point title is centred 40 points below the band.
  deckwork::vertical_text(p, c.x, s.Min.y + band + 10 + deckwork::measure_text(title, font).x / 2, title, font, t.text);
  if (r.hovered) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
  if (r.clicked) open = true;
  return s;
}

std::pair<ImRect, bool> PanelFrame::show(const deckwork::Theme& t, const std::function<void()>& body) const {
  if (folds_sideways && open && !*open) return {folded_strip(t, title, *open), false};
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const bool is_open = !open || *open;
  // 255 is a panel that cannot fold, 2 one that folds sideways, 0 open and 1 folded. A folded
  // sideways panel has already returned above, so 2 implies open here.
  const uint8_t fold = !open ? 255 : folds_sideways ? 2 : is_open ? 0 : 1;
  const uint8_t switch_state = !power ? 2 : *power ? 1 : 0;
  const bool enabled = !power || *power;
  // The content first on a channel of its own; the frame goes under it once its height is known.
  list->ChannelsSplit(2);
  // Channel 1 ends up over channel 0 after the merge. ImDrawList does not nest splits, so a body
  // must not split this window's list itself.
  list->ChannelsSetCurrent(1);
  bool power_clicked = false, header_clicked = false;
  bool drew = false;
  {
    const RightEdge edge(top.x + width);
    ImGui::BeginGroup();
    const deckwork::Response h = deckwork::header_switch(t, title, switch_state, note, segments, fold, power_clicked,
                                                         header_clicked, lifted ? std::nullopt : drag_id, lifted);
    // Written just for a draggable panel that is not lifted; otherwise the caller's response is
    // left as it was.
    if (header_response && drag_id && !lifted) *header_response = h;
    if (is_open) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y + 10));
      const RightEdge inner(top.x + width - 10);
      ImGui::BeginGroup();
      // enabled was read once before the body, so Begin and End stay paired even when the body
      // changes *power.
      if (!enabled) ImGui::BeginDisabled();
      body();
      if (!enabled) ImGui::EndDisabled();
      ImGui::EndGroup();
      // ImGui adds its item spacing after the body, so the spacer is that much shorter: with a
      // spacing of 4 it is 6 high and the bottom margin comes to 10.
      ImGui::Dummy(ImVec2(1, 10 - ImGui::GetStyle().ItemSpacing.y));
      drew = true;
    }
    ImGui::EndGroup();
  }
  // The last item is the group just ended, so its bottom is the content's height; this must be
  // read before anything else is laid out.
  const ImRect frame(top, ImVec2(top.x + width, ImGui::GetItemRectMax().y));
  list->ChannelsSetCurrent(0);
  const Painter p = Painter::window(ImVec2(frame.Min.x - 1, frame.Min.y - 1), ImVec2(frame.Max.x + 24, frame.Max.y + 28));
  if (lifted)
    for (int k = 3; k >= 1; --k)
      p.rect_filled(ImVec2(frame.Min.x + 4 - float(k) * 3, frame.Min.y + 8 - float(k) * 3),
                    ImVec2(frame.Max.x + 4 + float(k) * 3, frame.Max.y + 8 + float(k) * 3), Rounding::all(5 + float(k) * 3),
                    deckwork::Color32::premultiplied(0, 0, 0, 50));
  p.rect_filled(frame.Min, frame.Max, Rounding::all(5), t.panel);
  p.rect_stroke(frame.Min, frame.Max, Rounding::all(5), 1, t.border);
  list->ChannelsMerge();
  // The flips come after the drawing, so the whole frame shows the state read at the top.
  if (power_clicked && power) *power = !*power;
  if (header_clicked && open) *open = !*open;
  return {frame, drew};
}

}  // namespace instrument
