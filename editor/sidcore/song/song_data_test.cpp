// Song-data helpers: renumbering, command scans, lane owners, ramp splits, chords and lists.
#include <gtest/gtest.h>

#include <cmath>

#include "sidcore/song/song_data.h"
#include "sidcore/song/song_data_scan.h"

namespace {

// The pool holds one pattern of four zero steps while the command bytes cover two cells, so scans
// over this song also meet steps without a command cell.
Song scan_song() {
  Song s = Song::new_song();
  s.pool.assign(1, std::vector<uint8_t>(4 * STEP_BYTES, 0));
  s.cmds.assign(1, std::vector<uint8_t>(7, 0));  // two whole cells; the last byte is not read
  return s;
}

}  // namespace

TEST(Renumber, MapsAndUnmarked) {
  const std::vector<uint8_t> marks{1, 1, 0, 1, 1, 0, 1};
  const auto removed = song::unmarked_indexes(marks, 0, marks.size());
  EXPECT_EQ(removed, (std::vector<uint64_t>{2, 5}));
  // Each kept index drops by the number of removed indexes below it: 3 becomes 2, and 6, with both
  // 2 and 5 gone, becomes 4.
  const auto map = song::renumber_map<uint16_t>(removed, 7);
  EXPECT_EQ(map, (std::vector<std::optional<uint16_t>>{0, 1, std::nullopt, 2, 3, std::nullopt, 4}));
  std::vector<Lane> pool(7);
  // Stamping each lane with its old index shows which ones survive; the last survivor must be old
  // lane 6.
  for (uint8_t i = 0; i < 7; ++i) pool[i].start = i;
  song::retain_mapped_lanes(pool, map);
  ASSERT_EQ(pool.size(), 5u);
  EXPECT_EQ(pool[4].start, 6);
  // A count of 3 is smaller than the removed index 5, so entries past the count must be tolerated.
  EXPECT_EQ(song::renumber_map<uint8_t>(removed, 3),
            (std::vector<std::optional<uint8_t>>{0, 1, std::nullopt}));
}

TEST(CommandScans, CellsThenLanes) {
  Song s = scan_song();
  // The seventh byte would be one more RPT if a scan read past the last whole cell.
  s.cmds[0] = {CMD_RPT, 2, 3, CMD_VBC, 3, 0, CMD_RPT};
  s.automation[3] = {{0, CMD_RPT, 3, 2}, {1, CMD_RPT, 1, 0}, {2, CMD_RPT, 1, 9},
                     {3, CMD_ARP, 4, 0}, {4, CMD_ARP, 0, 0}};
  EXPECT_EQ(song::count_curve_jumps(s, 3, 0), 2u);
  // No command byte can hold 300, so nothing is added and the third argument, the starting count,
  // comes back unchanged.
  EXPECT_EQ(song::count_curve_jumps(s, 300, 5), 5u);
  EXPECT_TRUE(song::has_rpt_command(s, 3, 2));  // found on the global lane
  // The cell RPT 2, 3 shares only the first operand, so a match needs both.
  EXPECT_FALSE(song::has_rpt_command(s, 2, 2));
  // Only RPT events whose first operand is 1 give a lane, and operand 0 gives none, which leaves
  // 9.
  EXPECT_EQ(song::wave_repoint_lanes(s), std::vector<uint8_t>{9});
  EXPECT_EQ(song::arp_command_lanes(s), std::vector<uint8_t>{4});
  const std::vector<uint16_t> lanes{4, 5};
  // The starting count 1 plus the single ARP 4; ARP 0 is on neither listed lane.
  EXPECT_EQ(song::count_arp_uses(s, lanes, 1), 2u);
}

