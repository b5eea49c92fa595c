/*
 * Runs tables of inputs through the vibrato conversion and the origin lookup, comparing refusals
 * by their exact sentence.
 */
#include "sidcore/tables/vibrato.h"

#include <gtest/gtest.h>

namespace pack3 {
namespace {

TEST(GtVibrato, ConvertsOrRefuses) {
  struct Case {
    uint8_t f, l, r, d;
    int leg, depth, delay;  // leg -1: refused with `error`
    const char* error;
  };
  // In the first row 0x85 gives a leg of 5 + 2 and sets the follow bit, and delay 4 is stored as 3
  // with bit 7 set. Delays 0 and 1 both store 0, and family 2 ignores its delay of 90.
  const Case cases[] = {
      {0, 0x85, 3, 4, 7, 96, 0x83, ""},
      {0, 0x05, 40, 0, 7, 40, 0, ""},
      {0, 0x05, 40, 1, 7, 40, 0, ""},
      {2, 0x10, 0, 90, 16, 120, 0x80, ""},
      {0, 0x7E, 0, 0, -1, 0, 0, "a leg of 128 frames (the Vibrato takes 2..127)"},
      {2, 0x01, 0, 0, -1, 0, 0, "a leg of 1 frames (the Vibrato takes 2..127)"},
      {0, 0x80, 16, 0, -1, 0, 0, "a note-relative depth shifted 16 times (the Vibrato takes 0..15)"},
      {0, 0x05, 3, 129, -1, 0, 0,
       "a delay of 129 frames (the Vibrato takes 1..128 as GoatTracker counts it)"},
  };
  for (const Case& c : cases) {
    auto r = gt_vibrato(c.f, c.l, c.r, c.d);
    if (c.leg < 0) {
      ASSERT_FALSE(r.has_value()) << int(c.l);
      EXPECT_EQ(r.error(), c.error);
      // A refused case has no value to read, so the field checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->leg, c.leg);
    EXPECT_EQ(r->depth, c.depth);
    EXPECT_EQ(r->delay, c.delay);
  }
}

TEST(AdsrSf2OfSettings, ReadsOriginThenTheOldSetting) {
  struct Case {
    uint8_t origin;
    std::optional<uint8_t> adsr_sf2;
    int want;
  };
  // Origin 2 with a setting of 7 still gives 0, because origins 1 to 5 decide alone; 9 lies
  // outside them, so its setting of 0 gives 1.
  const Case cases[] = {
      {3, std::nullopt, 2}, {4, 1, 1}, {5, std::nullopt, 0}, {1, std::nullopt, 1},
      {2, 7, 0},            {0, 0, 1}, {0, 1, 2},            {9, 0, 1},
      {0, std::nullopt, 0}, {6, std::nullopt, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adsr_sf2_of_settings(c.origin, c.adsr_sf2), c.want) << int(c.origin);
}

}  // namespace
}  // namespace pack3
