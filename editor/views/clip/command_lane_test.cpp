// The command lane's pure parts on a real song: the lane clipboard's text and labels, putting and
// taking out lane items, the plan of a command put on picked notes, composite operands and the
// entry list's rows, and where the ARP list opens.
#include "views/clip/command_lane.h"
#include "views/clip/edit_testing.h"

#include <gtest/gtest.h>

namespace clip {
namespace {

using edit_testing::EditTest;

TEST(LaneClipText, WritesTheMarksAsTheClipboardCarriesThem) {
  const std::vector<CommandMark> items{{ROW_CMD, 0, 2, 0x0F, 0}, {ROW_VOICE_LANE, 0, 6, 0x24, 0xA9},
                                       {ROW_VELOCITY, 2, 0, 0x0C, 0}};
  const std::string text = write_lane_clip_text(items);
  EXPECT_EQ(text, "MORVANE-CMD;V=4;0,CMD,02,0F,00;0,Voice lane,06,24,A9;2,Velocity,00,0C,00");
  EXPECT_EQ(read_lane_clip_text(text), items);
  // Negative steps and the global lane come back too.
  const std::vector<CommandMark> more{{ROW_GLOBAL_LANE, -3, 1, 6, 0}};
  EXPECT_EQ(read_lane_clip_text(write_lane_clip_text(more)), more);
}

TEST(LaneClipText, ReadsOlderNamesAndVersionsAndRefusesWhatBreaksTheForm) {
  EXPECT_EQ(read_lane_clip_text("MORVANE-CMD;V=4;0,Lane,02,08,00"),
            (std::vector<CommandMark>{{ROW_GLOBAL_LANE, 0, 2, 8, 0}}));
  EXPECT_EQ(read_lane_clip_text("MORVANE-CMD;V=+3;1,CMD2,0e,88,58"),
            (std::vector<CommandMark>{{ROW_VOICE_LANE, 1, 14, 0x88, 0x58}}));
  // Version 1 renumbers: 05 is today's 04; 04 no longer exists; a velocity keeps its byte.
  EXPECT_EQ(read_lane_clip_text("MORVANE-CMD;V=1;0,CMD,05,01,00;0,Velocity,04,09,00"),
            (std::vector<CommandMark>{{ROW_CMD, 0, 4, 1, 0}, {ROW_VELOCITY, 0, 4, 9, 0}}));
  for (const char* bad : {"MORVANE-CMD;V=1;0,CMD,04,01,00", "MORVANE-CMD;V=5;0,CMD,02,08,00",
                          "MORVANE-CMD;V=4;0,CMD,02,08", "MORVANE-CMD;V=4;0,Row,02,08,00",
                          "MORVANE-CMD;V=4;0,CMD,02,08,00;", "MORVANE-CMD;V=4", "MORVANE-CMD;V=-1;0,CMD,02,08,00",
                          "MORVANE-PAT;V=4;0,CMD,02,08,00", "MORVANE-CMD;V=4;x,CMD,02,08,00",
                          "MORVANE-CMD;V=4;0,CMD,102,08,00", "3 notes copied in Morvane's clip editor"})
    EXPECT_EQ(read_lane_clip_text(bad), std::nullopt) << bad;
}

TEST(LaneClipText, ATrackerBlockGivesItsCommandsAtTheirRowsWhenItCarriesThem) {
  using Items = std::vector<CommandMark>;
  struct Case {
    const char* text;
    std::optional<Items> items;
  };
  const Case cases[] = {
      // Rows 1 and 3 hold commands; row 0's note and the empty row 2 give nothing.
      {"MORVANE-PAT;V=4;N=1;C=1;25,00,01,00,00,00,00;00,00,00,00,02,08,00;00,00,00,00,00,00,00;"
       "30,80,02,90,01,06,00",
       Items{{ROW_CMD, 1, 2, 8, 0}, {ROW_CMD, 3, 1, 6, 0}}},
      // Copied without the command columns: the lane pastes its own clipboard instead.
      {"MORVANE-PAT;V=4;N=1;C=0;25,00,01,00,00,00,00;00,00,00,00,02,08,00", std::nullopt},
      // The command columns were copied but no row holds a command.
      {"MORVANE-PAT;V=4;N=0;C=1;25,00,01,00,00,00,00;00,00,00,00,00,00,00", std::nullopt},
      // Lower-case digits and a '+' read; the notes flag plays no part.
      {"MORVANE-PAT;V=+4;N=0;C=1;00,00,00,00,0e,88,58", Items{{ROW_CMD, 0, 14, 0x88, 0x58}}},
      // Without a version the text is version 1: 05 is today's 04, 04 no longer exists and its row
      // keeps no command.
      {"MORVANE-PAT;N=1;C=1;00,00,00,00,04,01,00;00,00,00,00,05,07,08", Items{{ROW_CMD, 1, 4, 7, 8}}},
      {"MORVANE-PAT;V=0;N=1;C=1;00,00,00,00,0A,01,02", Items{{ROW_CMD, 0, 6, 1, 2}}},
      {"MORVANE-PAT;V=1;N=1;C=1;00,00,00,00,04,01,00", std::nullopt},
      // Versions 2 and 3 keep the codes.
      {"MORVANE-PAT;V=3;N=1;C=1;00,00,00,00,05,07,08", Items{{ROW_CMD, 0, 5, 7, 8}}},
      // What is no block text reads as none: a later version, a short row, no rows.
      {"MORVANE-PAT;V=5;N=1;C=1;00,00,00,00,02,08,00", std::nullopt},
      {"MORVANE-PAT;V=4;N=1;C=1;00,00,00,02,08,00", std::nullopt},
      {"MORVANE-PAT;V=4;N=1;C=1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_lane_clip_text(c.text), c.items) << c.text;
  // What the Tracker writes for a block comes back as its commands.
  const app::BlockText block{{{37, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 5, 2, 9}}, true, true};
  EXPECT_EQ(read_lane_clip_text(app::write_tracker_block_text(block)), (Items{{ROW_CMD, 1, 5, 2, 9}}));
}

TEST(LaneClipText, LabelsFollowTheFirstRowAndTheCount) {
  struct Case {
    std::vector<CommandMark> items;
    const char *cut, *clear, *paste;
  };
  const Case cases[] = {
      {{{ROW_CMD, 0, 2, 1, 0}}, "Cut command", "Clear command", "Paste command"},
      {{{ROW_VELOCITY, 0, 0, 1, 0}}, "Cut velocity", "Remove velocity", "Paste velocity"},
      {{{ROW_GLOBAL_LANE, 0, 2, 1, 0}}, "Cut automation lane event", "Remove automation lane event",
       "Paste automation lane event"},
      {{{ROW_VOICE_LANE, 0, 6, 1, 0}}, "Cut automation lane event", "Remove automation lane event",
       "Paste automation lane event"},
      {{{ROW_VELOCITY, 0, 0, 1, 0}, {ROW_CMD, 1, 2, 1, 0}}, "Cut commands", "Clear commands", "Paste commands"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lane_edit_label(c.items, true), c.cut);
    EXPECT_EQ(lane_edit_label(c.items, false), c.clear);
    EXPECT_EQ(lane_paste_label(c.items), c.paste);
  }
}

class LaneItems : public EditTest {};

TEST_F(LaneItems, PutAndTakeOutCellsLaneEventsAndVelocities) {
  Song s = song_with_clip(16);
  // A note on step 2 with velocity 5, a tied note on step 6, a gliding one on step 8.
  s.pool[p][2 * 4] = 37, s.pool[p][2 * 4 + 3] = 0x50;
  s.pool[p][6 * 4] = 38, s.pool[p][6 * 4 + 1] = PatternStep::TIE;
  s.pool[p][8 * 4] = 39, s.pool[p][8 * 4 + 1] = PatternStep::GLIDE, s.pool[p][8 * 4 + 3] = 0x07;
  const std::vector<CommandMark> items{{ROW_CMD, 1, CMD_VOL, 8, 0},  {ROW_VOICE_LANE, 3, CMD_ADS, 0x24, 0xA9},
                                       {ROW_GLOBAL_LANE, 4, CMD_TMP, 6, 0}, {ROW_VELOCITY, 2, 0, 12, 0},
                                       {ROW_VELOCITY, 6, 0, 9, 0},   {ROW_VELOCITY, 8, 0, 9, 0},
                                       {ROW_CMD, 40, CMD_VOL, 3, 0}};
  apply_lane_items(s, p, 0, 0, 100, items, false);
  EXPECT_EQ(s.pattern_command(p, 1), (PatternCommand{CMD_VOL, 8, 0}));
  EXPECT_EQ(s.automation[0], (std::vector<LaneEvent>{{103, CMD_ADS, 0x24, 0xA9}}));
  EXPECT_EQ(s.automation[3], (std::vector<LaneEvent>{{104, CMD_TMP, 6, 0}}));
  EXPECT_EQ(s.pool[p][2 * 4 + 3], 0xC0) << "the velocity in the high nibble";
  EXPECT_EQ(s.pool[p][6 * 4 + 3], 0) << "a tied note takes none";
  EXPECT_EQ(s.pool[p][8 * 4 + 3], 0x07) << "a glide's rate is not a velocity";
  EXPECT_EQ(s.pattern_step_count(p), 16u) << "a step past the pattern is skipped";
  apply_lane_items(s, p, 0, 0, 100, items, true);
  EXPECT_EQ(s.pattern_command(p, 1), (PatternCommand{0, 0, 0}));
  EXPECT_TRUE(s.automation[0].empty());
  EXPECT_TRUE(s.automation[3].empty());
  EXPECT_EQ(s.pool[p][2 * 4 + 3], 0);
}

TEST_F(LaneItems, KeepWhatIsThereSendsTheCommandToTheLaneThatTakesIt) {
  Song s = song_with_clip(16);
  s.cmds[p].resize(16 * CMD_BYTES, 0);
  s.cmds[p][3 * CMD_BYTES] = CMD_VIB, s.cmds[p][3 * CMD_BYTES + 1] = 0x88;
  s.cmds[p][5 * CMD_BYTES] = CMD_ADS;
  // A VOL goes onto the global lane, a CTO onto the voice's own, a VBC nowhere.
  auto plan = plan_note_commands(s, p, 0, {3}, true, CMD_VOL, 8, 0);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->placed, 1u);
  EXPECT_EQ(plan->lanes_touched, 8);
  EXPECT_EQ(plan->copy.lanes[3], (std::vector<LaneEvent>{{3, CMD_VOL, 8, 0}}));
  EXPECT_EQ(plan->copy.cells[3 * CMD_BYTES], CMD_VIB) << "the step keeps its vibrato";
  plan = plan_note_commands(s, p, 0, {5}, true, CMD_CTO, 0x40, 0);
  EXPECT_EQ(plan->lanes_touched, 1);
  plan = plan_note_commands(s, p, 0, {5, 7}, true, CMD_VBC, 1, 0);
  EXPECT_EQ(plan->placed, 1u) << "step 7 holds nothing: its cell takes it";
  EXPECT_EQ(plan->no_room, 1u);
  EXPECT_EQ(plan->first_reason, "an automation lane takes no VBC");
  // Unlit, both cells are replaced.
  plan = plan_note_commands(s, p, 0, {3, 5}, false, CMD_VOL, 8, 0);
  EXPECT_EQ(plan->placed, 2u);
  EXPECT_EQ(plan->copy.cells[5 * CMD_BYTES], CMD_VOL);
}

}  // namespace
}  // namespace clip

namespace clip {
namespace {

TEST(CompositeOperands, SwingWordsAndVibratoFollowKeepTheirParts) {
  // One step adding nothing is the word 0; three frames on it give 0x1003.
  EXPECT_EQ(swing_word(1, {0, 0, 0, 0}), (std::pair<uint8_t, uint8_t>{0, 0}));
  EXPECT_EQ(swing_word(1, {3, 0, 0, 0}), (std::pair<uint8_t, uint8_t>{0x03, 0x10}));
  // Frames past the count are dropped; each count takes 3 bits a step.
  EXPECT_EQ(swing_word(2, {1, 2, 7, 7}), (std::pair<uint8_t, uint8_t>{0x11, 0x20}));
  EXPECT_EQ(swing_word(4, {7, 7, 7, 7}), (std::pair<uint8_t, uint8_t>{0xFF, 0x4F}));
  // A VIB following the note keeps its depth within 127; switched off again it stays there.
  EXPECT_EQ(vibrato_operands(8, 200, true), (std::pair<uint8_t, uint8_t>{0x88, 127}));
  EXPECT_EQ(vibrato_operands(8, 127, false), (std::pair<uint8_t, uint8_t>{0x08, 127}));
  EXPECT_EQ(vibrato_operands(8, 200, false), (std::pair<uint8_t, uint8_t>{0x08, 200}));
}

TEST(EntryRows, ReadTheMnemonicInFourAndTheName) {
  EXPECT_EQ(entry_row_text(CMD_VOL), "VOL  Volume");
  EXPECT_EQ(entry_row_text(CMD_AD), "AD.  Attack/Decay");
  EXPECT_EQ(entry_row_text(0), "---  (none)");
  EXPECT_EQ(entry_row_text(17), "???");
}

}  // namespace
}  // namespace clip

namespace clip {
namespace {

TEST(ArpListPlace, ColumnsFollowTheRoomAndTheListTurnsLeftWithoutIt) {
  struct Case {
    float left, right, screen;
    ArpListPlace want;
  };
  const Case cases[] = {
      {0, 40, 1200, {3, false}},     // room for more: three at most
      {900, 940, 1200, {1, false}},  // 300 to the right: (300 - 28) / 138 is one whole column
      {1100, 1140, 1200, {3, true}}, // 100 to the right: none fits, so leftwards
      {150, 160, 300, {1, true}},    // under 166 on both sides: one column, leftwards
  };
  for (const Case& c : cases) EXPECT_EQ(arp_list_place(c.left, c.right, c.screen), c.want) << c.left;
}

// An RPT's preview by kind and lane, and a gallery entry's use count in the slot it is built for.
TEST(RptGallery, PreviewsByKindAndLaneAndUsesCountedInTheSlot) {
  Song s = Song::new_song();
  Lane pulse;
  pulse.kind = 2;
  pulse.rows = {CurveRamp{40, 4}};
  s.lanes.push_back(pulse);
  const uint8_t lane = uint8_t(s.lanes.size() - 1);
  s.instr_lanes[0][uint8_t(LaneSlot::pulse)] = lane;
  if (!s.instrument_in_use(0)) s.instruments[0][1] = 0xF0;  // a sustain: the instrument is in use
  EXPECT_EQ(program_preview(s, 1, 0).kind, ProgramPreview::None) << "a waveform's lane 0 shows nothing";
  EXPECT_EQ(program_preview(s, 2, 0).kind, ProgramPreview::Stop);
  EXPECT_EQ(program_preview(s, 3, 0).kind, ProgramPreview::Stop);
  EXPECT_EQ(program_preview(s, 2, 200).kind, ProgramPreview::None) << "a lane the song does not have";
  // A waveform program shows the control bytes it plays (the first-frame byte at its start left
  // out where it loops back past it), with its loop step: the step that is the lane's loop byte.
  struct WaveCase {
    std::vector<uint8_t> data;
    uint8_t start, repeat, end;
    std::vector<uint8_t> steps;
    int loop;
  };
  const WaveCase waves[] = {
      // Loops back to the saw (lane byte 2), the second step once the first frame is left out.
      {{0x09, 0x41, 0x21, 0x11}, 0, 2, 3, {0x41, 0x21, 0x11}, 1},
      // Loops back to the step right after the first frame: the first step.
      {{0x09, 0x41, 0x21, 0x11}, 0, 1, 3, {0x41, 0x21, 0x11}, 0},
      // Loops over the whole program, its start byte a step too.
      {{0x09, 0x41, 0x21, 0x11}, 0, 0, 3, {0x09, 0x41, 0x21, 0x11}, 0},
      // A program that starts further into the lane loops from its own loop byte, the triangle.
      {{0x81, 0x09, 0x41, 0x21, 0x11}, 1, 4, 4, {0x41, 0x21, 0x11}, 2},
  };
  for (const WaveCase& c : waves) {
    SCOPED_TRACE(int(c.repeat));
    Lane wave;
    wave.data = c.data;
    wave.start = c.start, wave.repeat = c.repeat, wave.end = c.end;
    s.lanes.push_back(wave);
    const ProgramPreview steps = program_preview(s, 1, uint16_t(s.lanes.size() - 1));
    EXPECT_EQ(steps.kind, ProgramPreview::Steps);
    EXPECT_EQ(std::vector<uint8_t>(steps.steps.begin(), steps.steps.end()), c.steps);
    EXPECT_EQ(steps.loop, c.loop);
    s.lanes.pop_back();
  }
  const ProgramPreview rows = program_preview(s, 2, lane);
  EXPECT_EQ(rows.kind, ProgramPreview::Rows);
  EXPECT_EQ(rows.rows, pulse.rows);
  std::vector<ProgramEntryCell> list;
  rpt_gallery_entry(s, 2, uint8_t(LaneSlot::pulse), 0, list);
  rpt_gallery_entry(s, 2, uint8_t(LaneSlot::pulse), lane, list);
  rpt_gallery_entry(s, 2, uint8_t(LaneSlot::filter), lane, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].uses, 0u) << "lane 0 counts no uses";
  EXPECT_EQ(list[0].label, "stop");
  EXPECT_EQ(list[1].uses, 1u) << "instrument 00 holds it in its pulse slot";
  EXPECT_EQ(list[2].uses, 0u) << "no instrument holds it in its filter slot";
  EXPECT_EQ(list[1].lane, lane);
}

}  // namespace
}  // namespace clip
