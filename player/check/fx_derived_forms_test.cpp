// The effect table's and the command routines' compact forms that the source derives from the
// song's switches, each side assembled by the real assembler and run on the real CPU: the
// frequencies written follow the vibrato's rule from the song's notes (entry n of the table is
// $1000 + n * $101).
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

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
    Machine m = must_build(vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3), b);
    // fx_1's branch after its load: bne back into the voice table's gap, else beq on to fx_7
    EXPECT_EQ(m.mem->ram[m.at("fx_1") + 3], row ? 0xD0 : 0xF0) << row;
    EXPECT_EQ(m.at("fx_1") + 5 + static_cast<int8_t>(m.mem->ram[m.at("fx_1") + 4]) < m.at("fx_1"), row) << row;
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
    pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
    p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
    p.handler_ids = {20, 23};
    p.command_rows = {{2, 0x20, 23}, {0, 0, 20}};
    const std::vector<SymbolBinding> b = {{"VIB_ABS", abs}, {"FXR_ONE", 1}};
    Machine m = must_build_padded(p, b);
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

// The value `p`'s bindings give `name` (0: not bound).
int64_t bound_value(const pack3::Packed& p, const char* name) {
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  EXPECT_TRUE(defs) << (defs ? "" : defs.error());
  if (!defs) return -1;
  for (const SymbolBinding& d : *defs)
    if (d.name == name) return d.value;
  return 0;
}

// CMD_K: a command whose rows all hold a parameter loads it as an immediate. Each routine, called
// for its row with and without the immediates, stores the row's own bytes: TEMPO and SWING the
// swing program's start and length (SWING also the position 0), VIBSET the rate and depth, FX
// the effect and its parameter; with the immediates it reads no parameter column.
TEST(PlayerFxCmdCompact, ACommandsSharedParametersAsImmediatesStoreTheRowsBytes) {
  struct Case {
    uint8_t handler;
    const char *routine, *k1, *k2;
    uint8_t p1, p2;
    std::vector<std::pair<const char*, int>> stores;  // (variable, offset) holding p1, then p2
    int reads;  // the routine's reads of the columns (VIBSET's rate twice: its bit 7 is merged)
  };
  const std::vector<Case> cases = {
      {1, "c_tempo", "TEMPO_P1K", "TEMPO_P2K", 0x21, 0x03, {{"play.swld", 1}, {"play.swlen", 1}}, 2},
      {6, "c_swing", "SWING_P1K", "SWING_P2K", 0x22, 0x01, {{"play.swld", 1}, {"play.swlen", 1}}, 2},
      {23, "c_vibset", "VIBSET_P1K", "VIBSET_P2K", 0x03, 0x30, {{"v_param", 0}, {"v_vdepth", 0}}, 3},
      {16, "c_fx", "FX_P1K", "FX_P2K", 0x02, 0x05, {{"v_fx", 0}, {"v_param", 0}}, 2},
  };
  for (const Case& c : cases) {
    pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
    p.axes.FX_PORTA = 1;
    p.spd_l = {0};
    p.spd_r = {0x10};
    p.swing_tabs = {0x40, 3, 4, 5, 6, 7};
    p.handler_ids = {c.handler};
    p.command_rows = {{c.p1, c.p2, c.handler}};
    p.pad_trim = false;
    for (int k : {0, 1}) {
      std::vector<SymbolBinding> b;
      if (k) b = {{c.k1, 0x100 + c.p1}, {c.k2, 0x100 + c.p2}};
      Machine m = must_build(p, b);
      int reads = 0;  // lda cmd_p1,y or lda cmd_p2,y in the routine's first 24 bytes
      for (uint16_t a = m.at(c.routine); a < m.at(c.routine) + 24; ++a)
        for (const char* col : {"cmd_p1", "cmd_p2"})
          reads += m.mem->ram[a] == 0xB9 && (m.mem->ram[a + 1] | m.mem->ram[a + 2] << 8) == bound_value(p, col);
      EXPECT_EQ(reads, k ? 0 : c.reads) << c.routine << k;
      ASSERT_TRUE(m.init());
      m.mem->ram[m.at("swing_idx")] = 2;
      m.cpu.x = 0;
      m.cpu.y = 1;
      ASSERT_TRUE(m.call(m.at(c.routine))) << c.routine;
      EXPECT_EQ(m.peek(c.stores[0].first, c.stores[0].second), c.p1) << c.routine << k;
      EXPECT_EQ(m.peek(c.stores[1].first, c.stores[1].second), c.p2) << c.routine << k;
      if (c.handler == 6) {
        EXPECT_EQ(m.peek("swing_idx"), 0) << k;
      }
    }
  }
}

// The bindings: only for the compact image, and only a parameter every row of the command
// holds (TEMPO's start as the blob holds it, offset by the blob's low byte).
TEST(PlayerFxCmdCompact, TheSharedParametersAreBoundOnlyForTheCompactImage) {
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0xC1, 0x30, 0x00}, 0);
  p.handler_ids = {1, 23};
  p.command_rows = {{2, 0x20, 23}, {2, 0x30, 23}, {4, 1, 1}};
  p.swing_tabs = {5, 6, 7, 8, 9};
  const auto value = bound_value;
  EXPECT_EQ(value(p, "VIBSET_P1K"), 0);
  EXPECT_EQ(value(p, "TEMPO_P1K"), 0);
  p.compact = true;
  p.blob_addr = 0x10AB;
  EXPECT_EQ(value(p, "VIBSET_P1K"), 0x102);
  EXPECT_EQ(value(p, "VIBSET_P2K"), 0);
  EXPECT_EQ(value(p, "TEMPO_P1K"), 0x100 + 4 + 0xAB);
  EXPECT_EQ(value(p, "TEMPO_P2K"), 0x101);
  EXPECT_EQ(value(p, "FX_P1K"), 0);
}

