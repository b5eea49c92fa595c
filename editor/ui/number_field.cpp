#include "ui/number_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace app {

namespace {

// Hex digits, and a sign in front where the field is signed.
int hex_or_sign(ImGuiInputTextCallbackData* data) {
  const ImWchar c = data->EventChar;
  const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  const bool sign = (c == '+' || c == '-') && data->UserData != nullptr;
  return digit || sign ? 0 : 1;
}

}  // namespace

std::string number_field_text(int value, bool hex, const char* format) {
  char text[32];
  const bool hex_format = hex && std::strchr(format, 'X') != nullptr;
  if (hex_format && value < 0) {
    text[0] = '-';
    std::snprintf(text + 1, sizeof text - 1, format, unsigned(-value));
  } else {
    std::snprintf(text, sizeof text, format, value);
  }
  return text;
}

std::optional<int> number_field(const char* id, int value, int lo, int hi, bool hex, float width, float speed,
                                const char* format) {
  const float w = width > 0 ? width : ImGui::CalcItemWidth();
  ImGui::SetNextItemWidth(w);
  int v = value;
  if (!format) format = !hex ? "%d" : hi < 16 ? "%X" : "%02X";
  // Once opened for typing (a double-click or Ctrl+click on the drag), the field is a text of hex
  // digits read back as they are typed.
  if (const ImGuiID item = ImGui::GetID(id); hex && ImGui::TempInputIsActive(item)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect bb(at, ImVec2(at.x + w, at.y + ImGui::GetFrameHeight()));
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, item, nullptr, ImGuiItemFlags_Inputable)) return std::nullopt;
    const bool is_signed = lo < 0;
    char text[12];
    if (is_signed) std::snprintf(text, sizeof text, "%c%02X", value < 0 ? '-' : '+', unsigned(value < 0 ? -value : value));
    else std::snprintf(text, sizeof text, hi < 16 ? "%X" : "%02X", unsigned(value));
    // The toolkit's own typed number opened the text on the first frame; from then on it is this
    // text, merged into the drag's item, its characters filtered here.
    ImGui::SetCursorScreenPos(bb.Min);
    if (!ImGui::InputTextEx(id, nullptr, text, int(sizeof text), bb.GetSize(),
                            ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_AutoSelectAll |
                                ImGuiInputTextFlags_MergedItem,
                            hex_or_sign, is_signed ? &v : nullptr))
      return std::nullopt;
    v = std::clamp(int(std::strtol(text, nullptr, 16)), lo, hi);
    return v == value ? std::nullopt : std::optional<int>(v);
  }
  // A negative hex value's text is made here and handed to the drag as a format with no
  // conversion in it.
  const std::string shown = hex && v < 0 ? number_field_text(v, hex, format) : std::string();
  if (!shown.empty()) format = shown.c_str();
  if (!ImGui::DragInt(id, &v, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp) || v == value) return std::nullopt;
  return v;
}

}  // namespace app
