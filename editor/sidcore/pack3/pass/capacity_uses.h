// Where the song uses what fills the capacity report's tables: each command row's places,
// noted while the voices are written, and the detail lists of the sequences, command rows,
// orderlists and swing programs, each entry with its span and the places that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sidcore/pack3/pass/pass_state.h"

namespace pack3 {

// Notes command row `row` (from 1) as used on voice `voice` at `tick` of placement `p`: by
// `cell` (none for a pitch bend's line), played by an automation lane or by the step itself.
void note_row_use(PassState& st, uint32_t row, std::size_t voice, const Placement& p, uint32_t tick,
                  std::optional<PatternCommand> cell, bool automation);

// The detail lists, in report order; each place in a clip carries the clip's index.
std::vector<CapacityDetail> sequence_details(const PassState& st);
std::vector<CapacityDetail> command_details(const PassState& st);
std::vector<CapacityDetail> orderlist_details(const PassState& st);
std::vector<CapacityDetail> swing_details(const PassState& st);

}  // namespace pack3
