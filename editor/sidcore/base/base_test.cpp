#include "sidcore/base/clamp.h"
#include "sidcore/base/result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(ResultType, ValuesErrorsAndVoid) {
  // A value and an error of the same type stay apart.
  Result<std::string> text = std::string("the value");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "the value");
  EXPECT_EQ(text->size(), 9u);
  EXPECT_EQ(text, std::string("the value"));
  Result<std::string> refused = fail("the value");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the value");
  EXPECT_NE(text, refused);
  EXPECT_EQ(refused.value_or("fallback"), "fallback");
  EXPECT_EQ(refused, fail("the value"));

  Result<void> done = {};
  EXPECT_TRUE(done.has_value());
  Result<void> not_done = fail("no room");
  ASSERT_FALSE(not_done);
  EXPECT_EQ(not_done.error(), "no room");

  // Another error type, and moving a value out.
  struct Why {
    int code = 0;
    bool operator==(const Why&) const = default;
  };
  Expected<std::vector<int>, Why> list = std::vector<int>{1, 2, 3};
  std::vector<int> taken = *std::move(list);
  EXPECT_EQ(taken.size(), 3u);
  Expected<std::vector<int>, Why> bad = unexpected(Why{7});
  EXPECT_EQ(bad.error().code, 7);
}

}  // namespace
}  // namespace morvane
