/*
 * Builds the phrases that read errors are made of: first what was found, then the sentence around
 * it. The two `unexpected` overloads describe a number just read from text and an already parsed
 * value through the same helpers, so both sources give the same words. The sentence builders
 * insert what they are given as it stands, so any quoting must be done beforehand.
 */
#include "sidcore/files/json_words.h"

#include <charconv>
#include <cmath>

#include "sidcore/files/json_write.h"

namespace json {

std::string message_float(double v) {
  // NaN and the infinities have no decimal digits to lay out, so they are named before
  // `decimal_of` is called.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // With these bounds 0.00001 and 1e15 are still written plainly, while 1.5e-7 and 1e16 get an
  // exponent.
  return layout_decimal(decimal_of(v), -5, 15, false);
}

static void append_hex(std::string& out, uint32_t cp) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
  out += "\\u{";
  out.append(buf, r.ptr);
  out += '}';
}

std::string message_string(std::string_view s) { return "string " + quoted_text(s); }

std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          append_hex(out, c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) < 0xa0) {
          // U+0080..U+009F (C2 80..C2 9F) are control characters too.
          append_hex(out, static_cast<unsigned char>(s[i + 1]));
          // The second byte was used up with its lead. For a C2 lead the code point equals that
          // byte: C2 85 gives (2 << 6) | 5 = 0x85.
          ++i;
        } else {
          // Bytes of longer UTF-8 sequences are copied one at a time, and a C2 without a matching
          // second byte is kept as it is.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The argument must already be 64 bits wide: a plain `int` converts equally well to both overloads
// and the call would not compile.
std::string integer_word(uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
std::string integer_word(int64_t i) { return "integer `" + std::to_string(i) + "`"; }

std::string unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned: return integer_word(v.get<uint64_t>());
    case Json::value_t::number_integer: return integer_word(v.get<int64_t>());
    case Json::value_t::number_float:
      return "floating point `" + message_float(v.get<double>()) + "`";
    case Json::value_t::string: return message_string(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "sequence";  // binary values never come from JSON text
  }
}

std::string unexpected(const Num& n) {
  switch (n.kind) {
    case Num::U: return integer_word(n.u);
    case Num::I: return integer_word(n.i);
    // Covers `F`, the one kind left; the default also gives the function a return on every path.
    default: return "floating point `" + message_float(n.f) + "`";
  }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(uint64_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}
std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}
// The expected names are fixed in the text, so this phrase fits only a choice between these two.
std::string unknown_variant(std::string_view name) {
  return "unknown variant `" + std::string(name) + "`, expected `Set` or `Ramp`";
}

}  // namespace json
