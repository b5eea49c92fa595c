// The output path: output filter, dither, limiter, sample counts, capacity and the waveform tap.

#include "csrc/sidchip/output.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sidchip::test {
namespace {

TEST(Limiter, WorkedValues) {
  const struct {
    int64_t in;
    int out;
  } cases[] = {{0, 0},           {27999, 27999},   {-27999, -27999}, {28000, 28000},   {-28000, -28000},
               {30000, 29890},   {40000, 32705},   {-40000, -32706}, {100000, 32766},  {-100000, -32767},
               {1 << 30, 32767}, {-(1 << 30), -32768}};
  for (const auto& c : cases) EXPECT_EQ(limiter::clip(c.in), c.out) << c.in;
  int previous = limiter::clip(-200000);
  for (int64_t s = -200000; s <= 200000; s += 7) {
    const int v = limiter::clip(s);
    ASSERT_GE(v, previous) << s;
    previous = v;
  }
}

TEST(OutputFilter, CoefficientsAtThePalClock) {
  OutputFilter f;
  f.set_clock(kPal);
  EXPECT_EQ(f.low_coefficient(), 12);
  EXPECT_EQ(f.high_coefficient(), 1);
}

TEST(Dither, NoiseValuesAndWidths) {
  Dither d;
  EXPECT_EQ(d.mask(), 31u);
  EXPECT_EQ(d.centre(), 16u);
  for (int bad : {0, 9, -3}) {
    d.set_bits(bad);
    EXPECT_EQ(d.mask(), 31u);
    EXPECT_EQ(d.centre(), 16u);
  }
  // Reproduce the generator by hand: r - dLow with r in [-centre, mask - centre].
  for (int bits : {1, 2, 5, 8}) {
    Dither dither;
    dither.set_bits(bits);
    uint32_t state = 34653463;
    int32_t low = 0;
    std::set<int32_t> rs;
    for (int i = 0; i < 5000; ++i) {
      state = state * 1664525u + 1013904223u;
      const int32_t r = static_cast<int32_t>((state >> 20) & ((1u << bits) - 1)) - (1 << (bits - 1));
      int32_t dd = r - low;
      if (dd < 0) dd += 7;
      low += dd >> 3;
      rs.insert(r);
      ASSERT_EQ(dither.next(), r - low) << bits << " bits, sample " << i;
    }
    EXPECT_EQ(*rs.begin(), -(1 << (bits - 1)));
    EXPECT_EQ(*rs.rbegin(), (1 << (bits - 1)) - 1);
  }
}

TEST(OutputPath, SilentChipGivesOnlyTheDither) {
  // A chip with volume 0 settles to a constant: the dither (2 bits) stays within a few steps of it.
  Chip chip = make_chip(0);
  sid_clock_silent(chip.get(), 1);
  std::vector<double> x = render(chip.get(), 985248);
  const double settled = x[x.size() - 1];
  for (std::size_t i = x.size() - 4800; i < x.size(); ++i) ASSERT_NEAR(x[i], settled, 6.0);
}

TEST(OutputPath, SampleCountsAtTheOutputRate) {
  for (int resample : {1, 0}) {
    Chip chip = make_chip(0, 44100.0, resample);
    std::vector<int16_t> buffer(4096);
    EXPECT_LE(sid_clock(chip.get(), 91464, buffer.data(), 4096), 4096);
    long total = 0;
    for (int i = 0; i < 50; ++i) total += sid_clock(chip.get(), 19705, buffer.data(), 4096);
    EXPECT_NEAR(total, 44100.0 * 50 * 19705 / kPal, 2.0) << "resample " << resample;
  }
}

TEST(OutputPath, ClockNeverWritesPastItsCapacity) {
  Chip chip = make_chip(0);
  std::vector<int16_t> buffer(600, 0x5A5A);
  EXPECT_EQ(sid_clock(chip.get(), 20000, buffer.data(), 100), 100);
  for (std::size_t i = 100; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5A5A) << i;
  EXPECT_EQ(sid_clock(chip.get(), 20000, buffer.data(), 0), 0);
  EXPECT_EQ(sid_clock(chip.get(), 20000, buffer.data(), -5), 0);
  EXPECT_EQ(sid_clock(chip.get(), 20000, nullptr, 4096), 0);
  EXPECT_EQ(sid_clock(chip.get(), 0, buffer.data(), 4096), 0);
  // The cycles still ran: the accumulator moved as far as with room for every sample.
  Chip a = make_chip(0), b = make_chip(0);
  for (sid_chip* c : {a.get(), b.get()}) write_all(c, {{0, 0x34}, {1, 0x12}, {4, 0x20}});
  std::vector<int16_t> big(4096);
  sid_clock(a.get(), 30000, buffer.data(), 10);
  sid_clock(b.get(), 30000, big.data(), 4096);
  EXPECT_EQ(sid_voice_accumulator(a.get(), 0), sid_voice_accumulator(b.get(), 0));
}

TEST(OutputPath, WaveformTap) {
  Chip chip = make_chip(0);
  std::vector<int16_t> samples(4096), tap(4096, 1);
  // Waveform set but envelope 0 (released from its power-on 0xAA): the tap is 0.
  sid_clock_silent(chip.get(), 200000);
  ASSERT_EQ(sid_voice_env3(chip.get(), 1), 0);
  write_all(chip.get(), {{7, 0x00}, {8, 0x20}, {11, 0x20}, {24, 0x0F}});
  int n = sid_clock_wavtap(chip.get(), 10000, samples.data(), tap.data(), 1);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) ASSERT_EQ(tap[i], 0);
  // Gated sawtooth: the tap follows OSC3's top 8 bits, centred.
  write_all(chip.get(), {{12, 0x00}, {13, 0xF0}, {11, 0x21}});
  sid_clock_silent(chip.get(), 100);
  n = sid_clock_wavtap(chip.get(), 20000, samples.data(), tap.data(), 1);
  std::set<int16_t> values(tap.begin(), tap.begin() + n);
  EXPECT_GT(values.size(), 50u);
  for (int16_t v : values) ASSERT_EQ(v % 256, 0);
  EXPECT_LE(*values.begin(), -120 * 256);
  EXPECT_GE(*values.rbegin(), 120 * 256);
  // Waveform bits 0 when the call begins: tap 0 throughout.
  sid_write(chip.get(), 11, 0x01);
  n = sid_clock_wavtap(chip.get(), 5000, samples.data(), tap.data(), 1);
  for (int i = 0; i < n; ++i) ASSERT_EQ(tap[i], 0);
  // A voice outside 0 to 2, or a missing buffer, is refused without clocking.
  const uint32_t acc = sid_voice_accumulator(chip.get(), 1);
  for (int voice : {3, -1, 100}) EXPECT_EQ(sid_clock_wavtap(chip.get(), 5000, samples.data(), tap.data(), voice), 0);
  EXPECT_EQ(sid_clock_wavtap(chip.get(), 5000, samples.data(), nullptr, 0), 0);
  EXPECT_EQ(sid_voice_accumulator(chip.get(), 1), acc);
}

