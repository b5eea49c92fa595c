// The place phrases of the packer's sentences: where a command or a note stands in the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sidcore/song/song.h"

namespace pack3 {

// " in clip 0A (voice 1, tick 12)", " at tick 5 on voice 2's automation lane" or " at tick 5 on
// the global automation lane" for the earliest place the exact cell or lane event stands (clips
// first, then the lanes; a later candidate wins only with an earlier tick); "" when nowhere.
std::string command_site(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);
// " in clip 0A (voice 1, tick 12)" for the clip that covers the tick, else " on voice 1 at tick 12".
std::string note_place(const Song& song, std::size_t voice, uint32_t tick);

}  // namespace pack3
