// The flat interface: every entry, its fallbacks and its refusals.

#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sidchip::test {
namespace {

// Handles and voice numbers are checked before use, so each reader here is tried twice with voices
// 3, -1 and 1000: once on a null handle and once on a live chip. The noise fallback is 0x7FFFFF,
// which differs from the 0x3FFFFF a newly created chip reports, so the two can be told apart.
TEST(Interface, NullHandlesAndOutOfRangeVoicesGiveFallbacks) {
  sid_destroy(nullptr);
  EXPECT_EQ(sid_set_sampling(nullptr, kPal, 48000, 1), 1);
  sid_write(nullptr, 0, 1);
  sid_reset(nullptr);
  sid_clock_silent(nullptr, 100);
  int16_t buf[16];
  EXPECT_EQ(sid_clock(nullptr, 100, buf, 16), 0);
  Chip chip = make_chip(0);
  for (const sid_chip* c : {static_cast<const sid_chip*>(nullptr), static_cast<const sid_chip*>(chip.get())}) {
    for (int voice : {3, -1, 1000}) {
      EXPECT_EQ(sid_voice_env3(c, voice), 0);
      EXPECT_EQ(sid_voice_env_state(c, voice), 0);
      EXPECT_EQ(sid_voice_sustain(c, voice), 0);
      EXPECT_EQ(sid_voice_noise_lfsr(c, voice), 0x7FFFFFu);
      EXPECT_EQ(sid_voice_accumulator(c, voice), 0u);
      EXPECT_EQ(sid_voice_level(c, voice), 0.0f);
    }
  }
  // No result to check: the test passes if both calls return.
  sid_voice_env_reset(chip.get(), 3);
  sid_voice_env_reset(chip.get(), -1);
}

TEST(Interface, CreatedChipState) {
  Chip chip(sid_create());
  ASSERT_NE(chip, nullptr);
  // The handle is read as the Sid behind it, which lets the tests reach state the flat interface
  // has no entry for.
  const Sid& sid = *reinterpret_cast<const Sid*>(chip.get());
  EXPECT_EQ(sid.model(), ChipModel::MOS8580);
  EXPECT_EQ(sid.scale(), 5);
  EXPECT_EQ(sid.dac_leakage(), 1.0);
  // 31 is the five low bits set, in step with the scale of 5.
  EXPECT_EQ(sid.dither().mask(), 31u);
  EXPECT_EQ(sid.resampler(), nullptr);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(sid_voice_accumulator(chip.get(), v), 0x555555u);
    EXPECT_EQ(sid_voice_env_state(chip.get(), v), 2);
    EXPECT_EQ(sid_voice_noise_lfsr(chip.get(), v), 0x3FFFFFu);
  }
  // Without sampling the clock runs but delivers nothing.
  int16_t buf[64];
  EXPECT_EQ(sid_clock(chip.get(), 10000, buf, 64), 0);
}

// One numbering: a song file stores the model as a PSID header's model bits name it (1 the 6581,
// 2 the 8580), ChipModel carries those numbers, and the flat interface reads 1 as the 6581 and
// anything else as the 8580, so a stored value passes through it unchanged.
TEST(Interface, ChipModelNumberingAtTheEdges) {
  EXPECT_EQ(static_cast<int>(ChipModel::MOS6581), 1);
  EXPECT_EQ(static_cast<int>(ChipModel::MOS8580), 2);
  struct Case {
    int number;
    ChipModel model;
  };
  const Case cases[] = {{1, ChipModel::MOS6581}, {2, ChipModel::MOS8580}, {0, ChipModel::MOS8580},
                        {3, ChipModel::MOS8580}, {-1, ChipModel::MOS8580}, {255, ChipModel::MOS8580}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(chip_model_from(c.number), c.model);
    Chip chip(sid_create());
    ASSERT_NE(chip, nullptr);
    const Sid& sid = *reinterpret_cast<const Sid*>(chip.get());
    // From the other model, so the call has to change it.
    sid_set_chip_model(chip.get(), c.model == ChipModel::MOS6581 ? 2 : 1);
    // Guards the check below: if the chip already had the wanted model, a setter that did nothing
    // would pass.
    ASSERT_NE(sid.model(), c.model);
    sid_set_chip_model(chip.get(), c.number);
    EXPECT_EQ(sid.model(), c.model);
    EXPECT_EQ(sid.snapshot().model, c.model);
  }
  for (const ChipModel m : {ChipModel::MOS6581, ChipModel::MOS8580})
    EXPECT_EQ(chip_model_from(static_cast<int>(m)), m) << "a stored value read back names its model";
  // Data kept per model must not be shared between the two, so their slots have to differ.
  EXPECT_NE(model_slot(ChipModel::MOS6581), model_slot(ChipModel::MOS8580));
}