TEST(LaneOwners, OnlyInstrumentsInUse) {
  Song s = scan_song();
  s.instr_lanes = {};
  s.instr_lanes[2] = {5, 7, 0, 0, 0, 7};
  s.instr_lanes[3] = {0, 7, 0, 0, 0, 0};  // not in use
  s.instr_lanes[4] = {6, 7, 0, 0, 0, 0};
  // Byte 4 is what puts an instrument in use here. Instrument 3 does not get it, so its lane 7
  // yields no pair below.
  s.instruments[2][4] = 1;
  s.instruments[4][4] = 1;
  const auto pairs = song::slots_holding_lane(s, 7);
  EXPECT_EQ(pairs, (std::vector<std::pair<uint64_t, uint64_t>>{{2, 1}, {2, 5}, {4, 1}}));
  // 7 + 65536 becomes 7 when cut to 16 bits, so the lane number has to be compared at full width.
  EXPECT_TRUE(song::slots_holding_lane(s, 7 + 65536).empty());
  // Unlike the pairs above, the sharers include instrument 3, which is not in use; the asking
  // instrument 2 is left out.
  EXPECT_EQ(song::wave_sharers(s, 2, 7), (std::vector<uint8_t>{3, 4}));
  // Of the pairs, only instrument 4 is not the excluded 2, and its slot 0 holds lane 6.
  EXPECT_EQ(song::sharer_pitch_lanes(pairs, 2, s), std::vector<uint16_t>{6});
}

TEST(LaneCopies, EmptyAndMissingLanesGiveNothing) {
  Song s = scan_song();
  s.lanes.resize(4);
  s.lanes[2].data = {1};
  s.lanes[3].rows = {CurveSet{4}};
  // The slots name, in order, a lane with data only, a lane with nothing, lane 0, a lane with rows
  // only and an index past the four lanes. Either data or rows is enough for a copy.
  s.instr_lanes[0] = {2, 1, 0, 3, 90, 0};
  const auto copies = song::instrument_lane_copies(s, 0);
  EXPECT_EQ(copies[0], s.lanes[2]);
  EXPECT_FALSE(copies[1]);  // no data, no rows
  EXPECT_FALSE(copies[2]);  // lane 0
  EXPECT_EQ(copies[3], s.lanes[3]);
  EXPECT_FALSE(copies[4]);  // past the pool
}

TEST(ClipScans, PatternInUseAndLatestEnd) {
  Song s = scan_song();
  for (auto& v : s.arrangement) v.clear();
  s.arrangement[1] = {ClipInst{10, 0, 0, "", 9, 0}};  // offset past the end: ends at its start
  // The kept clip names pattern 3, which no arranged clip uses and the one-pattern pool does not
  // hold.
  s.kept = {ClipInst{0, 0, 3, "", 0, 0}};
  EXPECT_EQ(song::latest_clip_end(s, 0), 10u);
  // The second argument is a floor: clips ending earlier than 50 do not lower it.
  EXPECT_EQ(song::latest_clip_end(s, 50), 50u);
  // A kept clip alone is enough to make its pattern count as in use.
  EXPECT_TRUE(song::pattern_in_use(s, ClipInst{0, 0, 3, "", 0, 0}));
  EXPECT_FALSE(song::pattern_in_use(s, ClipInst{0, 0, 2, "", 0, 0}));
}

TEST(LastCommandPerKind, LaterRecordsWin) {
  const std::vector<song::CommandInForce> list{
      {4, 1, 1, CMD_CTO, 10, 0}, {4, 2, 1, CMD_CTO, 20, 0}, {6, 1, 2, CMD_CTO, 30, 0}};
  // The first and third records agree in their second field and kind, so 30 replaces 10. The
  // results follow the order of the surviving records, which puts 2 before 1.
  EXPECT_EQ(song::last_command_per_kind(list),
            (std::vector<std::array<uint8_t, 4>>{{2, CMD_CTO, 20, 0}, {1, CMD_CTO, 30, 0}}));
}

TEST(SplitRamp, PiecesAddUp) {
  struct Case {
    uint32_t frames, pieces;
    std::vector<uint32_t> expect;
  };
  // An uneven split leaves the larger piece last, 125 + 126 = 251, and zero frames still give one
  // piece of 0, not an empty list.
  for (const Case& c : {Case{251, 2, {125, 126}}, Case{250, 1, {250}}, Case{0, 1, {0}},
                        Case{1000, 4, {250, 250, 250, 250}}})
    EXPECT_EQ(song::split_ramp_frames(c.frames, c.pieces), c.expect) << c.frames;
  // Both pieces keep the step of -3, so the total movement stays -375 - 378 = -753, the same as
  // 251 frames in one ramp.
  EXPECT_EQ(song::split_ramp(-3, 251, 2),
            (std::vector<CurveRow>{CurveRamp{-3, 125}, CurveRamp{-3, 126}}));
  // A set keeps the low 16 bits of its value and ignores the third number. A ramp reads 0xFFFFFFFE
  // as the signed step -2 and keeps the low 8 bits of its frame count.
  EXPECT_EQ(song::narrow_curve_rows({{0, 0x12345, 9}, {1, 0xFFFFFFFE, 0x1FF}}),
            (std::vector<CurveRow>{CurveSet{0x2345}, CurveRamp{-2, 0xFF}}));
}

