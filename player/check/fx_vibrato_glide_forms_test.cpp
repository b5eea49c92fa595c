// The effects' and commands' compact-only forms, each side assembled by the real assembler and
// run on the real CPU: the frequencies written follow the effect's own rule from the song's
// notes (entry n of the table is $1000 + n * $101).
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// Note $30 ($4030) on a long tick with command row 1 on it, from instrument 0: the vibrato
// (effect 1) of rate 2, depth $10 and no delay.
pack3::Packed vibrato_note(uint8_t handler) {
  pack3::Packed p = simple_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_VIB = 1;
  p.handler_ids = {handler};
  p.command_rows = {{0, 0, handler}};
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {0};
  c.ins_vdepth = pack3::Bytes{0x10};
  return p;
}

// The vibrato from $4030 by $10 at rate 2: the phase steps 2, 4 (up), folds to -3, -1, 1, 3
// (down) and to -2, 0, 2 (up), so the frequency climbs to $4050, falls to $4010 and climbs
// back. The first call writes no frequency; the second starts the note (no effect on the frame
// its pitch is set).
const std::vector<int> kVibrato = {-1,     0x4030, 0x4040, 0x4050, 0x4040,
                                   0x4030, 0x4020, 0x4010, 0x4020, 0x4030};

// FXR_ONE: FXRESET on a vibrato whose delay has run out leaves effect 1, whose count of 0 goes
// to the step's recompute on the next frame as 7 does: the same frequencies either way; the
// effect byte after the note's call tells the two apart (the recompute has not run yet, as the
// frame that sets a pitch runs no effect).
TEST(PlayerFxCompact, FxResetLeavesARunOutVibratoToFx1AndPlaysAlike) {
  for (int one : {0, 1}) {
    pack3::Packed p = vibrato_note(20);
    Machine m = must_build(p, {{"FXR_ONE", one}});
    ASSERT_TRUE(m.init());
    ASSERT_TRUE(m.play());
    ASSERT_TRUE(m.play());
    EXPECT_EQ(m.peek("v_fx"), one ? 1 : 7) << one;
    Machine run = must_build(p, {{"FXR_ONE", one}});
    EXPECT_EQ(voice0_freqs(run, 10), kVibrato) << one;
  }
}

// VIB_DIRECT (with VIB_ABS): fx_4 steps by the depth itself, so the recompute stores no step:
// the same vibrato, with v_vstlo never written. A VIBSET row (rate 2, depth $20) on the note
// sets effect 7, whose recompute takes the new depth: the vibrato by $20.
TEST(PlayerFxCompact, VibDirectStepsByTheDepthItselfAsTheStoredStepDoes) {
  for (int direct : {0, 1}) {
    Machine m = must_build(vibrato_note(20), {{"VIB_ABS", 1}, {"VIB_DIRECT", direct}});
    EXPECT_EQ(voice0_freqs(m, 10), kVibrato) << direct;
    EXPECT_EQ(m.peek("v_vstlo"), direct ? 0x00 : 0x10) << direct;
    pack3::Packed p = vibrato_note(23);
    p.command_rows = {{2, 0x20, 23}};
    Machine set = must_build(p, {{"VIB_ABS", 1}, {"VIB_DIRECT", direct}});
    EXPECT_EQ(voice0_freqs(set, 10), (std::vector<int>{-1, 0x4030, 0x4050, 0x4070, 0x4050, 0x4030,
                                                       0x4010, 0x3FF0, 0x4010, 0x4030}))
        << direct;
    EXPECT_EQ(set.peek("v_vstlo"), direct ? 0x00 : 0x20) << direct;
  }
}

// The bindings: both only for the compact image; VIB_DIRECT not where a record or an FX row sets
// 4 (fx_4 would then run on whatever step the voice held).
TEST(PlayerFxCompact, TheVibratoFormsAreBoundOnlyForTheCompactImageAndWithoutEffect4) {
  const auto bound = [](const pack3::Packed& p, const char* name) {
    const auto defs = pack3::flag_defs(p);
    return std::any_of(defs.begin(), defs.end(), [&](const auto& d) { return d.first == name; });
  };
  pack3::Packed p = vibrato_note(20);
  EXPECT_FALSE(bound(p, "FXR_ONE"));
  EXPECT_FALSE(bound(p, "VIB_DIRECT"));
  p.compact = true;
  EXPECT_TRUE(bound(p, "FXR_ONE"));
  EXPECT_TRUE(bound(p, "VIB_DIRECT"));
  pack3::Packed rec = p;
  rec.instrument_columns.ins_fx = {4};
  EXPECT_FALSE(bound(rec, "VIB_DIRECT"));
  pack3::Packed row = p;
  row.handler_ids = {16};
  row.command_rows = {{4, 2, 16}};
  EXPECT_FALSE(bound(row, "VIB_DIRECT"));
  row.command_rows = {{2, 1, 16}};
  EXPECT_TRUE(bound(row, "VIB_DIRECT"));
}

