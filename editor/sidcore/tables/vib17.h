// The 1.7 vibrato generator, run frame by frame until its state repeats, and its ramps.
#pragma once

#include "sidcore/base/result.h"
#include "sidcore/tables/curve.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pack3 {
namespace vib17 {

// The frame limit of the state search.
inline constexpr uint32_t kFrameLimit = 200000;

struct Simulation {
  std::vector<int16_t> values;  // frames 0 to f - 1
  std::size_t loop_start = 0;
  std::size_t loop_frames = 0;
};

// One ramp row: the change per frame held for n frames (not yet split at 126).
struct Ramp {
  int32_t d = 0;
  uint32_t n = 0;
  bool operator==(const Ramp&) const = default;
};

struct Ramps {
  std::vector<Ramp> rows;
  std::size_t lead_rows = 0;
  std::size_t loop_start = 0;
  std::size_t loop_frames = 0;
};

// None when the low nibble of a is 0.
morvane::Result<std::optional<Simulation>> simulate(uint8_t a, uint8_t b, uint8_t c, uint32_t limit);

// None when there is no vibrato (low nibble 0, or a value that never changes).
morvane::Result<std::optional<Ramps>> ramps(uint8_t a, uint8_t b, uint8_t c, bool keep_first);

// (change, count) runs as ramp rows one for one.
std::vector<Ramp> runs_to_ramps(const std::vector<std::pair<int32_t, uint32_t>>& runs);

}  // namespace vib17

// The 1.7 vibrato conversion of record bytes 16, 17 and 18: rows (ramps) with the loop row.
morvane::Result<std::optional<CurveTriples>> vib17_rows(uint8_t b16, uint8_t b17, uint8_t b18,
                                                        bool keep_first);

}  // namespace pack3
