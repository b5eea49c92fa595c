// The GoatTracker 2 song file (.sng, GTS3 to GTS5 and GTUltra's extension blocks) read for one
// subtune, with the facts about that subtune that only a walk over the whole file gives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"

namespace import::gt {

using Bytes = std::span<const uint8_t>;

// The four shared tables, in file order.
enum Table : std::size_t { WAVE = 0, PULSE = 1, FILTER = 2, SPEED = 3 };

struct GtInstrument {
  std::string name;
  uint8_t ad = 0;
  uint8_t sr = 0;
  uint8_t wave_ptr = 0;    // 1-based table rows; 0 none
  uint8_t pulse_ptr = 0;
  uint8_t filter_ptr = 0;
  uint8_t vib_param = 0;   // a speed-table row
  uint8_t vib_delay = 0;
  uint8_t gate_timer = 0;
  uint8_t first_wave = 0;
  bool operator==(const GtInstrument&) const = default;
};

struct GtOrderEntry {
  int16_t transpose = 0;
  uint8_t pattern = 0;
  bool operator==(const GtOrderEntry&) const = default;
};

// Where a voice goes on after its end; exactly one of the two is present.
struct GtWrap {
  std::optional<std::size_t> restart;
  std::optional<std::string> problem;
  bool operator==(const GtWrap&) const = default;
};

struct GtSong {
  std::string ident;
  std::string title;
  std::string author;
  std::string copyright;
  std::vector<std::vector<uint8_t>> orderlists;  // the chosen subtune's, as stored
  std::vector<GtInstrument> instruments;         // [0] the empty instrument
  std::array<std::vector<uint8_t>, 4> table_left;
  std::array<std::vector<uint8_t>, 4> table_right;
  std::vector<std::vector<uint8_t>> patterns;    // 4 bytes a row, end row included
  std::array<std::vector<GtOrderEntry>, 3> voices;
  std::array<GtWrap, 3> wraps;
  std::vector<uint8_t> used_patterns;
  std::vector<uint32_t> tempos;
  std::vector<uint16_t> funk_tempos;
  std::map<std::string, uint32_t> extras;
  std::size_t loop_index = 0;
  std::size_t trailing_bytes = 0;
  std::size_t dropped_notes = 0;
  uint32_t multiplier = 1;
  uint32_t speed = 6;
  uint32_t swing = 0;
  bool swing_fits = false;
  uint8_t orderlist_count = 3;
  uint8_t subtune_count = 0;
};

struct GtExpanded {
  std::vector<GtOrderEntry> entries;
  bool terminated = false;
  uint8_t restart = 0;
  int16_t end_transpose = 0;
  std::map<std::size_t, std::size_t> positions;  // byte position -> entry index
};

// Reads the song for one subtune; the multiplier option wins over the file's own.
morvane::Result<GtSong> parse_gt_song(Bytes bytes, uint64_t subtune,
                                      std::optional<uint32_t> multiplier);

GtExpanded expand_orderlist(Bytes list);

// The swing code of one or two tempos over a base, or none when a difference is not 0 to 7.
std::optional<uint32_t> swing_code(std::span<const uint64_t> values, uint64_t base);

// Whether the file holds six orderlists a subtune; `pos` is the subtune count's position.
bool six_orderlists(Bytes bytes, std::size_t pos);

// A zero-padded Latin-1 text field as UTF-8, up to its first zero byte, control characters
// dropped.
std::string text_field(Bytes field);

// A pattern's rows before its end mark, 4 bytes a row.
std::vector<std::array<uint8_t, 4>> pattern_rows(const GtSong& song, std::size_t pattern);

// A GoatTracker note byte ($60-$BC).
inline bool is_note(uint8_t n) { return n >= 0x60 && n <= 0xBC; }

// The older-version conversions of an instrument and of the pulse table, as GoatTracker makes
// them on load: pulse speeds doubled before version 4, gate timer and first-frame waveform
// moved to the later layout before version 5.
void double_pulse_speeds(std::vector<uint8_t>& left, std::vector<uint8_t>& right);
void move_gate_bits(uint8_t& gate_timer, uint8_t& first_wave);

}  // namespace import::gt
