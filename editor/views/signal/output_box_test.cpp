// The output box's level lines, axis marks, silenced voices and hover texts.
#include "views/signal/output_box.h"

#include <gtest/gtest.h>

#include <cmath>

namespace signal_view {
namespace {

TEST(FftLevelLines, StepsAndLabelsFollowTheRangeAndHeight) {
  struct Case {
    int32_t from, to;
    float height;
    std::vector<LevelLine> want;
  };
  const std::vector<Case> cases = {
      // 120 high: 4 lines at most, a span of 90 needs 24 dB steps; 24 x 116 / 90 is above 14.
      {-90, 0, 120, {{-72, "-72"}, {-48, "-48"}, {-24, "-24"}, {0, "0 dB"}}},
      // 280 high: 8 lines hold 90 / 12 = 7 steps of 12 dB.
      {-90, 0, 280, {{-84, "-84"}, {-72, "-72"}, {-60, "-60"}, {-48, "-48"}, {-36, "-36"}, {-24, "-24"},
                     {-12, "-12"}, {0, "0 dB"}}},
      // The settings' default range in the default box: 72 dB over 88 points, 3 lines, step 24.
      {-84, -12, 88, {{-72, "-72"}, {-48, "-48"}, {-24, "-24 dB"}}},
      // 30 high: 2 lines; 24 x 26 / 90 is below 14, so no labels.
      {-90, 0, 30, {{-72, ""}, {-48, ""}, {-24, ""}, {0, ""}}},
      // A small span: 3 dB steps from the first multiple above the from.
      {-7, 0, 200, {{-6, "-6"}, {-3, "-3"}, {0, "0 dB"}}},
      // A from not below its to: nothing lies from F + 1 to T.
      {0, 0, 120, {}},
      {-10, -20, 120, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fft_level_lines(c.from, c.to, c.height), c.want) << c.from << ".." << c.to << " in " << c.height;
}

TEST(FftLevelLines, ANotANumberHeightCountsAsTwoLines) {
  const auto lines = fft_level_lines(-90, 0, std::nanf(""));
  ASSERT_EQ(lines.size(), 4u);  // 90 / 24 = 3 is above 2, so the widest step: 24 dB
  EXPECT_EQ(lines[0].level, -72);
}

TEST(FftAxis, EightMarksFrom40HzTo16kHzWithThreeLabels) {
  const auto marks = fft_axis_marks();
  ASSERT_EQ(marks.size(), 8u);
  std::vector<std::string> labels;
  for (const auto& m : marks) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"", "100", "", "", "1k", "", "", "10k"}));
  // 1 kHz sits at ln(25) / ln(400) of the width; the axis would end at 16 kHz.
  EXPECT_NEAR(marks[4].position, std::log(25.0) / std::log(400.0), 1e-6);
  EXPECT_LT(marks[7].position, 1.0f);
}

TEST(SilencedVoices, SoloOverridesMute) {
  EXPECT_EQ(silenced_voices({true, false, false}, {false, false, false}), (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(silenced_voices({false, true, false}, {false, true, false}), (std::array<bool, 3>{true, false, true}))
      << "voice 2 soloed: 1 and 3 silenced whatever their mute switches say";
  EXPECT_EQ(silenced_voices({true, false, true}, {false, true, false}), (std::array<bool, 3>{true, false, true}));
}

TEST(ScopeModes, EachHoverNamesWhatTheNextClickShows) {
  EXPECT_EQ(mode_name(0), "wave");
  EXPECT_EQ(mode_name(3), "boxes");
  EXPECT_EQ(mode_name(4), "fft");
  EXPECT_EQ(mode_hover(0), "Click: the spectrum.");
  EXPECT_EQ(mode_hover(3), "Click: the FFT analyzer.");
  EXPECT_EQ(mode_hover(4), "Click: back to the wave.");
  EXPECT_EQ(tilt_db(4), 6.0f);
  EXPECT_FLOAT_EQ(smoothing_octaves(2), 1.0f / 6);
}

}  // namespace
}  // namespace signal_view
