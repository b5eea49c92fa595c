// How long a song can be: the player's order list holds at most 255 bytes, and each entry
// plays at most 255 ticks, so no voice of a playable song reaches tick 255 x 255.
#pragma once

#include <cstdint>

namespace song {

inline constexpr uint32_t MAX_SONG_TICKS = 255u * 255u;

}  // namespace song
