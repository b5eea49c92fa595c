// The arpeggio chord code: up to four byte values as their distances from a base, three bits
// each, with the count in bits 12-14.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pack3 {

// None when the list is empty, longer than 4, or a value lies below the base or over base + 7.
std::optional<uint16_t> arp_chord_code(std::span<const uint8_t> values, uint8_t base);

}  // namespace pack3
