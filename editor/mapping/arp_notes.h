// The notes a clip window's notes play beside their written pitch, frame by frame in the
// player's order: their instruments' pitch programs and arpeggios, and ARP commands on them.
//
// Thread contract: UI thread, inside the store's song read; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mapping/clip_notes.h"

namespace app {

// `frames`: the frame each window step begins at, with one entry past the last step.
std::vector<ClipNote> arp_notes(const Song& song, std::size_t voice, uint8_t pattern, uint64_t first, uint64_t count,
                                uint32_t window_tick, const std::vector<uint64_t>& frames);

// The ARP on window step i: the pattern's cell, else the voice's lane event on its tick.
std::optional<uint32_t> arp_at_step(const Song& song, std::size_t voice, uint8_t pattern, uint64_t first,
                                    uint32_t window_tick, uint64_t i);

}  // namespace app
