// Modifier sets of mouse gestures as the keys file writes them ("Ctrl+Alt+Shift"), and colours
// written as six hex digits ("#1e90ff").
#pragma once

#include "deckwork/color.h"

#include <optional>
#include <string>
#include <string_view>

namespace deckwork {

struct MouseMods {
  bool ctrl = false, alt = false, shift = false;

  // The names of the set flags in the order Ctrl, Alt, Shift, joined with "+".
  std::string to_text() const;
  // Names joined with "+", blanks around each allowed, any order; none unless every piece is
  // exactly "Ctrl", "Alt" or "Shift" and some flag is set.
  static std::optional<MouseMods> parse(std::string_view text);
  int count() const { return int(ctrl) + int(alt) + int(shift); }
  friend constexpr bool operator==(MouseMods, MouseMods) = default;
};

// Six hex digits, optionally after one "#", blanks around allowed; opaque.
std::optional<Color32> parse_hex_color(std::string_view text);

// The text with leading and trailing Unicode white space removed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace deckwork
