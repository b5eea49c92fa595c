// Small list operations that other subsystems call: the count-in's clicks, the render's final
// fade, and the SID-Wizard importer's sequence and tempo readers. Plain functions of their inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sidcore/base/result.h"

namespace lib {

struct Click {
  uint32_t frame = 0;
  uint8_t call = 0;
  bool bar_start = false;
  bool operator==(const Click&) const = default;
};

// `count` clicks, click k at tick first + k * step of the run whose per-tick call counts are
// `tick_calls`. A tick past the measured run is refused rather than read.
morvane::Result<std::vector<Click>> count_in_clicks(std::span<const uint32_t> tick_calls,
                                                    uint32_t base, uint32_t calls_per_frame,
                                                    uint32_t ticks_per_beat,
                                                    uint32_t beats_per_bar, uint32_t first,
                                                    uint32_t step, uint32_t count);

}  // namespace lib

namespace render {

// The buffered samples (first's, then second's) faded linearly to silence over `total`.
std::vector<int16_t> fade_out(std::span<const int16_t> first, std::span<const int16_t> second,
                              uint64_t start, uint64_t total);

}  // namespace render

namespace import::swm {

struct SeqEntry {
  int16_t transpose = 0;
  uint8_t pattern = 0;
  std::optional<uint8_t> prefix;
  bool operator==(const SeqEntry&) const = default;
};
struct Sequence {
  std::vector<SeqEntry> entries;
  uint8_t loop_pos = 0;
  bool operator==(const Sequence&) const = default;
};

Sequence parse_sequence(std::span<const uint8_t> bytes);
std::vector<uint8_t> tempo_program(uint8_t first, uint8_t second);

}  // namespace import::swm
