// A drag field that a musician may also type a number into. A double-click or Ctrl+click opens it
// for typing; the text is read once, when the editing ends (Enter or a click elsewhere), so nothing
// changes while it is typed, and Escape or a text that reads as no number keeps the value. UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The characters a field being typed into takes (a float field's Decimal takes a decimal point too).
enum class TypedChars { Any, Decimal, Hex };

// How a field is typed into.
struct TypedEntry {
  std::string opening;                 // its text when it opens, all of it selected
  TypedChars chars = TypedChars::Any;  // Decimal: 0-9; Hex: 0-9, A-F and "$"; Any: every character
  bool sign = false;                   // "+" and "-" as well
  // The typed text's number, none when it reads as none; unset: parse_typed_value, in hexadecimal
  // for Hex characters.
  std::function<std::optional<double>(std::string_view)> read;
  bool tab = false;  // Tab reaches the field and opens it for typing
};

// A field of decimal digits (and a sign where `sign`) opening with `value` at `decimals` places,
// which Tab reaches as it reaches the toolkit's own number boxes.
TypedEntry decimal_entry(double value, int decimals = 0, bool sign = false);

// The toolkit's drag of `value` (its label `id`, `width` wide, showing `format`, dragged `speed` a
// point), typed into as `typed` says. The new value, kept to lo..hi, in the frame it was dragged or
// its typing ended; none otherwise. The last item is the field, also while it is typed into.
std::optional<int> typed_drag_int(const char* id, int value, int lo, int hi, float width, float speed,
                                  const char* format, const TypedEntry& typed);

// The same for a float value: its typed text may hold a decimal point, and the value taken is kept
// to lo..hi and to the precision `format` shows.
std::optional<float> typed_drag_float(const char* id, float value, float lo, float hi, float width,
                                      float speed, const char* format, const TypedEntry& typed);

}  // namespace app
