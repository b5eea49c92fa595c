// The Tracker's texts: what a step's five cells read, the command mnemonics and names, and the
// block text a copied block travels as on the system clipboard. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/pattern_text.h"
#include "mapping/small_maps.h"

namespace tracker {

// A byte as two upper-case hex digits.
std::string hex2(uint8_t b);
// "TMP", "VOL", ... for kinds 1 to 16, "---" for 0, "???" above 16.
std::string_view mnemonic(uint8_t kind);
// "(none)", "Tempo", ... for kinds 0 to 16, "???" above.
std::string_view command_name(uint8_t kind);

struct StepCellText {
  std::string note, superscript, instr, command, p1, p2;
  bool note_mark = false, has_command = false;
};
StepCellText step_cell_text(uint8_t note, uint8_t flags, uint8_t instr, uint8_t kind, uint8_t p1, uint8_t p2);

// ---- The block text (mapping/pattern_text.h) ----
using app::BlockRow;
using app::BlockText;
inline std::string write_block_text(const BlockText& block) { return app::write_tracker_block_text(block); }
inline std::optional<BlockText> read_block_text(std::string_view text) { return app::read_tracker_block_text(text); }
// The kind in the current numbering; none where the renumbering removed it.
using app::migrate_command_kind;

}  // namespace tracker
