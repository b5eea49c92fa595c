/*
 * Runs the list helpers on small inputs whose results can be worked out by hand, including empty
 * input and the edges of each range. The tests share no data.
 */
#include "sidcore/tables/list_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(CountInClicks, BeatsBarsAndCalls) {
  std::vector<uint32_t> ticks;
  for (uint32_t i = 0; i < 40; ++i) ticks.push_back(6 * i);
  // Clicks are 4 ticks of 6 calls apart, so 24 frames at one call a frame; ticks 0 and 16 open the
  // two bars.
  auto c = lib::count_in_clicks(ticks, 0, 1, 4, 4, 0, 4, 8);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 8u);
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ((*c)[k].frame, 24 * k);
    EXPECT_EQ((*c)[k].bar_start, k == 0 || k == 4) << k;
  }
  auto two = lib::count_in_clicks(std::vector<uint32_t>{0, 7}, 0, 2, 1, 4, 1, 1, 1);
  ASSERT_TRUE(two);
  // Tick 1 stands at call 7, and 7 / 2 is frame 3 with call 1 left over; as beat 1 of 4 it starts
  // no bar.
  EXPECT_EQ((*two)[0], (lib::Click{3, 1, false}));
  // A click past the measured ticks is refused, not read.
  auto past = lib::count_in_clicks(ticks, 0, 1, 4, 4, 0, 4, 11);
  // Click 10 falls on tick 10 * 4 = 40, one past the last index, and fails the whole request.
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "the count-in needs tick 40, past the 40 measured");
  EXPECT_FALSE(lib::count_in_clicks(std::vector<uint32_t>{}, 0, 1, 1, 1, 0, 1, 1));
  EXPECT_TRUE(lib::count_in_clicks(std::vector<uint32_t>{}, 0, 1, 1, 1, 0, 1, 0)->empty());
}

TEST(FadeOut, LinearToSilence) {
  const std::vector<int16_t> four(4, 1000);
  EXPECT_EQ(render::fade_out(four, {}, 0, 4), (std::vector<int16_t>{1000, 750, 500, 250}));
  const std::vector<int16_t> a = {0, -1, 0}, b = {0, 1};
  // -1 * 2/3 rounds to -1, and below 1 * 1/2 rounds away from zero to 1; truncation would give 0
  // for both.
  EXPECT_EQ(render::fade_out(a, {}, 0, 3)[1], -1);
  EXPECT_EQ(render::fade_out(b, {}, 0, 2)[1], 1);
  const std::vector<int16_t> head = {1000, 1000}, tail = {1000, 1000};
  // The ramp runs on from the first span into the second, so where the buffer is split makes no
  // difference.
  EXPECT_EQ(render::fade_out(head, tail, 0, 4), render::fade_out(four, {}, 0, 4));
  const std::vector<int16_t> loud = {-32768};
  EXPECT_EQ(render::fade_out(loud, {}, 0, 1)[0], -32768);
}

TEST(SwmReaders, SequencesAndTempo) {
  using import::swm::SeqEntry;
  const std::vector<uint8_t> bytes = {0x85, 0x03, 0xA2, 0x04, 0x05, 0xFF, 0x02};
  auto s = import::swm::parse_sequence(bytes);
  // 0x85 - 0x90 is -11 and stays for all three patterns; the prefix 2 from 0xA2 reaches pattern 4
  // alone.
  EXPECT_EQ(s.entries, (std::vector<SeqEntry>{{-11, 3, std::nullopt}, {-11, 4, 2}, {-11, 5, std::nullopt}}));
  EXPECT_EQ(s.loop_pos, 2);
  // 0x90 sets the transpose back to 0, 0xC0 is skipped, and 0xFE ends the sequence before 0x07 is
  // read.
  const std::vector<uint8_t> reset = {0x85, 0x01, 0x90, 0xC0, 0x02, 0xFE, 0x07};
  auto r = import::swm::parse_sequence(reset);
  EXPECT_EQ(r.entries, (std::vector<SeqEntry>{{-11, 1, std::nullopt}, {0, 2, std::nullopt}}));
  EXPECT_EQ(r.loop_pos, 0);
  const std::vector<uint8_t> last = {0x01, 0xFF};
  EXPECT_EQ(import::swm::parse_sequence(last).loop_pos, 0);
  EXPECT_TRUE(import::swm::parse_sequence({}).entries.empty());
  EXPECT_EQ(import::swm::tempo_program(0x86, 0x05), (std::vector<uint8_t>{0x06}));
  EXPECT_EQ(import::swm::tempo_program(0x06, 0x85), (std::vector<uint8_t>{0x06, 0x05}));
}

}  // namespace
