// The SID-Wizard song file (.swm, single SID): header, orderlists and patterns read forward,
// instruments and tables read backward from the end, and the tempos of one subtune.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"

namespace import::swm {

// Holds one subtune of a SID-Wizard song as plain data: parse fills an SwmFile, and the conversion
// reads it. An order entry names its pattern by index into pattern_rows, which has the rows in
// decoded form. Optional fields keep an absent column apart from one that holds 0.
struct SwmRow {
  uint8_t note = 0;
  std::optional<uint8_t> instrument, effect, param;
  bool operator==(const SwmRow&) const = default;
};

struct SwmOrderEntry {
  int16_t transpose = 0;
  uint8_t pattern = 0;
  // A volume of 0 is still a volume and gets its command; only an empty optional leaves the first
  // row's command alone.
  std::optional<uint8_t> volume;
  bool operator==(const SwmOrderEntry&) const = default;
};

struct SwmOrderlist {
  std::vector<SwmOrderEntry> entries;
  uint8_t loop_to = 0;
  bool operator==(const SwmOrderlist&) const = default;
};

// The body can be shorter than the fields read from it, so check its size before taking a byte.
struct SwmInstrument {
  std::string name;
  std::vector<uint8_t> body;
};

struct SwmPattern {
  std::vector<uint8_t> data;
  uint8_t rows = 0;
};

struct SwmFile {
  std::string author;
  std::string format;
  std::vector<std::array<uint8_t, 2>> tempo_pairs;
  std::vector<uint8_t> tempo_table, chord_table;
  std::vector<SwmInstrument> instruments;  // [0] empty
  std::vector<SwmPattern> patterns;        // [0] empty
  std::vector<std::vector<SwmRow>> pattern_rows;
  std::vector<std::vector<uint8_t>> orderlist_bytes;
  std::array<SwmOrderlist, 3> orderlists;
  std::vector<std::vector<uint8_t>> tempo_programs;
  std::vector<uint8_t> song_program;
  uint32_t tempo_byte_count = 0;
  uint32_t subtunes = 1;
  uint32_t base_tempo = 1;
  uint32_t swing = 0;
  // When set, a tempo effect becomes one plain speed, the first of its program; otherwise the
  // program has to fit the swing around base_tempo.
  bool single_tempos = false;
  bool slide_flag = false;
  bool tempo_conflict = false;
  uint8_t frame_speed = 1, orderlist_count = 0, pattern_count = 0, instrument_count = 0;
  uint8_t chord_table_len = 0, tempo_table_len = 0;
};

morvane::Result<SwmFile> parse(std::span<const uint8_t> bytes, uint64_t subtune);

SwmOrderlist parse_orderlist(std::span<const uint8_t> bytes);
std::vector<SwmRow> decode_pattern(std::span<const uint8_t> bytes);
std::vector<uint8_t> tempo_pair_program(uint8_t a, uint8_t b);
// The tempo program a big effect sets, or none.
std::optional<std::vector<uint8_t>> tempo_from_effect(uint8_t effect, uint8_t param,
                                                      std::span<const uint8_t> tempo_table);

}  // namespace import::swm
