// The host index: from a voice's song tick back to its orderlist entry and the tick record of
// the packed sequence playing, decoded exactly as the player's fetch and orderlist routines read
// the packed streams. Built from a finished `Packed`; it also refuses streams the player would
// misread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"

namespace hostidx {

// One record per tick of every event of a sequence.
struct SeqTick {
  uint8_t has_instr = 0;
  uint8_t instr = 0;
  uint8_t sets_instr = 0;
  uint8_t tie = 0;
  uint8_t glide = 0;
  uint8_t next_event = 0;  // offset of the next event, 0 after the last
  uint8_t ticks_left = 0;
  uint8_t duration = 1;
  uint8_t event_at = 0;
  uint8_t note = 0;
  uint8_t cmd1 = 0, cmd2 = 0;
  uint8_t note_delay = 0;
  // v_newglide as the event's fetch leaves it: the operand of its sequence's last glide prefix
  // up to it (0 after a default glide or before any), which a glide at the last speed ($b8) reads
  uint8_t glide_byte = 0;
  bool operator==(const SeqTick&) const = default;
};

// One sequence byte of a voice's orderlist.
struct OrderEntry {
  uint32_t tick = 0;
  uint32_t ticks = 0;
  uint8_t at = 0;
  uint8_t orderlist = 0;
  uint8_t seq = 0;
  uint8_t transpose = 0;
  uint8_t instr_in = 0;
  uint8_t instr_in_loop = 0;
  uint8_t next_orderlist = 0, next_seq = 0, next_transpose = 0;
  bool operator==(const OrderEntry&) const = default;
};

struct HostIndex {
  std::vector<std::vector<SeqTick>> sequences;
  std::array<std::vector<OrderEntry>, 3> voices;
  std::array<uint32_t, 3> loop_tick{};
  std::array<uint32_t, 3> pass_ticks{};
  bool operator==(const HostIndex&) const = default;
};

// Where a voice stands at a song tick: its entry, the record, and whether on a looping pass.
struct Position {
  std::size_t entry = 0;
  const SeqTick* record = nullptr;
  bool looping = false;
  uint8_t instrument = 0;  // the instrument sounding
};

// One entry of a packed order list as seqnext reads it, and the bytes it takes.
struct ListEntry {
  enum Kind : uint8_t { kSequence, kTranspose, kJump };
  Kind kind = kSequence;
  uint8_t value = 0;  // the sequence, the transpose or the jump's target position
  uint8_t size = 1;
  bool operator==(const ListEntry&) const = default;
};

// The entry at byte `i` of one of `packed`'s order lists, in the lists' form: $fe, value a
// transpose, or under `Packed::ol_short` (N, bias) a byte from N up other than $ff one, its
// value plus the bias; $ff, target the jump, or under `Packed::ol_loop0` $ff alone the jump to
// position 0. None past the list's end or where an operand is.
std::optional<ListEntry> list_entry(const pack3::Packed& packed, const pack3::Bytes& list, std::size_t i);

// The compact export's one-byte transposes: where the lists hold a transpose and every one,
// plus one bias (mod 256), falls in the bytes from `sequences` (the first above the sequence
// numbers) to $fd, rewrites each pair as that byte (jump targets moved with their entries) and
// returns (N, bias) for `Packed::ol_short`; else leaves the lists as they are.
std::optional<std::pair<uint8_t, uint8_t>> shorten_transposes(std::array<pack3::Bytes, 3>& lists,
                                                              std::size_t sequences);

// The compact export's loop to the start: where every list's first jump is its last entry and
// goes to position 0 ($ff 0, the transposes in the form `ol_short` gives), drops each jump's
// operand and returns true for `Packed::ol_loop0`; else leaves the lists as they are.
bool drop_loop_operands(std::array<pack3::Bytes, 3>& lists,
                        const std::optional<std::pair<uint8_t, uint8_t>>& ol_short);

morvane::Result<std::vector<SeqTick>> decode_sequence(const std::vector<uint8_t>& stream);
morvane::Result<HostIndex> build(const pack3::Packed& packed);
// Per entry: (its sequence sets an instrument, the one it leaves set).
std::vector<std::pair<uint8_t, uint8_t>> entry_instruments(
    const std::vector<OrderEntry>& entries, const std::vector<std::vector<SeqTick>>& sequences);
// The position of voice `voice` at song tick `tick`, or none.
std::optional<Position> position(const HostIndex& index, std::size_t voice, uint64_t tick);

}  // namespace hostidx
