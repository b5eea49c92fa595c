/*
 * Pins the list helpers by exact value, order included, so a helper that returns the same items in
 * another order fails here. The take case also checks that the source song stays untouched, and
 * the snap cases fix which of two equal candidates wins.
 */
#include "ui/list_helpers.h"

#include <gtest/gtest.h>

namespace {

// The arrangement is emptied first, so the clips below are the only ones: two on voice 0, none on
// voice 1 and one on voice 2.
Song song_with_clips() {
  Song s = Song::new_song();
  for (auto& v : s.arrangement) v.clear();
  s.arrangement[0].push_back(ClipInst{0, 0, 1, "a", 0, 0});
  s.arrangement[0].push_back(ClipInst{64, 254, 2, "b", 0, 0});
  s.arrangement[2].push_back(ClipInst{32, 3, 5, "c", 4, 16});
  return s;
}

TEST(ListHelpers, ArmedAndTakeInstruments) {
  // Mask 5 is bits 1 and 4, voices 0 and 2. Voice 0 has no instrument of its own and takes 9,
  // voice 2 keeps 7, and the 3 of unarmed voice 1 is left out.
  EXPECT_EQ(app::armed_voice_instruments(5, {std::nullopt, 3, 7}, 9),
            (std::vector<app::VoiceInstrument>{{0, 9}, {2, 7}}));
  const std::vector<std::vector<app::TakeEventInfo>> rings = {{{1, 4}, {2, 5}}, {}, {{0, 6}}};
  EXPECT_EQ(app::take_event_instruments(rings),
            (std::vector<app::VoiceInstrument>{{1, 4}, {2, 5}, {0, 6}}));
}

TEST(ListHelpers, TakeSongAddsTheRecordedClips) {
  const Song s = song_with_clips();
  app::RecordedClip c;
  c.voice = 1;
  c.start = 48;
  c.steps = std::vector<uint8_t>(4 * 4, 0);
  c.cells = std::vector<uint8_t>(4 * 3, 0);
  const std::vector<app::RecordedClip> clips = {c};
  const Song t = app::take_song(s, clips);
  ASSERT_EQ(t.arrangement[1].size(), s.arrangement[1].size() + 1);
  bool found = false;
  for (const ClipInst& ci : t.arrangement[1]) found |= ci.name == "Take" && ci.start == 48;
  EXPECT_TRUE(found);
  EXPECT_EQ(s.arrangement[1].size(), 0u);  // the song itself is left alone
}

TEST(ListHelpers, LabelsAndFields) {
  EXPECT_EQ(app::two_digit_labels(7, 11), (std::vector<std::string>{"07", "08", "09", "10"}));
  EXPECT_TRUE(app::two_digit_labels(5, 5).empty());
  EXPECT_EQ(app::two_digit_labels(99, 101), (std::vector<std::string>{"99", "100"}));
  EXPECT_EQ(app::three_bit_fields(0b101'011'110, 0, 3), (std::vector<std::string>{"6", "3", "5"}));
  // Field 5 starts at bit 15, the word's last, and so gives 1; field 6 lies past the word and
  // gives 0.
  EXPECT_EQ(app::three_bit_fields(0xFFFF, 5, 7), (std::vector<std::string>{"1", "0"}));
}

TEST(ListHelpers, NearestSnap) {
  const std::vector<app::SnapCandidate> c = {{9.5, 1}, {10.5, 1}, {10.2, 2}, {12, 1}};
  EXPECT_EQ(app::nearest_snap(c, 1, 10, 20), (std::pair<double, double>{9.5, 0.5}));  // first of equals
  EXPECT_EQ(app::nearest_snap(c, 2, 10, 20), (std::pair<double, double>{10.2, 10.2 - 10}));
  // 10.5 is 0.7 away and 12 is 0.8 away, both beyond the reach.
  EXPECT_FALSE(app::nearest_snap(c, 1, 11.2, 20));  // 0.5 at 20 points a unit
  EXPECT_EQ(app::nearest_snap(c, 1, 14.5, 2), (std::pair<double, double>{12, 2.5}));  // 3 at 2
  EXPECT_FALSE(app::nearest_snap(c, 3, 10, 20));
}

}  // namespace
