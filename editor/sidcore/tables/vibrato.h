// The older vibrato, a speed-table entry and a delay in GoatTracker's counting, as a Vibrato.
#pragma once

#include "sidcore/base/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pack3 {

// Origin families: 0 GoatTracker (origins 0, 2, 5 and others), 1 Quillbox (1, 4), 2 SID Factory II (3).
uint8_t origin_family(uint8_t origin);

struct GtVibrato {
  uint8_t leg = 0;    // 2 to 127 frames
  uint8_t depth = 0;
  uint8_t delay = 0;  // bits 0 to 6 the delay; bit 7 set when the depth follows the note
};

// The GoatTracker vibrato conversion of (family, left byte, right byte, delay byte).
morvane::Result<GtVibrato> gt_vibrato(uint8_t family, uint8_t left, uint8_t right, uint8_t delay);

// The same conversion under the packer's name.
inline morvane::Result<GtVibrato> vibrato_from_table_entry(uint8_t family, uint8_t speed,
                                                           uint8_t depth, uint8_t delay) {
  return gt_vibrato(family, speed, depth, delay);
}

// The origin family a saved song's settings imply (0, 1 or 2): that of `origin` when it is 1 to 5,
// else 1 for an `adsr_sf2` of 0 and 2 for any other, else (no `adsr_sf2` given) 0.
uint8_t adsr_sf2_of_settings(uint8_t origin, std::optional<uint8_t> adsr_sf2);

}  // namespace pack3
