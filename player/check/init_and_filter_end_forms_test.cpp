// Forms of init and of the filter block's end row, on the real assembler,
// CPU and chip.
#include "sidcore/pack3/bind/player_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using cpu6502::RegWrite;
using Writes = std::vector<RegWrite>;

Writes must(morvane::Result<Writes> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : Writes{};
}

// The voice-0 registers a call writes, with their values, in order.
std::vector<std::pair<int, int>> voice0(const Writes& w) {
  std::vector<std::pair<int, int>> r;
  for (const RegWrite& x : w)
    if (x.reg < 7) r.emplace_back(x.reg, x.value);
  return r;
}

// Init's fetches branch past the hard restart. Where the release byte stored first is 0 and an
// effect is assembled (HR_ONE), the effect's stop stands above that store, so the branch's
// offset to _f_gateoff is 6, the store's own operand byte (SID+6's low byte): init patches the
// opcode alone. Both sides play a one-note song alike: init writes the volume alone and leaves
// the gate off for the hard restart, the gate-timer frame writes SR $00 and AD $0f (sustain/
// release first under the envelope-first order, attack/decay first under GATE_FIRST), then the
// note's own envelope on its tick.
TEST(PlayerInitForms, TheOneBytePatchSkipsTheHardRestartAsTheTwoBytePatchDoes) {
  struct Case {
    const char* name;
    uint8_t gate_first, glide;
    bool one_byte;  // the operand byte after _f_hr is the branch's offset to _f_gateoff
    std::vector<std::pair<int, int>> hr;  // voice 0's writes on the hard restart's frame
  };
  const Case cases[] = {
      {"release first, with an effect", 0, 1, true, {{6, 0x00}, {5, 0x0F}, {0, 0x30}, {1, 0x40}, {4, 0x40}}},
      {"release first, no effect", 0, 0, false, {{6, 0x00}, {5, 0x0F}, {0, 0x30}, {1, 0x40}, {4, 0x40}}},
      {"attack first, with an effect", 1, 1, false, {{5, 0x0F}, {6, 0x00}, {4, 0x40}, {0, 0x30}, {1, 0x40}}},
  };
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x00});
    p.axes.HR = 1;
    p.axes.GATE_FIRST = c.gate_first;
    p.axes.GLIDE = c.glide;
    p.spd_l = {0};
    p.spd_r = {0};
    p.hr_ad = 0x0F;
    p.hr_sr = 0x00;
    Machine m = must_build(p);
    // the fetch's first envelope store, sta SID+6,x (SID+5 under GATE_FIRST), and its gate-off,
    // lda #$fe and sta v_gate,x
    const auto find = [&](uint16_t from, std::vector<uint8_t> bytes) {
      for (uint16_t a = from; a < m.at("code_end"); ++a)
        if (std::equal(bytes.begin(), bytes.end(), m.mem->ram.begin() + a)) return a;
      return uint16_t{0};
    };
    const uint16_t gate = m.at("v_gate");
    const uint16_t hr = find(m.at("fetch"), {0x9D, static_cast<uint8_t>(c.gate_first ? 0x05 : 0x06), 0xD4});
    const uint16_t gateoff = find(hr, {0xA9, 0xFE, 0x9D, static_cast<uint8_t>(gate), static_cast<uint8_t>(gate >> 8)});
    ASSERT_TRUE(hr && gateoff) << c.name;
    EXPECT_EQ(gateoff - (hr + 2) == m.mem->ram[hr + 1u], c.one_byte) << c.name;
    for (int pass = 0; pass < 2; ++pass) {  // a second init finds play's form restored
      const Writes init = must(m.init());
      ASSERT_EQ(init.size(), 1u) << c.name;  // the filter's low cutoff bits: no hard restart
      EXPECT_EQ(m.mem->ram[hr], 0x9D) << c.name;
      EXPECT_EQ(m.peek("v_gate"), 0xFE) << c.name;  // the gate-off store ran
      EXPECT_EQ(m.peek("v_fx"), 0x00) << c.name;
      std::vector<Writes> calls;
      for (int i = 0; i < 13; ++i) calls.push_back(must(m.play()));
      // ticks at calls 0, 6 and 12; the 2-tick note's gate timer of 2 ends it at call 10
      EXPECT_EQ(voice0(calls[10]), c.hr) << c.name << " pass " << pass;
      bool ad_on_tick = false;
      for (const auto& [reg, value] : voice0(calls[12])) ad_on_tick |= reg == 5 && value == 0x09;
      EXPECT_TRUE(ad_on_tick) << c.name;
    }
  }
}

// A filter program's end row ($ff) stops the walk: the position goes to 0 (the block's eor
// leaves A at 0 for it) and the cutoff reached stays, written every frame. A set row to $40
// then the end; a ramp of 2 frames by $08 then the end; a set row to $10 whose next row jumps
// to a set row to $20, whose next row ends it; and a set row between two ramps by a half step.
TEST(PlayerFilterForms, AnEndRowStopsTheProgramAndASetRowClearsTheRampsLowByte) {
  struct Case {
    const char* name;
    pack3::Bytes ftab;
    std::vector<int> cutoff;  // register $16 after calls 1 to 5
  };
  const Case cases[] = {
      {"set, end", {0x00, 0x40, 0xFF}, {0x40, 0x40, 0x40, 0x40, 0x40}},
      {"ramp, end", {0x02, 0x00, 0x08, 0xFF}, {0x08, 0x10, 0x10, 0x10, 0x10}},
      {"set, jump to a set row, end", {0x00, 0x10, 0x7F, 0x05, 0x00, 0x20, 0xFF}, {0x10, 0x20, 0x20, 0x20, 0x20}},
      // the set row clears the ramp's low byte ($80 after three steps of $80): the next ramp's
      // step of $80 leaves the cutoff at $20
      {"fine ramp, set, fine ramp, end", {0x03, 0x80, 0x00, 0x00, 0x20, 0x01, 0x80, 0x00, 0xFF}, {0x00, 0x01, 0x01, 0x20, 0x20}},
  };
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x00});
    p.axes.FILTER = 1;
    p.instrument_columns.ins_filt = {1};
    p.ftab = c.ftab;
    Machine m = must_build(p);
    must(m.init());
    must(m.play());  // the note's tick seizes the filter; the block walks it from the next frame
    std::vector<int> cutoff;
    for (int i = 0; i < 5; ++i) {
      int v = -1;
      for (const RegWrite& w : must(m.play()))
        if (w.reg == 0x16) v = w.value;
      cutoff.push_back(v);
    }
    EXPECT_EQ(cutoff, c.cutoff) << c.name;
    EXPECT_EQ(m.peek("play.fstep", 1), 0) << c.name;  // stopped
  }
}

}  // namespace
}  // namespace player::testing
