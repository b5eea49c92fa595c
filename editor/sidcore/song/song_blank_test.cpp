/*
 * Checks the sound that default_instrument writes, reached through new_blank, through
 * add_instrument and by a direct call on a new_song. The first test reads each field back and
 * follows the lane numbers, the second fills the song to its limit, and the third shows that
 * origin 1 changes the result.
 */
#include "sidcore/song/song.h"

#include <gtest/gtest.h>

namespace {

TEST(BlankSong, InstrumentZeroHasTheDefaultSound) {
  const Song s = Song::new_blank();
  EXPECT_EQ(s.params.origin, 5);
  EXPECT_EQ(s.params.filter_voice, 1);
  EXPECT_TRUE(s.params.last_clip_wins);
  EXPECT_EQ(s.instruments[0][3], 1);
  EXPECT_EQ(s.instruments[0][4], 0);
  EXPECT_EQ(s.instruments[0][5], 248);
  EXPECT_EQ(s.instr_pw12[0], (std::array<uint16_t, 4>{512, 3584, 0, 2048}));
  EXPECT_EQ(s.instr_vibrato[0], (std::array<uint8_t, 3>{2, 0, 0}));
  // Lanes 1 to 6 serve the slots of all other instruments; instrument 0 has slot 1 moved to a lane
  // of its own, number 7.
  ASSERT_EQ(s.lanes.size(), 8u);
  EXPECT_EQ(s.instr_lanes[0][1], 7);
  const Lane& w = s.lanes[7];
  EXPECT_EQ(w.data, (std::vector<uint8_t>{0x41, 0x41}));
  EXPECT_EQ(w.start, 0);
  EXPECT_EQ(w.end, 1);
  EXPECT_EQ(w.repeat, 1);
  EXPECT_EQ(w.len, 2);
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (uint8_t slot = 0; slot < 6; ++slot) {
      if (i == 0 && slot == 1) continue;
      EXPECT_EQ(s.instr_lanes[i][slot], slot + 1) << i << " " << int(slot);
    }
}

TEST(BlankSong, AddInstrumentUntilFull) {
  Song s = Song::new_blank();
  EXPECT_EQ(s.add_instrument(), 1u);
  EXPECT_EQ(s.instruments[1][5], 248);
  EXPECT_EQ(s.lanes[s.instr_lanes[1][1]].data, (std::vector<uint8_t>{0x41, 0x41}));
  while (s.names.size() < MAX_INSTRUMENTS) s.add_instrument();
  const Song full = s;
  // 64 is one past the last index and means nothing was added.
  EXPECT_EQ(s.add_instrument(), 64u);
  EXPECT_EQ(s, full);
}

TEST(BlankSong, QuillboxInstrumentAccumulates) {
  Song s = Song::new_song();
  ASSERT_EQ(s.params.origin, 1);
  s.default_instrument(0);
  EXPECT_EQ(s.instruments[0][3], 0);
  s.default_instrument(64);  // ignored
}

}  // namespace
