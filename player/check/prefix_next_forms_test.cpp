// The sequence reader's compact-only forms for the byte after a prefix (INS_DUR, CMD_NEXT),
// each side assembled by the real assembler and run on the real CPU and chip: the registers
// written follow the song's own notes (entry n of the frequency table is $1000 + n * $101),
// instruments and command rows.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// INS_DUR: only in the compact image with INS_NEXT, where a duration follows every instrument
// prefix (and the escape's operand); an instrument right before its note leaves it out.
// CMD_NEXT: only where a duration or the terminal follows every command (not an instrument).
TEST(PlayerPrefixNext, TheFormsAreBoundOnlyWhereEverySequenceHoldsTheOrder) {
  pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0xA1, 0x81, 0x34, 0x80, 0x7E, 0x00});
  EXPECT_FALSE(bound(p, "INS_DUR"));
  p.compact = true;
  EXPECT_TRUE(bound(p, "INS_DUR"));
  EXPECT_FALSE(bound(p, "CMD_NEXT"));  // (no commands)
  pack3::Packed bare = p;
  bare.sequences[0] = {0xA0, 0x81, 0x30, 0xA1, 0x34, 0x80, 0x7E, 0x00};
  EXPECT_FALSE(bound(bare, "INS_DUR"));
  pack3::Packed escaped = p;
  escaped.axes.INSTR_ESC = 1;
  escaped.sequences[0] = {0xB0, 0x01, 0x81, 0x30, 0xB0, 0x01, 0x34, 0x00};
  EXPECT_FALSE(bound(escaped, "INS_DUR"));
  escaped.sequences[0] = {0xB0, 0x01, 0x81, 0x30, 0xB0, 0x01, 0x82, 0x34, 0x00};
  EXPECT_TRUE(bound(escaped, "INS_DUR"));
  pack3::Packed cmd = p;
  cmd.handler_ids = {23};
  cmd.command_rows = {{2, 0x20, 23}};
  cmd.sequences[0] = {0xA0, 0xC0, 0x81, 0x30, 0xC0, 0x34, 0x00};
  EXPECT_TRUE(bound(cmd, "CMD_NEXT"));
  cmd.sequences[0] = {0xC0, 0xA0, 0x81, 0x30, 0x00};
  EXPECT_FALSE(bound(cmd, "CMD_NEXT"));
}

// INS_DUR: both sides play note $30 from instrument 0, then note $34 from instrument 1 (its
// prefix, or the escape $b0 $01), each for two ticks; the form is the shorter by the terminal's
// test. Each note writes its instrument's attack/decay, the attack nibble first, and
// sustain/release.
TEST(PlayerPrefixNext, TheInstrumentBeforeADurationPlaysAlike) {
  for (int esc : {0, 1}) {
    pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0xA1, 0x81, 0x34, 0x80, 0x7E, 0x00});
    if (esc) {
      p.axes.INSTR_ESC = 1;
      p.sequences[0] = {0xA0, 0x81, 0x30, 0xB0, 0x01, 0x81, 0x34, 0x80, 0x7E, 0x00};
    }
    for (int on : {0, 1}) {
      Machine m = must_build(p, {{"INS_NEXT", 1}, {"INS_DUR", on}});
      if (on) {
        EXPECT_EQ(code_bytes(m) + 2, code_bytes(must_build(p, {{"INS_NEXT", 1}}))) << esc;
      }
      const auto calls = calls_of(m, 40);
      EXPECT_EQ(reg_values(calls, 1, 2), (std::vector<int>{0x40, 0x44})) << esc << on;
      EXPECT_EQ(reg_values(calls, 5, 4), (std::vector<int>{0x00, 0x09, 0x20, 0x22})) << esc << on;
      EXPECT_EQ(reg_values(calls, 6, 2), (std::vector<int>{0x4F, 0xA8})) << esc << on;
    }
  }
}

// CMD_NEXT: the byte after a command is read as a duration with no prefix test. A VIBSET row
// (rate 2, depth $20) before the duration of note $30 ($4030) on a long tick plays the $20
// vibrato over the instrument's $10 on both sides: the phase steps 2, 4, folds to -3, -1, 1, 3
// and to -2, 0, 2, so the frequency climbs to $4070, falls to $3ff0 and climbs back.
TEST(PlayerPrefixNext, TheDurationAfterACommandPlaysAlike) {
  const std::vector<int> want = {0x30, 0x50, 0x70, 0x50, 0x30, 0x10, 0xF0, 0x10, 0x30};
  for (int on : {0, 1}) {
    pack3::Packed p = vibrato_song({0xA0, 0xC0, 0x8F, 0x30, 0x00}, 0, 0x10);
    p.handler_ids = {23};
    p.command_rows = {{2, 0x20, 23}};
    Machine m = must_build_padded(p, {{"CMD_NEXT", on}});
    EXPECT_EQ(reg_values(calls_of(m, 12), 0, 9), want) << on;
  }
}

}  // namespace
}  // namespace player::testing