TEST(Chords, InversionsAndLaneBytes) {
  const std::vector<uint8_t> triad{0, 4, 7};
  // The lowest note moves up an octave and the rest is counted from the new lowest: 4, 7, 12 less
  // 4 gives 0, 3, 8.
  EXPECT_EQ(song::chord_inversion(triad, 1), (std::vector<uint8_t>{0, 3, 8}));
  EXPECT_EQ(song::chord_inversion(triad, 2), (std::vector<uint8_t>{0, 5, 9}));
  // Three notes have inversions 0 to 2, so 3 gives an empty list.
  EXPECT_TRUE(song::chord_inversion(triad, 3).empty());
  const std::vector<int> offsets{-70, 0, 70};
  // After a leading zero byte the offsets are stored as signed values limited to -64..63: -70
  // becomes -64, which is 0xC0, and 70 becomes 63.
  EXPECT_EQ(song::offsets_to_lane_data(offsets, 1), (std::vector<uint8_t>{0, 0xC0, 0, 63}));
}

TEST(SmallLists, PadPointsRowsAndRegather) {
  const std::vector<uint8_t> four{1, 2, 3, 4};
  EXPECT_EQ(song::pad_cells(four, 9), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0}));
  const std::vector<song::PatternPoint> points{{0.5, 1}, {1.5, 2}, {NAN, 3}, {0.1, 4}};
  // The copy ends at 1.5, the first point not before the limit, so the later 0.1 is not picked up.
  EXPECT_EQ(song::points_before(points, 1.0).size(), 1u);
  EXPECT_EQ(song::points_before(points, 9.0).size(), 2u);  // a NaN stops the copy
  const std::vector<song::RowStart> rows{{0, 0}, {1, 0}, {0, 5}, {1, 6}};
  const std::vector<song::RowMark> marks{{0, 7}, {3, 8}, {4, 9}, {7, 1}};
  // A mark takes the first row that starts at or after it and has a nonzero first field. Mark 0
  // skips row 0, marks 3 and 4 skip row 2 and share row 3, and 7 lies past the last start and gets
  // 4.
  EXPECT_EQ(song::rows_for_marks(marks, rows, 4),
            (std::vector<std::pair<std::size_t, uint8_t>>{{1, 7}, {3, 8}, {3, 9}, {4, 1}}));
  const std::vector<uint8_t> old{10, 11, 12};
  const std::vector<std::size_t> src{2, 0, 0};
  // Each source entry names the old row to read, so a row can repeat (0) or vanish (1).
  EXPECT_EQ(song::regather_row_bytes(old, src), (std::vector<uint8_t>{12, 10, 10}));
  const std::vector<std::vector<uint8_t>> cmds{{1}, {2}};
  const std::vector<uint8_t> order{1, 2, 0};
  // Entry 2 has no command list to take, and an empty one stands in its place.
  EXPECT_EQ(song::reorder_commands(order, cmds),
            (std::vector<std::vector<uint8_t>>{{2}, {}, {1}}));
  const std::vector<uint8_t> rec(21, 7);
  EXPECT_EQ(song::instrument_row_texts(rec)[1], "    7, 7");
}

