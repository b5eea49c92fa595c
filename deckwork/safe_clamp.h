// Clamping whose bounds may cross: std::clamp is undefined when lo > hi, this never is.
// The kit keeps its own copy so that it includes nothing of the core.
#pragma once

namespace deckwork {

// Clamps v into [lo, hi]; when the bounds cross, hi wins (the upper bound is applied last).
template <class T>
constexpr T safe_clamp(T v, T lo, T hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace deckwork
