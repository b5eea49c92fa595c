// INS_FALL: under INS_NEXT the instrument prefix's code stands between the duration's test and
// the duration, so that an instrument falls into the duration after it. Both sides assembled by
// the real assembler and run on the real CPU and chip: the writes follow the song's own notes
// (entry n of the frequency table is $1000 + n * $101) and instruments.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace player::testing {
namespace {

// Note $30 from instrument 0 ($4040 on voice 0, AD $09, SR $4f), then note $34 from instrument
// 1 ($4444, AD $22, SR $a8), each for two ticks, with and without a duration after every
// instrument (INS_DUR): both layouts write alike, call by call, and the fall is two bytes
// shorter (the duration's branch back after the instrument left out).
TEST(PlayerInstrumentFall, TheInstrumentFallsIntoItsDurationAlike) {
  for (int dur : {0, 1}) {
    pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0xA1, 0x81, 0x34, 0x80, 0x7E, 0x00});
    Machine off = must_build(p, {{"INS_NEXT", 1}, {"INS_DUR", dur}, {"INS_FALL", 0}});
    Machine on = must_build(p, {{"INS_NEXT", 1}, {"INS_DUR", dur}, {"INS_FALL", 1}});
    EXPECT_EQ(code_bytes(on) + 2, code_bytes(off)) << dur;
    const auto want = calls_of(off, 40);
    EXPECT_EQ(calls_of(on, 40), want) << dur;
    const std::vector<int> ad = reg_values(want, 5, SIZE_MAX), sr = reg_values(want, 6, SIZE_MAX);
    EXPECT_EQ(reg_values(want, 1, 2), (std::vector<int>{0x40, 0x44}));
    EXPECT_NE(std::find(sr.begin(), sr.end(), 0x4F), sr.end());
    EXPECT_NE(std::find(sr.begin(), sr.end(), 0xA8), sr.end());
    EXPECT_NE(std::find(ad.begin(), ad.end(), 0x22), ad.end());
  }
}

}  // namespace
}  // namespace player::testing