TEST(NearestRampStep, ValidStepsAndTies) {
  const song::ValueRange pulse{4095, 0, false};
  // E = 100 over 10 frames toward t = 50: d = 5 lands exactly.
  EXPECT_EQ(song::nearest_ramp_step(100, 10, 50, 5, 0, 4095, 4095, pulse),
            (std::pair<int64_t, int64_t>{50, 5}));
  // The step is subtracted once per frame: 100 - 2 * 2 = 96. The result pairs the end value with
  // the step.
  EXPECT_EQ(song::nearest_ramp_step(100, 2, 96, 0, 0, 4095, 4095, pulse),
            (std::pair<int64_t, int64_t>{96, 2}));
  // Two steps equally near (96 and 94 around 95): the lower step wins.
  EXPECT_EQ(song::nearest_ramp_step(100, 2, 95, 0, 0, 4095, 4095, pulse),
            (std::pair<int64_t, int64_t>{96, 2}));
  // The seventh argument caps the step at 0, so the value stays at 100 however far the target is.
  EXPECT_EQ(song::nearest_ramp_step(100, 10, 0, 0, 0, 4095, 0, pulse),
            (std::pair<int64_t, int64_t>{100, 0}));
  // A smallest step of 20 above a largest of 0 leaves no candidate, hence no result.
  EXPECT_FALSE(song::nearest_ramp_step(100, 10, 0, 20, 0, 4095, 0, pulse));
  const song::ValueRange cutoff{65535, 4, false};
  // A step of 60 would reach 100 exactly, but that is no multiple of 16, and this range leaves the
  // low four bits clear.
  const auto r = song::nearest_ramp_step(160, 1, 100, 60, 0, 65535, 32767, cutoff);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first % 16, 0);
  EXPECT_EQ(song::quantize(-1, pulse), 0);
  EXPECT_EQ(song::quantize(4096, pulse), 4095);
}

TEST(LaneCommandKinds, GlobalAndVoiceLanes) {
  EXPECT_EQ(song::lane_command_kinds(3), (std::vector<uint8_t>{1, 2, 3, 5, 7}));
  EXPECT_EQ(song::lane_command_kinds(0), (std::vector<uint8_t>{4, 6, 7, 9, 10, 11, 12, 14, 16}));
}

TEST(PlaybackLists, SilenceCountInAndRing) {
  const std::vector<OrderPiece> list{{0, 10}, {-1, 5}, {2, 7}};
  // Bit 1 of the mask silences voice 1: each piece turns into a rest but keeps its length, and
  // neighbouring rests are not merged.
  EXPECT_EQ(lib::silence_order_lists(list, 1, 0b010, {3, 3, 3}),
            (std::vector<OrderPiece>{{-1, 10}, {-1, 5}, {-1, 7}}));
  EXPECT_EQ(lib::silence_order_lists(list, 0, 0b010, {2, 3, 3}),
            (std::vector<OrderPiece>{{0, 10}, {-1, 5}, {-1, 7}}));  // clip 2 of 2: a rest

  std::vector<uint32_t> positions;
  for (uint32_t t = 0; t < 200; ++t) positions.push_back(t * 6);
  const auto clicks = lib::count_in_clicks(8, 0, 24, 3, positions, 1, 24, 4);
  ASSERT_EQ(clicks.size(), 8u);
  // Bit 40 marks the accented click, here the first of each four.
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ((clicks[k] >> 40) & 1, k % 4 == 0 ? 1u : 0u) << k;
  EXPECT_EQ(clicks[1] & 0xFFFFFFFF, 3u + 24 * 6);
  const auto two = lib::count_in_clicks(1, 1, 1, 1, positions, 4, 1, 1);
  // 1 + positions[1] = 7 is divided by 4: the quotient 1 goes in the low 32 bits and the remainder
  // 3 in the eight bits above.
  EXPECT_EQ(two[0] & 0xFFFFFFFF, 7u / 4);
  EXPECT_EQ((two[0] >> 32) & 0xFF, 7u % 4);

  std::array<lib::TimingEntry, 128> ring{};
  for (uint32_t k = 0; k < 128; ++k) ring[k] = {k, k};
  // The ring has 128 places, so asking for 200 entries can give no more than that.
  EXPECT_EQ(lib::newest_ring_entries(ring, 300, 200).size(), 128u);
  const auto newest = lib::newest_ring_entries(ring, 300, 2);
  // After 300 writes the newest entry sits at 299 % 128 = 43, and the list runs backwards from
  // there.
  EXPECT_EQ(newest[0].value, 299u % 128);
  EXPECT_EQ(newest[1].value, 298u % 128);
}
