/*
 * Turns song values into the short texts the editor shows, and typed text back into numbers. One
 * process-wide flag switches the data formatters and the one-argument `parse_typed_value` between
 * hex and decimal, so a text should be read back under the setting it was written in. Readers
 * answer `nullopt` for text they cannot take. Song notes count from 1 for C-0, with 0 kept for no
 * note, and MIDI notes lie 11 higher, so C-4 is 49 in the song and 60 in MIDI.
 */
#include "mapping/texts.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "mapping/strf.h"
#include "sidcore/song/song_curve.h"

namespace app {
namespace {

// Relaxed access is enough because no other data is published through this flag.
std::atomic<bool> g_hex_data{false};

// The UTF-8 white space characters past ASCII: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// Trims ASCII and Unicode white space from both ends.
std::string_view trim(std::string_view t) {
  // ASCII and wide spaces can alternate, so the passes repeat until one removes nothing.
  for (bool again = true; again;) {
    again = false;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1), again = true;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1), again = true;
    for (std::string_view w : kWideSpaces) {
      if (t.starts_with(w)) t.remove_prefix(w.size()), again = true;
      if (t.ends_with(w)) t.remove_suffix(w.size()), again = true;
    }
  }
  return t;
}

// Digits without their leading zeros (one zero stays for a run of zeros).
std::string_view drop_leading_zeros(std::string_view t) {
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  return t;
}

bool all_digits(std::string_view t) {
  // Empty text is refused, which keeps it from reaching `std::stoul`, where it would throw.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The field value as a byte: negatives 0, above 255 255, the fraction cut off.
unsigned field_byte(double v) {
  // Written as a negated test so that not-a-number lands here too; casting it to an integer would
  // be undefined.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<unsigned>(v);
}

// The value held to the signed 32-bit range, the fraction cut off; not a number gives 0.
int64_t field_int(double v) {
  // The range is settled before the cast, which is undefined for values that do not fit. The
  // 64-bit result also lets callers negate the lowest value, -2147483648, without overflow.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v < -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v > 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(v);
}

}  // namespace

bool hex_data() { return g_hex_data.load(std::memory_order_relaxed); }
void set_hex_data(bool on) { g_hex_data.store(on, std::memory_order_relaxed); }

const char* note_letters(unsigned semitone) {
  // Each name is two characters wide, so with a one-digit octave note names line up at three.
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
  return kNames[semitone % 12];
}

std::string note_name_from_zero(unsigned k) { return note_letters(k % 12) + std::to_string(k / 12); }

// Notes 0 and 1 both read "C-0"; `note_field_text` is the form that shows 0 as dashes.
std::string song_note_name(uint8_t note) { return note_name_from_zero(note == 0 ? 0 : note - 1u); }

std::string number_text(uint64_t n) { return hex_data() ? strf("%02llX", (unsigned long long)n) : std::to_string(n); }

std::string nibble_text(uint8_t v) { return hex_data() ? strf("%X", unsigned(v)) : std::to_string(v); }

std::string offset_text(int8_t offset) {
  if (offset == 0) return "0";
  // Widened before the sign is flipped, so -128 comes out as "-80" in hex.
  const int v = offset;
  if (hex_data()) return strf("%c%02X", v < 0 ? '-' : '+', unsigned(v < 0 ? -v : v));
  return v > 0 ? "+" + std::to_string(v) : std::to_string(v);
}

std::string signed_two_decimals(double v) { return strf("%+.2f", v); }

