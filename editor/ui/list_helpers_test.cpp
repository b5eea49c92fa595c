#include "ui/list_helpers.h"

#include <gtest/gtest.h>

namespace {

using app::clip_ref;

Song song_with_clips() {
  Song s = Song::new_song();
  for (auto& v : s.arrangement) v.clear();
  s.arrangement[0].push_back(ClipInst{0, 0, 1, "a", 0, 0});
  s.arrangement[0].push_back(ClipInst{64, 254, 2, "b", 0, 0});
  s.arrangement[2].push_back(ClipInst{32, 3, 5, "c", 4, 16});
  return s;
}

TEST(ListHelpers, ClipReadsLeaveOutReferencesThatNameNoClip) {
  const Song s = song_with_clips();
  const std::vector<app::ClipRef> refs = {clip_ref(2, 0), clip_ref(3, 0), clip_ref(0, 2),
                                          clip_ref(0, 1), clip_ref(1, 0)};
  const auto clips = app::clips_by_id(refs, s);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].voice, 2u);
  EXPECT_EQ(clips[0].clip.name, "c");
  EXPECT_EQ(clips[1].clip.name, "b");
  EXPECT_EQ(app::clip_transposes(refs, s),
            (std::vector<app::ClipTranspose>{{2, 0, 3}, {0, 1, 254}}));
  EXPECT_EQ(app::clip_patterns(refs, s), (std::vector<uint8_t>{5, 2}));
  EXPECT_TRUE(app::clips_by_id({}, s).empty());
}

TEST(ListHelpers, DragSetIsThePickedClipsOrTheGrabbedOne) {
  const std::vector<app::LaneItem> items = {
      {clip_ref(0, 0), 0, 16}, {clip_ref(0, 1), 64, 8}, {clip_ref(2, 0), 32.5, 4}};
  const std::vector<app::ClipRef> picked = {clip_ref(2, 0), clip_ref(0, 0)};
  EXPECT_EQ(app::drag_clip_set(items, picked, true, clip_ref(0, 0)),
            (std::vector<app::DragRecord>{{clip_ref(0, 0), 0, 0, 16}, {clip_ref(2, 0), 32.5, 2, 4}}));
  EXPECT_EQ(app::drag_clip_set(items, picked, false, clip_ref(0, 1)),
            (std::vector<app::DragRecord>{{clip_ref(0, 1), 64, 0, 8}}));
}

TEST(ListHelpers, MoveTargetsKeepVoicesInRangeAndStartsAtZeroOrMore) {
  const std::vector<app::DragRecord> drags = {{clip_ref(2, 4), 10.5, 2, 4},
                                              {clip_ref(0, 1), 10.5, 0, 4},
                                              {clip_ref(1, 0), -2.5, 1, 4},
                                              {clip_ref(1, 1), NAN, 1, 4},
                                              {clip_ref(1, 2), 1e30, 1, 4}};
  const auto up = app::clip_move_targets(drags, 1, 0);
  EXPECT_EQ(up[0], (app::ClipMove{2, 4, 2, 11}));
  EXPECT_EQ(up[1], (app::ClipMove{0, 1, 1, 11}));
  EXPECT_EQ(up[2], (app::ClipMove{1, 0, 2, 0}));  // -3 limited to 0
  EXPECT_EQ(up[3], (app::ClipMove{1, 1, 2, 0}));
  EXPECT_EQ(up[4].new_start, 4294967295u);
  const auto down = app::clip_move_targets(drags, -3, -20);
  EXPECT_EQ(down[1], (app::ClipMove{0, 1, 0, 0}));
  EXPECT_EQ(down[0].new_voice, 0u);
}

TEST(ListHelpers, ChangedLaneItems) {
  const std::vector<app::DragRecord> drags = {{clip_ref(0, 0), 0, 0, 16},
                                              {clip_ref(0, 1), 64, 0, 8},
                                              {clip_ref(1, 0), 4, 1, 4}};
  const std::vector<app::LaneItem> after = {{clip_ref(0, 0), 0, 16}, {clip_ref(0, 1), 70.4, 0.2}};
  EXPECT_EQ(app::changed_lane_items(drags, after),
            (std::vector<app::ClipResize>{{0, 1, 70, 1}}));
}

TEST(ListHelpers, StartsRemapsAndArms) {
  const std::vector<app::LaneItem> items = {{clip_ref(1, 3), 12, 4}};
  EXPECT_EQ(app::lane_item_starts(items), (std::vector<app::ItemStart>{{12, 1, 3}}));
  const std::vector<app::ClipRef> picked = {clip_ref(0, 2), clip_ref(1, 1), clip_ref(0, 5)};
  const std::vector<app::ClipRef> olds = {clip_ref(0, 5), clip_ref(0, 2)};
  const std::vector<app::ClipRef> news = {clip_ref(0, 4), clip_ref(1, 0)};
  EXPECT_EQ(app::remap_clip_ids(picked, olds, news),
            (std::vector<app::ClipRef>{clip_ref(1, 0), clip_ref(0, 4)}));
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
  EXPECT_EQ(app::three_bit_fields(0xFFFF, 5, 7), (std::vector<std::string>{"1", "0"}));
}

TEST(ListHelpers, NearestSnap) {
  const std::vector<app::SnapCandidate> c = {{9.5, 1}, {10.5, 1}, {10.2, 2}, {12, 1}};
  EXPECT_EQ(app::nearest_snap(c, 1, 10, 20), (std::pair<double, double>{9.5, 0.5}));  // first of equals
  EXPECT_EQ(app::nearest_snap(c, 2, 10, 20), (std::pair<double, double>{10.2, 10.2 - 10}));
  EXPECT_FALSE(app::nearest_snap(c, 1, 11.2, 20));  // 0.5 at 20 points a unit
  EXPECT_EQ(app::nearest_snap(c, 1, 14.5, 2), (std::pair<double, double>{12, 2.5}));  // 3 at 2
  EXPECT_FALSE(app::nearest_snap(c, 3, 10, 20));
}

TEST(ListHelpers, HelpLensDropsNeighboursWithTheSameLabel) {
  std::vector<std::string> spots = {"Play", "Play", "Stop", "Play", "Play", "Play"};
  app::drop_repeated_labels(spots, [](const std::string& s) { return s; });
  EXPECT_EQ(spots, (std::vector<std::string>{"Play", "Stop", "Play"}));
}

}  // namespace
