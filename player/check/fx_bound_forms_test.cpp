// The effects' and command routines' compact forms bound from the packed song: GLIDE_K (the one
// glide step as an immediate), VP_DEAD (no vibrato parameter stored where none is read) and TP_LEN0 (a TEMPO row of the first program's length stores no
// length), and CFX_TAIL and V4_NONE, which the source derives (c_fx ending in c_fxreset's store
// of the effect; fx_none after fx_4). Each side is the real packer's bindings on the real assembler and CPU; the
// frequencies follow from the song's notes (entry n of the table is $1000 + n * $101).
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

// GLIDE_K: the compact image whose every glide selects a speed entry of step $80 takes the step
// as an immediate (fx_3 reads no speed entry: it starts with the note's load); the preview image
// (SPD_LO bound by hand, as the compact export binds it) reads the entry. From note $30 ($4030)
// to $31 ($4131) by $80 a frame both climb $40b0, $4130 and land on $4131, from above too.
TEST(PlayerFxcCompact, TheOneGlideStepAsAnImmediateGlidesAlike) {
  struct Glide {
    uint8_t from, to;
    std::vector<int> f;  // calls 5 to 8
  };
  const Glide glides[] = {{0x30, 0x31, {0x40B0, 0x4130, 0x4131, 0x4131}},
                          {0x31, 0x30, {0x40B1, 0x4031, 0x4030, 0x4030}}};
  for (const Glide& c : glides)
    for (bool compact : {false, true}) {
      pack3::Packed g = glide_song(c.from, c.to, 0x00, 0x80);
      g.compact = compact;
      EXPECT_EQ(bound(g, compact, "GLIDE_K"), compact ? "384" : "") << compact;
      Machine m = compact ? must_build_padded(g) : must_build(g, {{"SPD_LO", 1}});
      EXPECT_EQ(m.mem->ram[m.at("fx_3")], compact ? 0xBC : 0xB9) << compact;  // ldy v_note,x : lda spd_r-1,y
      std::vector<int> f = voice0_freqs(m, 9);
      EXPECT_EQ(std::vector<int>(f.begin() + 5, f.end()), c.f) << int(c.from) << " " << compact;
    }
}

// GLIDE_K stays unbound where two glides select entries of other steps, an entry's high byte is
// not 0, or a glide's entry lies outside the table; one of two entries of the same step binds it.
TEST(PlayerFxcCompact, TheGlideStepIsBoundOnlyWhereEveryGlideSelectsTheOneStep) {
  pack3::Packed g = glide_song(0x30, 0x31, 0x00, 0x80);
  g.sequences[0] = {0x80, 0xA0, 0x30, 0x83, 0xB2, 0x01, 0x31, 0x83, 0xB2, 0x02, 0x30, 0x8F, 0x7E, 0x00};
  g.spd_l = {0x00, 0x00};
  g.spd_r = {0x80, 0x40};
  EXPECT_EQ(bound(g, true, "GLIDE_K"), "");
  g.spd_r = {0x80, 0x80};
  EXPECT_EQ(bound(g, true, "GLIDE_K"), "384");
  g.spd_l = {0x00, 0x01};
  EXPECT_EQ(bound(g, true, "GLIDE_K"), "");
  g.spd_l = {0x00};
  g.spd_r = {0x80};
  EXPECT_EQ(bound(g, true, "GLIDE_K"), "");  // entry 2 lies outside
}

// TP_LEN0: a TEMPO row whose program is as long as the first one (which init stores) leaves the
// length alone: c_tempo holds no store to play.swlen; a row of another length stores it. Run
// from the song's command on the note, both switch to the row's program (its start, as the blob
// holds it, and its length) and play the same writes as the image that reads the row.
TEST(PlayerFxcCompact, ATempoRowOfTheFirstProgramsLengthStoresNoLength) {
  for (uint8_t len : {1, 3}) {
    pack3::Packed p = simple_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 5);
    p.swing_tabs = {5, 3, 4, 2};
    p.handler_ids = {1};
    p.command_rows = {{1, len, 1}};
    const uint8_t start = static_cast<uint8_t>(p.blob_addr + 1);  // (the row's start, as the blob holds it)
    Machine k = must_build(p, {{"TEMPO_P1K", 0x100 + start}, {"TEMPO_P2K", 0x100 + len}});
    Machine read = must_build(p);
    bool store = false;  // sta play.swlen+1 in c_tempo
    const uint16_t swlen = static_cast<uint16_t>(k.at("play.swlen") + 1);
    for (uint16_t a = k.at("c_tempo"); a < k.at("c_tempo") + 12; ++a)
      store |= k.mem->ram[a] == 0x8D && (k.mem->ram[a + 1] | k.mem->ram[a + 2] << 8) == swlen;
    EXPECT_EQ(store, len != 1) << int(len);
    EXPECT_EQ(calls_of(k, 24), calls_of(read, 24)) << int(len);
    EXPECT_EQ(k.peek("play.swld", 1), start) << int(len);
    EXPECT_EQ(k.peek("play.swlen", 1), len) << int(len);
  }
}

