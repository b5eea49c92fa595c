/*
 * Overwrites one command cell in a quiet change, once the pattern and the whole cell are known to
 * exist.
 */
#include "sidcore/store/lib_clip_edits.h"

#include "sidcore/store/lib.h"

namespace lib {

void set_step_command(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
  set_song_quietly([&](Song& s) {
    if (pattern >= s.cmds.size()) return;
    std::vector<uint8_t>& cells = s.cmds[pattern];
    const std::size_t at = std::size_t{step} * CMD_BYTES;
    // Step 299 needs bytes 897 to 899.
    if (at + CMD_BYTES > cells.size()) return;
    cells[at] = kind;
    cells[at + 1] = p1;
    cells[at + 2] = p2;
  });
}

}  // namespace lib
