// Envelope timing measured in cycles on the state the interface reads.

#include "csrc/sidchip/envelope.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstdlib>
#include <map>

namespace sidchip::test {
namespace {

// Cycles of one rate period (the LFSR's steps plus the match and reset cycles).
constexpr std::array<long, 16> kPeriod = {9,    32,   63,   95,   149,  220,   267,   313,
                                          392,  977,  1954, 3126, 3907, 11720, 19532, 31251};

// A chip whose voice 1 envelope has released to 0 (no sampling: only the silent clock is used).
Chip quiet_chip() {
  Chip chip = make_chip(0, 0.0);
  sid_write(chip.get(), 6, 0x00);
  sid_clock_silent(chip.get(), 200000);
  return chip;
}

// Clocks in steps of `step` cycles until `done` holds; returns the cycles clocked (or -1 past `limit`).
template <class Done>
long cycles_until(sid_chip* chip, long step, long limit, Done done) {
  long cycles = 0;
  while (!done()) {
    if (cycles > limit) return -1;
    sid_clock_silent(chip, static_cast<int>(step));
    cycles += step;
  }
  return cycles;
}

TEST(Envelope, AttackReachesFullLevelIn255RatePeriodsForEveryRate) {
  for (int rate = 0; rate < 16; ++rate) {
    Chip chip = quiet_chip();
    sid_write(chip.get(), 5, rate << 4);
    sid_write(chip.get(), 6, 0xF0);
    sid_write(chip.get(), 4, 0x01);
    const long expected = 255 * kPeriod[rate];
    const long step = std::max(1L, kPeriod[rate] / 16);
    const long t = cycles_until(chip.get(), step, 2 * expected, [&] { return sid_voice_env3(chip.get(), 0) == 0xFF; });
    EXPECT_NEAR(t, expected, expected * 0.01) << "attack rate " << rate;
  }
}

TEST(Envelope, DecayToZeroTakes756RatePeriodsForEveryRate) {
  for (int rate = 0; rate < 16; ++rate) {
    Chip chip = quiet_chip();
    sid_write(chip.get(), 5, rate);  // attack 0, so the decay starts quickly
    sid_write(chip.get(), 6, 0x00);
    sid_write(chip.get(), 4, 0x01);
    ASSERT_GT(cycles_until(chip.get(), 1, 5000, [&] { return sid_voice_env3(chip.get(), 0) == 0xFF; }), 0);
    // 162 steps at period 1, 39 at 2, 28 at 4, 12 at 8, 8 at 16 and 6 at 30.
    const long expected = 756 * kPeriod[rate];
    const long step = std::max(1L, kPeriod[rate] / 16);
    const long t = cycles_until(chip.get(), step, 2 * expected, [&] { return sid_voice_env3(chip.get(), 0) == 0; });
    EXPECT_NEAR(t, expected, expected * 0.01) << "decay rate " << rate;
    EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 1);
  }
}

// Cycles each counter value lasted, cycle by cycle, until the counter reaches `last`.
std::map<int, long> step_lengths(sid_chip* chip, int last, long limit) {
  std::map<int, long> length;
  for (long c = 0; c < limit && sid_voice_env3(chip, 0) != last; ++c) {
    sid_clock_silent(chip, 1);
    ++length[sid_voice_env3(chip, 0)];
  }
  return length;
}

TEST(Envelope, DecayAndReleaseSlowAtTheExponentialLevelsButAttackDoesNot) {
  Chip chip = quiet_chip();
  sid_write(chip.get(), 5, 0x00);
  sid_write(chip.get(), 6, 0x00);
  sid_write(chip.get(), 4, 0x01);
  const auto attack = step_lengths(chip.get(), 0xFF, 10000);
  for (int level = 2; level < 0xFF; ++level) EXPECT_EQ(attack.at(level), 9) << "attack at " << level;

  const auto decay = step_lengths(chip.get(), 0, 10000);
  // Level v lasts while the counter reads v: the multiplier set on reaching a threshold applies below it.
  const struct {
    int from, to;
    long cycles;
  } bands[] = {{0xFE, 0x5E, 9}, {0x5C, 0x37, 18}, {0x35, 0x1B, 36}, {0x19, 0x0F, 72}, {0x0D, 0x07, 144}, {0x05, 0x01, 270}};
  for (const auto& band : bands)
    for (int level = band.to; level <= band.from; ++level) EXPECT_EQ(decay.at(level), band.cycles) << "decay at " << level;

  // Release from the attack's peak follows the same bands.
  sid_write(chip.get(), 4, 0x01);  // still gated; gate off then on restarts from 0
  sid_write(chip.get(), 4, 0x00);
  sid_write(chip.get(), 4, 0x01);
  ASSERT_GT(cycles_until(chip.get(), 1, 5000, [&] { return sid_voice_env3(chip.get(), 0) == 0xFF; }), 0);
  sid_write(chip.get(), 4, 0x00);
  const auto release = step_lengths(chip.get(), 0, 10000);
  EXPECT_EQ(release.at(0x80), 9);
  EXPECT_EQ(release.at(0x40), 18);
  EXPECT_EQ(release.at(0x03), 270);
  EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 2);
}

