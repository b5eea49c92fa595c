#include "sidcore/render/analysis/take_heard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace takeheard;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

HeardTable unheard() {
  HeardTable t;
  for (auto& r : t.live) r.fill(kNaN);
  t.song.fill(kNaN);
  return t;
}

TEST(TakeHeard, DefaultRows) {
  const std::array<float, 9> want = {0.6f, 3.0937867f, 5.5875735f, 8.081361f, 10.575148f,
                                     13.068934f, 15.562721f, 18.056509f, 20.550295f};
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(live_default_row(0)[k], want[k], 2e-6f);
  EXPECT_EQ(live_default_row(4), (std::array<float, 9>{}));
  // A table never heard: the default rows and song values.
  const HeardTable t = fill_table(unheard(), {});
  EXPECT_EQ(t.live[2], live_default_row(2));
  EXPECT_EQ(t.live[4], live_default_row(4));
  EXPECT_EQ(t.song, (std::array<float, 5>{33.85861f, 0.6f, 0.0f, 0.6f, 0.6f}));
}

TEST(TakeHeard, NoteStartDefaultFollowsThePlayer) {
  struct Case {
    PlayerSettings s;
    float want;
  };
  const Case cases[] = {
      {{1, 0, false, 0}, 33.85861f},
      {{4, 1, false, 0}, 33.85861f},                        // mode 1: one call a frame
      {{4, 0, false, 0}, 0.6f + 19.950294f / 4},            // four calls a frame
      {{4, 0, true, 0}, 0.6f + 19.950294f / 4 * 2},         // plus one buffered call period
      {{4, 0, true, 1}, 0.6f + 19.950294f / 4},             // buffer form 1 adds nothing
      {{1, 1, true, 0}, 33.85861f + 19.950294f},
  };
  for (const Case& c : cases) EXPECT_NEAR(song_default(0, c.s), c.want, 1e-4f);
}

TEST(TakeHeard, GapsTakeTheNearestHeardEntry) {
  HeardTable m = unheard();
  m.live[0][3] = 7.0f;  // heard only at position 3: everywhere 7
  m.live[1][2] = 2.0f;  // heard at 2 and 6: 0-5 take 2's value, 6-8 take 6's
  m.live[1][6] = 6.0f;
  m.live[2][4] = kInf;  // an infinity is not heard either
  m.live[2][8] = 1.0f;
  m.song[1] = 4.5f;
  const HeardTable t = fill_table(m, {});
  EXPECT_EQ(t.live[0], (std::array<float, 9>{7, 7, 7, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(t.live[1], (std::array<float, 9>{2, 2, 2, 2, 2, 2, 6, 6, 6}));
  EXPECT_EQ(t.live[2], (std::array<float, 9>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(t.song[1], 4.5f);
  for (const auto& r : t.live)
    for (float v : r) EXPECT_TRUE(std::isfinite(v));
}

TEST(TakeHeard, MediansAndQuartile) {
  EXPECT_TRUE(std::isnan(median({})));
  EXPECT_TRUE(std::isnan(lower_quartile({})));
  EXPECT_EQ(median({5, 1, 3, 2}), 3.0f);   // index 2 of 1 2 3 5
  EXPECT_EQ(lower_quartile({5, 1, 3, 2, 9, 8, 7, 6}), 3.0f);
  EXPECT_EQ(median({-0.0f, 0.0f}), 0.0f);  // total order: -0 before +0
  EXPECT_TRUE(std::signbit(median({0.0f, -0.0f, -0.0f})));
}

TEST(TakeHeard, FirstDivergence) {
  const History a = {{100, 1}, {500, 2}, {900, 3}};
  History b = a;
  EXPECT_FALSE(first_divergence(a, b, 0));
  b[2].second = 4;  // differs from cycle 900
  ASSERT_TRUE(first_divergence(a, b, 200));
  EXPECT_FLOAT_EQ(*first_divergence(a, b, 200), float(700 * 1000.0 / 985248.6111111111));
  // Only one run has a state at 100.
  const History late = {{300, 1}, {500, 2}, {900, 3}};
  ASSERT_TRUE(first_divergence(a, late, 0));
  EXPECT_FLOAT_EQ(*first_divergence(a, late, 0), float(100 * 1000.0 / 985248.6111111111));
  // From 500 on they agree: the earlier difference is before the start.
  EXPECT_FALSE(first_divergence(a, late, 500));
}

TEST(TakeHeard, ReleaseDelayFromTheGateHistory) {
  const History gates = {{0, 0x41}, {1000, 0x40}, {5000, 0x41}, {60000, 0x40}, {200000, 0x40}};
  // Window from 2000: the gate was off before it (1000), opens at 5000, closes at 60000.
  ASSERT_TRUE(release_delay(gates, 2000, 59000));
  EXPECT_FLOAT_EQ(*release_delay(gates, 2000, 59000), float(1000 * 1000.0 / 985248.6111111111));
  // The window closes 58,968 cycles after the release: a close later than that is not this one.
  EXPECT_FALSE(release_delay(gates, 2000, 1000));
  EXPECT_FALSE(release_delay({}, 0, 0));
}

TEST(TakeHeard, DigestIsSipHash13WithZeroKeys) {
  // Judged by CPython's own SipHash-1-3 (PYTHONHASHSEED=0 zeroes its keys) over the same
  // length-prefixed bytes.
  EXPECT_EQ(digest({}), 13646096770106105413ull);
  EXPECT_EQ(digest({'a', 'b', 'c'}), 5378393838603134665ull);
  const std::string s = "morvane heard table, 33 bytes..";
  EXPECT_EQ(digest(std::vector<uint8_t>(s.begin(), s.end())), 14817211612964173356ull);
}

}  // namespace
