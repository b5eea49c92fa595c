// The note start's load of the default gate timer: above the tick code where the code between
// leaves it in reach of the branch, else in line (as a song whose order lists, sequence forms
// and effects lengthen that code may need). Both forms play alike.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

TEST(PlayerGateDefault, TheInLineFormPlaysWhatTheBranchedFormPlays) {
  // instrument 0 leaves the gate timer to the song's default (2), instrument 1 sets 3
  pack3::Packed p = plain_two_instruments({0x81, 0xA0, 0x30, 0xA1, 0x34, 0xA0, 0x37, 0xA1, 0x3C, 0x00});
  p.instrument_columns.ins_gt = {0, 3};
  p.axes.HR = 1;
  p.hr_ad = 0x0F;
  Machine branched = must_build(p);
  Machine in_line = must_build(p, {{"GT_REACH", 0}});
  EXPECT_EQ(code_bytes(in_line), code_bytes(branched) + 3);  // bne and lda in place of beq
  const auto a = calls_of(branched, 80), b = calls_of(in_line, 80);
  EXPECT_EQ(a, b);
  // each instrument's gate timer in force after its note's start: the default's 2, then 3
  for (Machine* m : {&branched, &in_line}) {
    ASSERT_TRUE(m->init());
    std::vector<int> gt;
    for (int f = 0; f < 40; ++f) {
      ASSERT_TRUE(m->play());
      if (gt.empty() || gt.back() != m->peek("v_gt")) gt.push_back(m->peek("v_gt"));
    }
    EXPECT_EQ(std::vector<int>(gt.begin(), gt.begin() + std::min<size_t>(gt.size(), 2)), (std::vector<int>{2, 3}));
  }
}

}  // namespace
}  // namespace player::testing
