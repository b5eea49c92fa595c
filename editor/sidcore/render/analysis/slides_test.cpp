#include "sidcore/render/analysis/slides.h"

#include "sidcore/song/song_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace slides;

SlideFacts facts(std::optional<StepRef> end_at, uint8_t p1 = 1, uint8_t ctx = 0) {
  SlideFacts f;
  if (end_at) f.end = SlideEnd{*end_at, {15, p1, 0}};
  f.pitch_context = ctx;
  return f;
}

TEST(Slides, AgreementCheck) {
  const StepRef key{2, 4}, end{2, 8};
  const Place p1{0, 64}, p2{1, 128}, p3{2, 256};
  OtherPlaces none;
  // One place: only the end-elsewhere rule can refuse it.
  auto one = check_slide(key, {{p1, facts(end)}}, none);
  ASSERT_TRUE(std::holds_alternative<SlideFacts>(one));
  EXPECT_EQ(std::get<SlideFacts>(one), facts(end));
  // Refused at its second place: that place's own reason, before any agreement rule.
  const Left own{p2, "its own reason", {}};
  auto refused = check_slide(key, {{p1, facts(end)}, {p2, own}, {p3, facts(StepRef{3, 0})}}, none);
  EXPECT_EQ(std::get<Left>(refused), own);
  // Different end steps, or an end at one place only.
  EXPECT_EQ(std::get<Left>(check_slide(key, {{p1, facts(end)}, {p2, facts(StepRef{2, 9})}}, none)).why, kDifferentEnds);
  EXPECT_EQ(std::get<Left>(check_slide(key, {{p1, facts(end)}, {p2, facts(std::nullopt)}}, none)).why, kDifferentEnds);
  // A portamento played at two transposes covers a different interval: another end command.
  const Left ctx = std::get<Left>(check_slide(key, {{p1, facts(end, 1)}, {p2, facts(end, 3)}}, none));
  EXPECT_EQ(ctx, (Left{std::nullopt, kPitchContexts, {}}));
  EXPECT_EQ(std::get<Left>(check_slide(key, {{p1, facts(end, 1, 0)}, {p2, facts(end, 1, 1)}}, none)).why, kPitchContexts);
  // The end step is also played where the slide does not arrive: those places are named.
  OtherPlaces others;
  others[{key, end}] = others_at_end({p1, p3, p2, p3}, {p1, p2});
  EXPECT_EQ((others[{key, end}]), (std::vector<Place>{p3, p3}));
  const Left elsewhere = std::get<Left>(check_slide(key, {{p1, facts(end)}, {p2, facts(end)}}, others));
  EXPECT_EQ(elsewhere, (Left{p1, kEndElsewhere, {p3, p3}}));
  // Without an end that map is not consulted.
  EXPECT_TRUE(std::holds_alternative<SlideFacts>(check_slide(key, {{p1, facts(std::nullopt)}}, others)));
  // All slides in key order.
  std::map<StepRef, std::vector<SlidePlaceFacts>> all;
  all[{5, 0}] = {{p1, facts(std::nullopt)}};
  all[{1, 7}] = {{p2, own}};
  const auto checks = check_clip_pitch_context(all, none);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].first, (StepRef{1, 7}));
  EXPECT_TRUE(std::holds_alternative<Left>(checks[0].second));
}

TEST(Slides, AcceptedPointLists) {
  std::map<StepRef, SlideCheck> checks;
  checks[{0, 1}] = facts(StepRef{0, 4}, 2);
  checks[{0, 2}] = Left{std::nullopt, kPitchContexts, {}};
  checks[{0, 3}] = facts(StepRef{0, 6}, 0);  // makes no points
  const std::function<std::vector<int>(const SlideFacts&)> points = [](const SlideFacts& f) {
    return f.end->command[1] ? std::vector<int>(f.end->command[1], 7) : std::vector<int>{};
  };
  auto lists = accepted_point_lists<int>({{0, 1}, {0, 2}, {0, 3}}, checks, points);
  ASSERT_TRUE(lists);
  EXPECT_EQ(*lists, (std::vector<std::vector<int>>{{7, 7}}));
  EXPECT_EQ(accepted_point_lists<int>({{9, 9}}, checks, points).error(), "a slide has no check");
}

TEST(Slides, LaneMovesAndStops) {
  Song song = song_testing::song_with_patterns({16});
  song.automation[1] = {{96, 14, 1, 2}};
  song.automation[3] = {{200, 3, 0, 0}};
  const Command cmd{15, 4, 0};
  auto moves = lane_moves({{0, 96}, {2, 300}}, song, cmd);
  ASSERT_TRUE(moves);
  EXPECT_EQ(*moves, (std::vector<std::pair<std::size_t, LaneEvent>>{{0, {96, 15, 4, 0}}, {2, {300, 15, 4, 0}}}));
  EXPECT_FALSE(lane_moves({{0, 96}, {1, 96}}, song, cmd));   // voice 2's lane holds tick 96
  EXPECT_FALSE(lane_moves({{0, 200}}, song, cmd));           // the Global lane holds tick 200
  EXPECT_FALSE(lane_moves({{0, 10}, {0, 70000}}, song, cmd));  // a lane cannot hold tick 70,000
  EXPECT_EQ(lane_stop_ticks({{40, 8, 0, 0}, {10, 15, 0, 0}, {40, 11, 0, 0}, {30, 3, 0, 0}, {20, 14, 0, 0}}),
            (std::set<uint16_t>{10, 20, 40}));
}

TEST(Slides, NearestBendValue) {
  // Equal distances everywhere and a worse best passed in: the smallest bend, 0.
  const auto flat = [](int32_t) { return 1000.0; };
  EXPECT_EQ(nearest_bend_value(flat, 900, -2, 2, {500, 0, 77}), (Candidate{100, 0, 0}));
  // A frequency rising 1 a unit from 1000: target 1003 is bend 3.
  const auto rising = [](int32_t b) { return 1000.0 + b; };
  EXPECT_EQ(nearest_bend_value(rising, 1003, -10, 10, {0xFFFFFFFF, 0, 0}), (Candidate{0, 3, 3}));
  // An empty range leaves the best as it was; register values are held to 1..65,535.
  EXPECT_EQ(nearest_bend_value(rising, 5, 3, 2, {9, 9, 9}), (Candidate{9, 9, 9}));
  const auto huge = [](int32_t b) { return b > 0 ? 1e9 : -5.0; };
  EXPECT_EQ(nearest_bend_value(huge, 65535, 1, 1, {0xFFFFFFFF, 0, 0}), (Candidate{0, 1, 1}));
  EXPECT_EQ(nearest_bend_value(huge, 1, -1, -1, {0xFFFFFFFF, 0, 0}), (Candidate{0, 1, -1}));
}

TEST(Slides, SongEndTick) {
  Song song = song_testing::song_with_patterns({32});
  EXPECT_EQ(song_end_tick(song, 5), 5u);
  song.arrangement[0].push_back(song_testing::clip(8, 0, 0, 4));    // ticks 8 .. 36
  song.arrangement[2].push_back(song_testing::clip(100, 0, 10));    // ticks 100 .. 110
  EXPECT_EQ(song_end_tick(song, 0), 110u);
  EXPECT_EQ(song_end_tick(song, 500), 500u);
}

}  // namespace
