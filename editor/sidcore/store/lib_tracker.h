// The Tracker's in-place writers beside lib::set_pattern_step: a step's command cell written
// quietly, and the one labelled edit of an automation lane's event at a tick. UI thread only.
// Each has the write itself beside it, on a song given (a copy to check the write on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct Song;

namespace lib {

// The pattern's command cell at the step becomes (kind, p1, p2) when the step is one of the
// pattern's (nothing otherwise); cells that stop short of the steps are filled out to them. No
// undo step, a quiet republish. The step is whole, so a pattern longer than 256 steps is written
// where asked.
void set_step_command(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2);
void write_step_command(Song& song, uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2);

struct LaneEventValue {
  uint8_t kind = 0, p1 = 0, p2 = 0;
};
// One labelled step: every event of the lane (0 to 3) at `tick` goes, then `event`, when given,
// is put there.
void set_lane_event(std::string_view label, std::size_t lane, uint16_t tick,
                    std::optional<LaneEventValue> event);
void write_lane_event(Song& song, std::size_t lane, uint16_t tick, std::optional<LaneEventValue> event);

}  // namespace lib
