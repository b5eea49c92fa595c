/*
 * Checks and converts vibrato table bytes into a leg, depth and delay, refusing values out of
 * range, and maps origins to the families that select the conversion.
 */
#include "sidcore/tables/vibrato.h"

#include <string>

namespace pack3 {

uint8_t origin_family(uint8_t origin) {
  switch (origin) {
    case 1:
    case 4: return 1;
    case 3: return 2;
    default: return 0;
  }
}

morvane::Result<GtVibrato> gt_vibrato(uint8_t family, uint8_t left, uint8_t right, uint8_t delay) {
  // Kept wider than a byte so that the range check sees the true sum: 0x7E gives 128 and is
  // refused.
  const unsigned leg = family == 2 ? left : (left & 0x7Fu) + 2;
  if (leg < 2 || leg > 127)
    return morvane::fail("a leg of " + std::to_string(leg) + " frames (the Vibrato takes 2..127)");
  GtVibrato out;
  out.leg = static_cast<uint8_t>(leg);
  const bool follows = family == 2 || (left & 0x80);
  if (follows) {
    if (right > 15)
      return morvane::fail(
          "a note-relative depth shifted " + std::to_string(right) +
          " times (the Vibrato takes 0..15)");
    // For 0 to 15 this equals 120 - 8 * right, so 3 gives 96 and 15 gives 0.
    out.depth = static_cast<uint8_t>((right * 8) ^ 120);
    if (family == 2) {
      out.delay = 0x80;
      return out;
    }
  } else {
    out.depth = right;
  }
  if (delay > 128)
    return morvane::fail("a delay of " + std::to_string(delay) +
                         " frames (the Vibrato takes 1..128 as GoatTracker counts it)");
  out.delay = static_cast<uint8_t>((delay == 0 ? 0 : delay - 1) | (follows ? 0x80 : 0));
  return out;
}

uint8_t adsr_sf2_of_settings(uint8_t origin, std::optional<uint8_t> adsr_sf2) {
  if (origin >= 1 && origin <= 5) return origin_family(origin);
  if (adsr_sf2) return *adsr_sf2 == 0 ? 1 : 2;
  return 0;
}

}  // namespace pack3
