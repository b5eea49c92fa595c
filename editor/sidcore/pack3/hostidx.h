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

morvane::Result<std::vector<SeqTick>> decode_sequence(const std::vector<uint8_t>& stream);
morvane::Result<HostIndex> build(const pack3::Packed& packed);
// Per entry: (its sequence sets an instrument, the one it leaves set).
std::vector<std::pair<uint8_t, uint8_t>> entry_instruments(
    const std::vector<OrderEntry>& entries, const std::vector<std::vector<SeqTick>>& sequences);
// The position of voice `voice` at song tick `tick`, or none.
std::optional<Position> position(const HostIndex& index, std::size_t voice, uint64_t tick);

}  // namespace hostidx