TEST(Interface, ModelDacFlagAndNoiseBitsSetters) {
  Chip chip = make_chip(1);
  const Sid& sid = *reinterpret_cast<const Sid*>(chip.get());
  EXPECT_EQ(sid.model(), ChipModel::MOS6581);
  // 7 is neither model number and falls to the 8580; the call after the check returns the chip to
  // the 6581, which the DAC checks need.
  sid_set_chip_model(chip.get(), 7);
  EXPECT_EQ(sid.model(), ChipModel::MOS8580);
  sid_set_chip_model(chip.get(), 1);
  // The DAC flag changes the envelope DAC table the voice level reads, on the 6581.
  write_all(chip.get(), {{0, 0x00}, {1, 0x20}, {4, 0x21}, {5, 0x00}, {6, 0xF0}});
  sid_clock_silent(chip.get(), 1000);
  // No cycles run after this write, so the envelope counter and the waveform output stay put while
  // the DAC flag changes under them.
  sid_write(chip.get(), 4, 0x20);  // hold the level: release from here
  // Taken before the flag changes, to compare with the table in use afterwards.
  const auto with_leak = sid.envelope_dac();
  sid_set_dac_flag(chip.get(), 0);
  EXPECT_EQ(sid.dac_leakage(), 0.0);
  EXPECT_NE(sid.envelope_dac(), with_leak);
  EXPECT_EQ(sid.envelope_dac()[0], 0.0f);
  EXPECT_GT(with_leak[0], 0.0f);
  float table[256];
  sid_dac_table(1, 0, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sid.envelope_dac()[i], table[i]);
  // A voice's level is the product of two table lookups: the envelope DAC at the envelope counter
  // and the waveform DAC at the oscillator's output.
  EXPECT_FLOAT_EQ(sid_voice_level(chip.get(), 0),
                  sid.envelope_dac()[sid.voice(0).env.counter()] * sid.waveform_dac()[sid.voice(0).osc.waveform_output()]);
  // The mask is two to the number of bits, less one. 0 and 9 are out of range and both give 3, the
  // mask of two bits, while 1 is accepted and gives 1.
  sid_set_noise_bits(chip.get(), 0);
  EXPECT_EQ(sid.dither().mask(), 3u);
  sid_set_noise_bits(chip.get(), 9);
  EXPECT_EQ(sid.dither().mask(), 3u);
  sid_set_noise_bits(chip.get(), 1);
  EXPECT_EQ(sid.dither().mask(), 1u);
  EXPECT_EQ(sid.dither().centre(), 1u);
}

TEST(Interface, SamplingStatus) {
  Chip chip = make_chip(0, 0.0);
  EXPECT_EQ(sid_set_sampling(chip.get(), kPal, 44100, 1), 0);
  EXPECT_EQ(sid_set_sampling(chip.get(), kPal, 48000, 0), 0);
  for (double rate : {0.0, -48000.0, 5e6, 10.0}) EXPECT_EQ(sid_set_sampling(chip.get(), kPal, rate, 1), 1) << rate;
  EXPECT_EQ(sid_set_sampling(chip.get(), 0.0, 48000, 0), 1);
  // The refused setups kept the working resampler.
  std::vector<int16_t> buf(4096);
  // At 48000 Hz, 20000 cycles make about 974 samples; the earlier 44100 Hz setup would give about
  // 895. The tolerance of 1.5 therefore shows that the last accepted rate is still the one
  // running.
  EXPECT_NEAR(sid_clock(chip.get(), 20000, buf.data(), 4096), 20000 * 48000 / kPal, 1.5);
}

