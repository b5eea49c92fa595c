// The competition checks on the real store: the whole sentences that refuse a bend point, a set
// of dragged points, a pasted block's row and a velocity, and the test of a bend that bends.
#include "views/clip/edit_testing.h"

namespace {

using edit_testing::EditTest;
using mapping_testing::set_cell;

class CompetitionChecks : public EditTest {
 protected:
  // A clip of 8 steps on voice 1 from tick 0, a VIB on voice 1's lane at tick 5, a TMP on the
  // global lane at ticks 0 and 1 and an SR. on voice 1's lane at tick 2.
  void open_song() {
    Song s = song_with_clip(8);
    s.automation[0] = {{5, CMD_VIB, 1, 2}, {2, CMD_SR, 0x80, 0}};
    s.automation[3] = {{0, CMD_TMP, 6, 0}, {1, CMD_TMP, 6, 0}};
    open(s);
  }
};

TEST_F(CompetitionChecks, ABendPointRefusedWhereTheVoicesEffectIsTaken) {
  open_song();
  EXPECT_EQ(clip::bend_point_refusal_at(p, 0, 5),
            "No bend point here: voice 1's lane's VIB at tick 5 sets the voice's one effect too.");
  EXPECT_EQ(clip::bend_point_refusal_at(p, 0, 4), std::nullopt);
  EXPECT_EQ(clip::bend_point_refusal_at(p, 2, 3), clip::bend_point_refusal_at(p, 0, 5));
}

TEST_F(CompetitionChecks, DraggedPointsAnswerTheFirstThatCompetes) {
  open_song();
  // Points on clip steps 1 and 3 moved two steps right: only the second lands on the VIB's tick.
  std::vector<uint8_t> moved = cells();
  moved[3 * 3] = CMD_BND, moved[3 * 5] = CMD_BND, moved[3 * 5 + 2] = 0x40;
  EXPECT_EQ(clip::moved_bend_points_refusal(p, moved, {1, 3}, 0, 2),
            "No bend point here: voice 1's lane's VIB at tick 5 sets the voice's one effect too.");
  EXPECT_EQ(clip::moved_bend_points_refusal(p, moved, {1, 2}, 0, 1), std::nullopt);
  EXPECT_EQ(cells(), std::vector<uint8_t>(8 * 3, 0));  // the song itself is not changed
}

TEST_F(CompetitionChecks, APastedBlockAnswersItsFirstCompetingRow) {
  open_song();
  const std::vector<PatternCommand> second{{}, {CMD_SWG, 3, 0}};
  EXPECT_EQ(clip::first_competing_in_block(0, 0, second, 0),
            "No SWG here: the global lane's TMP at tick 1 sets the tempo too.");
  const std::vector<PatternCommand> both{{CMD_TMP, 5, 0}, {CMD_SWG, 3, 0}};
  EXPECT_EQ(clip::first_competing_in_block(0, 0, both, 0),
            "No TMP here: the global lane's TMP at tick 0 sets the tempo too.");
  EXPECT_EQ(clip::first_competing_in_block(0, 0, second, 2), std::nullopt);
  EXPECT_EQ(clip::first_competing_in_block(3, 0, second, 0), std::nullopt);
  EXPECT_EQ(clip::first_competing_in_block(0, 1, second, 0), std::nullopt);
  EXPECT_EQ(clip::first_competing_in_block(0, 0, {}, 0), std::nullopt);
}

TEST_F(CompetitionChecks, AVelocityCompetesWhereTheSustainIsSet) {
  open_song();
  EXPECT_EQ(clip::velocity_competition_text(p, 2),
            "No velocity here: voice 1's lane's SR. at tick 2 sets the sustain and release too.");
  EXPECT_EQ(clip::velocity_competitor(p, 2),
            "voice 1's lane's SR. at tick 2 sets the sustain and release too");
  EXPECT_EQ(clip::velocity_competition_text(p, 3), std::nullopt);
}

TEST_F(CompetitionChecks, OnlyABendThatBendsCounts) {
  Song s = song_with_clip(8);
  set_cell(s, p, 0, {CMD_BND, 0, 0});
  set_cell(s, p, 1, {CMD_BND, 0, 1});
  set_cell(s, p, 2, {CMD_BND, 0xFF, 0});
  set_cell(s, p, 3, {CMD_FX, 1, 2});
  open(s);
  EXPECT_FALSE(clip::step_has_bend(p, 0));
  EXPECT_TRUE(clip::step_has_bend(p, 1));
  EXPECT_TRUE(clip::step_has_bend(p, 2));
  EXPECT_FALSE(clip::step_has_bend(p, 3));
  EXPECT_FALSE(clip::step_has_bend(p, 8));
}

TEST_F(CompetitionChecks, WithoutASongNothingIsRefused) {
  EXPECT_EQ(clip::bend_point_refusal_at(0, 0, 0), std::nullopt);
  EXPECT_EQ(clip::velocity_competitor(0, 0), std::nullopt);
  EXPECT_FALSE(clip::step_has_bend(0, 0));
}

}  // namespace
