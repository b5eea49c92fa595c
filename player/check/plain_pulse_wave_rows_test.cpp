// The plain frame's forms derived from or bound for the compact export's own song: PST_NZ (no
// gate timer is 0, so the pulse step's tick test at _pl_go never holds and is left out) and
// WT_PRE0 (the waveform rows stored less $10 beside wait rows of 0 frames). Each plays the song
// as the general form does, with less code.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// Each call's pulse width (registers 2 and 3 as one word, -1 where it wrote neither) and the
// speed counter it left.
struct PulseRun {
  std::vector<int> pw, counter;
};
PulseRun pulse_run(Machine& m, int calls) {
  PulseRun r;
  EXPECT_TRUE(m.init());
  for (int i = 0; i < calls; ++i) {
    auto w = m.play();
    EXPECT_TRUE(w) << (w ? "" : w.error());
    if (!w) break;
    int l = -1, h = -1;
    for (const cpu6502::RegWrite& x : *w) {
      if (x.reg == 2) l = x.value;
      if (x.reg == 3) h = x.value;
    }
    r.pw.push_back(l < 0 || h < 0 ? -1 : l | h << 8);
    r.counter.push_back(m.peek("speed_counter"));
  }
  return r;
}

// The program's own steps: $0800 on the note's first frame, then $10 more on every frame but
// those whose counter is the gate timer `gt` (0: the tick frames, whose pulse step
// PULSE_SKIP_TICK's test skips; else the gate-timer frames of an event that goes on, which under
// FX_ON_FETCH go straight to the registers), over 30 frames.
void expect_ramp(const PulseRun& r, int gt) {
  size_t set_at = 0;
  while (set_at < r.pw.size() && r.pw[set_at] != 0x0800) ++set_at;
  ASSERT_LT(set_at + 30, r.pw.size());
  int want = 0x0800, skipped = 0;
  for (size_t f = set_at + 1; f <= set_at + 30; ++f) {
    const bool skip = r.counter[f] == gt;
    skipped += skip;
    if (!skip) want += 0x10;
    EXPECT_EQ(r.pw[f], skip ? -1 : want) << f - set_at;
  }
  EXPECT_EQ(skipped, 5);  // one frame in six
}

// Note $30 for 16 ticks (a tick every sixth frame) from instrument 0, whose pulse program sets
// $0800 and then ramps by $10 a frame for good (a ramp of 4 frames and a jump back to it).
pack3::Packed ramp_song() {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x8F, 0x7E, 0x00});
  p.ptab = {0x88, 0x00, 0x04, 0x10, 0x00, 0x7F, 0x03};
  p.instrument_columns.ins_pulse = {1};
  return p;
}

TEST(PlainPulseTick, NoGateTimerOfZeroLeavesThePulseStepsTickTestOut) {
  for (const bool one : {false, true}) {
    SCOPED_TRACE(one ? "GT_ONE" : "the gate timer from v_gt");
    const pack3::Packed q = ramp_song();  // every voice's gate timer 2
    std::vector<SymbolBinding> general = {{"FX_ON_FETCH", 1}, {"PULSE_SKIP_TICK", 1}};
    if (one) general.push_back({"GT_ONE", 2});
    std::vector<SymbolBinding> nz = general;
    nz.push_back({"GT_NZ", 1});
    Machine g = must_build(q, general), n = must_build(q, nz);
    EXPECT_EQ(g.at("fetch") - g.at("init") - (n.at("fetch") - n.at("init")), one ? 4 : 5);  // cmp, beq
    const auto want = calls_of(g, 60);
    EXPECT_EQ(calls_of(n, 60), want);
    // the tick frames (every sixth, counter 0) step the pulse too
    expect_ramp(pulse_run(n, 60), 2);
  }

  // the other side: a gate timer of 0 is met on the tick frame, whose pulse step the test skips
  // (the plain frames' check never meets it): the general form keeps it, and no GT_NZ is bound
  pack3::Packed z = ramp_song();
  z.g_v = {0, 0, 0};
  EXPECT_EQ(bound(z, true, "GT_NZ"), "");
  EXPECT_EQ(bound(ramp_song(), true, "GT_NZ"), "1");
  Machine g = must_build(z, {{"FX_ON_FETCH", 1}, {"PULSE_SKIP_TICK", 1}});
  expect_ramp(pulse_run(g, 60), 0);
}