TEST(Interface, WritesResetAndReaders) {
  Chip chip = make_chip(0);
  Sid& sid = *reinterpret_cast<Sid*>(chip.get());
  const auto before = sid.voice(0).osc.snapshot();
  sid_write(chip.get(), 25, 0xFF);
  sid_write(chip.get(), -1, 0xFF);
  EXPECT_EQ(sid.voice(0).osc.snapshot(), before);
  // Register 1 is the high byte of voice 0's frequency, so 0x1FF is cut to 0xFF and lands as
  // 0xFF00.
  sid_write(chip.get(), 1, 0x1FF);  // low 8 bits only
  EXPECT_EQ(sid.voice(0).osc.frequency(), 0xFF00u);
  write_all(chip.get(), {{5, 0x00}, {6, 0x9F}, {4, 0x41}, {3, 0x08}});
  // The sustain level is the high nibble of register 6 repeated in both halves: 0x9F gives 0x99.
  EXPECT_EQ(sid_voice_sustain(chip.get(), 0), 0x99);
  const auto osc = sid.voice(0).osc.snapshot();
  const auto env = sid.voice(0).env.snapshot();
  // Writing the same control value again, gate still on, is no new gate edge: neither oscillator
  // nor envelope may restart.
  sid_write(chip.get(), 4, 0x41);
  EXPECT_EQ(sid.voice(0).osc.snapshot(), osc);
  EXPECT_EQ(sid.voice(0).env.snapshot(), env);
  sid_clock_silent(chip.get(), 5000);
  const uint32_t acc = sid_voice_accumulator(chip.get(), 0);
  const uint8_t counter = sid.voice(0).env.counter();
  EXPECT_GT(counter, 0);
  // Reset clears the registers but keeps the accumulator and the envelope counter, which is why
  // both were first run to known values.
  sid_reset(chip.get());
  EXPECT_EQ(sid_voice_accumulator(chip.get(), 0), acc);
  EXPECT_EQ(sid.voice(0).env.counter(), counter);
  EXPECT_EQ(sid.voice(0).osc.frequency(), 0u);
  sid_clock_silent(chip.get(), 1000);
  EXPECT_EQ(sid_voice_accumulator(chip.get(), 0), acc) << "frequency 0 after reset";
}

TEST(Interface, FilterCurveAndProbe) {
  std::vector<uint16_t> curve(2048);
  sid_filter_curve(curve.data());
  EXPECT_EQ(curve, FilterModelConfig6581::get().cutoff_table());
  // Compares entries a doubling apart (1 with 0, 2 with 1, up to 1024 with 512), so the curve must
  // rise over each octave, but neighbouring entries are not checked.
  for (std::size_t i = 1; i < curve.size(); i *= 2) EXPECT_GT(curve[i], curve[i / 2]) << i;
  Chip chip = make_chip(0, 0.0);
  std::vector<int16_t> in(100, 0);
  std::vector<uint16_t> out(100, 1);
  // The output is prefilled with 1, so a count of 0 must leave it untouched.
  sid_filter_probe(chip.get(), in.data(), out.data(), 0);
  EXPECT_EQ(out[0], 1);
  sid_filter_probe(chip.get(), in.data(), out.data(), 100);
  for (uint16_t v : out) EXPECT_EQ(v, out[0]) << "volume 0: a constant";
}

