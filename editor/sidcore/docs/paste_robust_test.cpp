// Pasting clip text that names what it does not carry: a program number the text has no lane
// for is dropped, never copied through to whatever lane the song holds there.
#include <gtest/gtest.h>

#include "sidcore/docs/clipfile.h"

namespace {

// One clip of one step whose command cell is (kind, p1, p2), with no lanes carried.
std::string clip_text(int kind, int p1, int p2, uint32_t start = 0) {
  return "{\"sidclips\":1,\"version\":4,\"clips\":[{\"voice\":0,\"start\":" + std::to_string(start) +
         ",\"steps\":[1,0,0,0],\"cmds\":[" + std::to_string(kind) + "," + std::to_string(p1) +
         "," + std::to_string(p2) + "]}]}";
}

TEST(PasteRobust, LaneNumbersTheTextDoesNotCarryAreDropped) {
  Song song = Song::new_song();
  // The song holds lanes with these numbers: a kept number would name one of them.
  while (song.lanes.size() < 9) song.lanes.push_back(song.lanes[0]);
  struct Case {
    int kind, p1, p2;
  };
  for (const Case& c : {Case{CMD_RPT, 1, 7}, Case{CMD_VBC, 7, 0}, Case{CMD_ARP, 8, 0}}) {
    SCOPED_TRACE(c.kind);
    auto clips = clipfile::read_clips(clip_text(c.kind, c.p1, c.p2));
    ASSERT_TRUE(clips.has_value());
    ASSERT_TRUE(clips->has_value()) << clips->error();
    Song s = song;
    auto placed = clipfile::paste_clips(s, **clips, false);
    ASSERT_TRUE(placed.has_value()) << placed.error();
    ASSERT_EQ(placed->size(), 1u);
    const auto& cells = s.cmds[placed->front().second.seq];
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 0);
    EXPECT_EQ(cells[2], 0);
  }
}

TEST(PasteRobust, ClipsPastTheLongestSongAreRefused) {
  Song song = Song::new_song();
  auto clips = clipfile::read_clips(clip_text(0, 0, 0, 4000000000u));
  ASSERT_TRUE(clips.has_value() && clips->has_value());
  Song s = song;
  auto placed = clipfile::paste_clips(s, **clips, false);
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(),
            "a clip would play to tick 4000000001, past the longest song the player holds (65025 ticks)");
  EXPECT_EQ(s.pool, song.pool);  // nothing changed
}

}  // namespace
