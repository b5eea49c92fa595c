/*
 * These tests pin how lane rates become a schedule of player calls. The lanes helper packs an
 * instrument's own rates into a record, and voice_schedule and lane_rates turn the voices' rates,
 * with or without such records, into a call count, masks, step lists and class numbers. Refused
 * rates are compared by their exact error text. The last test covers the separate parsing and
 * listing of developer switches.
 */
#include "sidcore/pack3/builders/lane_rates.h"
#include "sidcore/pack3/dev_switches.h"

#include <gtest/gtest.h>

namespace {

using pack3::LaneRateRecord;

// Lane n sets byte n as the flag and byte 5 + n as the rate, so {1, 3} writes r[1] = 1 and r[6] =
// 3. Lanes left out keep both bytes at 0; a lane number must be 0 to 4 to stay inside the record.
LaneRateRecord lanes(std::initializer_list<std::pair<int, uint8_t>> own) {
  LaneRateRecord r{};
  for (auto [lane, rate] : own) r[lane] = 1, r[5 + lane] = rate;
  return r;
}

TEST(VoiceSchedule, CallsMasksAndSteps) {
  auto a = pack3::voice_schedule({2, 6, 1});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->calls, 6);
  EXPECT_EQ(a->voice_mask, 7);
  // Entry i belongs to the call with f = 5 - i. Voice 2 steps at all five extra calls (bit 1),
  // voice 1 at 2x of 6 calls only where f is a multiple of 3, so the entry for f = 3 is 1 + 2 = 3.
  EXPECT_EQ(a->voice_steps, (std::vector<uint8_t>{2, 2, 3, 2, 2}));
  auto b = pack3::voice_schedule({4, 4, 1});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->calls, 4);
  EXPECT_EQ(b->voice_mask, 3);
  // Voices 1 and 2 share the rate 4x, so the fixed mask 3 describes all the extra calls and no
  // list is needed.
  EXPECT_TRUE(b->voice_steps.empty());
  auto c = pack3::voice_schedule({1, 1, 1});
  EXPECT_EQ(c->calls, 1);
  EXPECT_EQ(c->voice_mask, 7);
}

TEST(LaneRates, ModesAndClasses) {
  // The second instrument flags lane 1 but gives it rate 0, which does not count as a rate of its
  // own, so the mode stays at voices only.
  auto none = pack3::lane_rates({2, 1, 1}, {lanes({}), lanes({{1, 0}})});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->mode, 1);
  EXPECT_EQ(none->calls, 2);
  EXPECT_EQ(none->voice_mask, 1);

  // Rates 3 and 5 need lcm(3, 5) = 15 calls. The 3x class steps where f is a multiple of 5, the 5x
  // class where it is a multiple of 3. The instrument without rates gets 128, not a class number.
  auto fifteen = pack3::lane_rates({1, 1, 1}, {lanes({{1, 3}}), lanes({{2, 5}}), lanes({})});
  ASSERT_TRUE(fifteen);
  EXPECT_EQ(fifteen->calls, 15);
  EXPECT_EQ(fifteen->mode, 2);
  EXPECT_EQ(fifteen->instrument_class, (std::vector<uint8_t>{1, 2, 128}));
  EXPECT_EQ(fifteen->class_steps.size(), 14u);
  EXPECT_EQ(fifteen->class_steps[0], 0);      // f = 14
  EXPECT_EQ(fifteen->class_steps[4], 1);      // f = 10: the 3x class steps
  EXPECT_EQ(fifteen->class_steps[9], 1);      // f = 5: the 3x class again
  EXPECT_EQ(fifteen->class_steps[2], 2);      // f = 12: the 5x class
  EXPECT_EQ(fifteen->voice_class, (std::array<uint8_t, 3>{0, 0, 0}));

  auto mixed = pack3::lane_rates({2, 1, 1}, {lanes({{1, 2}, {2, 3}}), lanes({{1, 2}})});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->mode, 3);
  EXPECT_EQ(mixed->calls, 6);
  // Voice 1 and lane 1 both run at 2x and share class 1; lane 2 at 3x gets class 2.
  EXPECT_EQ(mixed->voice_class[0], 1);
  ASSERT_EQ(mixed->walker_table.size(), 2u);
  EXPECT_EQ(mixed->walker_table[0], (std::array<uint8_t, 5>{0, 1, 2, 0, 0}));
  EXPECT_EQ(mixed->instrument_class, (std::vector<uint8_t>{0, 1}));

  // An arpeggio at 4x beside a waveform program at its voice's rate steps by a class of its own.
  auto arp = pack3::lane_rates({1, 1, 1}, {lanes({{0, 0}, {4, 4}})});
  ASSERT_TRUE(arp);
  EXPECT_EQ(arp->mode, 3);
  EXPECT_EQ(arp->calls, 4);
  ASSERT_EQ(arp->walker_table.size(), 1u);
  EXPECT_EQ(arp->walker_table[0], (std::array<uint8_t, 5>{128, 0, 0, 0, 1}));
}

