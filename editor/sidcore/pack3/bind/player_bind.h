// What the player is assembled with, read from a packed song alone: the feature axes and song
// immediates (`axis_defs`, `flag_defs`), the symbol bindings (`law_defs`) and the data blob's
// tables with their offsets from BLOB_ADDR (`blob_layout`).
//
// Thread contract: pure functions over a Packed (axis_defs also reads PKX_ARMS); any thread.
#pragma once

#include "sidcore/base/result.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/pack3/packed.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pack3 {

// One command handler: its id in the command rows, its routine label and the axis assembling it.
struct Handler {
  uint8_t id;
  const char* routine;
  const char* axis;
};
// The 28 handlers, by ascending id (ids 4, 7, 8, 9 and 11 name none).
const std::vector<Handler>& handler_table();
// The handler of an id, or none.
const Handler* handler_of(uint8_t id);

// The player's zero-page class: the names its operands use as zero-page addresses.
const std::vector<std::string>& player_zero_page();

// A (name, value text) pair of the axis part of the bindings.
using AxisDef = std::pair<std::string, std::string>;

// The song immediates, the step-A axes, PKX_ARMS entries, PAD_TRIM/CMD_PAD and the addresses.
std::vector<AxisDef> axis_defs(const Packed& p);
// As axis_defs, with PKX_ARMS given (none: the variable is unset).
std::vector<AxisDef> axis_defs(const Packed& p, std::optional<std::string_view> arms);
// The step-B flags, then the axis of each handler the rows use, each once.
std::vector<AxisDef> flag_defs(const Packed& p);

// The kept part (start, length) of a blob table that a developer trim names, or none.
using TrimLookup = std::function<std::optional<std::pair<uint32_t, uint32_t>>(std::string_view)>;

// The blob's tables with their offsets from BLOB_ADDR, in blob order but in a compact image,
// whose order the layout chooses (the offsets tell it); there the tables blob_share.h names may
// overlap (their offsets then lie inside each other's bytes).
// With `handlers` (handler id to routine address), cmd_lo/cmd_hi hold each row's routine
// address; without it, or for an id the map lacks, the id and 0 (the offsets do not depend on
// it). Fails only for a trim window past its table's end.
// The compact layout's sequence pages (SEQ_HI_N, SEQ_HI_K): `compares` (0: none) follows the
// packed song alone; `on` where the layout then left seq_hi out with the sequences in more than
// one page, sequence k's page being h0 + (k >= k1) + (k >= k2) (k1, k2: the number of sequences
// where no sequence starts in that page).
struct SeqPages {
  uint32_t compares = 0;
  bool on = false;
  uint8_t h0 = 0, k1 = 0, k2 = 0;
};
morvane::Result<std::vector<BlobTable>> blob_layout(
    const Packed& p, const std::map<uint8_t, uint16_t>* handlers = nullptr,
    const TrimLookup& trim = nullptr, SeqPages* pages = nullptr);

// The instrument columns as (name, column) in blob order, optional ones only when present.
std::vector<std::pair<std::string, Bytes>> instrument_tables(const InstrumentColumns& c);

// The whole binding list for a player loaded at `player_addr`, or the reason a value does not read.
morvane::Result<std::vector<asm6502::SymbolBinding>> law_defs(const Packed& p, uint16_t player_addr,
                                                              const TrimLookup& trim = nullptr);
// As law_defs with PKX_ARMS given explicitly (none: unset).
morvane::Result<std::vector<asm6502::SymbolBinding>> law_defs(
    const Packed& p, uint16_t player_addr, std::optional<std::string_view> arms,
    const TrimLookup& trim = nullptr);

// Reads a binding's value text: `$` hexadecimal or decimal, with an optional sign.
morvane::Result<int64_t> read_value(std::string_view name, std::string_view text);

}  // namespace pack3
