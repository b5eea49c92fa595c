#include "ui/number_field.h"

#include "ui/typed_number.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace app {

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
  if (!format) format = !hex ? "%d" : hi < 16 ? "%X" : "%02X";
  // A negative hex value's text is made here and handed to the drag as a format with no
  // conversion in it.
  const std::string shown = hex && value < 0 ? number_field_text(value, hex, format) : std::string();
  if (!shown.empty()) format = shown.c_str();
  // Typed, the field opens with its number as plain digits, a signed one with its sign.
  char opening[16];
  if (hex && lo < 0)
    std::snprintf(opening, sizeof opening, "%c%02X", value < 0 ? '-' : '+',
                  unsigned(value < 0 ? -value : value));
  else if (hex)
    std::snprintf(opening, sizeof opening, hi < 16 ? "%X" : "%02X", unsigned(value));
  else
    std::snprintf(opening, sizeof opening, lo < 0 ? "%+d" : "%d", value);
  const TypedEntry typed{opening, hex ? TypedChars::Hex : TypedChars::Decimal, lo < 0, {}};
  return typed_drag_int(id, value, lo, hi, w, speed, format, typed);
}

}  // namespace app
