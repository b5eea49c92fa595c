// The voice's plain frame in the forms the compact export binds from the packed song: WT_DELAY
// (no wait row counts frames) and PITCH_FALL (the wave walker's pitch row falls into the fetch
// check after the effect; with ramp rows the register writes then follow the pulse step, as
// LR_LATE). Each form plays the song's rows as the whole walker does, with less code, and is
// bound only where the song's own tables allow it.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;
using cpu6502::RegWrite;

// The last value a call wrote to `reg`, call by call (-1 where it wrote none).
std::vector<int> column(const std::vector<std::vector<int>>& calls, int reg) {
  std::vector<int> out;
  for (const auto& c : calls) {
    int v = -1;
    for (int x : c)
      if (x >> 8 == reg) v = x & 0xFF;
    out.push_back(v);
  }
  return out;
}

// Note $30 held for 16 ticks; the wave program: $41 at $40 (absolute), a row of wait 0 (left
// byte 0: the waveform stays) at $3c, $11 at the note's own pitch (relative 0), back to row 1.
pack3::Packed wait0_song() {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00});
  p.wtab_l = {0x51, 0x00, 0x21, 0xFF};
  p.wtab_r = {0x40, 0x3C, 0x80, 0x01};
  return p;
}

TEST(PlainWalker, WaitRowsOfNoFramesPlayWithoutTheWaitCount) {
  pack3::Packed p = wait0_song();
  EXPECT_EQ(bound(p, true, "WT_DELAY"), "0");
  EXPECT_EQ(bound(p, false, "WT_DELAY"), "");  // only the compact export binds it
  pack3::Packed counted = p;
  counted.wtab_l[1] = 0x02;  // a wait of 2 frames: the count is kept
  EXPECT_EQ(bound(counted, true, "WT_DELAY"), "");
  pack3::Packed none = p;
  none.wtab_l[1] = 0x31;  // no wait row at all: WT_WAIT's own strip serves
  EXPECT_EQ(bound(none, true, "WT_DELAY"), "");

  // with and without the count, under the layouts around the walker (the fetch check after the
  // effect with no effect routine is WT_FALL's, which the count's absence admits)
  // The bytes saved: the wait row's count and reset, 15 (18 under VIB_OFFSET, where the count
  // jumps back to the effect); more where it admits WT_FALL (no effect routine, the fetch check
  // after the effect: 0 here).
  struct Set {
    std::vector<SymbolBinding> axes;
    bool vib;  // the vibrato's code (an effect routine), not started by the instrument
    int saved;
  };
  for (const Set& set : {Set{{}, false, 15}, Set{{{"FX_ON_FETCH", 1}}, false, 0}, Set{{{"FX_ON_FETCH", 1}}, true, 15},
                         Set{{{"VIB_OFFSET", 1}, {"RT_SKIP", 0}}, true, 18}, Set{{{"PULSE_ON_FETCH", 1}}, false, 15}}) {
    std::string name = set.vib ? "FX_VIB " : "";
    for (const SymbolBinding& b : set.axes) name += b.name + " ";
    SCOPED_TRACE(name);
    pack3::Packed q = p;
    if (set.vib) q.axes.FX_VIB = 1, q.instrument_columns.ins_vdepth = pack3::Bytes{0};
    std::vector<SymbolBinding> off = set.axes;
    off.push_back({"WT_DELAY", 0});
    Machine whole = must_build(q, set.axes), stripped = must_build(q, off);
    // (measured up to the fetch, as a page pad may follow the plain frame's code)
    const int saved = (whole.at("fetch") - whole.at("init")) - (stripped.at("fetch") - stripped.at("init"));
    if (set.saved)
      EXPECT_EQ(saved, set.saved);
    else
      EXPECT_GT(saved, 15);
    const auto want = calls_of(whole, 40);
    const auto got = calls_of(stripped, 40);
    EXPECT_EQ(got, want);
    // the rows' own values: frequency low byte n for note n, the waveform with the gate; the
    // walker runs on the note's first frame, before its registers are written
    const std::vector<int> lo = column(got, 0), ctl = column(got, 4);
    size_t first = 0;
    while (first < lo.size() && lo[first] != 0x40) ++first;
    ASSERT_LT(first + 6, lo.size());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(lo[first + i], (std::vector<int>{0x40, 0x3C, 0x30, 0x40, 0x3C, 0x30})[i]) << i;
      EXPECT_EQ(ctl[first + i], (std::vector<int>{0x41, 0x41, 0x11, 0x41, 0x41, 0x11})[i]) << i;
    }
    EXPECT_EQ(stripped.peek("v_wavetime"), 0);
  }
}

// Two notes of $30, then a rest, from instrument 0: the vibrato (effect 1) of rate 2, depth
// $10, no delay. The wave program alternates a row at the note's pitch with a row of no pitch
// (a bare row), so the effect runs on every second frame only: a frame that sets a pitch runs
// no effect and clears the vibrato's phase, so each effect frame takes the vibrato's first step
// from the note, $4030 + $10.
pack3::Packed vibrato_rows_song() {
  pack3::Packed p = simple_song({0x83, 0xA0, 0x30, 0x82, 0xA0, 0x30, 0x83, 0x7E, 0x00});
  p.axes.FX_VIB = 1;
  p.wtab_l = {0x51, 0x51, 0xFF};
  p.wtab_r = {0x80, 0x00, 0x01};
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {0};
  c.ins_vdepth = pack3::Bytes{0x10};
  return p;
}

