// The instrument editor's keys that the executor runs: the instrument above and below.
#pragma once

#include <cstdint>

namespace app {

struct App;

// instr_prev (-1) and instr_next (+1): the open (and entry) instrument moves by one within the
// song's instruments, the picks empty and the list scrolls to it.
void step_open_instrument(App& a, int step);

// The page's program lists, each frame before the keys act: a preview whose list is gone ends;
// an Escape pressed while a list is open closes the list (and no tab). Whether it took the Escape.
bool picker_escape_closes(App& a, bool escape);

}  // namespace app
