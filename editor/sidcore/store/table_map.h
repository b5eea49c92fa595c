// The picture of the player's shared tables that the Tracker view's table panel shows, made from
// each published image: the table bytes, the rows each instrument's programs occupy, the rows
// where programs end, and the programs placed by command rows.
//
// Thread contract: player_table_map runs on the thread that publishes the image and takes no
// lock; PLAYER_TABLE_MAP is replaced whole under its own lock and read by the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/pack3/image/image.h"
#include "sidcore/publish/slot.h"

namespace lib {

struct PlacedProgram {
  uint8_t kind = 0;  // the table: 1 pulse, 2 vibrato, 3 filter, 4 arpeggio
  uint8_t row = 0;   // the command row that places it
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t shared = 0;  // 1 when an instrument's program of the same table starts there too
  std::optional<uint16_t> source_lane;  // the lane it was packed from (a VBC's curve lane)
  bool operator==(const PlacedProgram&) const = default;
};

struct PlayerTableMap {
  // "wtab_l", "wtab_r", "ptab", "ftab", "vtab", "spd_l", "spd_r", "atab"; empty when absent.
  std::array<std::vector<uint8_t>, 8> tables;
  // Per packed instrument six (start, length) pairs: wave, wave again, pulse, filter, vibrato,
  // arpeggio; (0, 0) where it has no such program.
  std::vector<std::array<uint16_t, 12>> instrument_rows;
  std::vector<uint8_t> instrument_numbers;  // the song instrument each was packed from
  std::vector<PlacedProgram> placed_programs;
  // The last row of every program, indexed like the pairs; ascending, each once.
  std::array<std::vector<uint16_t>, 6> end_rows;
  bool operator==(const PlayerTableMap&) const = default;
};

inline constexpr std::array<const char*, 8> kTableNames = {"wtab_l", "wtab_r", "ptab", "ftab",
                                                           "vtab",   "spd_l",  "spd_r", "atab"};

// Any thread: the map of a packed song and its blob layout (none: no tables).
PlayerTableMap player_table_map(const pack3::Packed& packed,
                                const std::vector<pack3::BlobTable>* layout);
// Any thread: the map of a built player image.
PlayerTableMap player_table_map(const pack3::PlayerImage& image);

inline Slot<PlayerTableMap> PLAYER_TABLE_MAP;
// Publishing thread: replaces PLAYER_TABLE_MAP with the image's map.
void store_image_tables(const pack3::PlayerImage& image);
// UI thread: a copy of PLAYER_TABLE_MAP, none before the first image.
std::optional<PlayerTableMap> player_table_map_now();

}  // namespace lib
