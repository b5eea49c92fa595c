#include "ui/number_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace app {

std::optional<int> number_field(const char* id, int value, int lo, int hi, bool hex, float width, float speed,
                                const char* hex_format) {
  const float w = width > 0 ? width : ImGui::CalcItemWidth();
  ImGui::SetNextItemWidth(w);
  int v = value;
  const char* format = !hex ? "%d" : hex_format ? hex_format : hi < 16 ? "%X" : "%02X";
  // Once opened for typing (a double-click or Ctrl+click on the drag), the field is a text of hex
  // digits read back on Enter.
  if (const ImGuiID item = ImGui::GetID(id); hex && ImGui::TempInputIsActive(item)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect bb(at, ImVec2(at.x + w, at.y + ImGui::GetFrameHeight()));
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, item, nullptr, ImGuiItemFlags_Inputable)) return std::nullopt;
    char text[8];
    std::snprintf(text, sizeof text, hi < 16 ? "%X" : "%02X", unsigned(value));
    if (!ImGui::TempInputText(bb, item, id, text, int(sizeof text),
                              ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_AutoSelectAll))
      return std::nullopt;
    v = std::clamp(int(std::strtol(text, nullptr, 16)), lo, hi);
    return v == value ? std::nullopt : std::optional<int>(v);
  }
  if (!ImGui::DragInt(id, &v, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp) || v == value) return std::nullopt;
  return v;
}

}  // namespace app
