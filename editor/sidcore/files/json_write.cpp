/*
 * Turns finite numbers, strings and parsed values into JSON text, appending to the caller's string
 * without clearing it. A float is first split into sign, digits and exponent by decimal_of, then
 * layout_decimal picks the plain or the exponent form. write_compact chooses a writer by the
 * value's type and calls itself for elements and members, so its recursion goes as deep as the
 * value is nested.
 */
#include "sidcore/files/json_write.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace json {

// The value must be finite; the float writers test that first. 1500.0 prints as "1.5e+03" and
// becomes digits "15", exp 3.
template <class F>
static Decimal decimal_from(F v) {
  Decimal d;
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same F. That is
  // why float has its own instance: 0.1f widened to double would print 0.10000000149011612.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  if (!t.empty() && t[0] == '-') {
    d.neg = true;
    t.remove_prefix(1);
  }
  size_t e = t.find('e');
  for (char c : t.substr(0, e))
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::string_view ex = t.substr(e + 1);
  // from_chars accepts a minus but no plus, so "+03" would fail and leave exp at 0.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), d.exp);
  if (d.digits == "0") d.exp = 0;
  return d;
}

Decimal decimal_of(double v) { return decimal_from(v); }
Decimal decimal_of(float v) { return decimal_from(v); }

std::string layout_decimal(const Decimal& d, int lo, int hi, bool plus_sign) {
  std::string out;
  if (d.neg) out += '-';
  const std::string& g = d.digits;
  const int k = static_cast<int>(g.size());
  if (d.exp >= lo && d.exp <= hi) {
    if (d.exp >= 0) {
      const int int_len = d.exp + 1;
      // With int_len = exp + 1: "15" and exp 3 give "1500.0", while "1234" and exp 1 give "12.34".
      if (k <= int_len) {
        out += g;
        out.append(static_cast<size_t>(int_len - k), '0');
        out += ".0";
      } else {
        out.append(g, 0, static_cast<size_t>(int_len));
        out += '.';
        out.append(g, static_cast<size_t>(int_len));
      }
    } else {
      out += "0.";
      // Digits "15" with exp -3 take two zeros here and become "0.0015".
      out.append(static_cast<size_t>(-d.exp - 1), '0');
      out += g;
    }
    return out;
  }
  out += g[0];
  if (k > 1) {
    out += '.';
    out.append(g, 1);
  }
  out += 'e';
  if (d.exp < 0) {
    out += '-';
  } else if (plus_sign) {
    out += '+';
  }
  // The sign is already written, so the magnitude follows: "15" with exp -7 ends as "1.5e-7".
  out += std::to_string(std::abs(d.exp));
  return out;
}

void write_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  out += layout_decimal(decimal_of(v), -6, 12, true);
}

void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  out += layout_decimal(decimal_of(v), -5, 15, true);
}

void write_string(std::string& out, std::string_view s) {
  static const char* const hex = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up compare above 0x20 and stay in the copied run
    // instead of being escaped.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0a: out += "\\n"; break;
      case 0x0c: out += "\\f"; break;
      case 0x0d: out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void write_uint(std::string& out, uint64_t v) {
  // 24 bytes hold the longest results, 20 characters for both UINT64_MAX and INT64_MIN.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_compact(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_unsigned: write_uint(out, v.get<uint64_t>()); return;
    case Json::value_t::number_integer: write_int(out, v.get<int64_t>()); return;
    case Json::value_t::number_float: write_f64(out, v.get<double>()); return;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ',';
        first = false;
        write_compact(out, e);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, k);
        out += ':';
        write_compact(out, e);
      }
      out += '}';
      return;
    }
    default: out += "null"; return;  // binary and discarded values have no JSON text
  }
}

}  // namespace json
