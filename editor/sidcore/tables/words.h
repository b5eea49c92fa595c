// Small text helpers for refusal sentences (g++ 12 has no <format>).
#pragma once

#include <cstdint>
#include <string>

namespace pack3 {

// Two hexadecimal digits (more when the value needs them), lower or upper case.
inline std::string hex2(unsigned v, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

}  // namespace pack3