// CFX_TAIL: with FXRESET and VIBSET under VIB_ABS (c_fxreset stores the effect last, CFR_TAIL),
// no FX row setting a glide and the rows' one effect 2 an immediate, c_fx clears the phase first
// and branches into c_fxreset's store of the effect; without the immediate it stores the effect
// itself. Both set effect 2 with the row's speed entry and clear the vibrato's phase, and the
// song, whose FX row ($c0) comes on the note, plays alike.
TEST(PlayerFxcCompact, FxEndsInFxResetsStoreOfTheEffectAndSetsAlike) {
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
  p.axes.FX_PORTA = 1;
  p.spd_l = {0};
  p.spd_r = {0x10};
  p.handler_ids = {16, 20, 23};
  p.command_rows = {{2, 1, 16}, {0, 0, 20}, {2, 0x20, 23}};
  std::vector<std::vector<int>> writes[2];
  for (int k : {0, 1}) {
    std::vector<asm6502::SymbolBinding> b = {{"VIB_ABS", 1}, {"FXR_ONE", 1}, {"FX_NO_GLIDE", 1}};
    if (k) b.push_back({"FX_P1K", 0x102});
    Machine m = must_build_padded(p, b);
    bool branch = false;  // bne into c_fxreset's store in c_fx's first 16 bytes
    for (uint16_t a = m.at("c_fx"); a < m.at("c_fx") + 16; ++a)
      branch |= m.mem->ram[a] == 0xD0 && a + 2 + static_cast<int8_t>(m.mem->ram[a + 1]) > m.at("c_fxreset");
    EXPECT_EQ(branch, k == 1) << k;
    writes[k] = calls_of(m, 12);
    m.mem->ram[m.at("v_vibtime")] = 5;
    m.cpu.x = 0;
    m.cpu.y = 1;
    ASSERT_TRUE(m.call(m.at("c_fx")));
    EXPECT_EQ(m.peek("v_fx"), 2) << k;
    EXPECT_EQ(m.peek("v_param"), 1) << k;
    EXPECT_EQ(m.peek("v_vibtime"), 0) << k;
  }
  EXPECT_EQ(writes[0], writes[1]);
}

// V4_NONE: outside the voice table's gap (no FX_TRIM), under VIB_ABS fx_none follows fx_4, which
// falls into it, and fx_1's count down branches there; without VIB_ABS fx_1 falls into it. A
// delay of 3 holds the note's pitch for three frames, then the $20 vibrato at rate 2 runs from
// $4030 through the borrow and the carry; the count ends at 0 on both.
TEST(PlayerFxcCompact, FxNoneAfterFxFourCountsTheDelayAndStepsAlike) {
  const std::vector<int> want = {-1, 0x4030, 0x4030, 0x4030, 0x4030, 0x4050, 0x4070,
                                 0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030, 0x4050};
  for (int abs : {0, 1}) {
    Machine m = must_build(vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3), {{"VIB_ABS", abs}, {"VIB_DIRECT", 1}});
    EXPECT_EQ(m.at("fx_none") > m.at("fx_4"), abs == 1) << abs;
    EXPECT_EQ(voice0_freqs(m, 14), want) << abs;
    EXPECT_EQ(m.peek("v_vibdelay"), 0) << abs;
  }
}

// VP_DEAD: where every record's effect is none or a vibrato and fx_4 takes the rate as an
// immediate (VIB_RATE_K), c_vibset and c_fxreset store no parameter (the $55 poked stays); the
// other side stores the row's and the record's rate 2. Both play the $20 vibrato of the VIBSET row
// on the note. Bound only for the compact image, and not where a record's effect is a portamento.
TEST(PlayerFxcCompact, NoVibratoParameterIsStoredWhereTheRateIsAnImmediate) {
  pack3::Packed p = vibrato_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0);
  p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
  p.handler_ids = {20, 23};
  p.command_rows = {{2, 0x20, 23}, {0, 0, 20}};
  EXPECT_EQ(bound(p, false, "VP_DEAD"), "");
  EXPECT_EQ(bound(p, true, "VP_DEAD"), "1");
  pack3::Packed porta = p;
  porta.instrument_columns.ins_fx = {2};
  EXPECT_EQ(bound(porta, true, "VP_DEAD"), "");
  const std::vector<int> vibrato20 = {-1, 0x4030, 0x4050, 0x4070, 0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030};
  for (int dead : {0, 1}) {
    Machine m = must_build_padded(p, {{"VIB_ABS", 1}, {"FXR_ONE", 1}, {"VIB_RATE_K", 0x102}, {"VP_DEAD", dead}});
    EXPECT_EQ(voice0_freqs(m, 10), vibrato20) << dead;
    for (const char* routine : {"c_vibset", "c_fxreset"}) {
      m.mem->ram[m.at("v_param")] = 0x55;
      m.cpu.x = 0;
      m.cpu.y = 1;
      ASSERT_TRUE(m.call(m.at(routine)));
      EXPECT_EQ(m.peek("v_param"), dead ? 0x55 : 2) << routine << dead;
      EXPECT_EQ(m.peek("v_fx"), std::string(routine) == "c_vibset" ? 7 : 1) << routine << dead;
    }
  }
}

}  // namespace
}  // namespace player::testing
