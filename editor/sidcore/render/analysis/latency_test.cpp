#include "sidcore/render/analysis/latency.h"

#include "csrc/sidchip/sidchip.h"

#include <gtest/gtest.h>

namespace {

TEST(Latency, ClockChunks) {
  EXPECT_EQ(onsets::clock_chunk(44100), 91464u);
  EXPECT_EQ(onsets::clock_chunk(48000), 84033u);
  EXPECT_EQ(onsets::clock_chunk(0), 4033605312u);
}

TEST(Latency, SettlingLeavesEveryEnvelopeAtZero) {
  sid_chip* chip = sid_create();
  ASSERT_NE(chip, nullptr);
  ASSERT_EQ(sid_set_sampling(chip, 985248.6111111111, 44100, 1), 0);
  onsets::settle_chip(chip, 0);  // chunk 0 runs as 1: slow but the same
  for (int v = 0; v < 3; ++v) EXPECT_EQ(sid_voice_env3(chip, v), 0);
  sid_destroy(chip);
}

TEST(Latency, MeasuredOncePerRate) {
  EXPECT_FALSE(onsets::cached_latency(44100));
  const float a = onsets::output_latency(44100, 0, 0);
  // The chip and its resampler delay a step by a fraction of a millisecond, never ahead of it.
  EXPECT_GT(a, 0.0f);
  EXPECT_LT(a, 2.0f);
  ASSERT_TRUE(onsets::cached_latency(44100));
  EXPECT_EQ(*onsets::cached_latency(44100), a);
  // The second ask is the cached value, whatever chip it names.
  EXPECT_EQ(onsets::output_latency(44100, 1, 1), a);
  const float b = onsets::output_latency(48000, 1, 0);
  EXPECT_GT(b, 0.0f);
  EXPECT_LT(b, 2.0f);
  EXPECT_FALSE(onsets::cached_latency(96000));
}

}  // namespace
