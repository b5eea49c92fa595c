/*
 * Builds the table panel's map from a published image's lists, then stores it whole. Records give
 * the per-instrument (start, length) pairs, and they feed end_rows together with the further wave
 * programs and the command rows; end_rows is gathered with repeats and tidied last. Throughout,
 * position 0 means no program, and length 0 means a program that has a start but no last row.
 */
#include "sidcore/store/table_map.h"

#include <algorithm>

#include "sidcore/pack3/bind/player_bind.h"

namespace lib {

namespace {

// The record slots' order (wave, pulse, vibrato, filter, arpeggio) to the map's pairs.
constexpr std::array<std::size_t, 5> kPairOfSlot = {0, 2, 4, 3, 5};
// A command row's program kind (1 pulse, 2 vibrato, 3 filter, 4 arpeggio) to its pair, and to
// the record slot of the same table.
std::optional<std::size_t> pair_of_kind(uint8_t kind) {
  switch (kind) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    default: return std::nullopt;
  }
}
// Any kind other than 1 to 3 comes out as slot 4, so call it after pair_of_kind has turned unknown
// kinds away.
std::size_t slot_of_kind(uint8_t kind) { return kind == 1 ? 1 : kind == 2 ? 2 : kind == 3 ? 3 : 4; }

// Needs a length of at least 1: start 10, length 4 gives 13, but start 7, length 0 would give 6, a
// row before the program.
uint16_t last_row(uint16_t start, uint16_t length) { return static_cast<uint16_t>(start + length - 1); }

}  // namespace

PlayerTableMap player_table_map(const pack3::Packed& packed, const std::vector<pack3::BlobTable>* layout) {
  PlayerTableMap map;
  if (layout)
    for (std::size_t i = 0; i < kTableNames.size(); ++i) {
      const auto it = std::find_if(layout->begin(), layout->end(),
                                   [&](const pack3::BlobTable& t) { return t.name == kTableNames[i]; });
      if (it != layout->end()) map.tables[i] = it->bytes;
    }
  const pack3::ImageLists& lists = packed.images;
  for (const pack3::RecordImage& r : lists.records) {
    map.instrument_numbers.push_back(r.instrument);
    std::array<uint16_t, 12> row{};
    for (std::size_t s = 0; s < r.slots.size(); ++s) {
      const pack3::ProgramSlot& p = r.slots[s];
      if (p.position == 0) continue;
      const std::size_t pair = kPairOfSlot[s];
      row[2 * pair] = p.position;
      row[2 * pair + 1] = p.length;
      if (s == 0) row[2] = p.position, row[3] = p.length;  // the wave program fills pairs 0 and 1
      // The start stays in the row although no end is recorded: position 7, length 0 leaves (7, 0)
      // in the pair.
      if (p.length == 0) continue;
      map.end_rows[pair].push_back(last_row(p.position, p.length));
      if (s == 0) map.end_rows[1].push_back(last_row(p.position, p.length));
    }
    map.instrument_rows.push_back(row);
  }
  for (const pack3::ProgramImage& w : lists.programs)
    if (w.position != 0 && w.length != 0) {
      map.end_rows[0].push_back(last_row(w.position, w.length));
      map.end_rows[1].push_back(last_row(w.position, w.length));
    }
  for (const pack3::RowEntry& e : lists.rows) {
    const std::optional<std::size_t> pair = pair_of_kind(e.kind);
    if (!pair || e.position == 0) continue;
    if (e.length != 0) map.end_rows[*pair].push_back(last_row(e.position, e.length));
    const std::size_t slot = slot_of_kind(e.kind);
    const bool shared = std::any_of(lists.records.begin(), lists.records.end(), [&](const pack3::RecordImage& r) {
      return r.slots[slot].position == e.position;
    });
    map.placed_programs.push_back({e.kind, e.row, e.position, e.length, uint8_t(shared ? 1 : 0), e.lane});
  }
  // unique drops only neighbouring repeats, hence the sort first: 13, 2, 51, 13 becomes 2, 13, 51.
  for (auto& list : map.end_rows) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return map;
}

PlayerTableMap player_table_map(const pack3::PlayerImage& image) {
  auto layout = pack3::blob_layout(image.packed);
  // Without a layout the tables stay empty while the row lists are still filled.
  return player_table_map(image.packed, layout ? &*layout : nullptr);
}

void store_image_tables(const pack3::PlayerImage& image) { PLAYER_TABLE_MAP.put(player_table_map(image)); }

std::optional<PlayerTableMap> player_table_map_now() { return PLAYER_TABLE_MAP.get(); }

}  // namespace lib
