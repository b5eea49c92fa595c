// The columns right of the instrument panels: LANES at the width the user gave it (its narrowest
// beside the frames view, the rest of the page without it), the grip on its right edge that
// widens it, and the FRAMES VIEW panel that takes the rest of the row.
#include "views/instrument/page_parts.h"
#include "views/instrument/panel_frame.h"

#include "views/signal/frame_rows.h"

#include "deckwork/controls/section.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace instrument {

float lane_tab_width(std::string_view name) {
  return std::max(deckwork::measure_text(name, deckwork::prop_font(11)).x + 12, 96.0f);
}

float lanes_min_width(bool arp_lane) {
  static constexpr std::array<std::string_view, 6> tabs{"Waveform", "Pitch", "Pulse", "Filter", "Vibrato", "Arp"};
  const size_t n = arp_lane ? 6 : 5;
  float sum = 0;
  for (size_t k = 0; k < n; ++k) sum += lane_tab_width(tabs[k]);
  return std::max(sum + ImGui::GetStyle().ItemSpacing.x * float(n - 1) + 20, 420.0f);
}

void draw_second_column_rule(const deckwork::Theme& t, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = deckwork::scaled(20);
  ImGui::Dummy(ImVec2(width, h));
  const deckwork::Painter p = deckwork::Painter::window(at, ImVec2(at.x + width, at.y + h));
  const ImVec2 c(at.x + width / 2, at.y + h / 2);
  const ImRect text = p.text(c, deckwork::Anchor::Center, "second column", deckwork::prop_font(10), t.text_dim);
  p.line(ImVec2(at.x, c.y), ImVec2(text.Min.x - 6, c.y), 1, t.border);
  p.line(ImVec2(text.Max.x + 6, c.y), ImVec2(at.x + width, c.y), 1, t.border);
}

namespace {

// The FRAMES VIEW panel in its column: the List | Graph choice in its header, the frames view
// as its body.
void frames_column(ListFrame& f, const ImRect& column) {
  PageState& st = f.st;
  ImGui::SetCursorScreenPos(column.Min);
  ImGui::BeginChild("frames_col", column.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  size_t mode = f.in.frames_graph ? 1 : 0;
  PanelFrame panel;
  panel.title = "FRAMES VIEW";
  panel.segments.emplace(deckwork::HeaderSegments{mode, {"List", "Graph"}});
  panel.width = column.GetWidth() - 2;
  std::optional<uint8_t> clicked;
  const auto [frame, drew] = panel.show(*f.in.theme, [&] {
    const float height = std::max(ImGui::GetContentRegionAvail().y - 10, 40.0f);
    if (f.in.frames_view) clicked = f.in.frames_view(height, st.hovered_lane_step, st.lanes.open_slot);
  });
  if (!drew) throw std::logic_error("a panel that cannot fold always draws its body");
  ImGui::EndChild();
  st.frames_rect = frame;
  if ((mode == 1) != f.in.frames_graph) f.out.frames_graph = mode == 1;
  if (clicked && *clicked < 6 && (*clicked != 5 || f.lanes.arp_lane)) st.lanes.open_slot = *clicked;
}

// The step of a lane program under the pointer in LANES this frame: a table step, or a curve's
// row or frame.
std::optional<signal_view::HoveredLaneStep> lane_hover(const LanesState& ls) {
  if (ls.hovered_step) {
    const auto [slot, lane, index] = *ls.hovered_step;
    return signal_view::HoveredLaneStep{uint8_t(slot), 0, uint16_t(lane), uint16_t(index), 0};
  }
  if (ls.curve.hovered) {
    const curve::CurveEditorState::Hover& h = *ls.curve.hovered;
    return signal_view::HoveredLaneStep{ls.open_slot, uint8_t(h.frame ? 1 : 0), h.lane, uint16_t(h.row), h.frame.value_or(0)};
  }
  return std::nullopt;
}

}  // namespace

void draw_right_columns(ListFrame& f, const ImRect& area) {
  PageState& st = f.st;
  const deckwork::Theme& t = *f.in.theme;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const bool open = !(f.folds & (1u << kLanes));
  const float W = lanes_min_width(f.lanes.arp_lane);
  const float upper = std::max(area.GetWidth() - 10 - spacing, W);
  st.lanes_max = upper;
  // With no width of the user's and no frames view, LANES takes the rest of the page less the
  // room of its grip (5 points clear, 6 wide), which would else reach past the page's edge.
  const float L = !f.in.lanes_width && !f.in.frames_shown ? area.GetWidth() - kLanesGripRoom
                                                          : std::clamp(f.in.lanes_width.value_or(0.0f), W, upper);
  st.hovered_lane_step.reset();
  st.lanes.curve.hovered.reset();
  draw_lanes_column(f, ImRect(area.Min, ImVec2(area.Min.x + L, area.Max.y)));
  const float lanes_right = area.Min.x + (open ? L : deckwork::scaled(22) + 4);
  st.lanes_rect = ImRect(area.Min, ImVec2(lanes_right, area.Max.y));
  st.hovered_lane_step = lane_hover(st.lanes);
  // The grip 5 points clear of LANES: dragged, it widens LANES up to the page's edge; a double
  // click gives LANES back its narrowest width.
  st.lanes_grip.reset();
  if (open) {
    ImGui::SetCursorScreenPos(ImVec2(lanes_right + 5, area.Min.y));
    ImGui::BeginChild("lanes_grip", ImVec2(6, area.GetHeight()), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                                                         ImGuiWindowFlags_NoBackground);
    const deckwork::Response g = deckwork::grip(t);
    ImGui::EndChild();
    st.lanes_grip = g.rect;
    if (g.double_clicked) f.out.lanes_width = std::optional<float>();
    else if (g.dragged && g.drag_delta.x != 0) f.out.lanes_width = std::clamp(L + g.drag_delta.x, W, upper);
  }
  st.frames_rect.reset();
  if (!f.in.frames_shown) return;
  const float x = lanes_right + 10 + spacing;
  const float width = std::max(area.Max.x - x, signal_view::frames_min_width(f.lanes.arp_lane));
  frames_column(f, ImRect(ImVec2(x, area.Min.y), ImVec2(x + width, area.Max.y)));
}

}  // namespace instrument
