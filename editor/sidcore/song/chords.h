// Chord names for the notes an arpeggio spells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace song {

// A chord shape's inversion k: its notes from the k-th on, wrapped ones raised by 12, each
// relative to the k-th (inversion 1 of 0, 4, 7 is 0, 3, 8).
std::vector<int> chord_inversion(std::span<const int> intervals, std::size_t k);

// The chord the offsets spell ("maj", "min7", "dom7 2nd inv", ...), or none. The offsets must
// run strictly up or strictly down and, sorted, match a shape or one of its inversions exactly.
std::optional<std::string> chord_name(std::span<const int8_t> offsets);

}  // namespace song
