// The Tracker's texts: what a step's five cells read, the command mnemonics and names, and the
// block text a copied block travels as on the system clipboard (written as version 4, read from
// version 0 to 4 with the command kinds renumbered). Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- The block text ----
using BlockRow = std::array<uint8_t, 7>;  // note, flags, instrument, byte 3, kind, p1, p2
struct BlockText {
  std::vector<BlockRow> rows;
  bool notes = false, commands = false;  // N and C: which parts a paste takes
  bool operator==(const BlockText&) const = default;
};
std::string write_block_text(const BlockText& block);
std::optional<BlockText> read_block_text(std::string_view text);
std::optional<uint8_t> parse_hex_byte(std::string_view piece);
std::vector<uint8_t> hex_byte_list(std::string_view row);
// The kind in the current numbering; none where the renumbering removed it.
using app::migrate_command_kind;

}  // namespace tracker
