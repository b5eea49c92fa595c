/*
 * Turns MIDI note numbers into field text and back, and leaves note names and counts to the shared
 * readers. For 0 to 127, parse_midi_note reads back what note_label writes.
 */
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
  // Without this, empty text would pass as digits and be read as note 0.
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
    // Stopping here keeps v small before the next multiplication, so a digit run of any length
    // cannot overflow.
    if (v > 1'000'000) return 1'000'000;
  }
  return v;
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
  // A name's pitch has C-0 at 1 where MIDI has it at 12, hence the 11; the highest accepted, 116,
  // gives 127.
  if (pitch && *pitch < 117) return uint8_t(*pitch + 11);
  return std::nullopt;
}

std::optional<double> parse_count(std::string_view text) { return parse_none_or_number(text); }

}  // namespace app