// Where the image built from `p` holds table `name` (its bound label; -1: none).
int table_at(const pack3::Packed& p, const char* name) {
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  EXPECT_TRUE(defs) << defs.error();
  if (defs)
    for (const SymbolBinding& b : *defs)
      if (b.name == name) return static_cast<int>(b.value);
  return -1;
}

// The last value call `i` wrote to register `reg` (-1: none).
int last_write(const std::vector<std::vector<int>>& calls, size_t i, int reg) {
  int v = -1;
  for (int x : calls.at(i))
    if (x >> 8 == reg) v = x & 0xFF;
  return v;
}

// WT_PRE0: wave rows $51 (pulse), $00 (a wait row of 0 frames: the waveform kept, the note
// plus 5) and $21 (triangle), looping through the jump, on note $30 ($4030 in the test's
// frequency table; $35 is $4535). The compact image stores $41 $00 $11 and the walker tests the
// byte for 0; a row of waveform 0 ($10) or a wait row that counts frames keeps the general form.
TEST(PlainWaveRows, WaitRowsOfZeroFramesBesideWaveformRowsStoredLessTen) {
  struct Case {
    const char* what;
    pack3::Bytes l, stored;
    const char* pre0;
    std::vector<int> ctl, freq;  // calls 1-4
  };
  const Case cases[] = {
      {"wait rows of 0 frames", {0x51, 0x00, 0x21, 0xFF}, {0x41, 0x00, 0x11, 0xFF}, "1",
       {0x41, 0x41, 0x11, 0x41}, {0x4030, 0x4535, 0x4030, 0x4030}},
      {"a row of waveform 0", {0x51, 0x00, 0x10, 0xFF}, {0x51, 0x00, 0x10, 0xFF}, "",
       {0x41, 0x41, 0x00, 0x41}, {0x4030, 0x4535, 0x4030, 0x4030}},
      // the wait row of 2 frames holds the pulse and the pitch 3 calls, then sets $35
      {"a wait row that counts", {0x51, 0x02, 0x21, 0xFF}, {0x51, 0x02, 0x21, 0xFF}, "",
       {0x41, 0x41, 0x41, 0x41}, {0x4030, 0x4030, 0x4030, 0x4535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.wtab_l = c.l;
    p.wtab_r = {0x80, 0x85, 0x80, 0x01};
    EXPECT_EQ(bound(p, true, "WT_PRE0"), c.pre0);
    EXPECT_EQ(bound(p, false, "WT_PRE0"), "");  // the preview keeps the song's rows
    pack3::Packed compact = p;
    compact.compact = true;
    Machine plain = must_build(p), packed = must_build(compact);
    const int at_plain = table_at(p, "wtab_l"), at_packed = table_at(compact, "wtab_l");
    ASSERT_GE(at_plain, 0);
    ASSERT_GE(at_packed, 0);
    for (size_t i = 0; i < c.l.size(); ++i) {
      EXPECT_EQ(plain.mem->ram[static_cast<uint16_t>(at_plain + i)], c.l[i]) << i;
      EXPECT_EQ(packed.mem->ram[static_cast<uint16_t>(at_packed + i)], c.stored[i]) << i;
    }
    if (*c.pre0) {  // cmp #$10, bcc and sbc #$10 give way to one beq
      const Machine general = must_build(p, {{"WT_DELAY", 0}});
      const Machine pre0 = must_build(p, {{"WT_DELAY", 0}, {"WT_PRE0", 1}});
      EXPECT_EQ(code_bytes(general) - code_bytes(pre0), 4u);
    }
    for (Machine* m : {&plain, &packed}) {
      const auto calls = calls_of(*m, 5);
      std::vector<int> ctl, freq;
      for (size_t i = 1; i < 5; ++i) {
        ctl.push_back(last_write(calls, i, 4));
        freq.push_back(last_write(calls, i, 0) | last_write(calls, i, 1) << 8);
      }
      EXPECT_EQ(ctl, c.ctl) << (m == &packed ? "compact" : "plain");
      EXPECT_EQ(freq, c.freq) << (m == &packed ? "compact" : "plain");
    }
  }
}

}  // namespace
}  // namespace player::testing