TEST(Envelope, DecayStopsAtTheSustainLevelWhileGated) {
  Chip chip = quiet_chip();
  sid_write(chip.get(), 5, 0x00);
  sid_write(chip.get(), 6, 0x80);
  sid_write(chip.get(), 4, 0x01);
  EXPECT_EQ(sid_voice_sustain(chip.get(), 0), 0x88);
  sid_clock_silent(chip.get(), 20000);
  EXPECT_EQ(sid_voice_env3(chip.get(), 0), 0x88);
  sid_clock_silent(chip.get(), 100000);
  EXPECT_EQ(sid_voice_env3(chip.get(), 0), 0x88);
  EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 1);
}

TEST(Envelope, GateOffDuringAttackReleasesWithoutDecay) {
  Chip chip = quiet_chip();
  sid_write(chip.get(), 5, 0x20);  // attack 2: 63 cycles a step
  sid_write(chip.get(), 6, 0xF0);
  sid_write(chip.get(), 4, 0x01);
  sid_clock_silent(chip.get(), 63 * 100);
  const int peak = sid_voice_env3(chip.get(), 0);
  EXPECT_GT(peak, 80);
  EXPECT_LT(peak, 0xFF);
  sid_write(chip.get(), 4, 0x00);
  bool saw_decay = false;
  int last = peak;
  for (int c = 0; c < 200000 && sid_voice_env3(chip.get(), 0) != 0; ++c) {
    sid_clock_silent(chip.get(), 1);
    saw_decay |= sid_voice_env_state(chip.get(), 0) == 1;
    EXPECT_LE(sid_voice_env3(chip.get(), 0), last + 1);
    last = sid_voice_env3(chip.get(), 0);
  }
  EXPECT_FALSE(saw_decay);
  EXPECT_EQ(sid_voice_env3(chip.get(), 0), 0);
  EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 2);

  // Gate on again from 0 in release restarts the attack.
  sid_write(chip.get(), 4, 0x01);
  sid_clock_silent(chip.get(), 63 * 10);
  EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 0);
  EXPECT_GE(sid_voice_env3(chip.get(), 0), 8);
}

TEST(Envelope, RateWrittenBelowTheCountersPositionWaitsForTheWholeLfsrCycle) {
  Chip chip = quiet_chip();
  sid_write(chip.get(), 5, 0xF0);  // attack 15: the LFSR runs 31,250 steps before it matches
  sid_write(chip.get(), 6, 0xF0);
  sid_write(chip.get(), 4, 0x01);
  sid_clock_silent(chip.get(), 10);
  sid_voice_env_reset(chip.get(), 0);  // the LFSR restarts at 0x7FFF here
  sid_clock_silent(chip.get(), 20000);
  const int before = sid_voice_env3(chip.get(), 0);
  sid_write(chip.get(), 5, 0x00);  // attack 0 matches 8 steps after 0x7FFF, long passed
  long wait = 0;
  while (sid_voice_env3(chip.get(), 0) == before && wait < 40000) {
    sid_clock_silent(chip.get(), 1);
    ++wait;
  }
  // The remaining 12,767 steps of the 32,767-step cycle, then 8 steps and the pipeline.
  EXPECT_GE(wait, 32767 - 20000 + 8);
  EXPECT_LE(wait, 32767 - 20000 + 8 + 6);

  // After that the attack steps every 9 cycles.
  const int now = sid_voice_env3(chip.get(), 0);
  sid_clock_silent(chip.get(), 90);
  EXPECT_EQ(sid_voice_env3(chip.get(), 0), now + 10);
}

TEST(Envelope, ResetKeepsTheCounterAndReleases) {
  Chip chip = quiet_chip();
  sid_write(chip.get(), 5, 0x00);
  sid_write(chip.get(), 6, 0xA0);
  sid_write(chip.get(), 4, 0x01);
  sid_clock_silent(chip.get(), 20000);
  ASSERT_EQ(sid_voice_env3(chip.get(), 0), 0xAA);
  sid_reset(chip.get());
  sid_clock_silent(chip.get(), 1);
  EXPECT_EQ(sid_voice_env3(chip.get(), 0), 0xAA);
  EXPECT_EQ(sid_voice_env_state(chip.get(), 0), 2);
  EXPECT_EQ(sid_voice_sustain(chip.get(), 0), 0);
}

