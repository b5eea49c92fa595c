// The LANES panel's readings of typed text and its framing of the bar grids: the Rate field's
// parser, pitch numbers and note names, lane bytes, the fitted value ranges and the steps shown
// when a lane's first cell stands apart.
#include "views/instrument/lanes_panel.h"

#include <gtest/gtest.h>

namespace instrument {
namespace {

// Index 0 is the voice rate; above it, the index is the typed number less d, plus 1. With d = 2,
// "4" gives 3 and "16" gives 15; with d = 1, "16" gives 16. Numbers below d fall to 0 and those
// above 16 stop at 16's index, but 256 no longer fits a byte and is refused. Text with nothing
// left beside "rate" or "x" counts as the voice rate.
TEST(LaneRateText, TypedRatesReadAsTheFieldsIndex) {
  struct Case {
    uint8_t d;
    const char* text;
    std::optional<float> index;
  };
  const Case cases[] = {
      {2, "Rate 4x", 3}, {2, "4x", 3},       {2, "4 x", 3},     {2, "  rate4  ", 3}, {2, "+4", 3},
      {2, "raterate4", 3}, {2, "1", 0},    {2, "0", 0},       {2, "16", 15},       {2, "99", 15},
      {2, "255", 15},    {2, "256", {}},     {2, "300", {}},    {2, "Voice rate", 0}, {2, "VOICE", 0},
      {2, "v", 0},       {2, "V", 0},        {2, "x", 0},       {2, "rate", 0},      {2, "", 0},
      {2, "vo", {}},     {2, "-3", {}},      {2, "+", {}},      {2, "4.5", {}},      {2, "four", {}},
      {1, "1x", 1},      {1, "16", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_lane_rate(c.d, c.text), c.index) << c.text << " (lowest " << int(c.d) << ")";
  // This takes the rate itself, not the field's index: 4 reads as 4x, though the parser gives
  // index 3 for it when d is 2.
  EXPECT_EQ(lane_rate_text(0), "Voice rate");
  EXPECT_EQ(lane_rate_text(4), "Rate 4x");
}

TEST(LaneFilterText, ADimmedRoutingButtonSaysWhyInBaseTwo) {
  EXPECT_EQ(filter_routing_disabled_text(false, true, false, 0x02),
            "The song's own routing (010) stands here, not this program's: its filter rule is \"the owner voice seizes it\". "
            "The rule \"Any voice, routing per program\" (Settings) routes by program.");
  // 0x0D is 1101 in base two, and the text shows its low three bits, 101.
  EXPECT_NE(filter_routing_disabled_text(false, false, true, 0x0D).find("(101)"), std::string::npos) << "bit 3 left out";
  EXPECT_NE(filter_routing_disabled_text(false, false, true, 0x0D).find("\"any voice seizes it\""), std::string::npos);
  // With the first flag set the text ends in advice, and the second flag picks which control it
  // points to.
  EXPECT_TRUE(filter_routing_disabled_text(true, true, true, 0).ends_with("Add one with + filter control."));
  EXPECT_TRUE(filter_routing_disabled_text(true, false, true, 0).ends_with("Add one under the grid."));
}

TEST(LaneStepText, PitchNumbersNoteNamesAndBytes) {
  // A note is 1 + 12 x octave + semitone, so C4 is 1 + 48 + 0 = 49. A#7 comes to 95 and is
  // accepted; B-7 and B#7 come to 96 and 97 and are refused.
  EXPECT_EQ(parse_note_name("c4"), 49);
  EXPECT_EQ(parse_note_name("C-4"), 49);
  EXPECT_EQ(parse_note_name("C4"), 49);
  EXPECT_EQ(parse_note_name("A#7"), 95);
  EXPECT_EQ(parse_note_name("B#7"), std::nullopt) << "note 97";
  EXPECT_EQ(parse_note_name("B-7"), std::nullopt) << "note 96";
  EXPECT_EQ(parse_note_name("C-"), std::nullopt);
  EXPECT_EQ(parse_note_name("C+"), std::nullopt);
  EXPECT_EQ(parse_pitch_number("+12", false), 12);
  EXPECT_EQ(parse_pitch_number("-5", false), -5);
  EXPECT_EQ(parse_pitch_number("+0C", true), 12);
  EXPECT_EQ(parse_pitch_number("-0C", true), -12);
  // C4 is also a valid hex number, so without the sign rule a typed note could pass for a pitch
  // number.
  EXPECT_EQ(parse_pitch_number("C4", true), std::nullopt) << "hex numbers begin with a sign or a digit";
  EXPECT_EQ(parse_pitch_number("c4", false), std::nullopt);
  EXPECT_EQ(pitch_step_text(49, true, false), "C-4");
  EXPECT_EQ(pitch_step_text(127, false, false), "FIX");
  EXPECT_EQ(pitch_step_text(0, false, false), "0");
  // The step is a byte read as signed: 251 stands for -5.
  EXPECT_EQ(pitch_step_text(uint8_t(-5), false, false), "-5");
  EXPECT_EQ(pitch_step_text(12, false, true), "+0C");
  for (const char* t : {"$1F", "1f", "0x1F", "+1f"}) EXPECT_EQ(parse_hex_byte(t), 0x1F) << t;
  EXPECT_EQ(parse_hex_byte("100"), std::nullopt);
  EXPECT_EQ(parse_hex_byte("g"), std::nullopt);
  EXPECT_EQ(parse_hex_byte(""), std::nullopt);
}

TEST(LaneFit, PitchAndTableRanges) {
  // 0 padded by 2 spans only 4, so the range widens to 24 around the unison line.
  EXPECT_EQ(pitch_fitted_range({0}), (std::pair<float, float>{-12, 12}));
  EXPECT_EQ(pitch_fitted_range({-40, 40}), (std::pair<float, float>{-42, 42}));
  // -64 to 0 (the unison line) padded by 2 gives -66 to 2: shifted up, it keeps its 68.
  EXPECT_EQ(pitch_fitted_range({-64, -60}), (std::pair<float, float>{-64, 4}));
  // A flat table still gets a window 32 wide, 16 to each side of its value.
  EXPECT_EQ(table_fitted_range({0x30, 0x30, 0x30}), (std::pair<float, float>{0x20, 0x40}));
  EXPECT_EQ(table_fitted_range({0x00, 0xF8}), (std::pair<float, float>{0, 255}));
}

TEST(LaneShownSteps, TheFirstCellStandsApartOnlyWhereTheLoopComesBackElsewhere) {
  const std::vector<int32_t> six{1, 2, 3, 4, 5, 6};
  // The loop returns to step 2, so cell 0 plays once and is taken out. Loop and end then count
  // from the next cell, 2 to 1 and 5 to 4, while start stays 0.
  const ShownSteps split = shown_steps(1, 0, six, 0, 2, 5);
  EXPECT_TRUE(split.split);
  EXPECT_EQ(split.first, 1u);
  EXPECT_EQ(split.steps, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(split.start, 0u);
  EXPECT_EQ(split.loop, 1u);
  EXPECT_EQ(split.end, 4u);
  EXPECT_FALSE(shown_steps(1, 0, six, 0, 0, 5).split) << "a loop back to the first cell keeps it a step";
  EXPECT_FALSE(shown_steps(1, 0, {7}, 0, 0, 0).split) << "a one-step program";
  EXPECT_FALSE(shown_steps(2, 0, six, 0, 2, 5).split) << "only pitch and waveform lanes";
}

}  // namespace
}  // namespace instrument
