// The block text a block of pattern rows travels as on the system clipboard: written as version 4,
// read from version 0 to 4 with the command kinds renumbered. The Tracker's block clipboard writes
// and reads it; the clip editor's command lane pastes the commands it carries. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using BlockRow = std::array<uint8_t, 7>;  // note, flags, instrument, byte 3, kind, p1, p2
struct BlockText {
  std::vector<BlockRow> rows;
  bool notes = false, commands = false;  // N and C: which parts a paste takes
  bool operator==(const BlockText&) const = default;
};

std::string write_tracker_block_text(const BlockText& block);
// The block a text carries; none unless it is a block text with at least one row. A row piece that
// is no hex byte is skipped; a row without exactly seven bytes makes the text unreadable; a command
// kind that the renumbering removed leaves the row without a command.
std::optional<BlockText> read_tracker_block_text(std::string_view text);
// A hex byte with at most one leading '+', any number of digits, upper or lower case.
std::optional<uint8_t> parse_block_hex_byte(std::string_view piece);
// The pieces of a row, split at ',', that read as hex bytes.
std::vector<uint8_t> block_hex_byte_list(std::string_view row);

}  // namespace app
