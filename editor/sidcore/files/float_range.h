// A double narrowed to a 32-bit float only where the float can hold it.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace json {

// The float nearest to `d`, or none when `d` is not finite or rounds past the largest float.
// Values between the largest float and the halfway point to 2^128 round down to the largest
// float, as the shortest text of that float (3.4028235e38) reads back above it.
inline std::optional<float> f32_of_double(double d) {
  constexpr double max = std::numeric_limits<float>::max();
  constexpr double limit = 0x1.ffffffp127;  // halfway between the largest float and 2^128
  if (!std::isfinite(d) || std::fabs(d) >= limit) return std::nullopt;
  if (std::fabs(d) > max) return static_cast<float>(d < 0 ? -max : max);
  return static_cast<float>(d);
}

}  // namespace json
