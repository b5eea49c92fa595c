/*
 * Packs a short chord into one 16-bit code, refusing any distance above 7 because it would spill
 * into the next value's three bits.
 */
#include "sidcore/tables/arp_chord.h"

namespace pack3 {

std::optional<uint16_t> arp_chord_code(std::span<const uint8_t> values, uint8_t base) {
  if (values.empty() || values.size() > 4) return std::nullopt;
  uint16_t code = uint16_t(values.size() << 12);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] < base || values[i] - base > 7) return std::nullopt;
    // The first value takes the lowest bits: 8, 6 on base 6 gives 0x2000 | 2 = 0x2002.
    code |= uint16_t((values[i] - base) << (3 * i));
  }
  return code;
}

}  // namespace pack3
