// The swing code: a song's 16-bit swing word, up to four tick lengths of 0 to 7 frames over the
// tempo (bits 3k..3k+2) with their count in bits 12..15, and its conversions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pack3 {

// The tick lengths of a tempo and swing word, each 1 to 256.
std::vector<uint32_t> swing_lengths(uint8_t speed, uint16_t swing);

// The swing word of 1 to 4 tick lengths, each base to base + 7; none when they do not fit.
std::optional<uint16_t> swing_code(const std::vector<uint32_t>& lengths, uint32_t base);

// The player's swing steps: each tick length minus 1 in a byte, and the step count.
struct SwingSteps {
  std::array<uint8_t, 4> minus1{};
  uint8_t count = 1;
  bool operator==(const SwingSteps&) const = default;
};
SwingSteps swing_steps(uint8_t tempo, uint16_t swing);

// The player counts a tick as a reload value of 0 to 254 (lengths 1 to 255 frames); $FF marks
// the extra call and is never a length. The longest tick it can count, in frames or calls:
inline constexpr uint32_t kLongestTick = 255;
// The shortest tick it plays correctly (a one-frame tick has no room for the fetch).
inline constexpr uint32_t kShortestTick = 2;

// The true length of each swing step (tempo + field, never reduced modulo 256), 0 to 262.
std::vector<uint32_t> true_tick_lengths(uint8_t tempo, uint16_t swing);

}  // namespace pack3
