// Quiet writes of the clip editor's command cells: a bend point put, moved or cleared while a
// press runs, recorded as one step when it ends. UI thread only.
#pragma once

#include <cstdint>

namespace lib {

// The pattern's command cell at the step becomes (kind, p1, p2) when the pattern has a cell
// there (nothing otherwise); no undo step, a quiet republish. The step is whole, so a pattern
// longer than 256 steps is written where asked.
void set_step_command(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2);

}  // namespace lib