// The glide by a byte step (SPD_LO) against the full step, over a page of the frequency's high
// byte: from $30 ($4030) up to $31 ($4131) by $80 it passes $40b0, $4130, then the step passes
// the note and lands; down from $31 it passes $40b1, $4031 and lands on $4030. With note $31
// moved to $4130, a distance of two steps, it arrives without passing the note, and stays.
TEST(PlayerFxCompact, TheByteGlideCrossesTheHighByteAndLandsAsTheFullStepDoes) {
  struct Glide {
    uint8_t from, to;
    bool even;           // note $31 at $4130
    std::vector<int> f;  // calls 5 to 8
  };
  const Glide glides[] = {{0x30, 0x31, false, {0x40B0, 0x4130, 0x4131, 0x4131}},
                          {0x31, 0x30, false, {0x40B1, 0x4031, 0x4030, 0x4030}},
                          {0x30, 0x31, true, {0x40B0, 0x4130, 0x4130, 0x4130}},
                          {0x31, 0x30, true, {0x40B0, 0x4030, 0x4030, 0x4030}}};
  for (const Glide& c : glides)
    for (int lo : {0, 1}) {
      pack3::Packed g = glide_song(c.from, c.to, 0x00, 0x80);
      if (c.even) g.freq_lo[0x31] = 0x30;
      Machine m = must_build(g, {{"SPD_LO", lo}});
      std::vector<int> f = voice0_freqs(m, 9);
      EXPECT_EQ(std::vector<int>(f.begin() + 5, f.end()), c.f) << int(c.from) << " " << c.even << " " << lo;
    }
}

// The one-way portamento by a byte step where the vibrato's code is in: under VIB_ABS it ends
// in fx_4's byte-step tail (P1_TAIL), without it on its own; by $f0 up from $4030 it climbs
// $4120, $4210, down it falls $3f40, $3e50, the carry or borrow moving the high byte.
TEST(PlayerFxCompact, TheOneWayPortamentoStepsAlikeThroughTheVibratosTail) {
  for (uint8_t fx : {2, 6})
    for (int abs : {0, 1}) {
      pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
      p.axes.FX_PORTA = 1;
      p.axes.FX_VIB = 1;
      p.instrument_columns.ins_fx = {fx};
      p.instrument_columns.ins_vparam = {1};
      p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
      p.spd_l = {0x00};
      p.spd_r = {0xF0};
      Machine m = must_build(p, {{"PORTA_ONE", fx}, {"SPD_LO", 1}, {"VIB_ABS", abs}});
      const std::vector<int> want = fx == 2 ? std::vector<int>{-1, 0x4030, 0x4120, 0x4210}
                                            : std::vector<int>{-1, 0x4030, 0x3F40, 0x3E50};
      EXPECT_EQ(voice0_freqs(m, 4), want) << int(fx) << " " << abs;
    }
}

// A pitch change during the vibrato (a tie, a wave program's pitch row) restarts it from phase 0
// on the new note. Without VIB_DIRECT effect 4 becomes 7 there, to recompute the step for the
// note; under VIB_DIRECT the step is the depth itself and 7 only stores 4, so the 4 stays: the
// same frequencies, the effect byte after the change telling the two apart. The vibrato by $10
// at rate 2 (up 2 frames, down 4, up 4, as kVibrato) holds on the tick frames (calls 6, 12), on
// the frame that fetches the next event (two calls before its tick: 4, 10) and on the frame
// that sets a pitch. The tie: $30 ($4030) for a tick, then tied $34 ($4434) on call 6, in the
// middle of the vibrato's period. The wave row: its wait row sets $30 + 12 ($4c3c) on call 4,
// after two frames.
TEST(PlayerFxCompact, APitchChangeDuringTheVibratoRestartsItAlikeUnderVibDirect) {
  struct Case {
    const char* what;
    pack3::Bytes seq, wl, wr;
    int change;            // the call that sets the new pitch
    std::vector<int> f;    // calls 1 on
  };
  const Case cases[] = {
      {"tie", {0x80, 0xA0, 0x30, 0x90, 0x34, 0x00}, {0x51, 0xFF}, {0x80, 0x00}, 6,
       {0x4030, 0x4040, 0x4050, 0x4050, 0x4040, 0x4434, 0x4444, 0x4454, 0x4444, 0x4444, 0x4434}},
      {"wave row", {0x8F, 0xA0, 0x30, 0x00}, {0x51, 0x02, 0xFF}, {0x80, 0x8C, 0x00}, 4,
       {0x4030, 0x4040, 0x4050, 0x4C3C, 0x4C4C, 0x4C4C, 0x4C5C, 0x4C4C, 0x4C3C, 0x4C2C, 0x4C1C,
        0x4C1C, 0x4C2C, 0x4C3C}},
  };
  for (const Case& c : cases)
    for (int direct : {0, 1}) {
      pack3::Packed p = simple_song(c.seq);
      p.axes.FX_VIB = 1;
      p.axes.TIE = 1;
      p.wtab_l = c.wl;
      p.wtab_r = c.wr;
      auto& col = p.instrument_columns;
      col.ins_fx = {1};
      col.ins_vparam = {2};
      col.ins_vdelay = {0};
      col.ins_vdepth = pack3::Bytes{0x10};
      const std::vector<SymbolBinding> b = {{"VIB_ABS", 1}, {"VIB_DIRECT", direct}};
      Machine m = must_build(p, b);
      const std::vector<int> f = voice0_freqs(m, int(c.f.size()) + 1);
      EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), c.f) << c.what << " " << direct;
      Machine at = must_build(p, b);
      ASSERT_TRUE(at.init());
      for (int i = 0; i <= c.change; ++i) ASSERT_TRUE(at.play());
      EXPECT_EQ(at.peek("v_fx"), direct ? 4 : 7) << c.what << " " << direct;
    }
}

}  // namespace
}  // namespace player::testing