TEST(Sync, TargetsRestartWhenTheSourceTopBitRisesAndTestOrZeroFrequencyNeverSchedule) {
  Sid sid;
  sid.select_sampling(kPal, Sid::TwoPassSinc, 48000.0);
  // Voice 1 (index 0) syncs voice 2 (index 1).
  sid.write(0, 0x00);
  sid.write(1, 0x08);      // frequency 0x0800: top bit rises every 4096 cycles
  sid.write(7 + 1, 0x11);  // voice 2 much faster
  sid.write(7 + 4, 0x22);  // voice 2 saw with sync
  sid.write(4, 0x20);
  EXPECT_LT(sid.cycles_to_sync(), 4097u);
  int16_t buffer[4096];
  for (int k = 0; k < 8; ++k) {
    sid.clock(sid.cycles_to_sync(), buffer, 4096);
    EXPECT_LT(sid.voice(1).osc.accumulator(), 0x1100u) << "voice 2 restarted at sync " << k;
    EXPECT_TRUE(sid.voice(0).osc.top_bit_rising());
  }
  sid.write(4, 0x28);  // test bit on the source
  EXPECT_EQ(sid.cycles_to_sync(), uint32_t{INT32_MAX});
  sid.write(4, 0x20);
  sid.write(1, 0x00);  // frequency 0
  EXPECT_EQ(sid.cycles_to_sync(), uint32_t{INT32_MAX});
}

TEST(Model, UnknownModelOrSamplingRaisesAndKeepsTheChip) {
  Sid sid;
  sid.select_model(ChipModel::MOS6581);
  const auto dac = sid.waveform_dac();
  EXPECT_THROW(sid.select_model(static_cast<ChipModel>(3)), SidError);
  EXPECT_EQ(sid.model(), ChipModel::MOS6581);
  EXPECT_EQ(sid.scale(), 3);
  EXPECT_EQ(sid.waveform_dac(), dac);
  try {
    sid.select_model(static_cast<ChipModel>(0));
    FAIL();
  } catch (const SidError& e) {
    EXPECT_STREQ(e.what(), "Unknown chip type");
  }
  sid.select_sampling(kPal, Sid::ZeroOrder, 44100.0);
  const Resampler* before = sid.resampler();
  try {
    sid.select_sampling(kPal, 3, 44100.0);
    FAIL();
  } catch (const SidError& e) {
    EXPECT_STREQ(e.what(), "Unknown sampling method");
  }
  EXPECT_EQ(sid.resampler(), before);
}

}  // namespace
}  // namespace sidchip::test
