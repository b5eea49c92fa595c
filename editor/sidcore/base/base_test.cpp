#include "sidcore/base/clamp.h"
#include "sidcore/base/result.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(SafeClamp, CrossedBoundsNeverMisbehave) {
  struct Case { int v, lo, hi, want; };
  const Case cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10},
      {5, 8, 2, 2},  {0, 8, 2, 2},   {9, 8, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_clamp(c.v, c.lo, c.hi), c.want) << c.v;
}

TEST(ResultType, CarriesTheWholeSentence) {
  auto refuse = []() -> Result<int> { return fail("the song holds 64 instruments, the most it can"); };
  auto r = refuse();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the song holds 64 instruments, the most it can");
}

}  // namespace
}  // namespace morvane
