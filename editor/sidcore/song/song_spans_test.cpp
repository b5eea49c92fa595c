// Visible spans: the later-placed clip plays where clips overlap.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"
#include "sidcore/song/song_testing.h"

namespace {


using song_testing::clip;
using song_testing::song_with_patterns;

}  // namespace

TEST(VisibleSpans, Cases) {
  struct Case {
    const char* what;
    std::vector<ClipInst> clips;  // voice 2, in placement order; pattern 0 has 32 steps
    std::vector<VisibleSpan> spans;
  };
  // Clips read start, pattern, length, offset; spans read clip index, tick, offset, length. In the
  // first case length 0 means the rest of the pattern, 32 - 4 = 28. In the second, clip 1 hides
  // ticks 10 to 13, and clip 0 resumes at tick 14 with offset 14, as if it had run on underneath.
  const std::vector<Case> cases{
      {"one clip alone", {clip(8, 0, 0, 4)}, {{0, 8, 4, 28}}},
      {"a later clip inside an earlier one splits it",
       {clip(0, 0, 32), clip(10, 0, 4, 2)},
       {{0, 0, 0, 10}, {1, 10, 2, 4}, {0, 14, 14, 18}}},
      {"an earlier clip inside a later one plays nothing", {clip(10, 0, 4), clip(0, 0, 32)},
       {{1, 0, 0, 32}}},
      {"touching clips both play whole", {clip(0, 0, 16), clip(16, 0, 16, 3)},
       {{0, 0, 0, 16}, {1, 16, 3, 16}}},
      {"a later clip hides the earlier one's head", {clip(0, 0, 16), clip(0, 0, 8, 20)},
       {{1, 0, 20, 8}, {0, 8, 8, 8}}},
      {"three layers", {clip(0, 0, 30), clip(5, 0, 10), clip(12, 0, 10)},
       {{0, 0, 0, 5}, {1, 5, 0, 7}, {2, 12, 0, 10}, {0, 22, 22, 8}}},
      {"len 0 at the pattern's end covers nothing", {clip(0, 0, 20), clip(4, 0, 0, 32)},
       {{0, 0, 0, 20}}},
      {"len 0 on a missing pattern covers nothing", {clip(0, 0, 20), clip(4, 7)},
       {{0, 0, 0, 20}}},
      {"len above 0 plays past the pattern and on a missing one",
       {clip(0, 0, 40, 30), clip(100, 7, 3)},
       {{0, 0, 30, 40}, {1, 100, 0, 3}}},
  };
  for (const Case& c : cases) {
    Song s = song_with_patterns({32});
    s.arrangement[2] = c.clips;
    EXPECT_EQ(s.visible_spans(2), c.spans) << c.what;
  }
}

TEST(VisibleSpans, KeptClipsAndOtherVoicesNeverAppear) {
  Song s = song_with_patterns({16});
  s.kept = {clip(0, 0)};
  s.arrangement[0] = {clip(0, 0)};
  EXPECT_TRUE(s.visible_spans(1).empty());
  EXPECT_TRUE(s.visible_spans(3).empty());
  // The clip has length 0, so its span takes the pattern's 16 steps.
  EXPECT_EQ(s.visible_spans(0), (std::vector<VisibleSpan>{{0, 0, 0, 16}}));
}

TEST(VisibleSpans, AddCoveredMergesOverlapsAndTouches) {
  CoveredTicks c;
  song::add_covered(c, {10, 20});
  song::add_covered(c, {30, 40});
  EXPECT_EQ(c, (CoveredTicks{{10, 20}, {30, 40}}));
  song::add_covered(c, {0, 5});
  EXPECT_EQ(c, (CoveredTicks{{0, 5}, {10, 20}, {30, 40}}));
  // An interval's end is exclusive, but one that starts exactly at another's end still joins it,
  // so no zero-width gap is left.
  song::add_covered(c, {20, 30});  // touches both neighbours
  EXPECT_EQ(c, (CoveredTicks{{0, 5}, {10, 40}}));
  // Overlaps both intervals, so the merge runs on through the list: 0 to 5 grows to 12, then
  // reaches 10 and grows to 40.
  song::add_covered(c, {3, 12});
  EXPECT_EQ(c, (CoveredTicks{{0, 40}}));
  // An interval already inside another must not shrink it; the merge keeps the larger end, 40
  // rather than 2.
  song::add_covered(c, {1, 2});
  EXPECT_EQ(c, (CoveredTicks{{0, 40}}));
}