// VIB_DEPTH_K (with VIB_DIRECT): fx_4 adds and subtracts the one depth as an immediate, in place
// of the voice's depth, which c_vibset and c_fxreset then no longer store: the same $20 vibrato
// through the borrow and the carry, from a VIBSET row (rate 2, depth $20) on the note.
TEST(PlayerFxCmdCompact, TheVibratosOneDepthAsAnImmediateStepsAlike) {
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
  p.handler_ids = {20, 23};
  p.command_rows = {{2, 0x20, 23}, {0, 0, 20}};
  p.pad_trim = false;  // (the effects in a page of their own)
  for (int k : {0, 1}) {
    std::vector<SymbolBinding> b = {{"VIB_ABS", 1}, {"VIB_DIRECT", 1}, {"FXR_ONE", 1}};
    if (k) b.push_back({"VIB_DEPTH_K", 0x120});
    Machine m = must_build(p, b);
    int immediates = 0;  // adc #$20 and sbc #$20 in fx_4
    for (uint16_t a = m.at("fx_4"); a < m.at("fx_4") + 48; ++a)
      immediates += (m.mem->ram[a] == 0x69 || m.mem->ram[a] == 0xE9) && m.mem->ram[a + 1] == 0x20;
    EXPECT_EQ(immediates, k ? 2 : 0) << k;
    EXPECT_EQ(voice0_freqs(m, 10), kVibrato20) << k;
  }
}

// Its binding: only for the compact image, where the records that set the vibrato and the VIBSET
// rows hold one depth (every record's where an FX row sets a vibrato).
TEST(PlayerFxCmdCompact, TheVibratosOneDepthIsBoundWhereEveryWayToTheVibratoHoldsIt) {
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
  auto& c = p.instrument_columns;
  c.ins_ad = {0x09, 0x09}, c.ins_sr = {0x4F, 0x4F}, c.ins_gt = {0, 0}, c.ins_fw = {0x41, 0x41};
  c.ins_pulse = {0, 0}, c.ins_filt = {0, 0}, c.ins_wave = {1, 1};
  c.ins_fx = {1, 0};
  c.ins_vparam = {2, 0};
  c.ins_vdelay = {0, 0};
  c.ins_vdepth = pack3::Bytes{0x20, 0x00};
  p.handler_ids = {23};
  p.command_rows = {{3, 0x20, 23}};
  EXPECT_EQ(bound_value(p, "VIB_DEPTH_K"), 0);
  p.compact = true;
  EXPECT_EQ(bound_value(p, "VIB_DEPTH_K"), 0x120);
  pack3::Packed set = p;
  set.command_rows = {{3, 0x30, 23}};
  EXPECT_EQ(bound_value(set, "VIB_DEPTH_K"), 0);
  pack3::Packed fx = p;
  fx.handler_ids = {16};
  fx.command_rows = {{4, 2, 16}};
  EXPECT_EQ(bound_value(fx, "VIB_DEPTH_K"), 0);
  fx.instrument_columns.ins_vdepth = pack3::Bytes{0x20, 0x20};
  EXPECT_EQ(bound_value(fx, "VIB_DEPTH_K"), 0x120);
}

// VIB_RATE_K: fx_4 compares the phase with the one rate and 1 as an immediate. Rate 2 folds the phase
// after 4 (kVibrato20); rate 4 after 6, so the climb goes on to $4090 before the fall:
// phases 2, 4, 6, then -5, -3, -1, 1, 3, 5, then -4.
TEST(PlayerFxCmdCompact, TheVibratosOneRateAsAnImmediateFoldsThePhaseAlike) {
  for (uint8_t rate : {2, 4}) {
    pack3::Packed p = vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 0);
    p.instrument_columns.ins_vparam = {rate};
    const std::vector<int> want =
        rate == 2 ? kVibrato20
                  : std::vector<int>{-1, 0x4030, 0x4050, 0x4070, 0x4090, 0x4070, 0x4050, 0x4030,
                                     0x4010, 0x3FF0, 0x3FD0, 0x3FF0};
    for (int k : {0, 1}) {
      std::vector<SymbolBinding> b = {{"VIB_ABS", 1}};
      if (k) b.push_back({"VIB_RATE_K", 0x100 + rate});
      Machine m = must_build(p, b);
      int immediates = 0;  // cmp #rate + 1 in fx_4
      for (uint16_t a = m.at("fx_4"); a < m.at("fx_4") + 12; ++a)
        immediates += m.mem->ram[a] == 0xC9 && m.mem->ram[a + 1] == rate + 1;
      EXPECT_EQ(immediates, k) << int{rate} << k;
      EXPECT_EQ(voice0_freqs(m, static_cast<int>(want.size())), want) << int{rate} << k;
    }
  }
  // the binding: the records that set the vibrato and the VIBSET and vibrato FX rows' rates
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
  p.compact = true;
  p.handler_ids = {16, 23};
  p.command_rows = {{0x82, 0x20, 23}, {2, 9, 16}};
  EXPECT_EQ(bound_value(p, "VIB_RATE_K"), 0x102);
  p.command_rows.push_back({1, 3, 16});
  EXPECT_EQ(bound_value(p, "VIB_RATE_K"), 0);
  p.compact = false;
  p.command_rows.pop_back();
  EXPECT_EQ(bound_value(p, "VIB_RATE_K"), 0);
}

}  // namespace
}  // namespace player::testing