std::string command_value_text(uint8_t kind, uint8_t p1, uint8_t p2) {
  static constexpr const char* kModes[9] = {"off", "LP", "BP", "LP+BP", "HP", "notch", "HP+BP", "all", "keep"};
  switch (kind) {
    case CMD_VOL:
    case CMD_FRT:
      return strf("%X", unsigned(p1));
    case CMD_FLT:
      // The high nibble comes first, then bits 2, 1 and 0 as separate digits: p1 0xF5 with p2 1
      // gives "rF 101 LP". Any p2 from 8 up reads "keep", which holds the index inside the table.
      return strf("r%X %d%d%d %s", unsigned(p1 >> 4), (p1 >> 2) & 1, (p1 >> 1) & 1, p1 & 1, kModes[std::min<unsigned>(p2, 8)]);
    case CMD_MRK:
      return "#" + number_text(p1);
    case CMD_SWG: {
      // The top four bits of the word hold the step count and the low twelve hold steps of three
      // bits each, lowest first, hence the cap at 4. With p1 0x0A and p2 0x20 the word is 0x200A:
      // two steps, 2 and then 1, shown as "+2,1".
      const unsigned word = p1 + 256u * p2;
      if (word < 0x2000) return "flat (set steps in p2 hi)";
      const unsigned n = std::min(word >> 12, 4u);
      std::string out = "+";
      for (unsigned i = 0; i < n; ++i) {
        if (i) out += ",";
        out += std::to_string((word >> (3 * i)) & 7);
      }
      return out;
    }
    case CMD_ADS:
      return strf("%02X/%02X", unsigned(p1), unsigned(p2));
    case CMD_AD:
    case CMD_SR:
      return strf("%02X", unsigned(p1));
    case CMD_VIB: {
      // The low seven bits of p1 are the count r, and bit 7 selects how p2 gives the depth d per
      // count. When set, p2 is a small float with a 3-bit fraction and the exponent above it: p1
      // 0x81 with p2 120 has exponent 15 and fraction 0, so d is 0.0595 and the text is "2f 100c".
      // When clear, d is p2 over a fixed base, so the cents hold at one pitch only and the text
      // names it.
      const unsigned r = p1 & 0x7F;
      double d;
      if (p1 & 0x80) {
        const unsigned e = std::min<unsigned>(p2, 127) >> 3;
        d = (1.0 + (p2 & 7) / 8.0) * std::ldexp(1.0, int(e) - 15) * double(0.059463098f);
      } else {
        d = p2 / 7492.5;
      }
      const double cents = 1200.0 * std::log2(1.0 + r * d);
      return strf("%uf %.0fc%s", 2 * r, cents, (p1 & 0x80) ? "" : "@A4");
    }
    case CMD_BND:
      // Only p1 carries the sign; p2 adds 256ths upward. So p1 0xFE with p2 128 is -2 + 0.5, shown
      // as "-1.50 semitones".
      return strf("%+.2f semitones", static_cast<int8_t>(p1) + p2 / 256.0);
    default:
      return number_text(p1);
  }
}

