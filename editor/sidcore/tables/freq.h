// Note frequency tables: the 128 16-bit oscillator values the player looks notes up in, as the
// two byte halves it reads, for each of the song's table kinds and tunings.
#pragma once

#include <array>
#include <cstdint>

#include "sidcore/files/records.h"

namespace pack3 {

struct FrequencyTable {
  std::array<uint8_t, 128> lo{};
  std::array<uint8_t, 128> hi{};
  uint32_t note_count = 96;  // 125 for SID Factory II's table
  uint16_t entry(std::size_t i) const { return uint16_t(lo[i] | (hi[i] << 8)); }
  bool operator==(const FrequencyTable&) const = default;
};

// kind 1 SID Factory II driver 11, 2 equal-tempered, anything else GoatTracker's static table;
// `tuning` in cents, any value.
FrequencyTable frequency_table(uint8_t kind, int16_t tuning);
FrequencyTable song_frequency_table(const Params& params);

}  // namespace pack3