TEST(LaneRates, Refusals) {
  // A rate can be legal alone and still be refused in combination: 16x with 3x needs lcm 48, and
  // 3x, 4x and 5x together need 60.
  const std::pair<morvane::Result<pack3::LaneSchedule>, const char*> cases[] = {
      {pack3::lane_rates({1, 0, 1}, {}), "voice 2's rate is 0x: a voice's lanes step 1 to 16 times a frame"},
      {pack3::lane_rates({17, 1, 1}, {}), "voice 1's rate is 17x: a voice's lanes step 1 to 16 times a frame"},
      {pack3::lane_rates({16, 3, 1}, {}),
       "the voices' rates 16x, 3x and 1x need 48 calls a frame: the player takes 16 at most"},
      {pack3::lane_rates({1, 1, 1}, {lanes({{0, 20}})}),
       "an instrument steps a lane 20 times a frame: the player takes 16 at most"},
      {pack3::lane_rates({1, 1, 1}, {lanes({{1, 3}}), lanes({{2, 5}}), lanes({{3, 4}})}),
       "the voices' and the instruments' lane rates (1x, 3x, 4x, 5x) need 60 calls a frame: the "
       "player takes 16 at most"},
  };
  for (const auto& [r, want] : cases) {
    ASSERT_FALSE(r) << want;
    EXPECT_EQ(r.error(), want);
  }
}

TEST(Trim, SwitchValues) {
  using P = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(pack3::trim_in("freq_lo=4:10", "freq_lo"), P(4, 10));
  EXPECT_EQ(pack3::trim_in("freq_lo=10", "freq_lo"), P(0, 10));
  EXPECT_EQ(pack3::trim_in("freq_hi=1,freq_lo=+2:+3", "freq_lo"), P(2, 3));
  // One malformed entry voids the whole string, even though the freq_lo entry after it is well
  // formed.
  EXPECT_EQ(pack3::trim_in("junk,freq_lo=4:10", "freq_lo"), std::nullopt);
  EXPECT_EQ(pack3::trim_in("freq_lo=x:10", "freq_lo"), std::nullopt);
  EXPECT_EQ(pack3::trim_in("freq_lo=99999999999", "freq_lo"), std::nullopt);
  // The name must match in full; a prefix of an entry's name finds nothing.
  EXPECT_EQ(pack3::trim_in("freq_lo=4:10", "freq"), std::nullopt);
  EXPECT_EQ(pack3::trim_in("", "freq_lo"), std::nullopt);
  pack3::DevSwitches s;
  s.trim = "freq_lo=4";
  s.bake = "1";
  EXPECT_EQ(pack3::dev_switch_lines(s), (std::vector<std::string>{
                                            "  developer switch PKX_TRIM=freq_lo=4",
                                            "  developer switch PKX_BAKE=1"}));
  EXPECT_TRUE(pack3::dev_switch_lines({}).empty());
}

}  // namespace