TEST(Envelope, RateCounterTablesCoverTheWholeCycle) {
  const lfsr15::Tables& t = lfsr15::tables();
  EXPECT_EQ(t.step[0], lfsr15::kUnreachable);
  for (uint32_t v = 1; v < 0x8000; ++v) {
    ASSERT_NE(t.step[v], lfsr15::kUnreachable) << v;
    ASSERT_EQ(t.value[t.step[v]], v);
  }
  for (int i = 0; i < lfsr15::kPeriod; ++i) {
    const uint16_t v = t.value[i];
    const auto next = static_cast<uint16_t>((v >> 1) | (((v ^ (v >> 1)) & 1u) << 14));
    ASSERT_EQ(next, t.value[(i + 1) % lfsr15::kPeriod]) << i;
  }
}

// The chip's loop counts idle clocks and applies them at once; after each run the whole state must
// equal that of an envelope clocked cycle by cycle, whatever the registers and wherever runs end.
TEST(Envelope, CountedIdleClocksMatchClockingEveryCycle) {
  AdsrEnvelope plain, counted;
  uint32_t seed = 11;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t run = next() % (step % 7 == 0 ? 4000 : 40);
    for (uint32_t c = 0; c < run; ++c) {
      plain.clock();
      counted.tick();
    }
    counted.end_run();
    ASSERT_EQ(counted.snapshot(), plain.snapshot()) << "step " << step;
    const uint32_t r = next();
    switch (r % 6) {
      case 0: case 1: plain.write_gate(r & 0x100); counted.write_gate(r & 0x100); break;
      case 2: plain.write_attack_decay(static_cast<uint8_t>(r >> 9)); counted.write_attack_decay(static_cast<uint8_t>(r >> 9)); break;
      case 3: plain.write_sustain_release(static_cast<uint8_t>(r >> 9)); counted.write_sustain_release(static_cast<uint8_t>(r >> 9)); break;
      case 4: if ((r >> 9) % 8 == 0) { plain.restart_rate_counter(); counted.restart_rate_counter(); } break;
      default: if ((r >> 9) % 50 == 0) { plain.reset(); counted.reset(); } break;
    }
  }
}

// Held at sustain (or run down to 0) the envelope freezes once its state repeats and is brought up
// to date only at the end of a run; runs of every length, counted clocks skipped in blocks as the
// chip's loop does, and writes that change nothing must leave it exactly where clocking every cycle
// would.
TEST(Envelope, FrozenHoldsMatchClockingEveryCycle) {
  const uint8_t settings[][2] = {{0x00, 0xF0}, {0x09, 0xF0}, {0x00, 0x80}, {0x11, 0x3A}, {0x20, 0x00},
                                 {0x0F, 0x5F}, {0x00, 0x1F}, {0x31, 0xA4}};
  for (const auto& adsr : settings) {
    SCOPED_TRACE(::testing::Message() << "AD " << int{adsr[0]} << " SR " << int{adsr[1]});
    AdsrEnvelope plain, counted;
    for (AdsrEnvelope* e : {&plain, &counted}) {
      e->write_attack_decay(adsr[0]);
      e->write_sustain_release(adsr[1]);
      e->write_gate(true);
    }
    uint32_t seed = adsr[0] * 257u + adsr[1];
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int step = 0; step < 400; ++step) {
      const uint32_t run = next() % (step % 5 == 0 ? 200000 : 3000);
      for (uint32_t c = 0; c < run;) {
        const uint32_t m = std::min(run - c, counted.idle_left());
        if (m == 0) {
          counted.tick();
          plain.clock();
          ++c;
          continue;
        }
        const uint8_t held = counted.counter();
        counted.skip_idle(m);
        for (uint32_t i = 0; i < m; ++i) plain.clock();
        ASSERT_EQ(plain.counter(), held) << "the counter moved through counted clocks, step " << step;
        c += m;
      }
      counted.end_run();
      ASSERT_EQ(counted.snapshot(), plain.snapshot()) << "step " << step;
      const uint32_t r = next();
      switch (r % 8) {
        case 0: plain.write_gate(r & 0x100); counted.write_gate(r & 0x100); break;
        case 1: plain.write_attack_decay(adsr[0]); counted.write_attack_decay(adsr[0]); break;
        case 2: plain.write_sustain_release(adsr[1]); counted.write_sustain_release(adsr[1]); break;
        case 3: if ((r >> 9) % 4 == 0) { plain.restart_rate_counter(); counted.restart_rate_counter(); } break;
        case 4: if ((r >> 9) % 3 == 0) { plain.write_gate(true); counted.write_gate(true); } break;
        default: break;
      }
    }
  }
}

TEST(Envelope, RateTableValuesAreTheLfsrAfterEachPeriodsSteps) {
  for (int rate = 0; rate < 16; ++rate) {
    uint16_t lfsr = 0x7FFF;
    for (long i = 0; i < kPeriod[rate] - 1; ++i) lfsr = static_cast<uint16_t>((lfsr >> 1) | (((lfsr ^ (lfsr >> 1)) & 1u) << 14));
    EXPECT_EQ(lfsr, AdsrEnvelope::kRateTable[rate]) << "rate " << rate;
  }
}

}  // namespace
}  // namespace sidchip::test
