// The RPT command's program list: the song's programs of one kind a row each, drawn as the
// instrument editor draws them, with a Stop row for pulse and filter.
#pragma once

#include "views/clip/command_lane.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace clip {

struct RepointRow {
  uint8_t kind = 0;
  uint16_t lane = 0;  // 0 the Stop row
  ImRect rect;
};
struct RepointList {
  std::optional<std::pair<uint8_t, uint16_t>> pick;  // (kind, lane) of the row clicked
  std::vector<RepointRow> rows;                       // every row drawn, in the items' order
};
// The items of `kind_shown` (1 waveform, 2 pulse, 3 filter), 138 x `columns` - 6 points wide; the
// row of the command's own (kind, lane) outlined in the accent.
RepointList repoint_program_list(const std::vector<ProgramEntryCell>& items, const deckwork::Theme& theme, uint8_t kind_shown,
                                 uint8_t kind, uint16_t lane, int columns);

}  // namespace clip
