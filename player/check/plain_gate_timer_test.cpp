// The plain frame's gate-timer forms the compact export binds from the packed song: GT_ONE (the
// one gate timer every voice holds, compared as an immediate) and GT_NZ (no gate timer is 0, so
// PITCH_FALL's fetch check needs no tick test). Each plays the song as the general form does,
// with less code, and is bound only where the song's gate timers allow it.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;
using cpu6502::RegWrite;

// The last value a call wrote to registers `lo` and `lo + 1` as one word (-1 where it wrote none).
std::vector<int> word_column(const std::vector<std::vector<int>>& calls, int lo) {
  std::vector<int> out;
  for (const auto& c : calls) {
    int l = -1, h = -1;
    for (int x : c) {
      if (x >> 8 == lo) l = x & 0xFF;
      if (x >> 8 == lo + 1) h = x & 0xFF;
    }
    out.push_back(l < 0 || h < 0 ? -1 : l | h << 8);
  }
  return out;
}

// Notes $30 and $34 of 4 ticks each (a tick every sixth frame), then a rest, from instrument 0:
// the vibrato (effect 1), so that an effect runs on every plain frame without a pitch row. The
// wave program sets the note's pitch every sixth frame (then five bare rows), so its pitch rows
// fall on the tick frames. The pulse program sets $0800, then ramps by $10 a frame for good.
pack3::Packed pitch_rows_song() {
  pack3::Packed p = simple_song({0x83, 0xA0, 0x30, 0x83, 0xA0, 0x34, 0x83, 0x7E, 0x00});
  p.axes.FX_VIB = 1;
  p.wtab_l = {0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0xFF};
  p.wtab_r = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  p.ptab = {0x88, 0x00, 0x04, 0x10, 0x00, 0x7F, 0x03};
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {0};
  c.ins_vdepth = pack3::Bytes{0x10};
  c.ins_pulse = {1};
  return p;
}

TEST(PlainGateTimer, TheBindingsFollowTheSongsGateTimers) {
  const pack3::Packed p = pitch_rows_song();  // every default 2, the record's 0 (the default)
  EXPECT_EQ(bound(p, true, "GT_ONE"), "2");
  EXPECT_EQ(bound(p, true, "GT_NZ"), "1");
  EXPECT_EQ(bound(p, true, "PITCH_FALL"), "1");  // every record starts an effect: for GT_NZ
  for (const char* name : {"GT_ONE", "GT_NZ", "PITCH_FALL"}) EXPECT_EQ(bound(p, false, name), "") << name;

  struct Case {
    const char* what;
    std::array<uint8_t, 3> g_v;
    uint8_t record, ndl, route;
    const char* one;
    const char* nz;
  };
  for (const Case& c : {Case{"the record's own, the same", {2, 2, 2}, 2, 0, 0, "2", "1"},
                        Case{"the record's own, another", {2, 2, 2}, 5, 0, 0, "", "1"},
                        Case{"the defaults differ", {2, 3, 2}, 0, 0, 0, "", "1"},
                        Case{"a default of 0", {2, 0, 2}, 0, 0, 0, "", ""},
                        Case{"the note delay", {2, 2, 2}, 0, 1, 0, "", ""},
                        // with the routing the column's top bits are flags, its low 6 the timer
                        Case{"routed, the timer the same", {2, 2, 2}, 0x42, 0, 1, "2", "1"},
                        Case{"routed, a timer of 0", {2, 2, 2}, 0xC0, 0, 1, "2", "1"},
                        Case{"not routed: the whole byte", {2, 2, 2}, 0x42, 0, 0, "", "1"}}) {
    SCOPED_TRACE(c.what);
    pack3::Packed q = p;
    q.g_v = c.g_v;
    q.instrument_columns.ins_gt = {c.record};
    q.axes.NDL = c.ndl;
    q.axes.INS_ROUTE = c.route;
    EXPECT_EQ(bound(q, true, "GT_ONE"), c.one);
    EXPECT_EQ(bound(q, true, "GT_NZ"), c.nz);
  }
}

