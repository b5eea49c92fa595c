#include "sidcore/fit/tempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(FitBpm, WorkedTempos) {
  struct Case {
    double bpm;
    uint32_t quarter, beat;
    uint8_t calls;
    uint32_t want;
  };
  const Case cases[] = {
      {125.31, 4, 4, 1, 0x1060000},            // six calls a tick, no swing
      {150.37, 4, 4, 1, 0x1050000},            // five calls a tick
      {120.0, 4, 4, 1, 0x1064008},             // 6, 7, 6, 6 calls: 120.30 BPM
      {0.0, 4, 4, 1, tempo::kDefaultTempo},    // nothing fits
      {120.0, 0, 4, 1, tempo::kDefaultTempo},  // no ticks a quarter
  };
  for (const Case& c : cases)
    EXPECT_EQ(tempo::fit_bpm(c.bpm, c.quarter, c.beat, c.calls), c.want) << c.bpm;
}

TEST(FitBpm, BeatLimitsTheCycleAndCallsHelpFastTempos) {
  // A beat of three ticks allows cycles of one and three ticks only.
  for (double bpm = 60; bpm < 300; bpm += 7.3) {
    const uint32_t u = (tempo::fit_bpm(bpm, 4, 3, 1) >> 12) & 0xF;
    EXPECT_TRUE(u == 0 || u == 3) << bpm;
  }
  // 2000 BPM needs more than one call a frame at four ticks a quarter.
  const uint32_t fast = tempo::fit_bpm(2000, 4, 4, 16);
  EXPECT_GT(fast >> 24, 1u);
  EXPECT_LT(std::abs(tempo::packed_bpm(fast, 4) - 2000),
            std::abs(tempo::packed_bpm(tempo::fit_bpm(2000, 4, 4, 1), 4) - 2000));
  // With one call allowed the best one-call tempo is returned however far off.
  EXPECT_EQ(tempo::fit_bpm(2000, 4, 4, 1) >> 16, 0x102u);
}

TEST(TempoChoices, ExactOneCallTemposTheFittingItselfChooses) {
  const auto choices = tempo::tempo_choices(4, 4, 100, 160);
  ASSERT_FALSE(choices.empty());
  EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end()));
  auto listed = [&](double bpm) {
    return std::any_of(choices.begin(), choices.end(), [&](double c) { return std::abs(c - bpm) < 0.01; });
  };
  EXPECT_TRUE(listed(3007.4743928910593 / 24));        // six calls a tick
  EXPECT_TRUE(listed(3007.4743928910593 / 20));        // five calls a tick
  EXPECT_TRUE(listed(3007.4743928910593 / 25));        // 6, 7, 6, 6: 120.30 BPM
  for (double c : choices) {
    EXPECT_GE(c, 100);
    EXPECT_LE(c, 160);
    const uint32_t packed = tempo::fit_bpm(c, 4, 4, 1);
    EXPECT_EQ(packed >> 24, 1u);
    EXPECT_NEAR(tempo::packed_bpm(packed, 4), c, 1e-9) << c;
  }
  // A beat of three ticks allows no four-tick cycle.
  for (double c : tempo::tempo_choices(4, 3, 60, 300))
    EXPECT_NE((tempo::fit_bpm(c, 4, 3, 1) >> 12) & 0xF, 4u) << c;
}

}  // namespace
