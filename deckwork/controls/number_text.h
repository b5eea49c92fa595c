// The texts the type-in box shows for numbers and reads back: a value's text, the range hint,
// the characters a field keeps and the reading of a field's text into the range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace deckwork {

struct TypeInFormat {
  std::optional<float> step;
  std::string unit;
  float min = 0, max = 1;
  bool hex = false;
};

namespace type_in {

std::string format_value(const TypeInFormat& f, float value);
// "a-b", or "a to b" for a range below 0, then " unit".
std::string range_hint(const TypeInFormat& f);
bool allowed_char(const TypeInFormat& f, char32_t c);
std::optional<float> parse_value(const TypeInFormat& f, std::string_view text);

// Nearest integer, halves away from zero, as a saturating signed 64-bit value (NaN gives 0).
int64_t nearest_int(float v);
// Upper-case hex of the 64-bit two's-complement pattern, padded to `digits`.
std::string hex_text(int64_t n, int digits);
// Fixed point with `places` decimals; exact ties go to the even digit.
std::string fixed_text(float v, int places);
// Decimals for a range: 0 when span >= 100, 1 when >= 10, else 2 (also for NaN).
int places_for(float span);
bool whole_step(std::optional<float> step);

}  // namespace type_in

}  // namespace deckwork
