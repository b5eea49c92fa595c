// Text primitives of the program's hand-written JSON: shortest floats, string escapes and the
// compact form of a parsed value.
#pragma once

#include <string>
#include <string_view>

#include "sidcore/files/json.h"

namespace json {

// A finite number as its shortest round-trip digits: value = d.ddd x 10^exp.
struct Decimal {
  bool neg = false;
  std::string digits;  // no leading zero; "0" for zero
  int exp = 0;
};
Decimal decimal_of(double v);
Decimal decimal_of(float v);

// Plain form while lo <= exp <= hi (whole values keep ".0"), else d.ddde[+]X.
std::string layout_decimal(const Decimal& d, int lo, int hi, bool plus_sign);

// Writer floats: shortest round trip, plain for exponents -6..12 (f32) or -5..15 (f64),
// otherwise 1.5e-7 / 1e+13; not finite is null.
void write_f32(std::string& out, float v);
void write_f64(std::string& out, double v);

// A JSON string: escapes only the quote, the backslash and control characters.
void write_string(std::string& out, std::string_view s);

// Any parsed value with no whitespace, object keys in ascending byte order.
void write_compact(std::string& out, const Json& v);

// Decimal integers in the fewest digits.
void write_uint(std::string& out, uint64_t v);
void write_int(std::string& out, int64_t v);

}  // namespace json
