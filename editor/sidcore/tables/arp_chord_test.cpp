/*
 * Checks the packed layout on chords of one, two and four notes, and the refusal of empty, too
 * long and out-of-range lists.
 */
#include "sidcore/tables/arp_chord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ArpChordCode, PacksDistancesAndCount) {
  struct Case {
    std::vector<uint8_t> values;
    uint8_t base;
    std::optional<uint16_t> want;
  };
  // In the third case the distances 0, 1, 0, 7 give 0x4000 | 0x8 | 0xE00 = 0x4E08.
  const std::vector<Case> cases = {
      {{6}, 6, 0x1000},
      {{8, 6}, 6, 0x2002},
      {{6, 7, 6, 13}, 6, uint16_t(0x4000 | (1 << 3) | (7 << 9))},
      {{}, 6, std::nullopt},
      {{6, 6, 6, 6, 6}, 6, std::nullopt},
      {{5}, 6, std::nullopt},
      {{14}, 6, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pack3::arp_chord_code(c.values, c.base), c.want);
}

}  // namespace
