// The player assembled by the real assembler and run on the real CPU from hand-built packed songs;
// every check reads the SID write log or the player's state by label.
#include "player/player_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;
using cpu6502::RegWrite;
using Writes = std::vector<RegWrite>;

Machine must_build(const pack3::Packed& p, const std::vector<SymbolBinding>& extra = {}) {
  auto m = build(p, extra);
  EXPECT_TRUE(m) << (m ? "" : m.error());
  if (!m) throw std::runtime_error(m.error());
  return std::move(*m);
}

Writes must(morvane::Result<Writes> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : Writes{};
}

// The registers written, in order, dropping the cycles.
std::vector<int> regs(const Writes& w) {
  std::vector<int> r;
  for (const RegWrite& x : w) r.push_back(x.reg);
  return r;
}
// The registers of voice 0 (registers 0-6), in order.
std::vector<int> voice0(const Writes& w) {
  std::vector<int> r;
  for (const RegWrite& x : w)
    if (x.reg < 7) r.push_back(x.reg);
  return r;
}
// The last value written to a register in a call, or -1.
int last(const Writes& w, int reg) {
  int v = -1;
  for (const RegWrite& x : w)
    if (x.reg == reg) v = x.value;
  return v;
}
int count(const Writes& w, int reg) {
  return static_cast<int>(std::count_if(w.begin(), w.end(), [&](const RegWrite& x) { return x.reg == reg; }));
}

// One note of 2 ticks at tempo 6, looping.
pack3::Packed one_note() { return simple_song({0x81, 0xA0, 0x30, 0x00}); }

TEST(PlayerLayout, EveryAxisOffAssemblesWithInitFirstAndStateBelow) {
  Machine m = must_build(one_note());
  EXPECT_EQ(m.at("init"), 0x0800);
  EXPECT_EQ(m.at("state_begin"), 0x0700);
  EXPECT_LE(m.at("state_end"), 0x0800);
  EXPECT_LE(m.at("code_end"), 0x1000);
  for (const char* name : {"play", "play.filt", "play.bplop", "play.plain", "fetch", "chan",
                           "chan_tick", "chan_tick.plain", "loadregs", "fxtbl", "fx_none",
                           "v_fx", "v_freqlo", "v_freqhi", "speed_counter"})
    EXPECT_TRUE(m.symbols.count(name)) << name;
  Writes w = must(m.init());
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].reg, 0x15);
  EXPECT_EQ(w[0].value, 0);
}

TEST(PlayerLayout, GeneratedFrequencyTableSitsTwoPagesBelowAndMatchesTheStaticTable) {
  pack3::Packed p = one_note();
  p.freq_gen = true;
  Machine m = must_build(p);
  EXPECT_EQ(m.at("freq_lo"), 0x0600);
  EXPECT_EQ(m.at("freq_hi"), 0x0680);
  must(m.init());
  auto entry = [&](int n) { return m.peek("freq_lo", n) | m.peek("freq_hi", n) << 8; };
  EXPECT_EQ(entry(72), 0x41B8);     // entry 84 ($8371) halved
  EXPECT_EQ(entry(84), 0x8371);
  EXPECT_EQ(entry(95), 0xF820);
  EXPECT_EQ(entry(82), (0xEA33 >> 1) + 1);  // halved, plus its correction
  EXPECT_EQ(entry(83), 0xF820 >> 1);
  EXPECT_EQ(entry(0), 0x0117);
  EXPECT_EQ(entry(96), 0xFFFF);
  EXPECT_EQ(entry(127), 0xFFFF);
}

// The tick counter after each play call.
std::vector<int> counters(Machine& m, int frames) {
  std::vector<int> c;
  must(m.init());
  for (int i = 0; i < frames; ++i) {
    must(m.play());
    c.push_back(m.peek("speed_counter"));
  }
  return c;
}

TEST(PlayerTiming, FirstPlayIsATickAndATickIsTheReloadPlusOneFrames) {
  Machine m6 = must_build(one_note(), {});
  EXPECT_EQ(counters(m6, 13), (std::vector<int>{0, 5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0}));
  Machine m2 = must_build(simple_song({0x81, 0xA0, 0x30, 0x00}, 1));
  EXPECT_EQ(counters(m2, 6), (std::vector<int>{0, 1, 0, 1, 0, 1}));
  // reloads of $80 and more still count down (the reload test is unsigned)
  Machine big = must_build(simple_song({0x81, 0xA0, 0x30, 0x00}, 0xFE));
  std::vector<int> c = counters(big, 258);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0xFE);
  EXPECT_EQ(c[2], 0xFD);
  EXPECT_EQ(c[255], 0);
  EXPECT_EQ(c[256], 0xFE);
}

TEST(PlayerTiming, SwingThreeFiveGivesTicksOfFourAndSixFrames) {
  pack3::Packed p = one_note();
  p.axes.SWING = 1;
  p.swing_tabs = {3, 5, 0, 0};
  p.swing0_len = 2;
  Machine m = must_build(p);
  std::vector<int> c = counters(m, 40);
  std::vector<int> ticks;
  for (int i = 0; i < 40; ++i)
    if (c[static_cast<size_t>(i)] == 0) ticks.push_back(i);
  std::vector<int> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
  EXPECT_EQ(gaps, (std::vector<int>{4, 6, 4, 6, 4, 6, 4}));
}

}  // namespace
}  // namespace player::testing
