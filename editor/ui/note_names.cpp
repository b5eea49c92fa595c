#include "ui/note_names.h"

#include "ui/text_util.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <limits>

namespace app {

namespace {

constexpr std::array<std::string_view, 12> kTracker = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                       "F#", "G-", "G#", "A-", "A#", "B-"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Decimal digits to a number, saturating (the callers refuse anything large).
uint64_t digits_value(std::string_view s) {
  uint64_t v = 0;
  for (char c : s) {
    v = v * 10 + uint64_t(c - '0');
    if (v > 1'000'000) return 1'000'000;
  }
  return v;
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A decimal floating-point number and nothing else: sign, digits, fraction, exponent, or the
// words inf, infinity and nan in any case.
std::optional<double> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (ieq(body, "inf") || ieq(body, "infinity"))
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (ieq(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Digits with an optional fraction and exponent; from_chars reads the same grammar.
  std::size_t i = 0, mant = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++mant;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++mant;
  }
  if (mant == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t digits_from = j;
    while (j < body.size() && is_digit(body[j])) ++j;
    if (j == digits_from) return std::nullopt;
    i = j;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (p != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Out of range: strtod says which way (infinity for too large, zero for too small).
    v = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

}  // namespace

std::string note_label(uint8_t v) {
  if (v < 12) return std::to_string(v);
  return std::string(kTracker[(v - 12) % 12]) + std::to_string((v - 12) / 12);
}

std::optional<uint8_t> parse_midi_note(std::string_view text) {
  std::string_view t = ui_text::trim_unicode(text);
  if (all_digits(t)) {
    const uint64_t v = digits_value(t);
    if (v < 128) return uint8_t(v);
    return std::nullopt;
  }
  auto pitch = parse_note_name(t);
  if (pitch && *pitch < 117) return uint8_t(*pitch + 11);
  return std::nullopt;
}

std::optional<double> parse_typed_value(std::string_view text, bool hex) {
  std::string_view s = ui_text::trim_unicode(text);
  if (!hex) return decimal(s);
  bool negate = false;
  if (!s.empty() && s[0] == '-') {
    negate = true;
    s.remove_prefix(1);
  } else {
    while (!s.empty() && s[0] == '+') s.remove_prefix(1);
  }
  while (!s.empty() && s[0] == '$') s.remove_prefix(1);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t mag = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (mag >= (uint64_t(1) << 60)) return std::nullopt;  // the next digit passes 2^63
    mag = mag * 16 + uint64_t(d);
  }
  // A signed 64-bit integer: up to 2^63 - 1, or 2^63 when negative.
  const uint64_t limit = neg ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
  if (mag > limit) return std::nullopt;
  double v = neg ? -double(mag) : double(mag);
  return negate ? -v : v;
}

std::optional<double> parse_count(std::string_view text) {
  std::string_view s = ui_text::trim_unicode(text);
  if (ieq(s, "none")) return 0.0;
  std::size_t end = 0;
  while (end < s.size() && !ui_text::is_space(s[end])) ++end;
  if (end == 0) return std::nullopt;
  return decimal(s.substr(0, end));
}

}  // namespace app
