#include "views/instrument/speed_rows.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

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

std::optional<uint8_t> typed_speed_byte(std::string_view text, bool hex) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (hex)
    while (text.starts_with("$")) text.remove_prefix(1);
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned n = 0;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    int digit = -1;
    if (std::isdigit(u)) digit = c - '0';
    else if (hex && std::isxdigit(u)) digit = std::tolower(u) - 'a' + 10;
    if (digit < 0) return std::nullopt;
    n = std::min(n * (hex ? 16u : 10u) + unsigned(digit), 256u);
  }
  return uint8_t(std::min(n, 255u));
}

namespace {

// The text of an entry's byte field while it is typed into.
struct SpeedTyping {
  std::string text;
  bool fresh = true;  // the field takes the keyboard on its first frame
};

// One byte's field: dragged sideways, or typed into after a double click (hex digits while
// `hex`). The new byte, or none.
std::optional<uint8_t> speed_byte_field(uint8_t value, bool hex) {
  deckwork::TempStore& store = deckwork::kit().temp;
  const ImGuiID key = ImGui::GetID("typing");
  ImGui::SetNextItemWidth(deckwork::scaled(60));
  if (SpeedTyping* t = store.get<SpeedTyping>(key)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", t->text.c_str());
    if (std::exchange(t->fresh, false)) ImGui::SetKeyboardFocusHere();
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                                      (hex ? ImGuiInputTextFlags_CharsHexadecimal : ImGuiInputTextFlags_CharsDecimal);
    const bool done = ImGui::InputText("##typed", buf, sizeof buf, flags);
    t->text = buf;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      store.remove(key);
    } else if (done || ImGui::IsItemDeactivated()) {
      const std::optional<uint8_t> typed = typed_speed_byte(t->text, hex);
      store.remove(key);
      if (typed && *typed != value) return typed;
    }
    return std::nullopt;
  }
  int x = value;
  const bool moved = ImGui::DragInt("##byte", &x, 0.25f, 0, 255, hex ? "%02X" : "%d",
                                    ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    char shown[8];
    std::snprintf(shown, sizeof shown, hex ? "%02X" : "%d", unsigned(value));
    store.insert(key, SpeedTyping{shown, true});
  }
  const uint8_t now = uint8_t(std::clamp(x, 0, 255));
  if (moved && now != value) return now;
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
  ImGui::Dummy(ImVec2(sz.x, ImGui::GetFrameHeight()));
}

}  // namespace

void draw_speed_rows(std::span<const std::array<uint8_t, 2>> entries, const deckwork::Theme& theme,
                     std::span<const std::pair<uint32_t, uint32_t>> uses, bool hex, std::optional<SpeedChange>& change) {
  if (entries.empty()) return;
  ImGui::PushID("speed_table");
  if (ImGui::BeginTable("grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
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
