// The command lane's reads and one frame of a mark drag on the real store: what each row holds,
// where lane marks live, and the drag's acceptances, refusals and their sentences.
#include "views/clip/edit_testing.h"

namespace {

using clip::CommandMark;
using edit_testing::EditTest;
using mapping_testing::set_cell;

class LaneReads : public EditTest {
 protected:
  // A clip of 8 steps on voice 3 from tick 16 (its pattern: p), VOL on steps 1 and 2, a TMP on
  // the global lane at tick 17 and a MRK on voice 3's lane at tick 20.
  void open_song() {
    Song s = mapping_testing::empty_song();
    p = mapping_testing::add_clip(s, 2, 16, 8);
    set_cell(s, p, 1, {CMD_VOL, 9, 0});
    set_cell(s, p, 2, {CMD_VOL, 7, 0});
    s.automation[3] = {{17, CMD_TMP, 6, 0}};
    s.automation[2] = {{20, CMD_MRK, 1, 0}};
    open(s);
  }
  const std::optional<app::ClipRef> open_clip = app::clip_ref(2, 0);
  static uint64_t mark(uint64_t step, uint8_t row) { return step * 4 + row; }
  clip::LaneDragFrame drag(const clip::LaneDrag& d, int64_t delta, bool copy = false,
                           std::optional<uint8_t> row = std::nullopt) const {
    return clip::drag_command_marks(d, row, delta, copy, 0, 8, 16);
  }
};

TEST_F(LaneReads, EachRowReadsItsOwnPlace) {
  open_song();
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(1, clip::ROW_CMD)),
            (PatternCommand{CMD_VOL, 9, 0}));
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(3, clip::ROW_CMD)), (PatternCommand{0, 0, 0}));
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(1, clip::ROW_GLOBAL_LANE)),
            (PatternCommand{CMD_TMP, 6, 0}));  // the global lane, though the clip is on voice 3
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(4, clip::ROW_VOICE_LANE)),
            (PatternCommand{CMD_MRK, 1, 0}));
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(1, clip::ROW_VELOCITY)), std::nullopt);
  EXPECT_EQ(clip::row_command_at_step(std::nullopt, p, 0, mark(4, clip::ROW_VOICE_LANE)), std::nullopt);
  EXPECT_EQ(clip::row_command_at_step(open_clip, p, 0, mark(9, clip::ROW_CMD)), std::nullopt);
  EXPECT_EQ(clip::command_cell_at(p, 2), (PatternCommand{CMD_VOL, 7, 0}));
  EXPECT_EQ(clip::command_cell_at(p, 8), std::nullopt);
}

TEST_F(LaneReads, LanePlacesStopAtTheLastTick) {
  Song s = mapping_testing::empty_song();
  p = mapping_testing::add_clip(s, 1, 0, 16);
  s.arrangement[1].back().start = 65530;
  open(s);
  const std::optional<app::ClipRef> c = app::clip_ref(1, 0);
  EXPECT_EQ(clip::lane_place_of_row(c, clip::ROW_VOICE_LANE, 5), (clip::LanePlace{1, 65535}));
  EXPECT_EQ(clip::lane_place_of_row(c, clip::ROW_GLOBAL_LANE, 0), (clip::LanePlace{3, 65530}));
  EXPECT_EQ(clip::lane_place_of_row(c, clip::ROW_VOICE_LANE, 10), std::nullopt);  // tick 65540
  EXPECT_EQ(clip::lane_place_of_row(c, clip::ROW_CMD, 0), std::nullopt);
  EXPECT_EQ(clip::lane_place_of_row(c, clip::ROW_VELOCITY, 0), std::nullopt);
  EXPECT_EQ(clip::lane_place_of_row(app::clip_ref(1, 1), clip::ROW_VOICE_LANE, 0), std::nullopt);
  EXPECT_EQ(clip::open_clip_voice(c), (std::pair<std::size_t, uint32_t>{1, 65530}));
  EXPECT_EQ(clip::clip_start_tick(3, 0), std::nullopt);
}

TEST_F(LaneReads, ShownRowsKeepTheDisplayOrder) {
  EXPECT_EQ(clip::collect_masked_bytes(clip::kDisplayRows, {1, 0, 1, 1}),
            (std::vector<uint8_t>{clip::ROW_CMD, clip::ROW_VELOCITY, clip::ROW_GLOBAL_LANE}));
  EXPECT_TRUE(clip::collect_masked_bytes(clip::kDisplayRows, {0, 0, 0, 0}).empty());
}

TEST_F(LaneReads, TheDragStartTakesOnlyMarksThatHoldACommand) {
  open_song();
  const auto d = clip::command_drag_start(
      p, 2,
      {mark(1, clip::ROW_CMD), mark(3, clip::ROW_CMD), mark(1, clip::ROW_GLOBAL_LANE),
       mark(4, clip::ROW_VOICE_LANE), mark(5, clip::ROW_VOICE_LANE), mark(1, clip::ROW_VELOCITY)},
      0, 16);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->marks, (std::vector<CommandMark>{{clip::ROW_CMD, 1, CMD_VOL, 9, 0},
                                                {clip::ROW_GLOBAL_LANE, 1, CMD_TMP, 6, 0},
                                                {clip::ROW_VOICE_LANE, 4, CMD_MRK, 1, 0}}));
  EXPECT_FALSE(clip::command_drag_start(p, 3, {}, 0, 16));
  EXPECT_FALSE(clip::command_drag_start(200, 2, {}, 0, 16));
}

