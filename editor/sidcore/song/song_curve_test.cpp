/*
 * Checks the curve functions in two layers: first the pure ones that trace, play, encode and
 * compare lists of rows, then the edits on a Song. The edit tests build a song with one curve
 * through with_curve, call a single edit and read the stored lane back through curve_of. Where the
 * exact rows matter they are compared directly; otherwise the curve is traced again and the value
 * it reaches is checked. Most numbers are small enough to follow by hand: a set row takes one
 * frame, and a ramp adds its slope once per frame.
 */
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<CurveRow>;
const CurveRange kPulse = CurveRange::for_slot(2);
const CurveRange kCutoff = CurveRange::for_slot(3);
const CurveRange kVib = CurveRange::for_slot(4);

TEST(CurveRange, Words) {
  EXPECT_EQ(kPulse.word(), 0xFFFu);
  EXPECT_EQ(kCutoff.word(), 0x4FFFFu);
  EXPECT_EQ(kVib.word(), 0x100FFFFu);
  // A pulse step can span the whole range, while a cutoff step is bound by the signed 16-bit slope
  // of a ramp, although cutoff values go higher.
  EXPECT_EQ(kPulse.step_limit(), 4095);
  EXPECT_EQ(kCutoff.step_limit(), 32767);
  // 32800 is past the signed 16-bit top, so 65536 is taken off; the flag tells that this happened.
  EXPECT_EQ(kVib.wrap(32800), (std::pair<int64_t, bool>{-32736, true}));
  EXPECT_EQ(kPulse.wrap(-1), (std::pair<int64_t, bool>{4095, true}));
}

