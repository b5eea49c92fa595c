// Small rules the offline render and the analyses apply to their lists: tick lengths, the tick map
// of an export between the locators, the take-heard analysis's selections and the order of the
// tempo choices. Pure functions, any thread.
#pragma once

#include "sidcore/base/result.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace render {

// start[k + 1] - start[k] for each tick; none for fewer than two starts.
std::vector<uint32_t> tick_lengths(const std::vector<uint32_t>& starts);

// One 8-byte entry a tick of the whole song.
using TickEntry = std::array<uint8_t, 8>;
// The T + 1 entries of an export between the locators: `loop_a` to `loop_b`, then again from
// `loop_r` while the export is longer than the range, and last the end point's. Refused when the
// locators are out of order, T is below the range, or the list does not reach what is read.
morvane::Result<std::vector<TickEntry>> locator_tick_map(const std::vector<TickEntry>& ticks, uint32_t A, uint32_t T,
                                                        uint32_t loop_a, uint32_t loop_r, uint32_t loop_b);

}  // namespace render

namespace takeheard {

// The second run's events: the first run's without timing 2, and without odd timing with action 3.
// An event type with byte fields `timing` and `action`.
template <class Event>
std::vector<Event> second_pass_events(const std::vector<Event>& events) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.timing != 2 && !((e.timing & 1) && e.action == 3)) out.push_back(e);
  return out;
}

// A voice's frequency log: (cycle, value) entries.
using FrequencyLog = std::vector<std::pair<uint64_t, uint16_t>>;
// The cycles of the first run's log of the voice, then the second's, at or after `start`.
std::vector<uint64_t> positions_from(const std::array<FrequencyLog, 3>& first, const std::array<FrequencyLog, 3>& second,
                                     std::size_t voice, uint64_t start);
// The pairs whose first value is below 3, in order.
std::vector<std::pair<uint64_t, uint8_t>> pairs_below_three(const std::vector<std::pair<uint64_t, uint8_t>>& pairs);
// The finite values, in order.
std::vector<float> finite_values(const std::vector<float>& values);

}  // namespace takeheard

namespace tempo {

// The tempo choices in ascending total order of doubles, stable.
void sort_choices(std::vector<double>& bpms);

}  // namespace tempo
