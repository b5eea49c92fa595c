// Helpers the player's unit tests share: the writes of a run of play calls, as frequencies or
// per-call lists, the code's length, and a song of two plain instruments.
#pragma once

#include "sidcore/pack3/bind/player_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace player::testing {

// Voice 0's frequency written on each of `calls` play calls after init (-1: none written).
inline std::vector<int> voice0_freqs(Machine& m, int calls) {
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

// Each call's writes as register << 8 | value (the cycles left out: shorter code writes earlier).
inline std::vector<std::vector<int>> calls_of(Machine& m, int frames) {
  std::vector<std::vector<int>> out;
  EXPECT_TRUE(m.init());
  for (int f = 0; f < frames; ++f) {
    auto w = m.play();
    EXPECT_TRUE(w) << (w ? "" : w.error());
    if (!w) break;
    out.emplace_back();
    for (const cpu6502::RegWrite& x : *w) out.back().push_back(x.reg << 8 | x.value);
  }
  return out;
}

// The code's length up to the code tables (the code's end may be padded to a page).
inline size_t code_bytes(const Machine& m) { return static_cast<size_t>(m.at("g_vtab") - m.at("init")); }

// Two plain instruments: 0 with AD $09 and SR $4f, 1 with AD $22 and SR $a8, both pulse with
// gate, with no effect, pulse or filter program.
inline pack3::Packed plain_two_instruments(pack3::Bytes seq0) {
  pack3::Packed p = simple_song(std::move(seq0));
  auto& c = p.instrument_columns;
  c.ins_ad = {0x09, 0x22};
  c.ins_sr = {0x4F, 0xA8};
  c.ins_gt = {0, 0};
  c.ins_fx = {0, 0};
  c.ins_vparam = {0, 0};
  c.ins_vdelay = {0, 0};
  c.ins_fw = {0x41, 0x41};
  c.ins_pulse = {0, 0};
  c.ins_filt = {0, 0};
  c.ins_wave = {1, 1};
  return p;
}

// The value the flags of `p` bind `name` to, built compact or not ("" where they bind none).
inline std::string bound(pack3::Packed p, bool compact, const char* name) {
  p.compact = compact;
  for (const pack3::AxisDef& d : pack3::flag_defs(p))
    if (d.first == name) return d.second;
  return "";
}

// The events `seq` from instrument 0, whose vibrato is effect 1 of rate 2 and depth `depth`
// after `delay` frames, at the tempo byte `tempo` (a long tick unless given), built with the
// trimmed pads.
inline pack3::Packed vibrato_song(pack3::Bytes seq, uint8_t delay = 0, uint8_t depth = 0x20, uint8_t tempo = 0x40) {
  pack3::Packed p = simple_song(std::move(seq), tempo);
  p.axes.FX_VIB = 1;
  p.pad_trim = true;
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {delay};
  c.ins_vdepth = pack3::Bytes{depth};
  return p;
}

// The first `n` values voice register `reg` takes in `calls` (as calls_of gives them), in order,
// repeats of the last left out.
inline std::vector<int> reg_values(const std::vector<std::vector<int>>& calls, int reg, size_t n) {
  std::vector<int> v;
  for (const auto& call : calls)
    for (int w : call)
      if (w >> 8 == reg && (v.empty() || v.back() != (w & 0xFF)) && v.size() < n) v.push_back(w & 0xFF);
  return v;
}

// Whether the flags of `p` name `name` at all.
inline bool bound(const pack3::Packed& p, const char* name) {
  const auto defs = pack3::flag_defs(p);
  return std::any_of(defs.begin(), defs.end(), [&](const auto& d) { return d.first == name; });
}

// Voice 0's order-list position (v_olpos) on each of `calls` play calls, repeats left out.
inline std::vector<int> olpos_values(Machine& m, int calls) {
  std::vector<int> out;
  EXPECT_TRUE(m.init());
  for (int i = 0; i < calls; ++i) {
    EXPECT_TRUE(m.play());
    const int v = m.peek("v_olpos");
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  return out;
}

}  // namespace player::testing
