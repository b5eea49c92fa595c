// Small text helpers of this folder: lines, words, trimming, UTF-8 checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_text {

// An unsigned decimal integer with an optional "+" that fits in `max`; none otherwise.
std::optional<uint64_t> unsigned_of(std::string_view s, uint64_t max);

// ASCII white space (space, tab, line feed, carriage return, vertical tab, form feed).
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}
// The text's lines, each without its line feed and a carriage return before it; a final line
// feed ends the last line (no empty line after it).
std::vector<std::string_view> lines_of(std::string_view text);
// The words between runs of white space.
std::vector<std::string_view> words_of(std::string_view text);
// Whether the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);
// The text with leading and trailing Unicode white space removed.
std::string_view trim_unicode(std::string_view text);

}  // namespace ui_text
