// The envelope model against the chip's rate and exponential tables.
#include <gtest/gtest.h>

#include "sidcore/render/envelope.h"

namespace envelope {
namespace {

TEST(Envelope, ExponentialPeriodsAndDecayTimes) {
  struct P {
    uint8_t level;
    uint32_t period;
  };
  for (const P& p : {P{255, 1}, P{94, 1}, P{93, 2}, P{55, 2}, P{54, 4}, P{27, 4}, P{26, 8}, P{15, 8},
                     P{14, 16}, P{7, 16}, P{6, 30}, P{0, 30}})
    EXPECT_EQ(exp_period(p.level), p.period) << int(p.level);
  // 162 levels at 1, 39 at 2, 28 at 4, 12 at 8, 8 at 16 and 6 at 30.
  EXPECT_EQ(decay_time(255, 0), 162u + 39 * 2 + 28 * 4 + 12 * 8 + 8 * 16 + 6 * 30);
  EXPECT_EQ(decay_time(10, 10), 0u);
  EXPECT_EQ(decay_time(5, 10), 0u);
  EXPECT_EQ(decay_time(94, 93), 1u);
}

TEST(Envelope, AttackDecayAndTheCounterWrap) {
  EnvelopeModel m;
  m.write(5, 0x00);  // attack and decay at 9 cycles a step
  m.write(6, 0x80);  // sustain 8 x 17
  ASSERT_TRUE(m.write(4, 0x41));
  EXPECT_EQ(m.advance(9 * 255 - 1), 254u);
  EXPECT_EQ(m.level, 254);
  EXPECT_EQ(m.advance(1), 1u);
  EXPECT_EQ(m.level, 255);
  EXPECT_EQ(m.state, kDecaySustain);
  m.advance(9 * decay_time(255, 136));
  EXPECT_EQ(m.level, 136);
  m.advance(1'000'000);  // holds at the sustain level
  EXPECT_EQ(m.level, 136);
  ASSERT_TRUE(m.write(4, 0x40));
  m.advance(9 * decay_time(136, 0) + 100'000);
  EXPECT_EQ(m.level, 0);
  EXPECT_FALSE(m.running);  // frozen at 0

  // A rate lowered below the counter waits for the 15-bit counter to wrap.
  EnvelopeModel w;
  w.write(5, 0xF0);
  w.write(4, 0x01);
  w.advance(1000);
  EXPECT_EQ(w.rate_counter, 1000u);
  w.write(5, 0x00);
  EXPECT_EQ(w.cycles_to_step(), 9u - 1000u + 32'767u);
  EXPECT_EQ(w.advance(9u - 1000u + 32'767u - 1), 0u);
  EXPECT_EQ(w.level, 0);
  EXPECT_EQ(w.advance(1), 1u);
  EXPECT_EQ(w.level, 1);
}

TEST(Envelope, FrameLevelsPerVoice) {
  // Voice 1: attack 2,295 cycles, decay to 136 within the frame; voice 2 no gate; voice 3 gated
  // with the slowest attack, one step at 31,251 cycles, in the second frame.
  const std::vector<std::vector<Write>> frames = {
      {{0, 5, 0x00}, {0, 6, 0x80}, {0, 4, 0x41}, {10, 19, 0xF0}, {10, 18, 0x11}}, {}};
  const auto levels = frame_levels(frames);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0], (std::array<uint8_t, 3>{136, 0, 0}));
  EXPECT_EQ(levels[1], (std::array<uint8_t, 3>{136, 0, 1}));
}

TEST(Envelope, SpreadOverPhases) {
  const std::vector<Write> writes = {{0, 5, 0x00}, {0, 6, 0xF0}, {1000, 4, 0x41}, {5000, 4, 0x40}};
  const std::vector<uint32_t> samples = {500, 1100, 2000, 4000};
  // One phase: the lowest and highest levels agree and so do each event's delays.
  const Spread one = spread(writes, 0, samples, 1, 0);
  EXPECT_EQ(one.lowest, one.highest);
  ASSERT_EQ(one.events.size(), 2u);
  for (const GateEvent& e : one.events) EXPECT_EQ(e.shortest, e.longest);
  EXPECT_EQ(one.events[0].cycle, 1000u);
  EXPECT_TRUE(one.events[0].gate);
  EXPECT_EQ(one.events[0].period, 9u);
  EXPECT_FALSE(one.events[1].gate);
  EXPECT_EQ(one.lowest[0], 0);
  EXPECT_EQ(one.lowest[3], 255);
  // Eight phases: the first step after the gate comes at different delays, within one period
  // plus a wrap of the counter.
  const Spread many = spread(writes, 0, samples, 8, 0);
  ASSERT_EQ(many.events.size(), 2u);
  EXPECT_LT(many.events[0].shortest, many.events[0].longest);
  EXPECT_LE(many.events[0].longest, 9u + 32'767u);
  for (std::size_t k = 0; k < samples.size(); ++k) EXPECT_LE(many.lowest[k], many.highest[k]) << k;
  // Writes to another voice leave this one alone.
  const Spread other = spread(writes, 1, samples, 2, 0);
  EXPECT_TRUE(other.events.empty());
  EXPECT_EQ(other.highest, (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace envelope