TEST(CurveTrace, WrapsAndSets) {
  // 4000 + 200 = 4200, and the pulse range wraps at 4096, which leaves 104.
  auto t = song::curve_trace({CurveRamp{200, 1}}, kPulse, 4000);
  EXPECT_EQ(t.values, std::vector<int32_t>{104});
  EXPECT_EQ(t.kinds, std::vector<uint8_t>{2});
  t = song::curve_trace({CurveRamp{100, 1}}, kVib, 32700);
  EXPECT_EQ(t.values, std::vector<int32_t>{-32736});
  // A cutoff set is stored without its low 4 bits, so $FFF reads back as $FFF0 and not $FFFF.
  t = song::curve_trace({CurveSet{0xFFF}}, kCutoff, 0);
  EXPECT_EQ(t.values, std::vector<int32_t>{0xFFF0});
  EXPECT_EQ(t.values[0] >> 5, 0x7FF);
  // Rows without any frames still trace as one frame at the start value, so a trace has something
  // to read.
  t = song::curve_trace({CurveRamp{5, 0}, CurveRamp{9, 0}}, kPulse, 7);
  EXPECT_EQ(t.values, std::vector<int32_t>{7});
  EXPECT_EQ(t.kinds, std::vector<uint8_t>{0});
  // A loop made only of empty rows must still end; it holds the value.
  EXPECT_EQ(song::curve_play({CurveRamp{5, 0}}, 0, kPulse, 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(CurveTrace, PlayLoopsAndDotsRead) {
  const Rows rows{CurveSet{100}, CurveRamp{10, 2}, CurveRamp{-5, 2}};
  // The loop returns to row 1 but not to that row's old value: the second pass goes on from 110,
  // so each pass ends 10 higher.
  EXPECT_EQ(song::curve_play(rows, 1, kPulse, 9),
            (std::vector<int32_t>{100, 110, 120, 115, 110, 120, 130, 125, 120}));
  const auto t = song::curve_trace(rows, kPulse, 0);
  EXPECT_EQ(song::curve_row_point(t, 0, false), (std::pair<int64_t, int64_t>{0, 100}));
  EXPECT_EQ(song::curve_row_point(t, 3, false), (std::pair<int64_t, int64_t>{4, 110}));
  const auto t2 = song::curve_trace({CurveRamp{1, 3}, CurveSet{50}}, kPulse, 0);
  // Where a ramp meets a jump there are two points: the jump's own at frame 3, and the end of the
  // ramp at frame 2.
  EXPECT_EQ(song::curve_row_point(t2, 1, true), (std::pair<int64_t, int64_t>{3, 50}));
  EXPECT_EQ(song::curve_row_point(t2, 1, false), (std::pair<int64_t, int64_t>{2, 3}));
}

TEST(RampSlope, TiesGoDownUnlessTheRangeSaysOtherwise) {
  // 5 over 2 frames is 2.5. Slope 2 lands 1 short, which is fine around 100.
  EXPECT_EQ(song::ramp_slope(5, 2, 100, 100, kPulse), 2);
  // Rounding down leaves the values that follow 1 lower: 0 would go below the range.
  EXPECT_EQ(song::ramp_slope(5, 2, 0, 0, kPulse), 3);
  // A slope too large for a ramp row is cut to the step limit.
  EXPECT_EQ(song::ramp_slope(100000, 1, 0, 0, kCutoff), 32767);
}

TEST(CurveBytes, LayoutAndOffsets) {
  struct Case { Rows rows; std::size_t bytes; };
  // One encoded ramp piece holds up to 126 frames in 3 bytes, so frame 127 costs a second piece.
  // An empty ramp takes no bytes and a set takes 2.
  const Case cases[] = {{{CurveRamp{1, 126}}, 3}, {{CurveRamp{1, 127}}, 6}, {{CurveRamp{1, 0}}, 0},
                        {{CurveSet{5}}, 2}};
  for (const Case& c : cases) EXPECT_EQ(song::curve_bytes(c.rows, 0).first.size(), c.bytes);
  const Rows rows{CurveSet{0x123}, CurveRamp{-2, 130}, CurveSet{7}};
  const auto [bytes, loop] = song::curve_bytes(rows, 2);
  // The set has the top bit on its high byte. The ramp of 130 frames becomes pieces of 126 and 4,
  // each followed by -2 with the low byte first.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x81, 0x23, 126, 0xFE, 0xFF, 4, 0xFE, 0xFF, 0x80, 7}));
  // Loop row 2 starts behind 2 bytes of set and 6 bytes of ramp.
  EXPECT_EQ(loop, 8u);
  const auto offsets = song::curve_row_offsets(rows);
  // The fields are first frame, first byte and number of frames.
  EXPECT_EQ(offsets[1], (song::RowOffset{1, 2, 130}));
  EXPECT_EQ(offsets[2], (song::RowOffset{131, 8, 1}));
}

// The last two arguments are a byte position and the frames left in that piece. The piece at byte
// 5 starts at frame 127, so 1 left of 4 means frame 130, and 9 left cannot occur in it.
TEST(CurveCursor, FromBytesToFrames) {
  const Rows rows{CurveSet{0x123}, CurveRamp{-2, 130}, CurveSet{7}};
  EXPECT_EQ(song::curve_cursor_frame(rows, 0, 0, 0), 0u);
  EXPECT_EQ(song::curve_cursor_frame(rows, 0, 2, 0), 1u);
  EXPECT_EQ(song::curve_cursor_frame(rows, 0, 2, 100), 27u);   // 126 - 100 frames in
  EXPECT_EQ(song::curve_cursor_frame(rows, 0, 5, 1), 130u);    // second piece of 4 frames
  EXPECT_FALSE(song::curve_cursor_frame(rows, 0, 5, 9).has_value());
  EXPECT_EQ(song::curve_cursor_frame(rows, 1, 40, 0), 1u);     // past the end: the loop row
  EXPECT_FALSE(song::curve_cursor_frame({}, 0, 0, 0).has_value());
}

TEST(CurveDistance, PlaysTheSameOrNot) {
  // No rows at all play like a flat line, so the distance is 0.
  EXPECT_EQ(song::curve_distance({}, 0, {CurveRamp{0, 3}}, 0, kPulse), (std::pair<bool, float>{true, 0.0f}));
  // The same line cut into two rows counts as equal, because what is played is compared and not
  // the rows.
  const auto d = song::curve_distance({CurveRamp{1, 2}, CurveRamp{1, 2}}, 0, {CurveRamp{1, 4}}, 0, kPulse);
  EXPECT_TRUE(d.first);
  const auto e = song::curve_distance({CurveRamp{1, 250}, CurveRamp{1, 250}}, 0, {CurveRamp{2, 250}}, 0, kVib);
  EXPECT_FALSE(e.first);
  EXPECT_GT(e.second, 0.0f);
}

TEST(CurveSmallReads, RunsAndDirections) {
  // The result is a half-open range: entries 0 and 1 are equal and 2 is the end. An index outside
  // the list gives an empty range.
  EXPECT_EQ(song::equal_run({1, 1, 2}, 0), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(song::equal_run({1}, 5), (std::pair<std::size_t, std::size_t>{5, 5}));
  // 1 stands for steadily up and 0 for steadily down. A repeated value or a single entry gives 2.
  EXPECT_EQ(song::step_direction({0, 4, 7}), 1);
  EXPECT_EQ(song::step_direction({7, 4, 0}), 0);
  EXPECT_EQ(song::step_direction({0, 4, 4}), 2);
  EXPECT_EQ(song::step_direction({3}), 2);
}

// ---- Edits on the song -------------------------------------------------------------------

Song with_curve(uint8_t slot, Rows rows, std::size_t loop = 0) {
  Song s = Song::new_blank();
  s.params.origin = 2;  // no cutoff seed
  s.instr_pw12[0][3] = 0;  // a pulse curve goes on from PW Start: here from 0
  s.add_slot_curve(0, slot);
  Lane& l = s.lanes[s.instr_lanes[0][slot]];
  l.rows = std::move(rows);
  // The rows go through the same normalizing as after an edit, so the tests start from a lane in
  // its usual form.
  song::normalize_curve(l, loop);
  return s;
}

const Lane& curve_of(const Song& s, uint8_t slot) { return s.lanes[s.instr_lanes[0][slot]]; }

// Asking for the curve changes the song: the generated vibrato is switched off and its first two
// bytes are cleared. Slots and instruments that do not exist give no curve.
TEST(CurveEdits, InstrCurveSwitchesToTheDrawnCurve) {
  Song s = with_curve(4, {CurveRamp{3, 3}});
  s.instr_vibgen[0][4] = 1;
  s.instr_vibrato[0] = {8, 8, 3};
  ASSERT_TRUE(s.instr_curve(0, 4).has_value());
  EXPECT_EQ(s.instr_vibgen[0][4], 0);
  EXPECT_EQ(s.instr_vibrato[0], (std::array<uint8_t, 3>{0, 0, 3}));
  EXPECT_FALSE(s.instr_curve(0, 5).has_value());
  EXPECT_FALSE(s.instr_curve(64, 4).has_value());
}

// Holding from the last row adds a flat one-frame row and loops on it. The new row takes over the
// ctl entry of the row before it.
TEST(CurveEdits, HoldFromTheLastRow) {
  Song s = with_curve(3, {CurveRamp{10, 4}, CurveRamp{-2, 6}});
  s.lanes[s.instr_lanes[0][3]].ctl = {1, 7};
  ASSERT_TRUE(s.curve_hold_from(0, 3, 1));
  const Lane& l = curve_of(s, 3);
  EXPECT_EQ(l.rows.back(), (CurveRow{CurveRamp{0, 1}}));
  EXPECT_EQ(l.repeat, 2);
  EXPECT_EQ(l.ctl, (std::vector<uint8_t>{1, 7, 7}));
  EXPECT_FALSE(s.curve_hold_from(0, 3, 9));
}

TEST(CurveEdits, RelativeValueAndSidewaysMoves) {
  Song s = with_curve(2, {CurveSet{100}, CurveRamp{3, 4}, CurveRamp{1, 5}});
  // Dot 2 ends row 1. From 100 to 130 in 4 frames needs 7.5 per frame, and the stored slope is 8.
  ASSERT_TRUE(s.curve_set_value(0, 2, 2, false, 130));
  EXPECT_EQ(curve_of(s, 2).rows[1], (CurveRow{CurveRamp{8, 4}}));
  // Far too large a move in either direction stops at the limits of a ramp, 250 frames and 1
  // frame.
  ASSERT_TRUE(s.curve_row_set(0, 2, 2, 1000));
  EXPECT_EQ(std::get<CurveRamp>(curve_of(s, 2).rows[1]).n, 250);
  ASSERT_TRUE(s.curve_row_set(0, 2, 2, -1000));
  EXPECT_EQ(std::get<CurveRamp>(curve_of(s, 2).rows[1]).n, 1);
}

TEST(CurveEdits, RowKindToggle) {
  Song s = with_curve(2, {CurveSet{4000}, CurveRamp{100, 10}});
  // The ramp ends at 4000 + 1000 = 5000, which wraps to 904, and the jump takes that value.
  ASSERT_TRUE(s.curve_set_row_kind(0, 2, 1, true));
  EXPECT_EQ(curve_of(s, 2).rows[1], (CurveRow{CurveSet{904}}));
  // The old slope and length are not remembered, so switching back gives one flat frame.
  ASSERT_TRUE(s.curve_set_row_kind(0, 2, 1, false));
  EXPECT_EQ(curve_of(s, 2).rows[1], (CurveRow{CurveRamp{0, 1}}));
}

// The curve has 10 frames, so a jump at frame 310 leaves 300 to fill. One row holds at most 250,
// hence flat rows of 250 and 50.
TEST(CurveEdits, AddAJumpPastTheEnd) {
  Song s = with_curve(2, {CurveSet{10}, CurveRamp{1, 9}});
  ASSERT_TRUE(s.curve_add_jump(0, 2, 310, true, 500, false));
  const Lane& l = curve_of(s, 2);
  ASSERT_EQ(l.rows.size(), 5u);
  EXPECT_EQ(l.rows[2], (CurveRow{CurveRamp{0, 250}}));
  EXPECT_EQ(l.rows[3], (CurveRow{CurveRamp{0, 50}}));
  EXPECT_EQ(l.rows[4], (CurveRow{CurveSet{500}}));
  // Two filler rows and the jump no longer fit behind 254 rows, so nothing is added.
  Song full = with_curve(2, Rows(254, CurveRamp{1, 1}));
  EXPECT_FALSE(full.curve_add_jump(0, 2, 600, true, 5, false));
}

TEST(CurveEdits, MakeItARamp) {
  Song s = with_curve(2, {CurveSet{0}, CurveSet{4000}}, 0);
  // The climb of 4000 fits into a single frame, so the ramp is as long as the jump was.
  ASSERT_TRUE(s.curve_make_ramp(0, 2, 1));
  EXPECT_EQ(curve_of(s, 2).rows[1], (CurveRow{CurveRamp{4000, 1}}));
  Song c = with_curve(3, {CurveSet{0}, CurveSet{2500}}, 0);  // 0 to 40000
  // A climb of 40000 is over the step limit of 32767 and needs two frames, but there is no ramp
  // behind it to take one from.
  EXPECT_FALSE(c.curve_make_ramp(0, 3, 1));
  Song d = with_curve(3, {CurveSet{0}, CurveSet{2500}, CurveRamp{10, 4}}, 0);
  ASSERT_TRUE(d.curve_make_ramp(0, 3, 1));
  // With a ramp behind it, one frame is borrowed: 1 and 4 frames become 2 and 3.
  EXPECT_EQ(std::get<CurveRamp>(curve_of(d, 3).rows[1]).n, 2);
  EXPECT_EQ(std::get<CurveRamp>(curve_of(d, 3).rows[2]).n, 3);
}

TEST(CurveEdits, AddDotAndStartWithAJump) {
  Song s = with_curve(2, {CurveRamp{10, 10}}, 0);
  s.lanes[s.instr_lanes[0][2]].routes = {4};
  // The ramp is cut after 4 frames with the slope unchanged, so it plays the same, and both halves
  // keep the route.
  ASSERT_TRUE(s.curve_add_dot(0, 2, 4));
  EXPECT_EQ(curve_of(s, 2).rows, (Rows{CurveRamp{10, 4}, CurveRamp{10, 6}}));
  EXPECT_EQ(curve_of(s, 2).routes, (std::vector<uint8_t>{4, 4}));
  ASSERT_TRUE(s.curve_rewrite(0, 2));
  // The jump replaces the first frame of the ramp, so the ramp loses one frame and the total stays
  // at 10.
  EXPECT_EQ(curve_of(s, 2).rows, (Rows{CurveSet{10}, CurveRamp{10, 3}, CurveRamp{10, 6}}));
  // From a PW Start of $800 the first frame plays $80A, and the jump says so.
  Song p = with_curve(2, {CurveRamp{10, 10}}, 0);
  p.instr_pw12[0][3] = 0x800;
  EXPECT_EQ(p.instr_curve(0, 2)->trace.values.front(), 0x80A);
  ASSERT_TRUE(p.curve_rewrite(0, 2));
  EXPECT_EQ(curve_of(p, 2).rows, (Rows{CurveSet{0x80A}, CurveRamp{10, 9}}));
}

TEST(CurveMoves, AbsoluteValueMoveKeepsTheNextDot) {
  Song s = with_curve(2, {CurveSet{0}, CurveRamp{10, 10}, CurveRamp{10, 10}});
  const Rows rows = curve_of(s, 2).rows;
  // Dot 2 drops from 100 to 50, so the first ramp gets slope 5 and the second 15, and the end
  // stays at 200.
  ASSERT_TRUE(s.curve_move_dot(0, 2, rows, 0, 2, false, false, 0, true, 50));
  const auto t = song::curve_trace(curve_of(s, 2).rows, kPulse, 0);
  EXPECT_EQ(t.values[10], 50);
  EXPECT_EQ(t.values.back(), 200);
}

TEST(CurveMoves, TimeMovesKeepRampsInLimits) {
  Song s = with_curve(2, {CurveSet{0}, CurveRamp{10, 10}, CurveRamp{-1, 30}});
  Rows rows = curve_of(s, 2).rows;
  // The dot is at frame 10 and asked to go to 49, but the second ramp has 30 frames and must keep
  // one. It moves 29 frames, and the two ramps still add up to 40.
  ASSERT_TRUE(s.curve_move_dot(0, 2, rows, 0, 2, false, true, 9 + 40, false, 0));
  EXPECT_EQ(std::get<CurveRamp>(curve_of(s, 2).rows[1]).n, 39);
  EXPECT_EQ(std::get<CurveRamp>(curve_of(s, 2).rows[2]).n, 1);
}

TEST(CurveMoves, DragLandsExactly) {
  Song s = with_curve(2, {CurveSet{0}, CurveRamp{0, 5}, CurveRamp{0, 3}});
  // No whole slope gets from 0 to 100 in 3 frames, so the ramp before has to help.
  ASSERT_TRUE(s.curve_drag(0, 2, 3, false, 100, true));
  const auto t = song::curve_trace(curve_of(s, 2).rows, kPulse, 0);
  EXPECT_EQ(t.values.back(), 100);
}

TEST(CurveMoves, DraggingPicksByFrames) {
  Song s = with_curve(2, {CurveSet{0}, CurveSet{50}, CurveRamp{1, 10}});
  const Lane saved = curve_of(s, 2);
  const auto picks = s.curve_move_dots(0, 2, saved, 0, {{1, true}}, 5, 0, true);
  const Lane& l = curve_of(s, 2);
  // The jump moves 5 frames later; the ramp after it shrinks and still lands on 60.
  EXPECT_EQ(l.rows, (Rows{CurveSet{0}, CurveRamp{0, 5}, CurveSet{50}, CurveRamp{2, 5}}));
  ASSERT_EQ(picks.size(), 1u);
  // The inserted flat row pushes the jump from row 1 to row 2, and the returned pick follows it.
  EXPECT_EQ(picks[0].dot, 2u);
  // The drag is computed from the saved lane each time.
  s.curve_move_dots(0, 2, saved, 0, {{1, true}}, 0, 0, true);
  EXPECT_EQ(curve_of(s, 2).rows, saved.rows);
}

TEST(CurveRemove, JoinsIntoOneLine) {
  Song s = with_curve(2, {CurveRamp{10, 4}, CurveRamp{-2, 6}});
  // The joined line climbs 40 - 12 = 28 in 10 frames, which rounds to slope 3.
  const auto r = s.curve_remove_dots(0, 2, {1}, true);
  EXPECT_EQ(r, (std::pair<bool, unsigned>{true, 0}));
  EXPECT_EQ(curve_of(s, 2).rows, (Rows{CurveRamp{3, 10}}));
}

TEST(CurveRemove, LongLinesSplitWithAJoiningDot) {
  Song s = with_curve(4, {CurveRamp{1, 200}, CurveRamp{3, 200}});
  // 400 frames do not fit into one ramp row, so a dot must remain; the second number counts it.
  // The slope is (200 + 600) / 400 = 2 on both sides.
  const auto r = s.curve_remove_dots(0, 4, {1}, true);
  EXPECT_EQ(r, (std::pair<bool, unsigned>{true, 1}));
  EXPECT_EQ(curve_of(s, 4).rows, (Rows{CurveRamp{2, 200}, CurveRamp{2, 200}}));
  const Song before = s;
  // Removing the same dot again gives the same rows, which counts as no change and leaves the song
  // as it was.
  EXPECT_EQ(s.curve_remove_dots(0, 4, {1}, true), (std::pair<bool, unsigned>{false, 0}));
  EXPECT_EQ(s, before);
  EXPECT_FALSE(s.curve_remove_dots(0, 4, {0, 2}, true).first);
}

TEST(CurveRemove, JumpsUnderAbsoluteAndRelative) {
  const Rows rows{CurveRamp{10, 2}, CurveSet{100}, CurveRamp{5, 4}};
  Song a = with_curve(2, rows);
  ASSERT_TRUE(a.curve_remove_dots(0, 2, {1}, true).first);
  const auto ta = song::curve_trace(curve_of(a, 2).rows, kPulse, 0);
  // The line takes over the jump's frame as well: 5 frames of slope 20 go from 20 to 120.
  EXPECT_EQ(ta.values.back(), 120);  // one line from 20 to the old end
  EXPECT_EQ(curve_of(a, 2).rows.size(), 2u);
  Song r = with_curve(2, rows);
  ASSERT_TRUE(r.curve_remove_dots(0, 2, {1}, false).first);
  // In relative mode the jump just goes away, and the ramp behind it keeps its slope and starts
  // from 20.
  EXPECT_EQ(curve_of(r, 2).rows, (Rows{CurveRamp{10, 2}, CurveRamp{5, 4}}));
  Song j = with_curve(2, rows);
  EXPECT_FALSE(j.curve_remove_dots(0, 2, {2}, true).first);  // a ramp right after a jump
}

}  // namespace
