// The SPEED TABLE panel's rows: each entry's number, its two bytes as number fields and how
// many glides and FX. commands use it.
#pragma once

#include "deckwork/theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace app {

// A change a row hands back: the entry's index from 0 and its two bytes.
using SpeedChange = std::tuple<std::size_t, uint8_t, uint8_t>;

// "2g 1c" for 2 glides and 1 command, "3c" for 3 commands alone, "unused" when nothing uses it.
std::string speed_uses_text(uint32_t glides, uint32_t commands);


// One grid row per entry, in order, in a four-column grid; `change` takes this frame's edit
// (a later row's replacing an earlier one's). `hex` shows and takes the bytes as two hex digits.
void draw_speed_rows(std::span<const std::array<uint8_t, 2>> entries, const deckwork::Theme& theme,
                     std::span<const std::pair<uint32_t, uint32_t>> uses, bool hex, std::optional<SpeedChange>& change);

}  // namespace app
