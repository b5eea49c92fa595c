// Small operations the take recorder and the MIDI knobs call: the ARP cells of a landed take
// renumbered, an instrument's record and vibrato bytes read, and a knob's value merged into the
// instruments it turns (quiet song changes; the knob's caller records the undo step later).
//
// Threads: UI thread (the reads and writes go through the store).
#pragma once

#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace live {

// Copies of the command-cell lists (3 bytes a cell) in which every ARP cell's arpeggio number
// goes through the table (index: the old number; (present, new number)); an ARP whose number
// has no mapping becomes an empty cell.
std::vector<std::vector<uint8_t>> remap_arp_cells(std::span<const std::vector<uint8_t>> cells,
                                                  std::span<const std::pair<bool, uint8_t>> table);

// Record byte j of instrument i (none past the 64 records of 19 bytes, or without a song).
std::optional<uint8_t> instr_record_byte(std::size_t instrument, std::size_t byte);
// The instrument's three vibrato bytes; none above 63 or without a song.
std::optional<std::array<uint8_t, 3>> instr_vibrato_bytes(std::size_t instrument);
// The song's instrument count less 1 (0 for none), at most 63; none without a song.
std::optional<uint8_t> highest_instrument();

// Merges `value` under `mask` into vibrato byte `which` (0 to 2) of each target, quietly; gives
// the refusal the song model gave for `open`, if any.
std::optional<std::string> knob_set_vibrato(std::span<const uint8_t> targets, uint8_t which, uint8_t value,
                                            uint8_t mask, uint8_t open);
// Replaces one nibble (shift 0 or 4) of record byte j of each target, quietly.
void knob_set_envelope_nibble(std::span<const uint8_t> targets, std::size_t byte, uint8_t shift, uint8_t value);

}  // namespace live
