/*
 * Converts between the numbers of a type-in field and their text, with TypeInFormat choosing the
 * notation. Hex goes through nearest_int and hex_text, a whole step prints an integer, and the
 * rest gets decimals by the width of the range. parse_value goes the other way: trim, read, clamp,
 * then snap to the step. allowed_char judges single characters only, so parse_value still has to
 * reject malformed text.
 */
#include "deckwork/controls/number_text.h"

#include "deckwork/controls/mods.h"
#include "deckwork/safe_clamp.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace deckwork::type_in {

int64_t nearest_int(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(double(v));
  // The literal rounds to 2^63 as a double, so this catches the first value whose conversion to
  // int64_t would be undefined.
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(r);
}

std::string hex_text(int64_t n, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(uint64_t(n)));
  std::string s = buf;
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return s;
}

std::string fixed_text(float v, int places) {
  // printf rounds the exact binary value, ties to even, and keeps the sign of -0.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, double(v));
  return buf;
}

int places_for(float span) {
  if (span >= 100) return 0;
  if (span >= 10) return 1;
  return 2;
}

bool whole_step(std::optional<float> step) {
  return step && *step > 0 && *step - std::trunc(*step) == 0;
}

std::string format_value(const TypeInFormat& f, float value) {
  if (f.hex) {
    // The upper bound sets the width: 255 prints as FF, so 10 becomes 0A.
    const int digits = int(hex_text(nearest_int(f.max), 1).size());
    return hex_text(nearest_int(value), digits);
  }
  if (whole_step(f.step)) return std::to_string(nearest_int(value));
  return fixed_text(value, places_for(f.max - f.min));
}

std::string range_hint(const TypeInFormat& f) {
  std::string s = format_value(f, f.min) + (f.min < 0 ? " to " : "-") + format_value(f, f.max);
  if (!f.unit.empty()) s += " " + f.unit;
  return s;
}

bool allowed_char(const TypeInFormat& f, char32_t c) {
  const bool digit = c >= '0' && c <= '9';
  if (f.hex) return digit || c == '$' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return digit || c == '+' || c == '-' || c == '.';
}

namespace {

std::optional<int64_t> parse_hex64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[0] == '-', s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t mag = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    if (mag > (uint64_t(1) << 59)) return std::nullopt;  // the next digit passes 2^63
    mag = mag * 16 + uint64_t(d);
    // A negative number may reach 2^63, one more than a positive one, as INT64_MIN has that
    // magnitude.
    if (mag > uint64_t(INT64_MAX) + (neg ? 1u : 0u)) return std::nullopt;
  }
  // Negating 2^63 as an int64_t would overflow, so INT64_MIN is returned directly.
  if (neg) return mag == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(mag);
  return int64_t(mag);
}

std::optional<float> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const std::string z(s);
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(z.c_str(), &end);
  if (end != z.c_str() + z.size()) return std::nullopt;
  // strtof also reads hex floats ("0x1p3"); the decimal notation does not include them.
  if (z.find_first_of("xX") != std::string::npos) return std::nullopt;
  // strtof accepts "inf" and "nan" and turns an overflowing number into infinity; none of these
  // count as a value.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<float> parse_value(const TypeInFormat& f, std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  std::optional<float> v;
  if (f.hex) {
    if (!t.empty() && t[0] == '$') t.remove_prefix(1);
    if (auto n = parse_hex64(t)) v = float(*n);
  } else {
    v = parse_decimal(t);
  }
  if (!v) return std::nullopt;
  float x = safe_clamp(*v, f.min, f.max);
  if (f.step && *f.step > 0) {
    // Steps count from min, not from 0: in 1 to 9 with step 2, 4 lies 1.5 steps up, rounds to 2
    // and gives 5.
    const float k = std::round((x - f.min) / *f.step);
    // The last step can pass max: 0 to 10 with step 4 turns 10 into 12, and the clamp brings it
    // back to 10.
    x = safe_clamp(f.min + k * *f.step, f.min, f.max);
  }
  return x;
}

}  // namespace deckwork::type_in
