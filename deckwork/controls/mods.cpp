/*
 * Turns modifier names and colours from text into values and trims Unicode white space. Both
 * parsers go through trim_unicode_space, which walks forward with space_at and backward with
 * space_before on the raw UTF-8 bytes. Failure is an empty optional, and the trimmed view points
 * into the caller's text, so it lives no longer than that text.
 */
#include "deckwork/controls/mods.h"

#include <cstdint>

namespace deckwork {

namespace {

// The length of the Unicode white-space character starting at `i`, 0 when there is none.
size_t space_at(std::string_view s, size_t i) {
  // Reads past the end give 0, which matches no case below, so a sequence cut off at the end of
  // the text is not white space.
  const auto b = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : 0; };
  const uint8_t c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    const uint8_t d = b(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// The length of the white-space character that ends at `end`, 0 when there is none.
size_t space_before(std::string_view s, size_t end) {
  // Tries each start up to three bytes back and accepts it only when the character found there
  // ends exactly at `end`.
  for (size_t n = 1; n <= 3 && n <= end; ++n)
    if (space_at(s, end - n) == n) return n;
  return 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  size_t a = 0;
  while (size_t n = space_at(s, a)) a += n;
  size_t e = s.size();
  while (e > a) {
    const size_t n = space_before(s, e);
    if (n == 0) break;
    e -= n;
  }
  return s.substr(a, e - a);
}

std::string MouseMods::to_text() const {
  std::string out;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!out.empty()) out += '+';
    out += name;
  };
  add(ctrl, "Ctrl");
  add(alt, "Alt");
  add(shift, "Shift");
  return out;
}

std::optional<MouseMods> MouseMods::parse(std::string_view text) {
  MouseMods m;
  size_t from = 0;
  while (true) {
    const size_t plus = text.find('+', from);
    const std::string_view piece =
        trim_unicode_space(text.substr(from, plus == std::string_view::npos ? text.npos : plus - from));
    // An empty piece fails too, so "Ctrl+" and "" give none, while a repeated name such as
    // "Alt+Alt" is accepted.
    if (piece == "Ctrl") m.ctrl = true;
    else if (piece == "Alt") m.alt = true;
    else if (piece == "Shift") m.shift = true;
    else return std::nullopt;
    if (plus == std::string_view::npos) break;
    from = plus + 1;
  }
  if (m.count() == 0) return std::nullopt;
  return m;
}

std::optional<Color32> parse_hex_color(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  // Checked before the digits, so v holds at most 24 bits; blanks between "#" and the digits are
  // not trimmed and fail.
  if (t.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char c : t) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | uint32_t(d);
  }
  return Color32::hex(v);
}

}  // namespace deckwork
