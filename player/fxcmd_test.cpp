// The effect table's and the command routines' compact forms that the source derives from the
// song's switches, each side assembled by the real assembler and run on the real CPU: the
// frequencies written follow the vibrato's rule from the song's notes (entry n of the table is
// $1000 + n * $101).
#include "player/player_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// Voice 0's frequency written on each of `calls` play calls after init (-1: none written).
std::vector<int> voice0_freqs(Machine& m, int calls) {
  std::vector<int> f;
  EXPECT_TRUE(m.init());
  for (int i = 0; i < calls; ++i) {
    auto w = m.play();
    EXPECT_TRUE(w) << (w ? "" : w.error());
    if (!w) break;
    int lo = -1, hi = -1;
    for (const cpu6502::RegWrite& x : *w) {
      if (x.reg == 0) lo = x.value;
      if (x.reg == 1) hi = x.value;
    }
    f.push_back(lo < 0 ? -1 : lo | hi << 8);
  }
  return f;
}

// Note $30 ($4030) on a long tick from instrument 0: the vibrato (effect 1) of rate 2, depth $20
// and a delay of `delay` frames.
pack3::Packed vibrato(pack3::Bytes seq, uint8_t delay) {
  pack3::Packed p = simple_song(std::move(seq), 0x40);
  p.axes.FX_VIB = 1;
  p.pad_trim = true;
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {delay};
  c.ins_vdepth = pack3::Bytes{0x20};
  return p;
}

// The vibrato from $4030 by $20 at rate 2 with no delay: the phase steps 2, 4 (up), folds to
// -3, -1, 1, 3 (down) and to -2, 0, 2 (up): the frequency climbs to $4070, falls through the
// high byte's borrow to $3ff0 and climbs back through its carry. The first call writes no
// frequency, the second starts the note (no effect on the frame its pitch is set).
const std::vector<int> kVibrato20 = {-1, 0x4030, 0x4050, 0x4070, 0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030};

// Without command routines and with no code setting effect 7 (under VIB_DIRECT a pitch change
// leaves 4 as it is), the table ends at entry 4 (FX_TOP)
// and row 1's gap in the voice table holds fx_1's count down (V1_ROW), fx_none following fx_4;
// the other side keeps the whole table. A delay of 3 holds the note's pitch for three frames,
// then the vibrato runs as without a delay, through the borrow (fx_4's fall into fx_none) and the
// carry; the count ends at 0 on both.
TEST(PlayerFxCmdCompact, FxOnesCountDownInTheVoiceTableHoldsThePitchAlike) {
  const std::vector<int> want = {-1, 0x4030, 0x4030, 0x4030, 0x4030, 0x4050, 0x4070,
                                 0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030, 0x4050};
  for (bool row : {false, true}) {
    std::vector<SymbolBinding> b = {{"VIB_ABS", 1}, {"VIB_DIRECT", 1}};
    if (row) b.insert(b.end(), {{"FX_TRIM", 1}, {"FX_DATA", 1}});
    Machine m = must_build(vibrato({0x8F, 0xA0, 0x30, 0x00}, 3), b);
    EXPECT_EQ(m.at("fx_none") > m.at("fx_4"), row) << row;
    EXPECT_EQ(voice0_freqs(m, 14), want) << row;
    EXPECT_EQ(m.peek("v_vibdelay"), 0) << row;
  }
}

// FXRESET and VIBSET in one song: under VIB_ABS (with FXR_ONE) c_fxreset stores the effect
// last and c_vibset ends in that store (CFR_TAIL); without VIB_ABS each has its own. A VIBSET row
// (rate 2, depth $20) on the note plays the $20 vibrato from the instrument's $10; FXRESET then
// gives back the instrument's effect 1, rate 2 and depth $10, and VIBSET again effect 7 (the
// recompute) with its rate and depth.
TEST(PlayerFxCmdCompact, FxResetAndVibSetShareTheEffectsStoreAndSetAlike) {
  for (int abs : {0, 1}) {
    pack3::Packed p = vibrato({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
    p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
    p.handler_ids = {20, 23};
    p.command_rows = {{2, 0x20, 23}, {0, 0, 20}};
    const std::vector<SymbolBinding> b = {{"VIB_ABS", abs}, {"FXR_ONE", 1}};
    Machine m = must_build(p, b);
    EXPECT_EQ(voice0_freqs(m, 10), kVibrato20) << abs;
    m.cpu.x = 0;
    ASSERT_TRUE(m.call(m.at("c_fxreset")));
    EXPECT_EQ(m.peek("v_fx"), 1) << abs;
    EXPECT_EQ(m.peek("v_param"), 2) << abs;
    EXPECT_EQ(m.peek("v_vdepth"), 0x10) << abs;
    m.cpu.x = 0;
    m.cpu.y = 1;
    ASSERT_TRUE(m.call(m.at("c_vibset")));
    EXPECT_EQ(m.peek("v_fx"), 7) << abs;
    EXPECT_EQ(m.peek("v_param"), 2) << abs;
    EXPECT_EQ(m.peek("v_vdepth"), 0x20) << abs;
  }
}

}  // namespace
}  // namespace player::testing
