// The hexadecimal texts of the packer's sentences, reports and player bindings, in one place.
#pragma once

#include <cstdint>
#include <string>

#include "sidcore/tables/words.h"  // hex2(v, upper): at least two digits, no "$"

namespace pack3 {

// "$" and `digits` lower-case digits, the value cut to that width.
inline std::string dollar_hex(uint32_t v, int digits) {
  static const char* const h = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits) + 1, '0');
  s[0] = '$';
  for (int i = digits; i >= 1; --i, v >>= 4) s[static_cast<std::size_t>(i)] = h[v & 15];
  return s;
}
inline std::string hex4(uint32_t v) { return dollar_hex(v, 4); }  // "$0a1f"
inline std::string hex2(uint32_t v) { return dollar_hex(v, 2); }  // "$0a"
// Two digits of the low byte, without "$" (written straight in: the capacity report names a
// clip so at every place the song uses a sequence or a command row).
inline std::string byte_hex(uint32_t v, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return std::string{digits[(v >> 4) & 15u], digits[v & 15u]};
}
inline std::string hex2_upper(uint32_t v) { return byte_hex(v, true); }
inline std::string hex2_lower(uint32_t v) { return byte_hex(v, false); }

}  // namespace pack3
