// Command lane marks, their operands and hover texts, and the competition sentences.
#include <gtest/gtest.h>

#include "mapping/lane_marks.h"
#include "mapping/mapping_testing.h"

namespace {

using namespace mapping_testing;
using app::CommandRow;

// row_index is a position in this list, while the low part of a mark's id belongs to the row
// itself: command 0, voice lane 1, global lane 2, velocity 3. The two differ for the global lane,
// which has index 3 but id part 2.
const std::vector<CommandRow> kAllRows{app::ROW_CMD, app::ROW_VOICE_LANE, app::ROW_VELOCITY, app::ROW_GLOBAL_LANE};

TEST(LaneMarks, AWindowWithoutAPatternShowsOnlyLaneEvents) {
  Song s = empty_song();
  // The window covers four steps from song tick 4, so the event at tick 5 falls on step 1 and gets
  // id 1 * 4 + 1 = 5.
  s.automation[1] = {{5, CMD_MRK, 1, 0}};
  // Tick 6 falls on step 2, whereas tick 40 lies beyond the window and must give no mark.
  s.automation[3] = {{6, CMD_VOL, 9, 0}, {40, CMD_VOL, 2, 0}};
  const auto marks = app::command_lane_marks(s, app::MarkWindow{}, 4, 1, 4, kAllRows);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].id, 1u * 4 + 1);
  EXPECT_EQ(marks[0].row_index, 1u);
  EXPECT_TRUE(marks[0].on_lane);
  EXPECT_EQ(marks[1].id, 2u * 4 + 2);
  EXPECT_EQ(marks[1].row_index, 3u);
  EXPECT_EQ(marks[1].hover,
            "Volume 9 - on the song's global automation lane, not in the clip: it stays put when the clip moves");
}

TEST(LaneMarks, ATempoOnTheCommandRowAndOnTheVoiceLane) {
  HexData hex(false);
  Song s = empty_song();
  const uint8_t p = add_clip(s, 1, 0, 8);
  set_cell(s, p, 3, {CMD_TMP, 6, 0});
  // The clip starts at 0, so tick 3 is also its step 3 and the two tempos meet there, with ids 3 *
  // 4 = 12 and 3 * 4 + 1 = 13. Their values are equal, and they still count as competing.
  s.automation[1] = {{3, CMD_TMP, 6, 0}};
  const auto marks =
      app::command_lane_marks(s, app::MarkWindow{true, p, 0}, 8, 1, 0, {app::ROW_CMD, app::ROW_VOICE_LANE});
  ASSERT_EQ(marks.size(), 2u);
  const app::LaneMark& cmd = marks[0];
  EXPECT_EQ(cmd.id, 12u);
  EXPECT_EQ(cmd.label, "TMP");
  EXPECT_TRUE(cmd.bar);
  EXPECT_EQ(cmd.bar_value, 6);
  EXPECT_EQ(cmd.bar_min, 1);
  EXPECT_EQ(cmd.bar_max, 15);
  ASSERT_EQ(cmd.operands.size(), 1u);
  EXPECT_EQ(cmd.operands[0], (app::MarkOperand{"frames/tick", false, 6, 1, 15}));
  EXPECT_EQ(cmd.hover.rfind("Tempo 6", 0), 0u);
  EXPECT_FALSE(cmd.on_lane);
  const app::LaneMark& lane = marks[1];
  EXPECT_EQ(lane.id, 13u);
  EXPECT_NE(lane.hover.find(" - on voice 2's automation lane, not in the clip: it goes with the clip only while the "
                            "anchor is on, and a linked copy elsewhere does not have it"),
            std::string::npos);
  // Two TMPs on one step on the same voice compete: the lane event runs before the clip's.
  EXPECT_EQ(cmd.colour, app::kWarningColour);
  EXPECT_EQ(cmd.hover,
            "Tempo 6 -- Competes with voice 2's lane's TMP on this step: both set the tempo, and the player keeps "
            "this one.");
}

TEST(LaneMarks, OperandsInHexAndVibratoRanges) {
  HexData hex(false);
  Song s = empty_song();
  // The hex flag here comes from the command and not from the HexData setting, which is off: both
  // ADS operands and the first FLT operand are hex regardless.
  auto ads = app::operand_list(s, CMD_ADS, 0x12, 0x34);
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_TRUE(ads[0].hex && ads[1].hex);
  auto flt = app::operand_list(s, CMD_FLT, 0x12, 1);
  EXPECT_TRUE(flt[0].hex);
  EXPECT_FALSE(flt[1].hex);
  EXPECT_EQ(flt[1].max, 8);
  auto vib = app::operand_list(s, CMD_VIB, 0x90, 50);
  // The first byte's top bit is not part of the leg, 0x90 - 0x80 = 16, but it caps the depth at
  // 127; without it, as in 0x10, the depth may run to 255.
  EXPECT_EQ(vib[0], (app::MarkOperand{"leg", false, 16, 2, 127}));
  EXPECT_EQ(vib[1], (app::MarkOperand{"depth", false, 50, 0, 127}));
  EXPECT_EQ(app::operand_list(s, CMD_VIB, 0x10, 50)[1].max, 255);
  EXPECT_TRUE(app::operand_list(s, CMD_SWG, 1, 2).empty());
  EXPECT_TRUE(app::operand_list(s, CMD_BND, 1, 2).empty());
  // The setting does reach the tempo operand, which is decimal while it is off.
  HexData on(true);
  EXPECT_TRUE(app::operand_list(s, CMD_TMP, 6, 0)[0].hex);
}