TEST(PlainGateTimer, TheImmediateGateTimerAndTheDroppedTickTestPlayAsTheGeneralForm) {
  const std::vector<std::vector<SymbolBinding>> sets = {
      {},
      {{"FX_ON_FETCH", 1}},
      {{"FX_ON_FETCH", 1}, {"PULSE_SKIP_TICK", 1}},
      {{"FX_ON_FETCH", 1}, {"PULSE_SKIP_SEQ", 1}, {"PULSE_SKIP_TICK", 1}},
      {{"FX_ON_FETCH", 1}, {"PT_ANY", 0}},
      {{"FX_ON_FETCH", 1}, {"MULSPEED", 1}},
  };
  for (const auto& set : sets) {
    std::string name;
    for (const SymbolBinding& b : set) name += b.name + " ";
    SCOPED_TRACE(name);
    pack3::Packed q = pitch_rows_song();
    bool pulse = true, skip_tick = false;
    for (const SymbolBinding& b : set) {
      if (b.name == "MULSPEED") all_tables(q);
      if (b.name == "PT_ANY") pulse = false;
      if (b.name == "PULSE_SKIP_TICK") skip_tick = true;
    }
    std::vector<SymbolBinding> fall = set, one = set, nz = set;
    fall.push_back({"PITCH_FALL", 1});
    one.push_back({"PITCH_FALL", 1});
    one.push_back({"GT_ONE", 2});
    nz.push_back({"PITCH_FALL", 1});
    nz.push_back({"GT_NZ", 1});
    Machine general = must_build(q, fall), imm = must_build(q, one), dropped = must_build(q, nz);
    const auto span = [](Machine& m) { return m.at("fetch") - m.at("init"); };
    // each fetch check's compare loses its address's high byte; the tick test (2 bytes) goes
    // where PITCH_FALL's check stands (FX_ON_FETCH), and PULSE_SKIP_TICK's test (5) at _pl_go
    EXPECT_GT(span(general) - span(imm), 0);
    const bool on_fetch = !set.empty();
    EXPECT_EQ(span(general) - span(dropped), (on_fetch ? 2 : 0) + (skip_tick ? 5 : 0));
    const auto want = calls_of(general, 60);
    EXPECT_EQ(calls_of(imm, 60), want);
    EXPECT_EQ(calls_of(dropped, 60), want);

    // the song's own values: note $30 ($4030) on the first pitch frame, $34 ($4434) four ticks
    // (24 frames) later; the pulse set to $0800 on the first note frame, then $10 more on every
    // frame through the note's first three ticks, the pitch rows' tick frames too (the fetch
    // frame near the note's end runs no pulse step)
    const std::vector<int> freq = word_column(want, 0), pw = word_column(want, 2);
    size_t first = 0;
    while (first < freq.size() && freq[first] != 0x4030) ++first;
    ASSERT_LT(first + 24, freq.size());
    EXPECT_EQ(freq[first + 24], 0x4434);
    if (!pulse || skip_tick) continue;
    size_t set_at = 0;
    while (set_at < pw.size() && pw[set_at] != 0x0800) ++set_at;
    ASSERT_LT(set_at + 18, pw.size());
    // (under FX_ON_FETCH the gate-timer frame of an event that goes on, every sixth from the
    // third after the set, goes straight to the registers: no pulse step, no pulse write)
    int want_pw = 0x0800;
    for (size_t f = 1; f <= 18; ++f) {
      const bool gt_frame = on_fetch && f % 6 == 3;
      if (!gt_frame) want_pw += 0x10;
      EXPECT_EQ(pw[set_at + f], gt_frame ? -1 : want_pw) << f;
    }
  }
}

}  // namespace
}  // namespace player::testing
