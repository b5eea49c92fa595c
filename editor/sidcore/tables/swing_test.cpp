#include "sidcore/tables/swing.h"
#include "sidcore/tables/split_loop.h"

#include <gtest/gtest.h>

namespace {

using pack3::swing_code;
using pack3::swing_lengths;

TEST(Swing, LengthsOfTheSwingWord) {
  struct Case {
    uint8_t speed;
    uint16_t swing;
    std::vector<uint32_t> want;
  } cases[] = {
      {6, 0x0000, {6}},
      {6, 0x0FFF, {6}},  // no count: no swing, whatever the fields hold
      {6, 0x2008, {6, 7}},
      {4, 0x5FFF, {11, 11, 11, 11}},
      {255, 0x1007, {6}},  // 255 + 7 in 8 bits, as the player's own word reads
      {0, 0x1000, {256}},
  };
  for (const Case& c : cases) EXPECT_EQ(swing_lengths(c.speed, c.swing), c.want) << c.swing;
}

TEST(Swing, CodeOfTickLengths) {
  EXPECT_EQ(swing_code({6, 7}, 6), 0x2008);
  EXPECT_EQ(swing_code({6}, 6), 0x1000);
  EXPECT_EQ(swing_code({13, 6, 6, 7}, 6), 0x4000 | 7 | (1 << 9));
  EXPECT_EQ(swing_code({6, 14}, 6), std::nullopt);
  EXPECT_EQ(swing_code({5, 6}, 6), std::nullopt);
  EXPECT_EQ(swing_code({6, 6, 6, 6, 6}, 6), std::nullopt);
  EXPECT_EQ(swing_code({}, 6), std::nullopt);
}

TEST(Swing, CodeReadsBackToItsLengths) {
  const std::vector<std::vector<uint32_t>> patterns = {
      {3}, {3, 10}, {4, 5, 6}, {9, 3, 3, 8}, {10, 10, 10, 10}};
  for (const auto& p : patterns) {
    const auto code = swing_code(p, 3);
    ASSERT_TRUE(code);
    EXPECT_EQ(swing_lengths(3, *code), p);
  }
}

TEST(Swing, PlayerStepsAndTrueLengths) {
  const auto plain = pack3::swing_steps(6, 0);
  EXPECT_EQ(plain.count, 1);
  EXPECT_EQ(plain.minus1, (std::array<uint8_t, 4>{5, 5, 5, 5}));
  const auto two = pack3::swing_steps(6, 0x2008);
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.minus1, (std::array<uint8_t, 4>{5, 6, 0, 0}));
  EXPECT_EQ(pack3::swing_steps(3, 0x7000).count, 4);
  // The true lengths are never reduced modulo 256, so a checker sees a 262-frame tick as such.
  EXPECT_EQ(pack3::true_tick_lengths(255, 0x1007), (std::vector<uint32_t>{262}));
  EXPECT_EQ(pack3::true_tick_lengths(0, 0), (std::vector<uint32_t>{0}));
  EXPECT_EQ(pack3::true_tick_lengths(1, 0x2008), (std::vector<uint32_t>{1, 2}));
}

TEST(SplitLoopRows, KeepsLeadAndShortestPeriod) {
  using R = std::vector<int>;
  struct Case {
    R rows;
    std::size_t loop;
    R want;
    std::size_t want_loop;
  } cases[] = {
      {{}, 3, {}, 3},
      {{5, 5, 5}, 1, {5}, 0},
      {{1, 2, 3, 2, 3}, 1, {1, 2, 3}, 1},
      {{1, 2, 2, 2}, 3, {1, 2}, 1},  // the equal lead-in rows join a one-row loop
      {{1, 2, 3}, 9, {1, 2, 3}, 3},
  };
  for (const Case& c : cases) {
    auto [rows, loop] = pack3::split_loop_rows(c.rows, c.loop);
    EXPECT_EQ(rows, c.want);
    EXPECT_EQ(loop, c.want_loop);
  }
}

}  // namespace

namespace {

TEST(ResampleCost, SampledProgramsAndTheirCost) {
  using pack3::ProgramRow;
  // A program of one byte a row: 1 2 3 4 looping to row 0.
  const std::vector<uint8_t> ramp = {1, 2, 3, 4};
  EXPECT_EQ(pack3::resample_cost_bytes(ramp, 0, 1), 0u);
  // Sampled at 2: rows 1 3, looping; it plays 1 1 3 3 against 1 2 3 4: two differ.
  EXPECT_EQ(pack3::resample_cost_bytes(ramp, 0, 2), 2u);
  const std::vector<uint8_t> flat = {5, 5, 5, 5, 5};
  EXPECT_EQ(pack3::resample_cost_bytes(flat, 2, 3), 0u);
  const auto cands = pack3::step_candidates(ramp, 0, 1, 3);
  ASSERT_EQ(cands.size(), 3u);
  EXPECT_EQ(cands[0], (pack3::StepCandidate{4, 0}));
  EXPECT_EQ(cands[1], (pack3::StepCandidate{2, 2}));
  EXPECT_EQ(cands[2].rows, 2u);  // rows 1 and 4
  // Three-byte rows: an absent second byte differs from a present one.
  const std::vector<ProgramRow> rows = {{1, std::nullopt}, {1, 0}, {1, std::nullopt}, {1, 0}};
  EXPECT_EQ(pack3::split_loop_rows(rows, 0).first.size(), 2u);
  EXPECT_EQ(pack3::resample_cost(rows, 0, 2), 2u);
  EXPECT_TRUE(pack3::step_candidates(std::vector<uint8_t>{}, 0, 1, 2)[0] == (pack3::StepCandidate{0, 0}));
}

}  // namespace