TEST_F(LaneReads, MarksMoveOverTheirOwnOldCellsButNotOverOthers) {
  open_song();
  const auto d = clip::command_drag_start(p, 2, {mark(1, clip::ROW_CMD), mark(2, clip::ROW_CMD)}, 0, 16);
  ASSERT_TRUE(d);
  // One step right: the left mark's new cell is the right one's old cell (the marks go first).
  clip::LaneDragFrame f = drag(*d, 1);
  ASSERT_TRUE(f.write);
  EXPECT_EQ(std::vector<uint8_t>(f.write->cells.begin() + 3, f.write->cells.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, CMD_VOL, 9, 0, CMD_VOL, 7, 0}));
  EXPECT_EQ(clip::moved_mark_ids(d->marks, 1, std::nullopt), (std::vector<uint64_t>{8, 12}));
  // A pointer over another row than the Voice lane leaves the marks on the CMD row.
  EXPECT_EQ(clip::moved_mark_ids(d->marks, 1, clip::ROW_VELOCITY), (std::vector<uint64_t>{8, 12}));
  EXPECT_EQ(clip::moved_mark_ids(d->marks, 1, clip::ROW_CMD), (std::vector<uint64_t>{8, 12}));
  EXPECT_EQ(clip::moved_mark_ids(d->marks, 1, clip::ROW_VOICE_LANE), (std::vector<uint64_t>{9, 13}));
  // Copied, the left mark's copy lands on the right mark, which stays: refused, silently.
  f = drag(*d, 1, true);
  EXPECT_FALSE(f.write);
  EXPECT_FALSE(f.status);
  // Past the window's last step: refused.
  f = drag(*d, 6);
  EXPECT_FALSE(f.write);
  // Back where it began: the snapshot exactly.
  f = drag(*d, 0);
  ASSERT_TRUE(f.write);
  EXPECT_EQ(*f.write, d->snapshot);
  // The song is never written by the frame itself.
  EXPECT_EQ(cells()[3], CMD_VOL);
}

TEST_F(LaneReads, AMarkThatWouldCompeteAtItsNewPlaceIsRefusedWithItsSentence) {
  open_song();
  // An empty cell holds no mark; a TMP in the clip moved onto the global lane's TMP at tick 19.
  lib::edit_song("TMP", [](Song& s) { s.automation[3].push_back({19, CMD_TMP, 5, 0}); });
  const auto d = clip::command_drag_start(p, 2, {mark(3, clip::ROW_CMD)}, 0, 16);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->marks.empty());
  lib::edit_song("Cell", [&](Song& s) { set_cell(s, p, 4, {CMD_TMP, 3, 0}); });
  const auto t = clip::command_drag_start(p, 2, {mark(4, clip::ROW_CMD)}, 0, 16);
  ASSERT_TRUE(t);
  const clip::LaneDragFrame f = drag(*t, -1);  // clip step 3 plays at tick 19
  EXPECT_FALSE(f.write);
  ASSERT_TRUE(f.status);
  EXPECT_EQ(f.status->code, app::StatusCode::C02);
  EXPECT_EQ(f.status->text, "No TMP here: the global lane's TMP at tick 19 sets the tempo too.");
  EXPECT_TRUE(drag(*t, 1).write);
}

TEST_F(LaneReads, AMoveOntoTheVoiceLaneTakesTheRowMovesRules) {
  open_song();
  lib::edit_song("Cell", [&](Song& s) { set_cell(s, p, 5, {CMD_SR, 0x80, 0}); });
  const auto d = clip::command_drag_start(p, 2, {mark(5, clip::ROW_CMD)}, 0, 16);
  ASSERT_TRUE(d);
  const clip::LaneDragFrame f = drag(*d, 0, false, clip::ROW_VOICE_LANE);
  ASSERT_TRUE(f.write) << (f.status ? f.status->text : "");
  EXPECT_EQ(f.write->cells[15], 0);
  EXPECT_EQ(std::count(f.write->lanes[2].begin(), f.write->lanes[2].end(), LaneEvent{21, CMD_SR, 0x80, 0}),
            1);
  // A VOL has no place on a voice's lane: refused with the row move's sentence.
  const auto v = clip::command_drag_start(p, 2, {mark(1, clip::ROW_CMD)}, 0, 16);
  const clip::LaneDragFrame r = drag(*v, 0, false, clip::ROW_VOICE_LANE);
  EXPECT_FALSE(r.write);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->code, app::StatusCode::L04);
  EXPECT_EQ(r.status->text, "a voice's automation lane takes no VOL");
  // A target row of the marks' own row, or another row, is no row change.
  EXPECT_EQ(*drag(*d, 0, false, clip::ROW_CMD).write, d->snapshot);
  EXPECT_EQ(*drag(*d, 0, false, clip::ROW_GLOBAL_LANE).write, d->snapshot);
  EXPECT_TRUE(clip::marks_change_rows(d->marks, clip::ROW_VOICE_LANE));
  EXPECT_FALSE(clip::marks_change_rows(d->marks, clip::ROW_VELOCITY));
  EXPECT_FALSE(clip::marks_change_rows(d->marks, std::nullopt));
}

}  // namespace
