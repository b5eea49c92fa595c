/*
 * Builds new lists from the caller's by differencing, index mapping or filtering, and sorts the
 * tempo choices in place. The filters keep the input order and duplicates, and the tick map
 * answers bad locators with an error.
 */
#include "sidcore/render/analysis/list_rules.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace render {

std::vector<uint32_t> tick_lengths(const std::vector<uint32_t>& starts) {
  std::vector<uint32_t> out;
  // Comparing k + 1 with the size keeps an empty list from wrapping size - 1. The starts must
  // ascend, since the subtraction is unsigned.
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) out.push_back(starts[k + 1] - starts[k]);
  return out;
}

morvane::Result<std::vector<TickEntry>> locator_tick_map(const std::vector<TickEntry>& ticks, uint32_t A, uint32_t T,
                                                        uint32_t loop_a, uint32_t loop_r, uint32_t loop_b) {
  if (loop_a > loop_b || loop_r > loop_b || A != loop_b - loop_a || T < A)
    return morvane::fail("the locators do not make a range to export");
  if (uint64_t(loop_b) >= ticks.size()) return morvane::fail("the song's ticks do not reach the end point");
  std::vector<TickEntry> out;
  out.reserve(std::size_t(T) + 1);
  // With A 4, T 6 and locators 6, 8, 10, this reads 6 7 8 9, then 8 9, then 10. The repeat does
  // not wrap at `loop_b`, hence the bounds check on each index.
  for (uint64_t i = 0; i <= T; ++i) {
    uint64_t s = i < A ? loop_a + i : (i < T ? loop_r + (i - A) : loop_b);
    if (s >= ticks.size()) return morvane::fail("the song's ticks do not reach the end point");
    out.push_back(ticks[std::size_t(s)]);
  }
  return out;
}

}  // namespace render

namespace takeheard {

std::vector<uint64_t> positions_from(const std::array<FrequencyLog, 3>& first, const std::array<FrequencyLog, 3>& second,
                                     std::size_t voice, uint64_t start) {
  std::vector<uint64_t> out;
  if (voice > 2) return out;
  for (const FrequencyLog* log : {&first[voice], &second[voice]})
    for (const auto& [cycle, v] : *log)
      if (cycle >= start) out.push_back(cycle);
  return out;
}

std::vector<std::pair<uint64_t, uint8_t>> pairs_below_three(const std::vector<std::pair<uint64_t, uint8_t>>& pairs) {
  std::vector<std::pair<uint64_t, uint8_t>> out;
  for (const auto& p : pairs)
    if (p.first < 3) out.push_back(p);
  return out;
}

std::vector<float> finite_values(const std::vector<float>& values) {
  std::vector<float> out;
  for (float v : values)
    if (std::isfinite(v)) out.push_back(v);
  return out;
}

}  // namespace takeheard

namespace tempo {

void sort_choices(std::vector<double>& bpms) {
  // Plain < gives no valid sort order once a NaN is present; `strong_order` does, and it puts -0.0
  // before 0.0.
  std::stable_sort(bpms.begin(), bpms.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
}

}  // namespace tempo