// A chip told its model without its tables settles, takes writes (the filter's among them) and then
// clocks as a chip told its model with them: same samples, same state, for both models and DAC flags.
TEST(Interface, AModelTakenWithoutItsTablesClocksAsOneTakenWithThem) {
  const std::vector<std::pair<int, int>> notes = {{0, 0x00}, {1, 0x12}, {2, 0x00}, {3, 0x08}, {5, 0x09},
                                                  {6, 0xF0}, {7, 0x00}, {8, 0x30}, {12, 0x0A}, {13, 0xF0},
                                                  {21, 6}, {22, 0xB0}, {23, 0xE1}, {24, 0x1F}, {4, 0x41},
                                                  {11, 0x21}};
  struct Case {
    int model, dac;
  } cases[] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << ", DAC flag " << c.dac);
    Chip told(sid_create()), used(sid_create());
    for (sid_chip* chip : {told.get(), used.get()}) {
      sid_set_noise_bits(chip, 2);
      sid_set_dac_flag(chip, c.dac);
    }
    // This pair of calls is the only difference in how the two chips are set up.
    sid_set_chip_model(told.get(), c.model);
    sid_use_chip_model(used.get(), c.model);
    const Sid& late = *reinterpret_cast<const Sid*>(used.get());
    EXPECT_EQ(sid_chip_model(used.get()), c.model);
    for (sid_chip* chip : {told.get(), used.get()}) {
      ASSERT_EQ(sid_set_sampling(chip, kPal, 44100, 1), 0);
      // Runs all three voices as gated noise at a high frequency, then clears every register and
      // settles, so the notes start from a state with some history.
      write_all(chip, {{1, 0xFF}, {4, 0x81}, {8, 0xFF}, {11, 0x81}, {15, 0xFF}, {18, 0x81}});
      sid_clock_silent(chip, 30000);
      for (int r = 0; r < 25; ++r) sid_write(chip, r, 0);
      sid_clock_silent(chip, 20000);
      for (const auto& [reg, value] : notes) sid_write(chip, reg, value);
    }
    // Has to come before sid_clock: the silent clocking and the filter writes so far must not have
    // bound the filter.
    EXPECT_FALSE(late.filter().bound()) << "the tables wait for the first clock";
    std::vector<int16_t> a(4096), b(4096);
    // 60000 cycles at 44100 Hz make about 2686 samples, so the 4096 entries are enough, and the
    // zeroed tails compare equal.
    ASSERT_EQ(sid_clock(told.get(), 60000, a.data(), 4096), sid_clock(used.get(), 60000, b.data(), 4096));
    EXPECT_EQ(a, b);
    EXPECT_EQ(reinterpret_cast<const Sid*>(told.get())->snapshot(), late.snapshot());
    // Two silent outputs would also match, so the signal must have a real swing.
    const auto [low, high] = std::minmax_element(b.begin(), b.end());
    EXPECT_GT(int{*high} - int{*low}, 4000) << "the voices sound";
  }
}

// In a process of its own: a chip told its model without its tables, set up, settled and written
// builds no table; its first clock builds its model's.
[[noreturn]] void use_model_then_clock_and_exit(int model) {
  // The exit code names the step that failed: 3 tables present at the start, 4 built before the
  // first clock, 5 not built by it, 6 the other model's built as well. 0 is a pass.
  if (sid_model_ready(1) || sid_model_ready(2)) std::exit(3);
  sid_chip* chip = sid_create();
  sid_set_dac_flag(chip, 1);
  sid_use_chip_model(chip, model);
  sid_set_sampling(chip, kPal, 48000, 1);
  sid_write(chip, 4, 0x81);
  sid_clock_silent(chip, 10000);
  sid_write(chip, 23, 0xF1);
  if (sid_model_ready(model) || sid_model_builds_on_this_thread() != 0) std::exit(4);
  int16_t out[100];
  sid_clock(chip, 1000, out, 100);
  const int other = model == 1 ? 2 : 1;
  std::exit(!sid_model_ready(model) ? 5 : sid_model_ready(other) ? 6 : 0);
}

TEST(InterfaceDeathTest, AModelTakenWithoutItsTablesBuildsThemAtTheFirstClock) {
  // The threadsafe style runs the test binary afresh for each child, so tables built by earlier
  // tests, or for the other model, are not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(use_model_then_clock_and_exit(1), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(use_model_then_clock_and_exit(2), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sidchip::test
