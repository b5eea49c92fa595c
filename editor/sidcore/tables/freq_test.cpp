/*
 * Pins frequency_table to known 16-bit entries, to the equal-tempered formula, and to the way
 * tuning scales and limits the values. Each test builds its tables afresh and mostly reads them
 * through entry(), which joins the two byte halves, so an error in either half shows. The last
 * test ties the song settings to the same function.
 */
#include "sidcore/tables/freq.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pack3::frequency_table;

struct Entry {
  uint8_t kind;
  int16_t tuning;
  std::size_t index;
  uint16_t value;
};

TEST(FrequencyTable, KnownEntries) {
  const Entry cases[] = {
      {0, 0, 0, 0x0117},   {0, 0, 1, 0x0117},   {0, 0, 96, 0xFFFF},  {0, 0, 97, 0xFFFF},
      {0, 0, 127, 0xFFFF}, {0, 0, 58, 0x1D46},  {0, 0, 85, 0x8B42},  {1, 0, 0, 0x0116},
      {1, 0, 1, 0x0116},   {1, 0, 96, 0xFD2E},  {1, 0, 97, 0x16B4},  {1, 0, 108, 0x0E45},
      {1, 0, 127, 0x2700}, {1, 0, 50, 0x126E},  {2, 0, 58, 0x1D45},  {2, 0, 96, 0xFFFF},
      {2, 0, 0, 0x0116},   {3, 0, 1, 0x0117},   {255, 0, 96, 0xFFFF},
  };
  for (const Entry& c : cases)
    EXPECT_EQ(frequency_table(c.kind, c.tuning).entry(c.index), c.value)
        << "kind " << int(c.kind) << " entry " << c.index;
  EXPECT_EQ(frequency_table(0, 0).note_count, 96u);
  EXPECT_EQ(frequency_table(1, 0).note_count, 125u);
  EXPECT_EQ(frequency_table(2, 0).note_count, 96u);
  // Table equality covers both byte halves and note_count, so an unlisted kind must match kind 0
  // in full.
  EXPECT_EQ(frequency_table(7, 0), frequency_table(0, 0));
}

TEST(FrequencyTable, EqualTemperedFollowsItsFormulaOnEveryNote) {
  // 440 Hz at A-4 on a PAL clock: f * 2^24 / 985248.
  const auto t = frequency_table(2, 0);
  // Notes start at entry 1, hence k + 1 below. At k = 57 the power is 1 and about 7492.5 rounds to
  // 7493, the 0x1D45 listed above for entry 58; at k = 95 the result passes 16 bits and is cut to
  // 65535.
  for (int k = 0; k < 96; ++k) {
    const double want = std::round(440.0 * std::pow(2.0, (k - 57) / 12.0) * 16777216.0 / 985248.0);
    EXPECT_EQ(t.entry(k + 1), uint16_t(std::min(want, 65535.0))) << k;
  }
}

TEST(FrequencyTable, TuningRescalesAndNeverPinsTheTopNote) {
  const auto down = frequency_table(0, -50);
  // B-7 from twice B-6 ($8371), a quarter tone down.
  EXPECT_EQ(down.entry(96), uint16_t(std::round(2.0 * 0x8371 * std::pow(2.0, -50 / 1200.0))));
  // Untuned, this entry reads 0xFFFF; 2 * 33649 = 67298 lowered by 50 cents is about 65382, which
  // fits.
  EXPECT_LT(down.entry(96), 0xFFFF);
  EXPECT_EQ(down.entry(1), uint16_t(std::round(0x0117 * std::pow(2.0, -50 / 1200.0))));
  EXPECT_EQ(down.entry(0), down.entry(1));
  EXPECT_EQ(down.entry(127), down.entry(96));
  const auto up = frequency_table(0, 100);
  EXPECT_EQ(up.entry(96), 0xFFFF);
  EXPECT_EQ(up.entry(95), 0xFFFF);  // $F820 a semitone up is past 16 bits
  // The extension values are tuned on their own list.
  const auto sf2 = frequency_table(1, 30);
  EXPECT_EQ(sf2.entry(97), uint16_t(std::round(0x16B4 * std::pow(2.0, 30 / 1200.0))));
}

TEST(FrequencyTable, ExtremeTuningIsHeldWithinOneAnd65535) {
  const auto low = frequency_table(0, -32768);
  // Over 27 octaves down, the scaled values would round to 0, so reading 1 shows the lower limit
  // at work.
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(low.entry(i), 1u) << i;
  const auto high = frequency_table(1, 32767);
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(high.entry(i), 0xFFFFu) << i;
}

TEST(FrequencyTable, SongSettingsPickKindAndTuning) {
  Params p;
  p.freq_table = 1;
  p.tuning = -20;
  EXPECT_EQ(pack3::song_frequency_table(p), frequency_table(1, -20));
}

}  // namespace
