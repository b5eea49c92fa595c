/*
 * Works out one keyboard range for a whole set of arpeggios, then lays out equal cells and passes
 * that range to the caller's drawing callback with each one. The range is fixed before the first
 * cell, so all the pictures line up. The pointer test comes last because it needs the rectangles
 * this call has just appended.
 */
#include "views/instrument/gallery_arp_grid.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <algorithm>

namespace instrument {
namespace {

// Rounds towards minus infinity, where plain division would round towards zero: -13 gives -((13 +
// 11) / 12) * 12 = -24, and -12 stays -12.
int octave_floor(int v) { return (v >= 0 ? v / 12 : -((-v + 11) / 12)) * 12; }

}  // namespace

std::pair<int, int> arp_keyboard_span(int note, const std::vector<std::vector<int8_t>>& arps) {
  int lo = note, hi = note;
  for (const std::vector<int8_t>& a : arps)
    for (int8_t o : a) lo = std::min(lo, note + o), hi = std::max(hi, note + o);
  const int low = octave_floor(lo);
  // With note 48 and a top offset of 60, the top octave would end at 119, so the clamp holds it to
  // 48 + 47 = 95.
  return {low, std::clamp(octave_floor(hi) + 11, low + 23, low + 47)};
}

ImVec2 arp_command_cell_size(uint8_t view, deckwork::FontId font) {
  const float h = deckwork::measure_text("C", font).y, scale = deckwork::ui_scale();
  if (view == 1) return ImVec2(132, h + 22 * scale + 8);
  if (view == 2) return ImVec2(132, h + 54 * scale + 8);
  return ImVec2(132, 22);
}

bool arp_command_grid(const char* id, uint8_t view, deckwork::FontId font, const std::vector<std::vector<int8_t>>& arps,
                      int note, int columns, std::size_t count,
                      const std::function<void(std::size_t, const deckwork::Response&, const ArpGridFrame&)>& cell,
                      std::vector<ImRect>& rects) {
  ArpGridFrame frame;
  frame.cell = arp_command_cell_size(view, font);
  frame.view = view;
  frame.note = note;
  std::tie(frame.low, frame.high) = arp_keyboard_span(note, arps);
  // The list may already hold rectangles from earlier calls; the pointer test must start after
  // them.
  const std::size_t first = rects.size();
  const int n = std::max(columns, 1);
  ImGui::PushID("grid");
  ImGui::PushID(id);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  for (std::size_t i = 0; i < count; ++i) {
    if (i % std::size_t(n) != 0) ImGui::SameLine(0, 6);
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::area("cell", frame.cell, deckwork::Sense::Click);
    ImGui::PopID();
    rects.push_back(r.rect);
    cell(i, r, frame);
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::PopID();
  const ImVec2 at = ImGui::GetIO().MousePos;
  const ImDrawList* list = ImGui::GetWindowDrawList();
  const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
  if (!ImGui::IsMousePosValid() || !clip.Contains(at)) return false;
  return std::any_of(rects.begin() + std::ptrdiff_t(first), rects.end(), [&](const ImRect& r) {
    // Growing each cell by half the 6 by 4 spacing makes neighbours meet, so the pointer crosses a
    // gap without leaving the grid.
    return ImRect(ImVec2(r.Min.x - 3, r.Min.y - 2), ImVec2(r.Max.x + 3, r.Max.y + 2)).Contains(at);
  });
}

}  // namespace instrument
