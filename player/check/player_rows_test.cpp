// The wave and pulse walkers with the code for row kinds a song's programs never hold left out
// (WT_* and PT_*, bound for the compact export from its own tables): the binding names exactly
// the kinds the programs lack, and the player without that code writes what the song's rows
// say, as the whole walker does.
#include "sidcore/pack3/bind/player_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;
using cpu6502::RegWrite;

// Voice 0 holds note $30 of instrument 0 for 16 ticks; the instrument runs `wave` and `pulse`.
pack3::Packed rows_song(pack3::Bytes wl, pack3::Bytes wr, pack3::Bytes ptab) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00});
  p.wtab_l = std::move(wl);
  p.wtab_r = std::move(wr);
  p.ptab = std::move(ptab);
  p.instrument_columns.ins_wave = {static_cast<uint8_t>(p.wtab_l.empty() ? 0 : 1)};
  p.instrument_columns.ins_pulse = {static_cast<uint8_t>(p.ptab.empty() ? 0 : 1)};
  return p;
}

// The switches the compact export binds off for `p`, in binding order.
std::vector<std::string> bound_off(pack3::Packed p) {
  p.compact = true;
  std::vector<std::string> out;
  for (const pack3::AxisDef& d : pack3::flag_defs(p))
    if ((d.first.starts_with("WT_") || d.first.starts_with("PT_")) && d.second == "0")
      out.push_back(d.first);
  return out;
}

// The SID writes (register, value) of the first `frames` play calls, one list a call; the
// cycles are left out, since the shorter code writes earlier.
using Calls = std::vector<std::vector<std::pair<int, int>>>;
Calls run(const pack3::Packed& p, const std::vector<SymbolBinding>& extra,
                                       int frames, int* code = nullptr) {
  auto m = build(p, extra);
  EXPECT_TRUE(m) << (m ? "" : m.error());
  if (!m) return {};
  if (code) *code = m->at("fetch") - m->at("chan");  // the plain frame's code (a page pad follows)
  EXPECT_TRUE(m->init());
  Calls out;
  for (int f = 0; f < frames; ++f) {
    auto w = m->play();
    EXPECT_TRUE(w) << (w ? "" : w.error());
    if (!w) break;
    out.emplace_back();
    for (const RegWrite& x : *w) out.back().emplace_back(x.reg, x.value);
  }
  return out;
}

// The values written to `reg` call by call (-1 where a call leaves it).
std::vector<int> column(const Calls& calls, int reg) {
  std::vector<int> out;
  for (const auto& c : calls) {
    int v = -1;
    for (const auto& [r, value] : c)
      if (r == reg) v = value;
    out.push_back(v);
  }
  return out;
}
// The same with repeats and gaps dropped: the run of distinct values.
std::vector<int> changes(const std::vector<int>& col) {
  std::vector<int> out;
  for (int v : col)
    if (v >= 0 && (out.empty() || out.back() != v)) out.push_back(v);
  return out;
}

