/*
 * Checks the flat-program helpers on small hand-made programs, where the expected rows, loop rows
 * and steps can be worked out by hand. Loop cutting comes first, because both the error count and
 * the table fit measure programs after that cut. The fit tests then cover what happens when a
 * budget is met, and the two ways of answering when it cannot be.
 */
#include "sidcore/import/goattracker/gt_flat.h"

#include <gtest/gtest.h>

namespace {

using import::FilterRow;
using import::FlatProgram;
using import::PulseRow;
using V = std::vector<uint8_t>;

TEST(FlatPrograms, SplitLoopRows) {
  struct Case {
    V rows;
    std::size_t loop;
    V want;
    std::size_t want_loop;
  };
  // A loop row at or past the row count means no loop: the last row holds, so 5 5 5 shrinks to one
  // row looping on itself, and a loop row of 10 on four rows comes back as 4.
  const std::vector<Case> cases = {
      {{5, 5, 5}, 3, {5}, 0},
      {{1, 2, 3, 2, 3, 2, 3}, 1, {1, 2, 3}, 1},
      {{1, 2, 2, 2}, 3, {1, 2}, 1},
      {{1, 2, 3, 4}, 4, {1, 2, 3, 4}, 4},
      {{7, 8, 7, 8, 7, 9}, 0, {7, 8, 7, 8, 7, 9}, 0},
      {{1, 2, 3, 4}, 10, {1, 2, 3, 4}, 4},
      {{}, 3, {}, 3},
  };
  for (const Case& c : cases) {
    auto [rows, loop] = import::split_loop_rows(c.rows, c.loop);
    EXPECT_EQ(rows, c.want);
    EXPECT_EQ(loop, c.want_loop);
  }
  // A control byte of 0 and no control byte are different filter rows.
  std::vector<FilterRow> f = {{16, 0, 0}, {16, 1, 0}};
  EXPECT_EQ(import::split_loop_rows(f, 2).first.size(), 2u);
}

TEST(FlatPrograms, SamplingError) {
  const V ramp = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(import::sampling_error(ramp, 6, 1), 0u);
  // Step 2 keeps 1 3 5 and plays 1 1 3 3 5 5, so frames 1, 3 and 5 differ.
  EXPECT_EQ(import::sampling_error(ramp, 6, 2), 3u);
  EXPECT_EQ(import::sampling_error(V{9}, 0, 7), 0u);
  EXPECT_EQ(import::sampling_error(V{4, 4, 4, 4}, 0, 3), 0u);
}

TEST(FlatPrograms, FitRaisesTheCheapestStep) {
  std::vector<FlatProgram<PulseRow>> progs = {{V(8, 3), 1, 8}, {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 8}};
  auto all = import::fit_flat_table(progs, 100, false);
  ASSERT_TRUE(all && *all);
  EXPECT_EQ(**all, (import::StepChoice{{1, 1}, {2, 1}}));
  // The sizes start at 1 + 8 rows. A coarser step cannot shrink the constant program, so the ramp
  // goes to step 2 and 1 + 4 meets the budget.
  auto fit = import::fit_flat_table(progs, 5, false);
  ASSERT_TRUE(fit && *fit) << fit.error();
  EXPECT_EQ((**fit).at(1), 1);
  EXPECT_EQ((**fit).at(2), 2);
  // Equal rates: the earlier program is raised first.
  std::vector<FlatProgram<PulseRow>> twins = {{{1, 2, 3, 4}, 1, 4}, {{1, 2, 3, 4}, 2, 4}};
  fit = import::fit_flat_table(twins, 6, false);
  ASSERT_TRUE(fit && *fit);
  EXPECT_EQ((**fit).at(1), 2);
  EXPECT_EQ((**fit).at(2), 1);
}

TEST(FlatPrograms, FitRefusesOrSaysItDoesNotFit) {
  std::vector<FlatProgram<PulseRow>> progs = {{V{5}, 1, 1}};
  EXPECT_EQ(import::fit_flat_table(progs, -1, false).error(),
            "flat table overflow: 1 rows at the coarsest sampling, budget -1");
  auto quiet = import::fit_flat_table(progs, -1, true);
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(*quiet);
  EXPECT_TRUE(import::fit_flat_table(std::vector<FlatProgram<PulseRow>>{}, -5, false).value()->empty());
}

}  // namespace
