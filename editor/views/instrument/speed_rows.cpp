/*
 * Draws the speed table as a grid and reports an edit instead of storing it. draw_speed_rows
 * copies each entry, lets the two byte fields change the copy and hands the whole pair back
 * through `change`. A frame without an edit leaves `change` as it was, so a value the caller left
 * in it survives.
 */
#include "views/instrument/speed_rows.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "ui/number_field.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace app {

std::string speed_uses_text(uint32_t glides, uint32_t commands) {
  std::string out;
  if (glides) out = std::to_string(glides) + "g";
  if (commands) out += (out.empty() ? "" : " ") + std::to_string(commands) + "c";
  return out.empty() ? "unused" : out;
}

namespace {

// One byte's field: dragged sideways, or typed into after a double click (hex digits while
// `hex`). The new byte, or none.
std::optional<uint8_t> speed_byte_field(uint8_t value, bool hex) {
  const std::optional<int> x = number_field("##byte", value, 0, 255, hex, deckwork::scaled(60));
  // A field that hands back the value it was given counts as no edit. The cast relies on
  // number_field keeping to the 0 to 255 passed above.
  if (x && *x != value) return uint8_t(*x);
  return std::nullopt;
}

// A dim text in the current cell, as tall as the font.
void speed_cell_text(const std::string& text, float size, const deckwork::Theme& theme) {
  const deckwork::FontId font = deckwork::prop_font(size);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 sz = deckwork::measure_text(text, font);
  const float y = at.y + (ImGui::GetFrameHeight() - sz.y) / 2;
  deckwork::Painter::window(at, ImVec2(at.x + sz.x + 2, at.y + ImGui::GetFrameHeight()))
      .text(ImVec2(at.x, y), deckwork::Anchor::LeftTop, text, font, theme.text_dim);
  // Claims the cell's space in the layout, which the painted text does not do by itself.
  ImGui::Dummy(ImVec2(sz.x, ImGui::GetFrameHeight()));
}

}  // namespace

void draw_speed_rows(std::span<const std::array<uint8_t, 2>> entries, const deckwork::Theme& theme,
                     std::span<const std::pair<uint32_t, uint32_t>> uses, bool hex, std::optional<SpeedChange>& change) {
  if (entries.empty()) return;
  ImGui::PushID("speed_table");
  if (ImGui::BeginTable("grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The byte fields share the label "##byte", so the row's and the byte's IDs together keep
      // them apart.
      ImGui::PushID(int(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      speed_cell_text(std::to_string(i + 1), 11, theme);
      std::array<uint8_t, 2> e = entries[i];
      bool changed = false;
      for (std::size_t b = 0; b < 2; ++b) {
        ImGui::TableNextColumn();
        ImGui::PushID(int(b));
        if (const std::optional<uint8_t> v = speed_byte_field(e[b], hex)) {
          e[b] = *v;
          changed = true;
        }
        ImGui::PopID();
      }
      ImGui::TableNextColumn();
      // `uses` may be shorter than `entries`; rows past its end count as 0 and 0 and read
      // "unused".
      const auto [g, c] = i < uses.size() ? uses[i] : std::pair<uint32_t, uint32_t>{0, 0};
      speed_cell_text(speed_uses_text(g, c), 10, theme);
      if (changed) change = SpeedChange{i, e[0], e[1]};
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopID();
}

}  // namespace app
