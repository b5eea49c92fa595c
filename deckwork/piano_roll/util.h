// Small helpers of the roll: saturating conversions, list membership, the safe clamp.
#pragma once

#include "sidcore/base/clamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace piano_roll {

// A whole signed 64-bit tick from a float: truncated, saturating, 0 when not a number.
inline int64_t sat_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547748e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

inline int32_t sat_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// A key that orders doubles as IEEE total order does.
inline int64_t total_order_key(double d) {
  int64_t k;
  std::memcpy(&k, &d, sizeof k);
  return k < 0 ? k ^ INT64_MAX : k;
}

inline bool contains(std::span<const uint64_t> list, uint64_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace piano_roll
