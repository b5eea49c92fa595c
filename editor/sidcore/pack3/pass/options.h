// One packing's options read from the song, the rule queries the views ask of a song, the
// arpeggio-lane programs and the small text helpers of the packer's messages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"
#include "sidcore/tables/vibrato.h"

namespace pack3 {

// `origin_family`, `adsr_sf2_of_save_text` and `vibrato_from_table_entry` live with the
// table math (sidcore/tables/vibrato.h) so the song loader reaches them.

// The store's image-build fields laid onto one packing's options: `keep` the instruments packed
// although no note plays them, `live_input` the live-input hooks, `play_mode` the per-voice play
// mode, `pair` the two live-input bytes (none when both are 0), `live_extra` the live arpeggio
// rows, `data_pass` whether the bend lines may be measured. The file stem has no option.
void apply_build_fields(PackOptions& options, const std::vector<uint8_t>& keep, bool live_input,
                        bool play_mode, std::array<uint8_t, 2> pair, bool live_extra,
                        bool data_pass);

// Whether the arpeggio lane is on; whether its first step is a frame shorter; the filter rule
// in force (1 owner voice, 2 any voice, 3 any voice with per-program routing).
bool rule_on_for_song(const Song& song);
bool arp_first_short_for_song(const Song& song);
uint8_t filter_rule_for_song(const Song& song);

// An instrument's arpeggio lane as a program of the shared arpeggio table.
struct ArpProgram {
  std::vector<uint8_t> bytes;  // rows first..end, then $7f and the loop row
  uint8_t first = 0;           // the lane row the program begins at
  uint8_t start_offset = 0;    // where `start` sits in the program
  uint8_t speed = 0;           // the lane speed's high nibble
  bool operator==(const ArpProgram&) const = default;
};
morvane::Result<ArpProgram> arp_lane_program(const Lane& lane);

// The row entries of one packed arpeggio program for the placement list.
struct ArpRowEntry {
  uint16_t lane_row = 0;
  uint16_t position = 0;  // from the start row
  uint16_t frames = 0;
  bool operator==(const ArpRowEntry&) const = default;
};
struct ArpRows {
  std::vector<ArpRowEntry> rows;
  uint8_t instrument = 0;
  uint32_t table_offset = 0;  // of the start row
  uint32_t bytes = 0;         // from the start row to the end, without the jump marker
  uint32_t row_count = 0;
  bool operator==(const ArpRows&) const = default;
};
ArpRows program_rows(uint32_t table_offset, std::size_t program_length, uint16_t first_row,
                     std::size_t start_offset, uint8_t speed, uint16_t start_length,
                     uint8_t instrument);

// "C-0" for note value 1 (and 0), "C-1" for 13.
std::string note_name(uint32_t note);
// "1 frame", "3 frames"; `unit` replaces "frame".
std::string count_text(uint64_t n, std::string_view unit = "frame");

}  // namespace pack3