TEST(PlainWalker, ThePitchRowFallingIntoTheFetchCheckPlaysAsItsOwnCopy) {
  pack3::Packed p = vibrato_rows_song();
  EXPECT_EQ(bound(p, true, "PITCH_FALL"), "1");  // no gate timer is 0 (GT_NZ): no tick test
  pack3::Packed zero = p;
  zero.g_v = {0, 2, 2};  // a default gate timer of 0: the check keeps its tick test
  EXPECT_EQ(bound(zero, true, "PITCH_FALL"), "");  // and every instrument starts an effect
  pack3::Packed two = zero;  // a second instrument without one
  for (pack3::Bytes* col : {&two.instrument_columns.ins_ad, &two.instrument_columns.ins_sr,
                            &two.instrument_columns.ins_gt, &two.instrument_columns.ins_fx,
                            &two.instrument_columns.ins_vparam, &two.instrument_columns.ins_vdelay,
                            &two.instrument_columns.ins_fw, &two.instrument_columns.ins_pulse,
                            &two.instrument_columns.ins_filt, &two.instrument_columns.ins_wave,
                            &*two.instrument_columns.ins_vdepth})
    col->push_back(col == &two.instrument_columns.ins_fx ? 0 : col->front());
  EXPECT_EQ(bound(two, true, "PITCH_FALL"), "1");
  EXPECT_EQ(bound(two, false, "PITCH_FALL"), "");

  // the pitch row's copy of the check (18 bytes) less the check's tick test (2), and the pulse
  // step's jump back to the writes, which now follow it (3: LR_LATE, with ramp rows); with no
  // pulse step less FETCH_NEAR's fall into the writes (3), which the jump rows now stand after
  const std::vector<std::pair<std::vector<SymbolBinding>, int>> sets = {
      {{{"FX_ON_FETCH", 1}}, 19},
      {{{"FX_ON_FETCH", 1}, {"GATE_FIRST", 1}}, 19},
      {{{"FX_ON_FETCH", 1}, {"PT_ANY", 0}}, 13},
      {{{"FX_ON_FETCH", 1}, {"PT_RAMP", 0}}, 16},
      {{{"FX_ON_FETCH", 1}, {"PULSE_SKIP_TICK", 1}}, 19},
      {{{"FX_ON_FETCH", 1}, {"PULSE_SKIP_SEQ", 1}, {"PULSE_SKIP_TICK", 1}}, 19},
      {{{"FX_ON_FETCH", 1}, {"MULSPEED", 1}}, 19},
      // the longest way from the check to the ramp's branch: the wait count, the extra call's
      // effect test and the pulse step's two skips
      {{{"FX_ON_FETCH", 1}, {"MULSPEED", 1}, {"PULSE_SKIP_SEQ", 1}, {"PULSE_SKIP_TICK", 1}}, 19},
  };
  for (const auto& [set, saving] : sets) {
    std::string name;
    for (const SymbolBinding& b : set) name += b.name + " ";
    SCOPED_TRACE(name);
    pack3::Packed q = p;
    q.instrument_columns.ins_pulse = {1};  // a set row of $0800, a ramp of 2 frames, the end
    q.ptab = {0x88, 0x00, 0x02, 0x20, 0x00, 0xFF};
    if (std::any_of(set.begin(), set.end(), [](const SymbolBinding& b) { return b.name == "MULSPEED"; }))
      all_tables(q);
    std::vector<SymbolBinding> fall = set;
    fall.push_back({"PITCH_FALL", 1});
    Machine own = must_build(q, set), falls = must_build(q, fall);
    // (measured up to the fetch: the effects' page pad may follow the plain frame's code)
    EXPECT_EQ((own.at("fetch") - own.at("init")) - (falls.at("fetch") - falls.at("init")), saving);
    const auto want = calls_of(own, 48);
    const auto got = calls_of(falls, 48);
    EXPECT_EQ(got, want);
    // the frequencies while the first note sounds: the note on pitch frames, its vibrato's
    // first step on the plain frames between; the sixth frame is the next tick (speed 5),
    // whose bare row sets no pitch and which runs no effect
    std::vector<int> freq;
    const std::vector<int> lo = column(got, 0), hi = column(got, 1);
    for (size_t f = 0; f < lo.size(); ++f) freq.push_back(lo[f] < 0 ? -1 : lo[f] | hi[f] << 8);
    size_t first = 0;
    while (first < freq.size() && freq[first] != 0x4030) ++first;
    ASSERT_LT(first + 6, freq.size());
    EXPECT_EQ(std::vector<int>(freq.begin() + static_cast<long>(first), freq.begin() + static_cast<long>(first) + 6),
              (std::vector<int>{0x4030, 0x4040, 0x4030, 0x4040, 0x4030, 0x4030}));
    // a gate timer of 0 (the fetch on the tick frame itself): only the check's tick test keeps
    // a tick frame's pitch row off the gate-timer test, which would skip the pulse step. A
    // pitch row every fifth frame meets the ticks (every sixth) once in five; the pulse program
    // ramps on for good.
    pack3::Packed z = q;
    z.g_v = {0, 0, 0};
    z.wtab_l = {0x51, 0x51, 0x51, 0x51, 0x51, 0xFF};
    z.wtab_r = {0x80, 0x00, 0x00, 0x00, 0x00, 0x01};
    z.ptab = {0x88, 0x00, 0x04, 0x10, 0x00, 0x7F, 0x03};
    Machine own0 = must_build(z, set), falls0 = must_build(z, fall);
    EXPECT_EQ(calls_of(falls0, 64), calls_of(own0, 64));
  }
}

}  // namespace
}  // namespace player::testing
