// The table panel's map, from hand-built packed songs worked through by hand.
#include "sidcore/store/table_map.h"

#include <gtest/gtest.h>

#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"

namespace {

pack3::RecordImage record(uint8_t instrument, std::array<pack3::ProgramSlot, 5> slots) {
  pack3::RecordImage r;
  r.instrument = instrument;
  r.slots = slots;
  return r;
}

TEST(TableMap, PairsEndRowsAndPlacedPrograms) {
  pack3::Packed p;
  // Instrument 3: wave 10+4, pulse 20+2, vibrato 30+1, filter 40+3; instrument 5: no wave, a
  // pulse program ending on the same row as instrument 3's, an arpeggio of start 7, length 0.
  p.images.records = {record(3, {{{10, 4, 0}, {20, 2, 0}, {30, 1, 0}, {40, 3, 0}, {0, 0, 0}}}),
                      record(5, {{{0, 0, 0}, {21, 1, 0}, {0, 0, 0}, {0, 0, 0}, {7, 0, 0}}}),
                      record(3, {{{2, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}})};
  p.images.programs = {{50, 2}, {0, 5}, {12, 2}};
  // Rows: a pulse at 20 (shared with instrument 3), a filter at 60 of length 0, a vibrato at 0
  // (no start: left out), a kind the panel does not know.
  p.images.rows = {{1, 0, 20, 2, 1, 7}, {3, 0, 60, 0, 2, std::nullopt}, {2, 0, 0, 4, 3, 5}, {9, 0, 5, 5, 4, std::nullopt}};
  const lib::PlayerTableMap m = lib::player_table_map(p, nullptr);
  EXPECT_EQ(m.instrument_numbers, (std::vector<uint8_t>{3, 5, 3}));
  ASSERT_EQ(m.instrument_rows.size(), 3u);
  EXPECT_EQ(m.instrument_rows[0], (std::array<uint16_t, 12>{10, 4, 10, 4, 20, 2, 40, 3, 30, 1, 0, 0}));
  EXPECT_EQ(m.instrument_rows[1], (std::array<uint16_t, 12>{0, 0, 0, 0, 21, 1, 0, 0, 0, 0, 7, 0}));
  // Wave: 13 (10+4-1), 2, then the further programs 51 and 13 again; ascending, once each.
  EXPECT_EQ(m.end_rows[0], (std::vector<uint16_t>{2, 13, 51}));
  EXPECT_EQ(m.end_rows[1], m.end_rows[0]);
  EXPECT_EQ(m.end_rows[2], (std::vector<uint16_t>{21}));  // 20+2-1 and 21+1-1, once
  EXPECT_EQ(m.end_rows[3], (std::vector<uint16_t>{42}));  // the placed filter of length 0 adds none
  EXPECT_EQ(m.end_rows[4], (std::vector<uint16_t>{30}));
  EXPECT_TRUE(m.end_rows[5].empty());
  // Each keeps the lane it was packed from.
  EXPECT_EQ(m.placed_programs, (std::vector<lib::PlacedProgram>{{1, 1, 20, 2, 1, 7}, {3, 2, 60, 0, 0, std::nullopt}}));
}

TEST(TableMap, TheTablesComeFromTheBlobLayoutByName) {
  std::vector<pack3::BlobTable> layout(3);
  layout[0].name = "ptab";
  layout[0].bytes = {1, 2};
  layout[1].name = "atab";
  layout[1].bytes = {9};
  layout[2].name = "ptab";  // only the first of a name counts
  layout[2].bytes = {7};
  const lib::PlayerTableMap m = lib::player_table_map(pack3::Packed{}, &layout);
  EXPECT_EQ(m.tables[2], (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(m.tables[7], (std::vector<uint8_t>{9}));
  EXPECT_TRUE(m.tables[0].empty());
}

TEST(TableMap, EachPublishedImageReplacesTheMap) {
  lib::reset_store();
  lib::PLAYER_TABLE_MAP.put(std::nullopt);
  lib::install_image_backend();
  Song song = lib::default_song();
  song.pool[0][0] = 48;  // one note, so an instrument and its wave program are packed
  lib::install_new(song, "Open");
  ASSERT_EQ(lib::pack_error(), std::nullopt);
  const auto map = lib::player_table_map_now();
  ASSERT_TRUE(map);
  const auto image = lib::PUBLISHED.packed_image.get().value_or(nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(*map, lib::player_table_map(static_cast<const pack3::PlayerImage&>(*image)));
  EXPECT_FALSE(map->tables[0].empty()) << "the note's wave program";
  EXPECT_EQ(map->instrument_numbers, (std::vector<uint8_t>{0}));
  lib::set_image_backend(nullptr);
  lib::reset_store();
  lib::PUBLISHED.pending_image.put(std::nullopt);
  lib::PUBLISHED.packed_image.put(std::nullopt);
  lib::PLAYER_TABLE_MAP.put(std::nullopt);
}

}  // namespace
