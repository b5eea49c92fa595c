// A number field on a small value that a musician drags or types into: a hexadecimal one takes the
// digits A-F when typed, and a typed number is taken once, when the editing ends. UI thread.
#pragma once

#include <optional>
#include <string>

namespace app {

// Draws the field `width` wide (0: the toolkit's item width) and gives the new value when it was
// dragged (`speed` a point) or typed, kept to lo..hi. It shows `format` when given (such as
// "$%02X"), else decimal or, when `hex`, two hex digits (one for hi < 16). Typed (a double-click or
// Ctrl+click), a hex field reads its text as hexadecimal, with a "$" or, where lo < 0, a sign
// ("+1A", "-0C"); the value is given once Enter or a click elsewhere ends the editing, and Escape
// or a text that is no number keeps it.
std::optional<int> number_field(const char* id, int value, int lo, int hi, bool hex, float width, float speed = 0.25f,
                                const char* format = nullptr);

// The text such a field shows for `value` with `format`: a negative value in a hex format is its
// sign and magnitude ("-0C" for -12 with "%02X"), never the two's complement word.
std::string number_field_text(int value, bool hex, const char* format);

}  // namespace app
