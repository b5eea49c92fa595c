// The Unused clean-ups of the Capacity page: each takes out what nothing plays in one labelled
// undo step and republishes the song; each answers what the App's own numbers must follow.
//
// Thread contract: UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lib {

// "Clean up clip patterns": the patterns no clip plays go, but those in `keep`; per old pattern
// its new number, none for one taken out.
std::vector<std::optional<uint8_t>> clean_clip_patterns(std::span<const uint8_t> keep);
// "Clean up instruments": the unplayed instruments but the `exceptions` go; the numbers taken
// out, highest first.
std::vector<uint8_t> clean_instruments(std::span<const uint8_t> exceptions);
// "Clean up programs": the pool programs nothing uses go; per old program its new number.
std::vector<std::optional<uint16_t>> clean_programs();
// "Clean up the speed table": the entries no glide and no FX. names go; how many.
std::size_t clean_speed_table();

}  // namespace lib