TEST(PlayerRows, KindsAProgramLacksAreLeftOutAndTheRowsPlayTheSame) {
  struct Case {
    const char* name;
    pack3::Bytes wl, wr, ptab;
    std::vector<std::string> off;
    std::vector<int> freq_lo, wave, pulse_lo, pulse_hi;  // the changes of registers 0, 4, 2, 3
  };
  // plain_freqs: note n is $1000 + n * $101; a waveform row's left byte is the waveform + $10.
  // The pitch comes from the wave program's pitch rows alone (the frequency is 0 without one),
  // and the walker runs on the note's first frame, before its registers are written.
  const std::vector<Case> cases = {
      // two waveform rows, then a jump to 0; two set rows, then the end
      {"waveforms, set rows", {0x51, 0x21, 0xFF}, {0x00, 0x00, 0x00}, {0x84, 0x00, 0x82, 0x40, 0xFF},
       {"WT_WAIT", "WT_ABS", "WT_REL", "PT_RAMP", "PT_JUMP"},
       {0x00}, {0x41, 0x11}, {0x00, 0x40}, {0x04, 0x02}},
      // note $40, a wait of 2 then note $3c, looping; a ramp of 3 frames of +$10, looping (the
      // 16th step carries into the high byte)
      {"absolute and wait rows, a ramp", {0x51, 0x02, 0xFF}, {0x40, 0x3C, 0x01}, {0x03, 0x10, 0x00, 0x7F, 0x01},
       {"WT_REL", "WT_BARE", "PT_SET", "PT_END"},
       {0x40, 0x3C, 0x40, 0x3C, 0x40}, {0x41}, {0x10, 0x20, 0x30, 0x40, 0x50}, {0x00, 0x01}},
      // the note, then the note + 12, then stopped; no pulse program
      {"relative rows", {0x51, 0x41, 0xFF}, {0x80, 0x8C, 0x00}, {},
       {"WT_WAIT", "WT_ABS", "WT_BARE", "PT_ANY", "PT_SET", "PT_RAMP", "PT_JUMP", "PT_END"},
       {0x30, 0x3C}, {0x41, 0x31}, {}, {}},
      // neither program: the instrument's first waveform and the note's pitch only
      {"no programs", {}, {}, {},
       {"WT_ANY", "WT_WAIT", "WT_ABS", "WT_REL", "WT_BARE", "PT_ANY", "PT_SET", "PT_RAMP", "PT_JUMP", "PT_END"},
       {0x00}, {0x41}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pack3::Packed p = rows_song(c.wl, c.wr, c.ptab);
    EXPECT_EQ(bound_off(p), c.off);
    for (const pack3::AxisDef& d : pack3::flag_defs(p))  // only the compact export binds them
      EXPECT_FALSE(d.first.starts_with("WT_") || d.first.starts_with("PT_")) << d.first;
    std::vector<SymbolBinding> strip;
    for (const std::string& n : c.off) strip.push_back({n, 0});
    int whole_bytes = 0, stripped_bytes = 0;
    const auto whole = run(p, {}, 40, &whole_bytes);
    const auto stripped = run(p, strip, 40, &stripped_bytes);
    EXPECT_TRUE(stripped == whole);  // every write and its value, in order
    EXPECT_LT(stripped_bytes, whole_bytes);
    std::vector<int> lo = changes(column(stripped, 0));
    lo.resize(std::min(lo.size(), c.freq_lo.size()));
    EXPECT_EQ(lo, c.freq_lo);
    EXPECT_EQ(changes(column(stripped, 4)), c.wave);
    std::vector<int> pl = changes(column(stripped, 2));
    pl.resize(std::min(pl.size(), c.pulse_lo.size()));
    EXPECT_EQ(pl, c.pulse_lo);
    std::vector<int> ph = changes(column(stripped, 3));
    ph.resize(std::min(ph.size(), c.pulse_hi.size()));
    EXPECT_EQ(ph, c.pulse_hi);
  }
}

// A wait row of count 2 holds its row for 2 frames more: row 1 and the two waiting frames keep
// note $40, the wait row's own pitch ($3c) sounds for one frame, then the jump back to row 1.
TEST(PlayerRows, AWaitRowHoldsTwoFramesWithTheWaitCodeAndWithoutTheOtherKinds) {
  const pack3::Packed p = rows_song({0x51, 0x02, 0xFF}, {0x40, 0x3C, 0x01}, {});
  const auto calls = run(p, {{"WT_REL", 0}, {"WT_BARE", 0}, {"PT_ANY", 0}}, 30);
  const std::vector<int> lo = column(calls, 0);
  size_t first = 0;
  while (first < lo.size() && lo[first] != 0x40) ++first;
  ASSERT_LT(first + 8, lo.size());
  EXPECT_EQ(std::vector<int>(lo.begin() + static_cast<long>(first), lo.begin() + static_cast<long>(first) + 8),
            (std::vector<int>{0x40, 0x40, 0x40, 0x3C, 0x40, 0x40, 0x40, 0x3C}));
  EXPECT_EQ(column(calls, 1)[first + 3], 0x10 + 0x3C);  // the frequency's high byte, note $3c
}

// The switches hold for any axis set: the stripped walkers play as the whole ones on songs
// that lack the kinds, over the axes that move the walkers' code about.
TEST(PlayerRows, StrippedWalkersPlayAsTheWholeOnesUnderTheAxesAroundThem) {
  const std::vector<std::vector<SymbolBinding>> sets = {
      {},
      {{"FX_ON_FETCH", 1}, {"FX_VIB", 1}},
      {{"FX_ON_FETCH", 1}, {"PULSE_SKIP_TICK", 1}},
      {{"PULSE_SKIP_SEQ", 1}, {"PULSE_SKIP_TICK", 1}},
      {{"PULSE_ON_FETCH", 1}},
      {{"VIB_OFFSET", 1}, {"RT_SKIP", 0}, {"FX_VIB", 1}},
      {{"RT_SKIP", 0}},
      {{"ARP_TAB", 1}},
      {{"WAVE_ACC", 1}},
      {{"NDL", 1}},
      {{"GATE_FIRST", 1}, {"FX_ON_FETCH", 1}},
      {{"MULSPEED", 1}, {"MS_CLASS", 1}, {"MS_LANES", 1}, {"MS_VC0", 1}, {"MS_VC1", 2}, {"MS_VC2", 4}},
  };
  const std::vector<pack3::Packed> songs = {
      rows_song({0x51, 0x21, 0xFF}, {0x00, 0x00, 0x00}, {0x84, 0x00, 0x82, 0x40, 0xFF}),
      rows_song({0x51, 0x02, 0xFF}, {0x40, 0x3C, 0x01}, {0x03, 0x10, 0x00, 0x7F, 0x01}),
      rows_song({0x51, 0x41, 0xFF}, {0x80, 0x8C, 0x00}, {}),
      rows_song({0x01, 0x21, 0xFF}, {0x00, 0x00, 0x02}, {0x02, 0x10, 0x00, 0x7F, 0x01}),
      rows_song({}, {}, {}),
  };
  for (pack3::Packed p : songs) {
    const std::vector<std::string> off = bound_off(p);
    std::vector<SymbolBinding> strip;
    for (const std::string& n : off) strip.push_back({n, 0});
    ASSERT_FALSE(strip.empty());
    all_tables(p);
    for (const auto& set : sets) {
      std::vector<SymbolBinding> both = set;
      both.insert(both.end(), strip.begin(), strip.end());
      std::string name;
      for (const SymbolBinding& b : both) name += b.name + "=" + std::to_string(b.value) + " ";
      SCOPED_TRACE(name);
      int a = 0, b = 0;
      EXPECT_TRUE(run(p, both, 120, &b) == run(p, set, 120, &a));
      EXPECT_LT(b, a);
    }
  }
}

}  // namespace
}  // namespace player::testing