std::string numbered_name_text(const std::vector<std::string>& names, std::size_t index) {
  // The index is hex whatever the flag says. An index past the names, or an empty name, leaves the
  // number alone, since the trailing blank is stripped below.
  std::string out = strf("%02zX ", index);
  if (index < names.size()) out += names[index];
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

std::string curve_label(const Song& song, uint8_t kind, uint16_t lane) {
  if (lane == 0) return "stop";
  if (lane >= song.lanes.size()) return "lane " + number_text(lane) + ", which does not exist";
  const Lane& l = song.lanes[lane];
  if (!l.rows.empty()) return song.lane_label(lane);
  if (!l.name.empty()) return l.name;
  // A lane with neither rows nor a name is called after the instruments that use it in the slot
  // matching `kind`. With three such users the label is the first one's numbered name followed by
  // "+2".
  const uint8_t slot = kind == 1 ? uint8_t(LaneSlot::wave) : uint8_t(LaneSlot::filter);
  std::vector<uint8_t> users;
  for (const auto& [instr, s] : song.lane_users(lane))
    if (s == slot) users.push_back(instr);
  if (users.empty()) return "table " + number_text(lane);
  std::string first = numbered_name_text(song.names, users[0]);
  if (users.size() == 1) return first;
  return strf("%s +%zu", first.c_str(), users.size() - 1);
}

std::string arp_label(const std::string& name, const std::vector<int8_t>& steps) {
  if (name.empty()) return name;
  const uint8_t dir = song::step_direction(steps);
  // An arrow needs at least two steps and a direction of 1 or 0; with any other direction the name
  // stays bare.
  if (steps.size() >= 2 && dir == 1) return name + " \u2191";
  if (steps.size() >= 2 && dir == 0) return name + " \u2193";
  return name;
}

std::string vibrato_curve_text(const Song& song, uint8_t p1, uint8_t p2) {
  if (p1 == 0 || p1 >= song.lanes.size() || song.lanes[p1].rows.empty()) return "no curve";
  const std::size_t rows = song.lanes[p1].rows.size();
  // The row is held to the last one and counted from 1: on a curve of 4 rows, p2 9 reads "from row
  // 4".
  return strf("%s, from row %zu", song.lane_label(p1).c_str(), std::min<std::size_t>(p2, rows - 1) + 1);
}

std::string repoint_text(const Song& song, uint8_t p1, uint8_t p2) {
  static constexpr const char* kPrograms[4] = {"", "waveform", "pulse", "filter"};
  // This must come before `kPrograms` is indexed, as p1 can be any byte.
  if (p1 < 1 || p1 > 3) return strf("program %u, which is none of the three", unsigned(p1));
  if (p2 == 0) return strf("%s program stopped", kPrograms[p1]);
  return strf("%s program -> %s", kPrograms[p1], curve_label(song, p1, p2).c_str());
}

std::optional<uint8_t> parse_note_name(std::string_view text) {
  std::string t(trim(text));
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  std::string_view v = t;
  {
    // Text made of digits alone is the note number itself, 0 to 255, and is never tried as a name.
    std::string_view n = v;
    if (!n.empty() && n.front() == '+') n.remove_prefix(1);
    if (all_digits(n)) {
      n = drop_leading_zeros(n);
      // With leading zeros gone, more than three digits is surely above 255, and the limit keeps
      // `std::stoul` from overflowing and throwing.
      if (n.size() > 3) return std::nullopt;
      const unsigned x = unsigned(std::stoul(std::string(n)));
      if (x <= 255) return uint8_t(x);
      return std::nullopt;
    }
  }
  const auto at = v.find_first_of("0123456789");
  // A name must stand before the octave, so "4C" is refused.
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  // Dashes before the octave are padding and never a minus: "C-4" and "C4" both give the name C
  // and octave 4.
  std::string_view name = v.substr(0, at);
  while (!name.empty() && name.back() == '-') name.remove_suffix(1);
  static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  int index = -1;
  for (int i = 0; i < 12; ++i)
    if (name == kNames[i]) index = i;
  if (index < 0) return std::nullopt;
  std::string_view oct = v.substr(at);
  if (!all_digits(oct)) return std::nullopt;
  oct = drop_leading_zeros(oct);
  if (oct.size() > 3) return std::nullopt;
  const unsigned o = unsigned(std::stoul(std::string(oct)));
  // "C-4" gives 0 + 48 + 1 = 49. The highest name that fits a byte is D-21, at 255.
  const unsigned pitch = unsigned(index) + 12 * o + 1;
  if (pitch > 255) return std::nullopt;
  return uint8_t(pitch);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool same_letters(std::string_view a, std::string_view b) {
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
  // The sign is taken off by hand because `std::from_chars` refuses a leading plus. A second sign
  // then fails as a missing digit.
  bool neg = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (same_letters(body, "inf") || same_letters(body, "infinity"))
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (same_letters(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Digits with an optional fraction and exponent; from_chars reads the same grammar.
  std::size_t i = 0, mant = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++mant;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++mant;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
  if (mant == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t digits_from = j;
    while (j < body.size() && is_digit(body[j])) ++j;
    // An exponent mark without digits is an error; `std::from_chars` alone would read "1e" as 1
    // and stop.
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

// The one reader of typed numbers: every field and file that reads one comes here.
std::optional<double> parse_typed_value(std::string_view text, bool hex) {
  std::string_view s = trim(text);
  if (!hex) return decimal(s);
  bool negate = false;
  // A sign may stand before the dollar mark, after it, or in both places, and two minuses cancel:
  // "-$1F" and "$-1F" are both -31, while "-$-1F" is 31.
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
  // Signs or dollar marks with nothing after them are no number.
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
  // Magnitudes above 2^53 may be rounded here, as a double cannot hold each of them exactly.
  double v = neg ? -double(mag) : double(mag);
  return negate ? -v : v;
}

std::optional<double> parse_typed_value(std::string_view text) { return parse_typed_value(text, hex_data()); }

std::optional<double> parse_none_or_number(std::string_view text) {
  const std::string_view t = trim(text);
  if (same_letters(t, "none")) return 0.0;
  // Only the first word counts, so "12 rows" gives 12. It is read as decimal even while the hex
  // flag is on.
  const std::string_view word = t.substr(0, std::min(t.size(), t.find_first_of(" \t\r\n\f\v")));
  if (word.empty()) return std::nullopt;
  return parse_typed_value(word, false);
}

std::optional<double> song_note_from_text(std::string_view text) {
  if (const auto p = parse_note_name(text)) return double(*p);
  return std::nullopt;
}

std::optional<double> midi_note_from_text(std::string_view text) {
  const std::string_view t = trim(text);
  auto as_name = [&]() -> std::optional<double> {
    const auto p = parse_note_name(t);
    // Song note 116 is the last that fits, since 116 + 11 = 127.
    if (!p || *p >= 117) return std::nullopt;
    return double(*p + 11);
  };
  if (t.empty() || t == "+" || t == "-") return as_name();
  std::string_view rest = t;
  if (rest.front() == '+') rest.remove_prefix(1);
  // Plain digits are already a MIDI number and are not shifted: "60" and "C-4" both give 60.
  if (!all_digits(rest)) return as_name();
  if (rest.size() >= 3) {
    unsigned v = 0;
    for (char c : rest) {
      v = v * 10 + unsigned(c - '0');
      // Leaving the loop at once keeps a long run of digits from overflowing `v`. The name reader
      // refuses such text as well, so the answer is none.
      if (v > 255) return as_name();
    }
    if (v < 128) return double(v);
    return std::nullopt;
  }
  unsigned v = 0;
  // One or two digits reach 99 at most, so no range check is needed.
  for (char c : rest) v = v * 10 + unsigned(c - '0');
  return double(v);
}

std::string note_field_text(double v) {
  const unsigned n = field_byte(v);
  if (n == 0) return "---";
  return note_name_from_zero(n - 1);
}

std::string midi_note_text(double v) {
  const unsigned n = field_byte(v);
  // Notes below 12 lie under octave 0 and have no name here, so they are shown as plain decimal
  // numbers.
  if (n < 12) return std::to_string(n);
  return note_name_from_zero(n - 12);
}

std::string dashes_text(double) { return "--"; }

std::string hex_byte_text(double v) {
  if (!(v > 0)) return "00";
  // The cap lies just under 2^64, so the cast below stays defined, even for infinity.
  if (v >= 1.8e19) v = 1.8e19;
  return strf("%02llX", (unsigned long long)v);
}

std::string mixed_text(double) { return "mixed"; }

std::string lane_rate_text(double v, unsigned base) {
  // Rounded first because `field_byte` cuts the fraction: 2.6 becomes 3, which with base 4 shows
  // as "6". A result of 0 gives an empty text, and 1 shows the base itself.
  const double r = std::round(v);
  const unsigned n = field_byte(r);
  if (n == 0) return {};
  return std::to_string(n + base - 1);
}

std::string count_in_text(double v) {
  // The fraction is cut and not rounded, so 0.9 counts as 0 and gives an empty text.
  const unsigned n = field_byte(v);
  if (n == 0) return {};
  return std::to_string(n);
}

std::string signed_hex_text(double v) {
  const int64_t n = field_int(v);
  if (!hex_data()) return strf("%+lld", (long long)n);
  // The hex format takes unsigned values, so sign and magnitude are written apart: -31 gives "-1F"
  // and 0 gives "+00".
  return strf("%c%02llX", n < 0 ? '-' : '+', (unsigned long long)(n < 0 ? -n : n));
}

std::string signed_text(double v) { return strf("%+lld", (long long)field_int(v)); }

}  // namespace app