TEST(LaneMarks, VelocityMarks) {
  HexData hex(false);
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 8);
  set_step(s, p, 0, {40, 0x10, 1, 0x50});  // a glide: no mark
  set_step(s, p, 1, {40, 0, 1, 0x00});     // nibble 0: no mark
  // The high nibble of the fourth byte is the velocity, so 0x90 reads as 9, and the id is 2 * 4 +
  // 3 = 11.
  set_step(s, p, 2, {40, 0x80, 1, 0x90});  // a tie with a nibble: a mark
  set_step(s, p, 3, {96, 0, 0, 0x90});     // a gate off: no mark
  const auto marks = app::command_lane_marks(s, app::MarkWindow{true, p, 0}, 8, 0, 0, {app::ROW_VELOCITY});
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].id, 2u * 4 + 3);
  EXPECT_EQ(marks[0].label, "VEL");
  EXPECT_EQ(marks[0].hover, "Velocity 9: the note's own sustain, in place of its instrument's");
  EXPECT_TRUE(marks[0].velocity);
  EXPECT_EQ(marks[0].colour, app::kVelocityColour);
  EXPECT_EQ(marks[0].operands[0], (app::MarkOperand{"velocity", false, 9, 1, 15}));
}

TEST(LaneMarks, ClipAndGlobalTemposNameWhoIsKept) {
  HexData hex(false);
  Song s = empty_song();
  for (auto& p : s.pool) std::fill(p.begin(), p.end(), 0);
  s.arrangement[0].push_back(ClipInst{});  // pattern 0, no name, on voice 1
  set_cell(s, 0, 3, {CMD_TMP, 6, 0});
  // The clip's tempo is kept over the global lane's, so the losing lane mark has to name the clip
  // and voice that win, while the winner's own text can say "this one".
  s.automation[3] = {{3, CMD_TMP, 9, 0}};
  const auto marks =
      app::command_lane_marks(s, app::MarkWindow{true, 0, 0}, 8, 0, 0, {app::ROW_CMD, app::ROW_GLOBAL_LANE});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].colour, app::kWarningColour);
  EXPECT_EQ(marks[1].colour, app::kWarningColour);
  EXPECT_EQ(marks[0].hover,
            "Tempo 6 -- Competes with the global lane's TMP on this step: both set the tempo, and the player keeps "
            "this one.");
  EXPECT_EQ(marks[1].hover,
            "Tempo 9 - on the song's global automation lane, not in the clip: it stays put when the clip moves -- "
            "Competes with the TMP in clip 00 on voice 1 on this step: both set the tempo, and the player keeps the "
            "TMP in clip 00 on voice 1.");
}

TEST(LaneMarks, ArpeggioLabelsAndUnknownKinds) {
  HexData hex(false);
  Song s = empty_song();
  EXPECT_EQ(app::arpeggio_label(s, 0), "each instrument's own");
  s.lanes.resize(5);
  s.lanes[4].data = {0, 4, 7};
  // The end index is inclusive, so 2 takes in all three offsets. A name, once set, replaces the
  // offset list in the label.
  s.lanes[4].end = 2;
  EXPECT_EQ(app::arpeggio_label(s, 4), "0 +4 +7");
  s.lanes[4].name = "Maj";
  EXPECT_EQ(app::arpeggio_label(s, 4), "Maj \u2191");
  EXPECT_EQ(app::arpeggio_label(s, 200), "lane 200, which holds no arpeggio");
  // A kind without a name still gets a mark, with neither operands nor a bar.
  const app::LaneMark m = app::command_operands(s, 0, 0, 0, 0, 40, 1, 2);
  EXPECT_EQ(m.label, "???");
  EXPECT_EQ(m.hover.rfind("??? ", 0), 0u);
  EXPECT_TRUE(m.operands.empty());
  EXPECT_FALSE(m.bar);
  const app::LaneMark arp = app::command_operands(s, 0, 0, 0, 0, CMD_ARP, 4, 0);
  EXPECT_EQ(arp.block_text, "Maj \u2191");
  EXPECT_EQ(arp.hover, "Arpeggio Maj \u2191");
}

// Channels are cut to whole bytes, not rounded: 0.92 * 255 = 234.6 gives 234.
TEST(LaneMarks, KindColoursFollowTheirHues) {
  // Kind 0 sits at hue 0: (0.92, 0.506, 0.506).
  EXPECT_EQ(app::kind_colour(0), (app::Rgba{234, 129, 129, 255}));
  EXPECT_NE(app::kind_colour(1), app::kind_colour(2));
}

}  // namespace
