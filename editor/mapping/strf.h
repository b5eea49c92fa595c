// printf-style formatting into a std::string (g++ 12 has no <format>).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace app {

[[gnu::format(printf, 1, 2)]] inline std::string strf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  va_list b;
  va_copy(b, a);
  const int n = std::vsnprintf(nullptr, 0, fmt, a);
  va_end(a);
  std::string out;
  if (n > 0) {
    out.resize(std::size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, b);
    out.resize(std::size_t(n));
  }
  va_end(b);
  return out;
}

}  // namespace app
