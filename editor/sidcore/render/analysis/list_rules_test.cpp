/*
 * Checks the list rules on small hand-made lists whose entries carry their own index or id, so a
 * result shows which inputs were kept and in what order. Edge cases covered are empty lists,
 * refused locators, a voice out of range, non-finite values and signed zeros.
 */
#include "sidcore/render/analysis/list_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Byte 0 holds the entry's index, which `song_ticks` reads back; it is unique only up to 256
// entries.
std::vector<render::TickEntry> numbered(std::size_t n) {
  std::vector<render::TickEntry> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = {uint8_t(i), 0, 0, 0, 0, 0, 0, 0xEE};
  return t;
}

std::vector<int> song_ticks(const std::vector<render::TickEntry>& m) {
  std::vector<int> out;
  for (const auto& e : m) out.push_back(e[0]);
  return out;
}

TEST(ListRules, TickLengths) {
  EXPECT_EQ(render::tick_lengths({0, 3, 6, 10}), (std::vector<uint32_t>{3, 3, 4}));
  EXPECT_TRUE(render::tick_lengths({5}).empty());
  EXPECT_TRUE(render::tick_lengths({}).empty());
}

TEST(ListRules, LocatorTickMap) {
  const auto ticks = numbered(20);
  // T = A: the range once, then the end point's entry.
  auto once = render::locator_tick_map(ticks, 4, 4, 6, 6, 10);
  ASSERT_TRUE(once) << once.error();
  EXPECT_EQ(song_ticks(*once), (std::vector<int>{6, 7, 8, 9, 10}));
  // T = A + (loop_b - loop_r): a second pass from the loop point.
  auto twice = render::locator_tick_map(ticks, 4, 6, 6, 8, 10);
  ASSERT_TRUE(twice);
  EXPECT_EQ(song_ticks(*twice), (std::vector<int>{6, 7, 8, 9, 8, 9, 10}));
  // Refusals instead of reads past the list.
  EXPECT_EQ(render::locator_tick_map(ticks, 15, 15, 5, 5, 20).error(), "the song's ticks do not reach the end point");
  EXPECT_EQ(render::locator_tick_map(ticks, 4, 3, 6, 6, 10).error(), "the locators do not make a range to export");
  // `loop_b` 10 passes the early check, so the refusal comes from inside the loop: at i = 18 the
  // index is 6 + (18 - 4) = 20, one past the last entry.
  EXPECT_FALSE(render::locator_tick_map(ticks, 4, 30, 6, 6, 10));  // the second pass runs past the list
}

// `second_pass_events` needs only `timing` and `action`; `id` tells the survivors apart.
struct Ev {
  uint8_t timing;
  uint8_t action;
  int id;
};

TEST(ListRules, TakeHeardSelections) {
  // Id 2 goes for timing 2, ids 3 and 5 for odd timing with action 3. Id 4 has odd timing but
  // action 2, and ids 1 and 6 have action 3 but even timing, so they stay.
  const std::vector<Ev> evs = {{0, 3, 1}, {2, 0, 2}, {1, 3, 3}, {1, 2, 4}, {3, 3, 5}, {4, 3, 6}};
  std::vector<int> ids;
  for (const Ev& e : takeheard::second_pass_events(evs)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 4, 6}));
  const std::array<takeheard::FrequencyLog, 3> a = {takeheard::FrequencyLog{}, {{5, 1}, {50, 2}}, {}};
  const std::array<takeheard::FrequencyLog, 3> b = {takeheard::FrequencyLog{}, {{20, 1}, {8, 3}}, {}};
  // Cycle 8 equals the start and is kept, 5 is dropped, and 20 before 8 shows that the logs are
  // joined without sorting.
  EXPECT_EQ(takeheard::positions_from(a, b, 1, 8), (std::vector<uint64_t>{50, 20, 8}));
  EXPECT_TRUE(takeheard::positions_from(a, b, 3, 0).empty());
  EXPECT_EQ(takeheard::pairs_below_three({{5, 1}, {2, 7}, {0, 1}, {3, 0}}),
            (std::vector<std::pair<uint64_t, uint8_t>>{{2, 7}, {0, 1}}));
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  EXPECT_EQ(takeheard::finite_values({1, inf, 2, nan, -inf, 3}), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(takeheard::finite_values({nan, inf}).empty());
}

TEST(ListRules, TempoChoicesInTotalOrder) {
  std::vector<double> v = {120.5, -0.0, 90.0, 0.0, 120.5, 60.25};
  tempo::sort_choices(v);
  EXPECT_EQ(v[0], 0.0);
  // -0.0 and 0.0 compare equal, so only the sign bit can show which came first.
  EXPECT_TRUE(std::signbit(v[0]));
  EXPECT_FALSE(std::signbit(v[1]));
  EXPECT_EQ(v, (std::vector<double>{-0.0, 0.0, 60.25, 90.0, 120.5, 120.5}));
}

}  // namespace
