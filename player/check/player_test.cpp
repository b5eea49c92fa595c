// The player assembled by the real assembler and run on the real CPU from hand-built packed songs;
// every check reads the SID write log or the player's state by label.
#include "sidcore/pack3/bind/player_testing.h"
#include "sidcore/pack3/psid/idle_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;
using cpu6502::RegWrite;
using Writes = std::vector<RegWrite>;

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
  // the one tempo is the first program's byte, wherever the packer placed that program
  pack3::Packed at1 = simple_song({0x81, 0xA0, 0x30, 0x00}, 9);
  at1.swing_tabs = {9, 2, 0, 0};
  at1.swing0 = 1;
  Machine m3 = must_build(at1);
  EXPECT_EQ(counters(m3, 7), (std::vector<int>{0, 2, 1, 0, 2, 1, 0}));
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


// The calls' logs: init's first, then `frames` play calls.
std::vector<Writes> run(Machine& m, int frames) {
  std::vector<Writes> out;
  out.push_back(must(m.init()));
  for (int i = 0; i < frames; ++i) out.push_back(must(m.play()));
  return out;
}

// Each call's writes as register << 8 | value, without their cycles: two builds whose code
// differs in length write the same values at other times.
std::vector<std::vector<int>> reg_calls(Machine& m, int frames) {
  std::vector<std::vector<int>> calls;
  for (const Writes& w : run(m, frames)) {
    std::vector<int> c;
    for (const RegWrite& x : w) c.push_back(x.reg << 8 | x.value);
    calls.push_back(c);
  }
  return calls;
}

// Restart is init (the export's notes say so): once a song's commands, its filter program and
// its hard restart have moved the operands and patches init sets, a second init plays the song
// as the first one did.
TEST(PlayerInit, ASecondInitPlaysTheSongAsTheFirst) {
  struct Case {
    const char* name;
    uint8_t handler;  // the command on the second note; 0 none
    uint32_t p1, p2;
    bool filter_program;  // instrument 0 walks a filter program, with the hard restart on
  };
  const Case cases[] = {
      {"volume", 2, 0x03, 0, false},
      {"filter mode, control and stop", 3, 0x00, 0x20, false},
      {"cutoff", 12, 0x80, 0, false},
      {"tempo", 1, 2, 1, false},
      {"swing", 6, 2, 2, false},
      {"filter program and hard restart", 0, 0, 0, true},
      {"cutoff over a filter program", 12, 0x10, 0, true},
  };
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xC0, 0x34, 0x81, 0x37, 0x00});
    p.swing_tabs = {5, 0, 2, 7};
    p.song_filter = 0x21;
    p.song_type = 0x10;
    if (c.filter_program) two_instruments(p);
    if (c.handler) {
      p.handler_ids = {c.handler};
      p.command_rows = {{c.p1, c.p2, c.handler}};
      p.axes.CMD_FILTER = c.handler == 3;
    }
    Machine m = must_build(p);
    const auto writes = [&] {
      std::vector<std::vector<std::pair<int, int>>> out;
      for (const Writes& w : run(m, 150)) {
        out.emplace_back();
        for (const RegWrite& x : w) out.back().emplace_back(x.reg, x.value);
      }
      return out;
    };
    const auto first = writes();
    EXPECT_EQ(writes(), first) << c.name;
  }
}

// The voice-0 writes of play call i (0 the first play).
std::vector<int> v0(const std::vector<Writes>& calls, size_t i) { return voice0(calls.at(i + 1)); }
const Writes& call(const std::vector<Writes>& calls, size_t i) { return calls.at(i + 1); }

TEST(PlayerNoteStart, TheThreeWriteOrdersAndNoFrequencyOnTheFirstFrame) {
  struct Case {
    const char* name;
    uint8_t AD_FIRST, GATE_FIRST, ADSR_SF2;
    std::vector<int> regs;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"default", 0, 0, 0, {5, 4, 5, 6}, {0x00, 0x41, 0x09, 0x4F}},
      {"gate first", 0, 1, 0, {4, 5, 6}, {0x41, 0x09, 0x4F}},
      {"envelope first", 0, 0, 1, {6, 5, 4}, {0x4F, 0x09, 0x41}},
  };
  for (const Case& c : cases) {
    pack3::Packed p = one_note();
    p.axes.GATE_FIRST = c.GATE_FIRST;
    p.axes.ADSR_SF2 = c.ADSR_SF2;
    Machine m = must_build(p);
    auto calls = run(m, 2);
    EXPECT_EQ(v0(calls, 0), c.regs) << c.name;
    std::vector<int> values;
    for (const RegWrite& w : call(calls, 0))
      if (w.reg < 7) values.push_back(w.value);
    EXPECT_EQ(values, c.values) << c.name;
    // the next frame the wave program sets the pitch: frequency, then control
    std::vector<int> next = c.GATE_FIRST ? std::vector<int>{4, 0, 1} : std::vector<int>{0, 1, 4};
    EXPECT_EQ(v0(calls, 1), next) << c.name;
    EXPECT_EQ(last(call(calls, 1), 1), 0x10 + 0x30) << c.name;
  }
}

TEST(PlayerNoteStart, AccentA0OnSustainRelease4FWritesAF) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0xB3, 0xA0, 0x30, 0x00});
  p.axes.ACCENT = 1;
  Machine m = must_build(p);
  auto calls = run(m, 1);
  EXPECT_EQ(last(call(calls, 0), 6), 0xAF);
}

TEST(PlayerNoteStart, HardRestartOnTheGateTimerFrameThenTheNoteOnItsTick) {
  for (uint8_t gate_first : {0, 1}) {
    pack3::Packed p = one_note();
    p.axes.HR = 1;
    p.axes.GATE_FIRST = gate_first;
    p.hr_ad = 0x0F;
    p.hr_sr = 0x00;
    Machine m = must_build(p);
    auto calls = run(m, 13);
    EXPECT_EQ(must(m.init()).size(), 1u);  // init writes no hard restart
    calls = run(m, 13);
    // ticks at calls 0, 6 and 12; the 2-tick note's last tick is call 6, counter 2 at call 10
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(count(call(calls, i), 5), 0) << i;
    // under GATE_FIRST the control register also goes before the frequency
    std::vector<int> hr = gate_first ? std::vector<int>{5, 6, 4, 0, 1} : std::vector<int>{6, 5, 0, 1, 4};
    EXPECT_EQ(v0(calls, 10), hr) << int(gate_first);
    EXPECT_EQ(last(call(calls, 10), 5), 0x0F);
    EXPECT_EQ(last(call(calls, 10), 6), 0x00);
    EXPECT_EQ(last(call(calls, 10), 4), 0x40);  // gate off, waveform kept
    EXPECT_EQ(last(call(calls, 12), 4), 0x41);
  }
}

// A tie's flag belongs to its own event: the plain notes after a tied note and after a tied
// no-note event are hard-restarted with the gate off, the tied ones are not.
TEST(PlayerNoteStart, ATiedEventsFlagDoesNotReachTheNextNote) {
  // plain $30, tied $34, plain $37, tied no-note, plain $3c: one tick each
  pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x90, 0x34, 0x80, 0x37, 0x90, 0x7E, 0x80, 0x3C, 0x00});
  p.axes.HR = 1;
  p.axes.TIE = 1;
  p.hr_ad = 0x0F;
  Machine m = must_build(p);
  auto calls = run(m, 30);
  // ticks every 6 calls; each event is fetched on its tick's call - 2 (gate timer 2)
  struct Fetch {
    size_t at;
    bool hard_restart;
  };
  for (const Fetch& f : {Fetch{4, false}, Fetch{10, true}, Fetch{16, false}, Fetch{22, true}, Fetch{28, true}}) {
    EXPECT_EQ(count(call(calls, f.at), 5), f.hard_restart ? 1 : 0) << f.at;
    EXPECT_EQ(last(call(calls, f.at), 4), f.hard_restart ? 0x40 : 0x41) << f.at;
  }
  // the tie moves the pitch on its tick without a new attack
  EXPECT_EQ(last(call(calls, 6), 1), 0x10 + 0x34);
  EXPECT_EQ(count(call(calls, 6), 5), 0);
}

TEST(PlayerWalkers, PulseSetThenRampIsWrittenOnlyWhileItMoves) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.instrument_columns.ins_pulse = {1};
  p.ptab = {0x88, 0x00, 0x04, 0x10, 0x00, 0xFF};
  Machine m = must_build(p);
  auto calls = run(m, 8);
  EXPECT_EQ(v0(calls, 1), (std::vector<int>{2, 3, 0, 1, 4}));
  std::vector<int> widths;
  for (size_t i = 1; i < 8; ++i) {
    const Writes& w = call(calls, i);
    if (count(w, 2) == 1 && count(w, 3) == 1) widths.push_back(last(w, 2) | last(w, 3) << 8);
  }
  EXPECT_EQ(widths, (std::vector<int>{0x800, 0x810, 0x820, 0x830, 0x840}));
}

TEST(PlayerWalkers, WaveRowWaitsThenAppliesAndRelativeRowsMoveTheNote) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.wtab_l = {0x51, 0x02, 0x00, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x8C, 0x00};
  for (uint8_t acc : {0, 1}) {
    p.axes.WAVE_ACC = acc;
    Machine m = must_build(p);
    auto calls = run(m, 6);
    std::vector<int> hi;
    for (size_t i = 1; i < 6; ++i) hi.push_back(last(call(calls, i), 1));
    // row 1 at once, row 2 waits two frames, row 3 at once after it
    int third = acc ? 0x10 + 0x48 : 0x10 + 0x3C;
    EXPECT_EQ(hi, (std::vector<int>{0x40, 0x40, 0x40, 0x4C, third})) << int(acc);
  }
}

TEST(PlayerFilter, EveryFullCallWritesTheFilterBeforeTheVoicesOrAfterUnderFiltLast) {
  for (uint8_t last_flag : {0, 1}) {
    pack3::Packed p = one_note();
    p.axes.FILT_LAST = last_flag;
    Machine m = must_build(p);
    auto calls = run(m, 8);
    for (size_t i = 0; i < 8; ++i) {
      std::vector<int> r = regs(call(calls, i));
      ASSERT_GE(r.size(), 3u);
      std::vector<int> ends = last_flag ? std::vector<int>(r.end() - 3, r.end())
                                        : std::vector<int>(r.begin(), r.begin() + 3);
      EXPECT_EQ(ends, (std::vector<int>{0x16, 0x17, 0x18})) << i;
    }
    EXPECT_EQ(last(call(calls, 0), 0x18), 0x0F);
  }
}

TEST(PlayerFilter, ProgramModeRowThenCutoffRowInOneFrameThenRamp) {
  pack3::Packed p = one_note();
  p.axes.FILTER = 1;
  p.instrument_columns.ins_filt = {1};
  p.ftab = {0x88, 0xF1, 0x00, 0x40, 0x02, 0x00, 0x08, 0xFF};
  Machine m = must_build(p);
  auto calls = run(m, 4);
  // the note seizes the filter on the tick; the block, which runs first, walks it next frame
  EXPECT_EQ(last(call(calls, 1), 0x16), 0x40);
  EXPECT_EQ(last(call(calls, 1), 0x17), 0xF1);
  EXPECT_EQ(last(call(calls, 1), 0x18), 0x1F);
  EXPECT_EQ(last(call(calls, 2), 0x16), 0x48);
  EXPECT_EQ(last(call(calls, 3), 0x16), 0x50);
  EXPECT_EQ(last(call(calls, 4 - 1), 0x17), 0xF1);
}

// The voice-0 frequency after each of `frames` calls.
std::vector<int> freqs(Machine& m, int frames) {
  auto calls = run(m, frames);
  std::vector<int> f;
  for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
    const Writes& w = call(calls, i);
    f.push_back(count(w, 0) ? last(w, 0) | last(w, 1) << 8 : -1);
  }
  return f;
}

// The order list's transpose pairs and loop jump: where the three lists fit in 256 bytes the
// player reads them at an offset from the first list, else through a pointer; both play the
// sequence at 0, +12 and then +2 for ever (the loop target is the second pair), frame for frame.
// The second list reaches the same through a pair that a second pair overrides and a loop that
// lands on another jump.
TEST(PlayerOrderList, TransposePairsAndTheLoopJumpPlayTheSameAtAnyListLength) {
  struct Case {
    pack3::Bytes list;
    int olpos;  // after the loop's sequence entry
  };
  const Case cases[] = {
      {{0x00, 0xFE, 0x0C, 0x00, 0xFE, 0x02, 0x00, 0xFF, 0x04}, 7},
      {{0x00, 0xFE, 0x05, 0xFE, 0x0C, 0x00, 0xFF, 0x08, 0xFF, 0x0A, 0xFE, 0x02, 0x00, 0xFF, 0x08}, 13},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> traces;
    for (bool long_lists : {false, true}) {
      pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x00});  // one note of one tick
      p.axes.TRANSPOSE = 1;
      p.orderlists[0] = c.list;
      if (long_lists)  // bytes past the loop entries are never read
        for (size_t v : {1u, 2u}) p.orderlists[v].resize(200, 0x01);
      Machine m = must_build(p);
      EXPECT_EQ(m.symbols.count("v_oloff"), long_lists ? 0u : 1u);
      std::vector<int> f = freqs(m, 60);
      std::vector<int> notes;  // the pitches in the order they sound, repeats folded
      for (int x : f)
        if (x >= 0 && (notes.empty() || notes.back() != x)) notes.push_back(x);
      ASSERT_EQ(notes.size(), 3u) << long_lists << " " << c.olpos;
      // plain_freqs: entry n is $1000 + n * $101
      EXPECT_EQ(notes, (std::vector<int>{0x1000 + 0x30 * 0x101, 0x1000 + 0x3C * 0x101, 0x1000 + 0x32 * 0x101}));
      EXPECT_EQ(m.peek("v_olpos"), c.olpos) << long_lists;
      traces.push_back(f);
    }
    EXPECT_EQ(traces[0], traces[1]) << c.olpos;
  }
}

TEST(PlayerEffects, VibratoRatesTwoAndThreeSwingAsThePhaseFolds) {
  struct Case {
    uint8_t rate;
    std::vector<int> moves;  // +1 up, -1 down
  };
  const Case cases[] = {{2, {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1}},
                        {3, {1, 1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, -1}}};
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.axes.FX_VIB = 1;
    auto& ic = p.instrument_columns;
    ic.ins_fx = {1};
    ic.ins_vparam = {c.rate};
    ic.ins_vdepth = pack3::Bytes{0x10};
    Machine m = must_build(p);
    std::vector<int> f = freqs(m, static_cast<int>(c.moves.size()) + 2);
    EXPECT_EQ(f[1], 0x4030);  // the pitch frame: no effect
    std::vector<int> moves;
    for (size_t i = 2; i < f.size(); ++i) moves.push_back((f[i] - f[i - 1]) / 0x10);
    EXPECT_EQ(moves, c.moves) << int(c.rate);
  }
}

TEST(PlayerEffects, NoteRelativeDepthSixtyFourIsTheSemitoneShiftedSeven) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.freq_lo[0x31] = 0x30 + 0x80;  // semitone width at $30: $0101 + $80 = $181
  p.axes.FX_VIB = 1;
  auto& ic = p.instrument_columns;
  ic.ins_fx = {1};
  ic.ins_vparam = {4};
  ic.ins_vdelay = {0x80};
  ic.ins_vdepth = pack3::Bytes{64};
  Machine m = must_build(p);
  std::vector<int> f = freqs(m, 3);
  EXPECT_EQ(f[2] - f[1], 0x181 >> 7);
}

TEST(PlayerEffects, CurveRowsThenEndAndToneGlideLandsExactly) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_CVIB = 1;
  p.instrument_columns.ins_fx = {5};
  p.instrument_columns.ins_vparam = {1};
  p.vtab = {0x02, 0x10, 0x00, 0xFF};
  Machine m = must_build(p);
  std::vector<int> f = freqs(m, 6);
  EXPECT_EQ(f[2] - f[1], 0x10);
  EXPECT_EQ(f[3] - f[2], 0x10);
  EXPECT_EQ(f[4], f[3]);
  EXPECT_EQ(m.peek("v_fx"), 0);

  // a glide from $30 down to $2f with a step larger than the distance lands in one frame
  pack3::Packed g = simple_song({0x80, 0xA0, 0x30, 0xB2, 0x01, 0x2F, 0x8F, 0x7E, 0x00}, 3);
  g.axes.GLIDE = 1;
  g.spd_l = {0x02};
  g.spd_r = {0x00};
  g.orderlists[0] = {0x00, 0xFF, 0x02};
  g.sequences.push_back({0x8F, 0x7E, 0x00});
  g.orderlists[0] = {0x00, 0x02, 0xFF, 0x01};
  Machine mg = must_build(g);
  std::vector<int> fg = freqs(mg, 10);
  // ticks at 0 and 4: the glide starts on call 4 and lands on call 5
  EXPECT_EQ(fg[4], 0x4030);
  EXPECT_EQ(fg[5], 0x3F2F);
  EXPECT_EQ(fg[6], 0x3F2F);
}

// The note-relative step adds, for each of the depth's bits 2, 1, 0, the share halved once more;
// a plain depth is the step itself.
TEST(PlayerEffects, VibratoStepIsTheShareOfTheSemitoneThatTheDepthsBitsName) {
  struct Case {
    uint8_t vdelay, depth;
    int step;
  };
  const int w = 0x180;  // the semitone width at $30 below: $41B0 - $4030
  const Case cases[] = {
      {0x80, 99, (w >> 3) + (w >> 5) + (w >> 6)},            // shift 3, bits 1 and 0
      {0x80, 108, (w >> 2) + (w >> 3)},                      // shift 2, bit 2
      {0x80, 127, w + (w >> 1) + (w >> 2) + (w >> 3)},       // no shift, every bit
      {0x80, 7, 0},                                          // shifted out
      {0x00, 0x23, 0x23},
  };
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.freq_lo[0x31] = 0x30 + 0x80;
    p.axes.FX_VIB = 1;
    auto& ic = p.instrument_columns;
    ic.ins_fx = {1};
    ic.ins_vparam = {4};
    ic.ins_vdelay = {c.vdelay};
    ic.ins_vdepth = pack3::Bytes{c.depth};
    Machine m = must_build(p);
    std::vector<int> f = freqs(m, 3);
    EXPECT_EQ(f[2] - f[1], c.step) << int(c.depth);
    EXPECT_EQ(m.peek("v_vstlo") | m.peek("v_vsthi") << 8, c.step) << int(c.depth);
  }
}

// A curve's jump row sends it back to its target row on the same frame's step.
TEST(PlayerEffects, CurveJumpRowLoopsTheCurve) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_CVIB = 1;
  p.instrument_columns.ins_fx = {5};
  p.instrument_columns.ins_vparam = {1};
  p.vtab = {0x02, 0x10, 0x00, 0x7F, 0x01};  // two frames of +$10, then back to row 1
  Machine m = must_build(p);
  std::vector<int> f = freqs(m, 10);
  for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i] - f[i - 1], 0x10) << i;
  EXPECT_EQ(m.peek("v_fx"), 5);
  EXPECT_EQ(m.peek("v_param"), 1);
}

// The tone portamento moves by the step while the distance is at least the step (down) or more
// than it (up), and else lands on the note, which also restarts the vibrato phase.
TEST(PlayerEffects, ToneGlideMovesThenLandsFromBelowAndAbove) {
  struct Case {
    uint8_t from, to, step_hi, step_lo;
    std::vector<int> f;      // calls 5, 6, 7
    std::vector<int> phase;  // v_vibtime after each, 9 poked before each
  };
  const Case cases[] = {
      {0x30, 0x2F, 0x01, 0x00, {0x3F30, 0x3F2F, 0x3F2F}, {9, 0, 0}},
      {0x30, 0x2F, 0x01, 0x01, {0x3F2F, 0x3F2F, 0x3F2F}, {9, 0, 0}},  // lands by a move first
      {0x2F, 0x30, 0x01, 0x00, {0x402F, 0x4030, 0x4030}, {9, 0, 0}},
      {0x2F, 0x30, 0x01, 0x01, {0x4030, 0x4030, 0x4030}, {0, 0, 0}},  // the step is the distance
      {0x30, 0x2F, 0x00, 0x00, {0x4030, 0x4030, 0x4030}, {9, 9, 9}},  // step 0 never arrives
  };
  for (const Case& c : cases) {
    // the glided note lasts 4 ticks, so that calls 5 to 7 all run the effect
    pack3::Packed g = glide_song(c.from, c.to, c.step_hi, c.step_lo);
    Machine m = must_build(g);
    must(m.init());
    for (int i = 0; i < 5; ++i) must(m.play());  // ticks at 0 and 4: the glide starts on 5
    std::vector<int> f, phase;
    for (int i = 0; i < 3; ++i) {
      m.mem->ram[m.at("v_vibtime")] = 9;
      Writes w = must(m.play());
      f.push_back(last(w, 0) | last(w, 1) << 8);
      phase.push_back(m.peek("v_vibtime"));
    }
    EXPECT_EQ(f, c.f) << int(c.from) << " " << int(c.step_lo);
    EXPECT_EQ(phase, c.phase) << int(c.from) << " " << int(c.step_lo);
  }
}

TEST(PlayerGates, GateTickKeysOffAFrameAfterTheTick) {
  for (uint8_t gt : {0, 1}) {
    pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x80, 0x7F, 0x00});
    p.axes.GATE_TICK = gt;
    Machine m = must_build(p);
    auto calls = run(m, 12);
    int first_off = -1;
    for (size_t i = 1; i < 12 && first_off < 0; ++i)
      if (last(call(calls, i), 4) == 0x40) first_off = static_cast<int>(i);
    // fetched at counter 2 (call 4), the key-off's tick is call 6
    EXPECT_EQ(first_off, gt ? 7 : 4) << int(gt);
  }
}

TEST(PlayerCommands, RoutinesRunOnTheirTickAfterTheEnvelope) {
  pack3::Packed p = simple_song({0x81, 0xC0, 0xC1, 0xA0, 0x30, 0x83, 0xC2, 0x7E, 0x00});
  p.axes.CMD2 = 1;
  p.handler_ids = {2, 5, 14};
  p.command_rows = {{0x05, 0, 2}, {0x33, 0, 14}, {0x2A, 0, 5}};
  Machine m = must_build(p);
  auto calls = run(m, 14);
  EXPECT_EQ(v0(calls, 0), (std::vector<int>{5, 4, 5, 6, 5}));
  EXPECT_EQ(last(call(calls, 0), 5), 0x33);  // the command's AD overrides the instrument's
  EXPECT_EQ(last(call(calls, 0), 0x18), 0x0F);  // the filter block ran before the command
  EXPECT_EQ(last(call(calls, 1), 0x18), 0x05);
  EXPECT_EQ(m.peek("v_mark"), 0x2A);  // the third row on the second event's tick
}

TEST(PlayerCommands, TempoKeepsTheSwingPhaseAndSwingRestartsIt) {
  // the second event (tick at call 4, swing step 1 next) switches to the program {2, 4}
  pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x80, 0xC0, 0x30, 0x00});
  p.axes.SWING = 1;
  p.swing_tabs = {3, 5, 0, 0, 2, 4, 0, 0};
  p.swing0_len = 2;
  for (uint8_t id : {1, 6}) {
    p.handler_ids = {id};
    p.command_rows = {{0x04, 2, id}};
    Machine m = must_build(p);
    std::vector<int> c = counters(m, 6);
    EXPECT_EQ(c[4], 0);
    EXPECT_EQ(c[5], id == 1 ? 4 : 2) << int(id);
  }
}

TEST(PlayerMultispeed, ExtraCallsStepLanesOfVoicesWithoutANoteStart) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.MULSPEED = 1;
  p.ms_calls = 2;
  p.ms_voices = 7;
  p.wtab_l = {0x51, 0x00, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x00};
  Machine m = must_build(p);
  auto calls = run(m, 4);
  EXPECT_EQ(v0(calls, 1), std::vector<int>{});  // the note's first frame is its own
  EXPECT_EQ(regs(call(calls, 1)), (std::vector<int>{7, 8, 11, 14, 15, 18}));
  EXPECT_EQ(last(call(calls, 2), 1), 0x40);
  EXPECT_EQ(v0(calls, 3), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(last(call(calls, 3), 1), 0x4C);
}

TEST(PlayerBuffered, CopiesAllRegistersDownFromD418OrEachVoiceAsABlock) {
  pack3::Packed p = one_note();
  p.axes.BUF_WRITES = 1;
  Machine m = must_build(p);
  auto calls = run(m, 2);
  EXPECT_EQ(calls[0].size(), 0u);  // init writes the buffer only
  std::vector<int> down;
  for (int r = 24; r >= 0; --r) down.push_back(r);
  EXPECT_EQ(regs(call(calls, 0)), down);
  for (const RegWrite& w : call(calls, 0)) EXPECT_EQ(w.value, 0);
  EXPECT_EQ(regs(call(calls, 1)), down);
  EXPECT_EQ(last(call(calls, 1), 4), 0x41);  // the tick's note start, one call late

  p.axes.BUF_UP = 1;
  Machine up = must_build(p);
  auto up_calls = run(up, 1);
  std::vector<int> rising(down.rbegin(), down.rend());
  EXPECT_EQ(regs(call(up_calls, 0)), rising);

  p.axes.BUF_UP = 0;
  p.axes.BUF_VOICE = 1;
  Machine bv = must_build(p);
  auto bv_calls = run(bv, 1);
  EXPECT_EQ(regs(bv_calls[0]), (std::vector<int>{0x15}));
  EXPECT_EQ(regs(call(bv_calls, 0)),
            (std::vector<int>{0x16, 0x17, 0x18, 5, 6, 2, 3, 0, 1, 4, 12, 13, 9, 10, 7, 8, 11,
                              19, 20, 16, 17, 14, 15, 18}));
}

TEST(PlayerAssertions, EveryRefusedCombinationGivesItsMessage) {
  struct Case {
    std::vector<SymbolBinding> axes;
    const char* message;
  };
  const Case cases[] = {
      {{{"GATE_FIRST", 1}, {"ADSR_SF2", 1}}, "GATE_FIRST and ADSR_SF2 are two write orders: one or the other"},
      {{{"BUF_VOICE", 1}}, "BUF_VOICE is a form of BUF_WRITES: the voice's block is copied out of its buffer"},
      {{{"MS_VIB", 1}}, "MS_SCHED, MS_VIB and MS_FILT are MULSPEED's: they steer its passes"},
      {{{"MULSPEED", 1}, {"GLIDE_FUSED", 1}}, "a fused glide is rows of the Vibrato curve, which a pass steps: pack3 refuses the pair"},
      {{{"MS_CLASS", 1}, {"MULSPEED", 1}, {"MS_SCHED", 1}, {"MS_VC0", 1}, {"MS_VC1", 2}, {"MS_VC2", 4}}, "MS_CLASS steers MULSPEED's passes by class, in place of MS_SCHED's voices"},
      {{{"MS_LANES", 1}}, "MS_LANES gates each walker in MS_CLASS's classes"},
      {{{"MS_VIBOWN", 1}, {"MULSPEED", 1}, {"MS_VIB", 1}}, "MS_VIBOWN is a form of MS_LANES: it enters a voice by its vibrato's class"},
      {{{"MS_VIBOWN", 1}, {"MULSPEED", 1}, {"MS_CLASS", 1}, {"MS_LANES", 1}, {"MS_VC0", 1}, {"MS_VC1", 2}, {"MS_VC2", 4}}, "MS_VIBOWN steps a vibrato curve on a pass, which MS_VIB assembles"},
      {{{"PULSE_SKIP_SEQ", 1}, {"RT_SKIP", 0}}, "PULSE_SKIP_SEQ is written for RT_SKIP 1 only"},
      {{{"ARP_STICKY", 1}}, "the ARP command steers the arpeggio's walker, which ARP_TAB assembles"},
      {{{"CMD_ARPCLRM", 1}, {"ARP_TAB", 1}}, "an empty ARP clears ARP_STICKY's selection; without it the packer lowers it as an ARP"},
      {{{"GLIDE_FUSED2", 1}, {"FX_VIB", 1}}, "GLIDE_FUSED2's second-page fx 7 and the Vibrato's recompute fx 7 cannot share a song (pack3 refuses the pair)"},
  };
  pack3::Packed p = one_note();
  all_tables(p);
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    std::vector<SymbolBinding> axes = c.axes;
    auto m = build(p, axes, &messages);
    ASSERT_TRUE(m) << m.error();
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << c.message;
  }
  // without collection the first failed assertion ends the assembly with its message
  auto refused = build(p, {{"GATE_FIRST", 1}, {"ADSR_SF2", 1}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("assertion failed: GATE_FIRST and ADSR_SF2 are two write orders"),
            std::string::npos) << refused.error();
  // the code may end exactly at the blob, not past it
  p.blob_addr = 0x0900;
  std::vector<std::string> messages;
  ASSERT_TRUE(build(p, {}, &messages));
  EXPECT_EQ(messages, std::vector<std::string>{"the player runs into the blob"});
  Machine fits = must_build(one_note());
  p.blob_addr = static_cast<uint16_t>(fits.at("code_end"));
  messages.clear();
  ASSERT_TRUE(build(p, {}, &messages));
  EXPECT_EQ(messages, std::vector<std::string>{});
}

// A three-voice song with every optional table, for axes bound one set at a time.
pack3::Packed three_voices() {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xA1, 0x34, 0x80, 0x7F, 0x00});
  auto& c = p.instrument_columns;
  c.ins_ad = {0x09, 0x22};
  c.ins_sr = {0x4F, 0xA8};
  c.ins_gt = {0, 0xC1};
  c.ins_fx = {1, 5};
  c.ins_vparam = {3, 1};
  c.ins_vdelay = {2, 0};
  c.ins_fw = {0x41, 0x21};
  c.ins_pulse = {1, 0};
  c.ins_filt = {1, 1};
  c.ins_wave = {1, 2};
  c.ins_arp = pack3::Bytes{1, 0};
  c.ins_arpspd = pack3::Bytes{1, 0};
  c.ins_glide = pack3::Bytes{1, 1};
  c.ins_fpg = pack3::Bytes{0, 1};
  c.ins_vdepth = pack3::Bytes{0x20, 0x90};
  c.ins_rc = pack3::Bytes{0x81, 2};
  c.ins_rprof = pack3::Bytes{0, 0};
  p.wtab_l = {0x51, 0x00, 0xFF, 0x41, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x01, 0x80, 0x00};
  p.ptab = {0x84, 0x00, 0x04, 0x20, 0x00, 0x7F, 0x01};
  p.ftab = {0x88, 0xF1, 0x00, 0x30, 0x20, 0x00, 0x04, 0x7F, 0x03};
  p.vtab = {0x02, 0x10, 0x00, 0x7F, 0x01};
  p.atab = {0x00, 0x0C, 0x7F, 0x01};
  p.sequences = {{0x81, 0xA0, 0x30, 0x81, 0xA1, 0x34, 0x80, 0x7F, 0x00},
                 {0x83, 0xA1, 0x24, 0x81, 0x7E, 0x00},
                 {0x81, 0xA0, 0x3C, 0x81, 0xA1, 0x40, 0x00}};
  p.orderlists = {pack3::Bytes{0x00, 0xFF, 0x00}, pack3::Bytes{0x01, 0x02, 0xFF, 0x00},
                  pack3::Bytes{0x02, 0xFF, 0x00}};
  p.ms_calls = 2;
  p.ms_voices = 7;
  p.ms_vc = {1, 2, 4};
  all_tables(p);
  return p;
}

// The three voices with a hard restart and transposes, their blob pinned at blob_addr wherever
// it lies, and where its sequences' bytes stand in it: the offsets of the first and last.
struct PinnedSong {
  pack3::Packed p;
  uint32_t first = 0, last = 0;
};
PinnedSong pinned_three_voices() {
  PinnedSong s{three_voices()};
  s.p.axes.HR = 1;
  s.p.axes.TRANSPOSE = 1;
  s.p.hr_ad = 0x0F;
  s.p.blob_pinned = true;
  auto tables = pack3::blob_layout(s.p, nullptr);
  EXPECT_TRUE(tables) << tables.error();
  if (tables)
    for (const pack3::BlobTable& t : *tables)
      if (t.name == "streams") s.first = t.offset, s.last = t.offset + static_cast<uint32_t>(t.bytes.size()) - 1;
  return s;
}

// The fetch takes the pointer's page as an immediate when every sequence lies in one page (the
// blob then holds no seq_hi, and seqnext stores no high byte): the blob moved a byte at a time
// across a page, so that the sequences end on, cross and start past its boundary, the song
// writes the same registers at every placement, with seq_hi and without.
TEST(PlayerLayout, TheSongPlaysTheSameWhereverItsSequencesCrossAPage) {
  auto [p, first, last] = pinned_three_voices();  // the sequences' bytes, as offsets in the blob
  ASSERT_GT(last, first);
  std::vector<std::vector<int>> reference;
  int with_hi = 0, without = 0;
  // (seq_hi's bytes, where the blob leaves them out, move the sequences down by as many)
  const uint32_t n_seq = static_cast<uint32_t>(p.sequences.size());
  for (uint32_t shift = 0; shift <= last - first + 1 + n_seq; ++shift) {
    // the last byte `shift` bytes past the page's end at $1200 (0: the last byte of the page)
    p.blob_addr = static_cast<uint16_t>(0x11FF + shift - last);
    auto placed = pack3::blob_layout(p, nullptr);
    ASSERT_TRUE(placed) << placed.error();
    const bool hi = std::any_of(placed->begin(), placed->end(),
                                [](const pack3::BlobTable& t) { return t.name == "seq_hi"; });
    ++(hi ? with_hi : without);
    Machine m = must_build(p);
    for (uint16_t a = 0x1100; a < 0x1140; ++a) m.mem->ram[a] = 0x81;  // what a wrong page would read
    std::vector<std::vector<int>> calls = reg_calls(m, 160);
    if (shift == 0) reference = calls;
    else EXPECT_EQ(calls, reference) << "sequences at " << std::hex << p.blob_addr + first;
  }
  EXPECT_GT(with_hi, 0);
  EXPECT_GT(without, 0);
}

TEST(PlayerAxes, EachAxisAssemblesWithoutAssertionsAndPlaysWithoutAnEmulationError) {
  using B = std::vector<SymbolBinding>;
  const std::vector<B> sets = {
      {{"NDL", 1}}, {{"GLIDE_FUSED", 1}, {"GLIDE", 1}}, {{"GLIDE_FUSED2", 1}},
      {{"FILT_PAGES", 1}, {"FILTER", 1}}, {{"FILT_ROW_ROUTING", 1}, {"CMD_FROUTE", 1}},
      {{"INS_ROUTE", 1}, {"FILTER", 1}}, {{"PULSE_SKIP_TICK", 1}}, {{"PULSE_SKIP_SEQ", 1}},
      {{"FX_ON_FETCH", 1}, {"FX_VIB", 1}}, {{"HR_PULSE_HOLD", 1}, {"HR", 1}},
      {{"PULSE_ON_FETCH", 1}}, {{"NOHR_PULSE_HOLD", 1}, {"ARP_WALK", 1}},
      {{"VIB_SF2", 1}, {"FX_VIB", 1}, {"CMD_VIBSET", 1}, {"CMD_FX", 1}},
      {{"VIB_CENTRE", 1}, {"FX_VIB", 1}},
      {{"ARP_TAB", 1}, {"ARP_SF2", 1}, {"ARP_STICKY", 1}, {"CMD_ARP", 1}, {"CMD_ARPM", 1},
       {"CMD_ARPCLR", 1}, {"CMD_ARPCLRM", 1}},
      {{"FX_LATE", 1}, {"FX_VIB", 1}, {"CMD_FX", 1}}, {{"FILT_LO", 1}, {"FILTER", 1}},
      {{"CALCSPEED", 1}, {"FX_PORTA", 1}, {"GLIDE", 1}, {"CMD_BEND", 1}}, {{"FW_KEEP", 1}},
      {{"MULSPEED", 1}, {"MS_SCHED", 1}, {"MS_VIB", 1}, {"MS_FILT", 1}, {"FILTER", 1}},
      {{"MULSPEED", 1}, {"MS_CLASS", 1}, {"MS_LANES", 1}, {"MS_VIB", 1}, {"ARP_TAB", 1},
       {"MS_FILT", 1}, {"FILTER", 1}, {"FILT_LAST", 1}, {"MS_VC0", 1}, {"MS_VC1", 2},
       {"MS_VC2", 4}},
      {{"MULSPEED", 1}, {"MS_CLASS", 1}, {"MS_LANES", 1}, {"MS_VIB", 1}, {"MS_VIBOWN", 1},
       {"BUF_WRITES", 1}, {"BUF_VOICE", 1}, {"MS_VC0", 1}, {"MS_VC1", 2}, {"MS_VC2", 4}},
      {{"HR_PARK", 1}, {"HR", 1}}, {{"GOFF_LATE", 1}, {"HR", 1}},
      {{"WAVE_ACC", 1}, {"WAVE_ACC_ROW", 1}}, {{"VIB_OFFSET", 1}, {"RT_SKIP", 0}, {"FX_VIB", 1}, {"GLIDE", 1}},
      {{"CMD_VSKIP", 1}, {"FX_VIB", 1}, {"FX_ON_FETCH", 1}},
      {{"CMD_BEND", 1}, {"CMD_BENDP", 1}, {"CMD_BENDL", 1}, {"GLIDE", 1}, {"TIE", 1}},
      {{"CUT_START", 1}, {"CMD_RPF", 1}, {"FILT_PAGES", 1}},
      {{"NDL", 1}, {"HR", 1}, {"BUF_WRITES", 1}, {"BUF_VOICE", 1}, {"CMD2", 1}},
  };
  for (B set : sets) {
    std::string name;
    bool commands = false;
    for (const SymbolBinding& b : set) {
      name += b.name + " ";
      commands |= b.name.starts_with("CMD_") || b.name == "CUT_START";
    }
    if (commands) set.push_back({"CMDS", 1});
    std::vector<std::string> messages;
    auto m = build(three_voices(), set, &messages);
    ASSERT_TRUE(m) << name << m.error();
    EXPECT_EQ(messages, std::vector<std::string>{}) << name;
    ASSERT_TRUE(m->init()) << name;
    for (int f = 0; f < 600; ++f) {
      auto w = m->play();
      ASSERT_TRUE(w) << name << "frame " << f << ": " << w.error();
    }
  }
}

// The code's branches and patched instructions depend on which axes sit between them: random
// sets of axes (a fixed seed) assemble unless the player refuses them, and play.
TEST(PlayerAxes, RandomAxisSetsAssembleUnlessRefusedAndPlay) {
  const std::vector<std::string> names = {
      "HR", "NOHR", "LEGATO_INS", "GLIDE", "TIE", "ACCENT", "KEYON", "TRANSPOSE", "INSTR_ESC",
      "CMD_ESC", "INS_ROUTE", "FILTER", "FX_CVIB", "FX_VIB", "FX_PORTA", "ARP_TAB", "NDL",
      "ADSR_SF2", "GATE_FIRST", "CMD2", "GLIDE_FUSED", "GLIDE_FUSED2", "FILT_PAGES", "GLIDE_DEFAULT",
      "FILTER_ANY", "FILT_ROW_ROUTING", "PULSE_SKIP_TICK", "PULSE_SKIP_SEQ", "FX_ON_FETCH",
      "GATE_TICK", "HR_PULSE_HOLD", "PULSE_ON_FETCH", "NOHR_PULSE_HOLD", "ARP_WALK", "VIB_SF2",
      "VIB_CENTRE", "ARP_SF2", "ARP_STICKY", "FX_LATE", "FILT_LO", "FILT_LAST", "CALCSPEED",
      "FW_KEEP", "BUF_WRITES", "BUF_UP", "BUF_VOICE", "MULSPEED", "MS_SCHED", "MS_VIB", "MS_FILT", "MS_CLASS", "MS_LANES",
      "HR_PARK", "GOFF_LATE", "WAVE_ACC", "WAVE_ACC_ROW", "VIB_OFFSET", "CMD_TEMPO", "CMD_VOL",
      "CMD_FILTER", "CMD_MARK", "CMD_SWING", "CMD_ADSR", "CMD_CUTOFF", "CMD_VIB", "CMD_AD",
      "CMD_SR", "CMD_FX", "CMD_FXP", "CMD_RPP", "CMD_RPF", "CMD_FROUTE", "CMD_VSKIP", "CMD_VIBSET",
      "CMD_BEND", "CMD_BENDP", "CMD_BENDL", "CMD_ARP", "CMD_ARPM", "CUT_START", "HR_KEEP_FX"};
  uint32_t seed = 19;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int played = 0;
  for (int round = 0; round < 800; ++round) {
    const uint32_t density = round < 400 ? 64 : 110;  // a quarter, then over two fifths of the axes
    std::vector<SymbolBinding> set;
    std::string text;
    bool commands = false;
    for (const std::string& n : names)
      if (next() >> 24 < density) {
        set.push_back({n, 1});
        text += n + " ";
        commands |= n.starts_with("CMD_") || n == "CUT_START";
      }
    if (commands) set.push_back({"CMDS", 1});
    if (next() >> 31) set.push_back({"RT_SKIP", 0}), text += "RT_SKIP=0 ";
    // the axes some others need (the packer sets them together)
    const auto has = [&](const char* n) {
      return std::any_of(set.begin(), set.end(), [&](const SymbolBinding& b) { return b.name == n; });
    };
    const auto need = [&](std::initializer_list<const char*> users, const char* axis) {
      for (const char* u : users)
        if (has(u) && !has(axis)) {
          set.push_back({axis, 1});
          text += std::string(axis) + " ";
          return;
        }
    };
    need({"CMD_ARP", "CMD_ARPM", "ARP_STICKY"}, "ARP_TAB");
    need({"MS_SCHED", "MS_VIB", "MS_FILT"}, "MULSPEED");
    need({"BUF_VOICE", "BUF_UP"}, "BUF_WRITES");
    need({"MS_CLASS", "MS_LANES"}, "MULSPEED");
    need({"MS_LANES"}, "MS_CLASS");
    if (has("MS_CLASS")) set.insert(set.end(), {{"MS_VC0", 1}, {"MS_VC1", 2}, {"MS_VC2", 4}});
    // pairs the player refuses (an assembly can fail on them before its assertions speak)
    const bool rt0 = std::any_of(set.begin(), set.end(), [](const SymbolBinding& b) { return b.name == "RT_SKIP"; });
    if ((has("GATE_FIRST") && has("ADSR_SF2")) || (has("MULSPEED") && has("GLIDE_FUSED")) ||
        (has("MS_CLASS") && has("MS_SCHED")) || (has("PULSE_SKIP_SEQ") && rt0) ||
        (has("GLIDE_FUSED2") && has("FX_VIB")))
      continue;
    std::vector<std::string> refused;
    auto m = build(three_voices(), set, &refused);
    if (!refused.empty()) continue;  // a combination the player refuses with its message
    ASSERT_TRUE(m) << text << m.error();
    ASSERT_TRUE(m->init()) << text;
    for (int f = 0; f < 300; ++f) ASSERT_TRUE(m->play()) << text << "frame " << f;
    ++played;
  }
  EXPECT_GT(played, 100);  // enough sets get through the refusals to mean something
}

// The first play call (0-based) at or after `from` whose writes hold `reg` = `value` (-1 any).
int first_write(const std::vector<Writes>& calls, size_t from, int reg, int value) {
  for (size_t i = from; i + 1 < calls.size(); ++i)
    for (const RegWrite& w : call(calls, i))
      if (w.reg == reg && (value < 0 || w.value == value)) return static_cast<int>(i);
  return -1;
}

TEST(PlayerNoteDelay, DelayThreeAtTempoSixWithGateTimerTwoReleasesOneFrameAfterTheTick) {
  struct Case {
    int delay, release, start;  // calls; the note's tick is call 12
  };
  const Case cases[] = {{0, 10, 12}, {1, 11, 13}, {2, 12, 14}, {3, 13, 15}};
  for (const Case& c : cases) {
    pack3::Bytes seq = {0x81, 0xA0, 0x30, 0x81};
    if (c.delay) seq.insert(seq.end(), {0xB7, static_cast<uint8_t>(c.delay)});
    seq.insert(seq.end(), {0x34, 0x00});
    pack3::Packed p = simple_song(seq);
    p.axes.NDL = 1;
    Machine m = must_build(p);
    auto calls = run(m, 20);
    EXPECT_EQ(first_write(calls, 7, 4, 0x40), c.release) << c.delay;
    EXPECT_EQ(first_write(calls, 7, 5, -1), c.start) << c.delay;
    EXPECT_EQ(m.peek("v_ndl"), 0) << c.delay;
    EXPECT_EQ(m.peek("v_gt"), 2) << c.delay;
  }
}

// The voice-0 frequency after each call of a 64-frame-tick song with the given commands.
std::vector<int> command_freqs(pack3::Packed p, int frames) {
  Machine m = must_build(p);
  return freqs(m, frames);
}

TEST(PlayerEffects, ArpeggioRowsDriveThePitchAndTheFirstRowLastsSpeedPlusOne) {
  for (uint8_t sf2 : {0, 1}) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.axes.ARP_TAB = 1;
    p.axes.ARP_SF2 = sf2;
    p.atab = {0x00, 0x0C, 0x7F, 0x01};
    p.instrument_columns.ins_arp = pack3::Bytes{1};
    p.instrument_columns.ins_arpspd = pack3::Bytes{0};
    std::vector<int> f = command_freqs(p, 5);
    std::vector<int> expect = sf2 ? std::vector<int>{-1, 0x4C3C, 0x4030, 0x4C3C, 0x4030}
                                  : std::vector<int>{-1, 0x4030, 0x4C3C, 0x4030, 0x4C3C};
    EXPECT_EQ(f, expect) << int(sf2);
  }
}

TEST(PlayerEffects, VibratoCentreMovesHalfAStepFirstOnAnOddRate) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_VIB = 1;
  p.axes.VIB_CENTRE = 1;
  auto& ic = p.instrument_columns;
  ic.ins_fx = {1};
  ic.ins_vparam = {3};
  ic.ins_vdepth = pack3::Bytes{0x10};
  std::vector<int> f = command_freqs(p, 6);
  EXPECT_EQ(f[2] - f[1], 8);
  EXPECT_EQ(f[3] - f[2], 16);
  EXPECT_EQ(f[4] - f[3], 16);
  EXPECT_EQ(f[5] - f[4], -16);
}

TEST(PlayerEffects, NoteRelativeSpeedIsTheSemitoneShiftedByTheEntry) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_PORTA = 1;
  p.axes.CALCSPEED = 1;
  p.instrument_columns.ins_fx = {2};
  p.instrument_columns.ins_vparam = {1};
  p.spd_l = {0x80};
  p.spd_r = {4};
  std::vector<int> f = command_freqs(p, 4);
  EXPECT_EQ(f[2] - f[1], 0x0101 >> 4);
  EXPECT_EQ(f[3] - f[2], 0x0101 >> 4);
}

// A note with one command row on its own tick (row 1: handler, p1, p2).
pack3::Packed note_with_command(uint8_t handler, uint32_t p1, uint32_t p2) {
  pack3::Packed p = simple_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0x40);
  p.handler_ids = {handler};
  p.command_rows = {{p1, p2, handler}};
  return p;
}

TEST(PlayerCommands, BendsLandExactlyOnTheirTargetsAndGiveBackTheInstrumentsEffect) {
  // bend to a target: $0100 a frame from $4030 toward $4280
  pack3::Packed b = note_with_command(24, 1, 2);
  b.spd_l = {0x01, 0x42};
  b.spd_r = {0x00, 0x80};
  Machine mb = must_build(b);
  std::vector<int> fb = freqs(mb, 6);
  EXPECT_EQ(fb, (std::vector<int>{-1, 0x4030, 0x4130, 0x4230, 0x4280, 0x4280}));
  EXPECT_EQ(mb.peek("v_fx"), 0);
  EXPECT_EQ(mb.at("fxtbl_bend") - mb.at("fxtbl"), 8);

  // a pitch bend of 10 frames lands on its target on the tenth
  pack3::Packed pb = note_with_command(25, 1, 10);
  pb.bend_points = {{0x0180, 0x0010, 0x4100}};
  Machine mp = must_build(pb);
  std::vector<int> fp = freqs(mp, 13);
  EXPECT_NE(fp[10], 0x4100);
  EXPECT_EQ(fp[11], 0x4100);
  EXPECT_EQ(fp[12], 0x4100);
  for (size_t i = 2; i < 11; ++i) EXPECT_GT(fp[i], fp[i - 1]) << i;
  EXPECT_EQ(mp.peek("v_fx"), 0);

  // a bend line rides on the register write and ends on its target offset
  for (uint16_t target : {0, 5}) {
    pack3::Packed bl = note_with_command(27, 1, 0);
    bl.bend_lines = {{0x000100, target, 4}};
    Machine ml = must_build(bl);
    std::vector<int> fl = freqs(ml, 6);
    int end = 0x4030 + target;
    EXPECT_EQ(fl, (std::vector<int>{-1, 0x4031, 0x4032, 0x4033, end, end})) << target;
    EXPECT_EQ(ml.peek("v_blmode"), target ? 1 : 0);
    EXPECT_EQ(ml.peek("v_freqlo"), 0x30);  // the frequency itself never moved
  }
}

// FXRESET gives the voice its instrument's effect back: a vibrato whose delay has run out goes
// to the step's recompute (7), one still counting to its delay (1); the delay count stays and
// takes the instrument's note-relative bit. VIBSET sets rate, depth and that bit, the count
// going on, and recomputes the step.
TEST(PlayerCommands, FxResetAndVibSetKeepTheDelayCount) {
  pack3::Packed p = note_with_command(20, 0, 0);
  p.handler_ids = {20, 23};
  p.command_rows = {{0, 0, 20}, {0x83, 0x40, 23}, {0x05, 0x11, 23}};
  p.axes.FX_VIB = 1;
  auto& ic = p.instrument_columns;
  ic.ins_ad = {0x09, 0x09};
  ic.ins_sr = {0x4F, 0x4F};
  ic.ins_gt = {0, 0};
  ic.ins_fx = {1, 2};
  ic.ins_vparam = {3, 4};
  ic.ins_vdelay = {0x85, 0x03};
  ic.ins_fw = {0x41, 0x41};
  ic.ins_pulse = {0, 0};
  ic.ins_filt = {0, 0};
  ic.ins_wave = {1, 1};
  ic.ins_vdepth = pack3::Bytes{0x20, 0x11};
  struct Case {
    uint8_t row, snd, delay;
    int fx, param, depth, delay_after;
  };
  const Case cases[] = {
      {1, 0, 0x02, 1, 3, 0x20, 0x82},  // FXRESET, the delay still counting
      {1, 0, 0x80, 7, 3, 0x20, 0x80},  // FXRESET, the delay run out
      {1, 1, 0x85, 2, 4, 0x11, 0x05},  // FXRESET to a portamento instrument
      {2, 0, 0x05, 7, 3, 0x40, 0x85},  // VIBSET, relative
      {3, 0, 0x85, 7, 5, 0x11, 0x05},  // VIBSET, plain
  };
  for (const Case& c : cases) {
    Machine m = must_build(p);
    must(m.init());
    const auto poke = [&](const char* name, uint8_t v) { m.mem->ram[m.at(name) + 7] = v; };
    poke("v_snd", c.snd);
    poke("v_vibdelay", c.delay);
    poke("v_fx", 0);
    poke("v_param", 0);
    poke("v_vdepth", 0);
    m.cpu.x = 7;
    m.cpu.y = c.row;
    must(m.call(m.at("apply_cmd")));
    EXPECT_EQ(m.peek("v_fx", 7), c.fx) << int(c.row) << " " << int(c.delay);
    EXPECT_EQ(m.peek("v_param", 7), c.param) << int(c.row) << " " << int(c.delay);
    EXPECT_EQ(m.peek("v_vdepth", 7), c.depth) << int(c.row) << " " << int(c.delay);
    EXPECT_EQ(m.peek("v_vibdelay", 7), c.delay_after) << int(c.row) << " " << int(c.delay);
  }
}

// Under the SID Factory II vibrato, VIBSET starts the wobble afresh: no delay, phase 0, effect 1
// (9, a frame later, under FX_LATE).
TEST(PlayerCommands, VibSetUnderTheFactoryVibratoRestartsIt) {
  for (uint8_t late : {0, 1}) {
    pack3::Packed p = note_with_command(23, 0x83, 0x40);
    p.axes.FX_VIB = 1;
    p.axes.VIB_SF2 = 1;
    p.axes.FX_LATE = late;
    p.instrument_columns.ins_vdepth = pack3::Bytes{0};
    Machine m = must_build(p);
    must(m.init());
    m.mem->ram[m.at("v_vibdelay")] = 0x05;
    m.mem->ram[m.at("v_vibtime")] = 0x07;
    m.cpu.x = 0;
    m.cpu.y = 1;
    must(m.call(m.at("apply_cmd")));
    EXPECT_EQ(m.peek("v_vdepth"), 0x40) << int(late);
    EXPECT_EQ(m.peek("v_param"), 3) << int(late);
    EXPECT_EQ(m.peek("v_vibdelay"), 0x80) << int(late);
    EXPECT_EQ(m.peek("v_vibtime"), 0) << int(late);
    EXPECT_EQ(m.peek("v_fx"), late ? 9 : 1) << int(late);
  }
}

// FX sets effect and parameter and restarts the vibrato phase, except for a glide (3), which
// keeps it. TEMPO keeps the swing position while it lies inside the new program, else
// restarts it.
TEST(PlayerCommands, FxKeepsThePhaseOnlyForAGlideAndTempoWrapsThePosition) {
  pack3::Packed p = note_with_command(16, 0, 0);
  p.axes.SWING = 1;
  p.swing_tabs = {3, 5, 0, 0, 2, 4, 0, 0};
  p.swing0_len = 2;
  p.handler_ids = {1, 16};
  p.command_rows = {{3, 0x21, 16}, {2, 0x22, 16}, {4, 2, 1}, {4, 1, 1}};
  struct Case {
    uint8_t row, before;  // v_vibtime (FX) or swing_idx (TEMPO) before the call
    int fx, param, after;
  };
  const Case cases[] = {
      {1, 9, 3, 0x21, 9}, {2, 9, 2, 0x22, 0},               // FX
      {3, 1, -1, -1, 1}, {3, 2, -1, -1, 0}, {3, 3, -1, -1, 0},  // TEMPO, length 2
      {4, 0, -1, -1, 0}, {4, 1, -1, -1, 0},                 // TEMPO, length 1
  };
  for (const Case& c : cases) {
    Machine m = must_build(p);
    must(m.init());
    const bool fx = c.fx >= 0;
    const char* var = fx ? "v_vibtime" : "swing_idx";
    m.mem->ram[m.at(var)] = c.before;
    m.cpu.x = 0;
    m.cpu.y = c.row;
    must(m.call(m.at("apply_cmd")));
    EXPECT_EQ(m.peek(var), c.after) << int(c.row) << " " << int(c.before);
    if (fx) {
      EXPECT_EQ(m.peek("v_fx"), c.fx) << int(c.row);
      EXPECT_EQ(m.peek("v_param"), c.param) << int(c.row);
    } else {
      EXPECT_EQ(m.peek("play.swlen", 1), c.row == 3 ? 2 : 1);
    }
  }
}

// FILTER: p1 the resonance and routing (the routing also kept apart), p2 the mode unless bit 7
// keeps it; 0 stops a running filter program.
TEST(PlayerCommands, FilterSetsRoutingAndModeAndZeroStopsTheProgram) {
  pack3::Packed p = note_with_command(3, 0, 0);
  p.axes.CMD_FILTER = 1;
  p.axes.FILTER = 1;
  p.command_rows = {{0xF3, 0x20, 3}, {0x00, 0x80, 3}};
  struct Case {
    uint8_t row;
    int fctl, ftype, rout, fstep;
  };
  const Case cases[] = {{1, 0xF3, 0x20, 0x03, 5}, {2, 0x00, 0x40, 0x00, 0}};
  for (const Case& c : cases) {
    Machine m = must_build(p);
    must(m.init());
    m.mem->ram[m.at("play.fstep") + 1] = 5;  // a program running at row 5
    m.mem->ram[m.at("play.ftype") + 1] = 0x40;
    m.mem->ram[m.at("flt_rout")] = 0x07;
    m.cpu.x = 0;
    m.cpu.y = c.row;
    must(m.call(m.at("apply_cmd")));
    EXPECT_EQ(m.peek("play.fctl", 1), c.fctl) << int(c.row);
    EXPECT_EQ(m.peek("play.ftype", 1), c.ftype) << int(c.row);
    EXPECT_EQ(m.peek("flt_rout"), c.rout) << int(c.row);
    EXPECT_EQ(m.peek("play.fstep", 1), c.fstep) << int(c.row);
  }
}

// A bend to a target below moves down by the rate and lands where the next step would pass it.
TEST(PlayerCommands, BendDownLandsOnItsTarget) {
  pack3::Packed b = note_with_command(24, 1, 2);  // $0100 a frame from $4030 toward $3F00
  b.spd_l = {0x01, 0x3F};
  b.spd_r = {0x00, 0x00};
  Machine m = must_build(b);
  EXPECT_EQ(freqs(m, 5), (std::vector<int>{-1, 0x4030, 0x3F30, 0x3F00, 0x3F00}));
  EXPECT_EQ(m.peek("v_fx"), 0);
}

TEST(PlayerCommands, LateEffectsStartANoteLaterExceptOnTheNotesOwnStep) {
  // FX 2 (portamento up by entry 1) on the note's own step starts at once; on a later event
  // it waits a frame
  pack3::Packed p = simple_song({0x81, 0xC0, 0xA0, 0x30, 0x81, 0xC0, 0x7E, 0x00}, 3);
  p.axes.FX_PORTA = 1;
  p.axes.FX_LATE = 1;
  p.handler_ids = {16};
  p.command_rows = {{2, 1, 16}};
  p.spd_l = {0x00};
  p.spd_r = {0x10};
  Machine m = must_build(p);
  std::vector<int> f = freqs(m, 12);
  EXPECT_EQ(f[2] - f[1], 0x10);  // call 1 is the pitch frame
  EXPECT_EQ(f[3] - f[2], 0x10);
  // call 8 is the second event's tick (tick frames skip the effect); call 9 only clears the
  // delay bit, call 10 moves
  EXPECT_EQ(f[9], f[8]);
  EXPECT_EQ(f[10] - f[9], 0x10);
}

TEST(PlayerNoteStart, ParkingRoutingAndTheFilterPage) {
  // HR_PARK: the hard-restart window writes control $08
  pack3::Packed hp = one_note();
  hp.axes.HR = 1;
  hp.axes.HR_PARK = 1;
  Machine mh = must_build(hp);
  auto ch = run(mh, 13);
  EXPECT_EQ(last(call(ch, 10), 4), 0x08);
  EXPECT_EQ(last(call(ch, 12), 4), 0x41);

  // INS_ROUTE: bit 7 of the gate-timer byte routes the voice, the rest is the timer
  pack3::Packed rp = one_note();
  rp.axes.INS_ROUTE = 1;
  rp.song_filter = 0xF0;
  rp.instrument_columns.ins_gt = {0x83};
  Machine mr = must_build(rp);
  auto cr = run(mr, 2);
  EXPECT_EQ(last(call(cr, 0), 0x17), 0xF0);  // the block ran before the note
  EXPECT_EQ(last(call(cr, 1), 0x17), 0xF1);
  EXPECT_EQ(mr.peek("v_gt"), 3);

  // FILT_PAGES: an instrument on the second page walks ftab + 256; FILT_LO writes the fraction
  pack3::Packed fp = one_note();
  fp.axes.FILTER = 1;
  fp.axes.FILT_PAGES = 1;
  fp.axes.FILT_LO = 1;
  fp.instrument_columns.ins_filt = {1};
  fp.instrument_columns.ins_fpg = pack3::Bytes{1};
  fp.ftab.assign(256, 0xFF);
  fp.ftab.insert(fp.ftab.end(), {0x00, 0x50, 0xE0, 0xFF});
  Machine mf = must_build(fp);
  must(mf.init());
  int first_page = mf.peek("play.r2", 2);
  auto cf = run(mf, 2);
  EXPECT_EQ(last(call(cf, 1), 0x16), 0x50);
  EXPECT_EQ(last(call(cf, 1), 0x15), 0xE0 >> 5);
  EXPECT_EQ(mf.peek("play.r2", 2), first_page + 1);
}

TEST(PlayerLayout, TheLabelsTheRestOfTheProgramFindsByName) {
  pack3::Packed p = three_voices();
  p.axes.FILTER = 1;
  p.axes.FILT_LO = 1;
  p.axes.NDL = 1;
  p.axes.FX_VIB = 1;
  p.axes.FX_ON_FETCH = 1;
  p.axes.SWING = 1;
  p.axes.INS_ROUTE = 1;
  p.axes.ARP_TAB = 1;
  p.axes.ARP_STICKY = 1;
  p.axes.GLIDE = 1;
  p.axes.TIE = 1;
  p.axes.FX_PORTA = 1;
  p.axes.FX_CVIB = 1;
  p.handler_ids = {1, 22, 24, 25, 33};
  p.command_rows = {{0, 1, 1}};
  p.start_rows.clear();
  p.blob_addr = 0x2000;
  Machine m = must_build(p);
  int ftab = -1;
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  ASSERT_TRUE(defs);
  for (const SymbolBinding& b : *defs)
    if (b.name == "ftab") ftab = static_cast<int>(b.value);
  for (const char* name :
       {"play.bplop", "play.plain", "play.ndlp", "play.fstep", "play.ftime", "play.fcut",
        "play.fctl", "play.ftype", "play.fvol", "play.swld", "play.swlen", "play.r1", "play.r2",
        "play.r3", "play.r5", "play.fnext", "play.fset", "play.fjump", "play.r6", "fx_none",
        "fx_1", "fx_2", "fx_3", "fx_4", "fx_5", "fx_6", "fx_7", "fx_8", "fx_9", "fxtbl_bend",
        "fxtbl_bendp", "cmd_page", "cmd_end", "fetch", "chan_tick.plain", "chan_tick.tie",
        "apply_cmd", "pulse", "loadregs", "chan.fx", "v_ndl", "v_ndlg", "v_newins", "v_arpptr",
        "v_arpsel", "v_arpsspd", "flt_rout", "flt_last", "state_begin", "state_end"})
    EXPECT_TRUE(m.symbols.count(name)) << name;
  // the branch at play.bplop reaches play.ndlp
  EXPECT_LE(m.at("play.ndlp"), m.at("play.bplop") + 129);
  // the operands are the immediates' and the filter table reads' bytes
  EXPECT_EQ(m.peek("play.fvol"), 0x09);  // ora #
  EXPECT_EQ(m.peek("play.r2") , 0x79);   // adc abs,y
  EXPECT_EQ(m.peek("play.r2", 1) | m.peek("play.r2", 2) << 8, ftab);
}

// An instrument column whose byte every record shares is an immediate in the compact export's
// note start (INS_*_K, bound by law_defs): the player built with the bindings a compact packing
// gets plays what the one reading the columns plays, writes and state, and no longer reads the
// bound columns (a byte planted in one changes only the reading player's writes).
TEST(PlayerNoteStart, ColumnsEveryRecordSharesAreImmediatesThatPlayAsTheColumns) {
  struct Case {
    const char* name;
    std::function<void(pack3::Packed&)> setup;
    std::vector<std::pair<const char*, int>> bound;  // the bindings and their values
    int gt;                                           // v_gt after the first note start
  };
  // two records, instrument 0 then 1: $30 with command row 1 (an AD of $33), then $34
  const pack3::Bytes seq = {0x81, 0xC0, 0xA0, 0x30, 0x81, 0xA1, 0x34, 0x00};
  const auto two_records = [](pack3::Packed& p) {
    auto& c = p.instrument_columns;
    c.ins_ad = {0x09, 0x22};
    c.ins_sr = {0x4F, 0xA8};
    c.ins_gt = {1, 1};
    c.ins_fx = {0, 0};
    c.ins_vparam = {0, 0};
    c.ins_vdelay = {0, 0};
    c.ins_fw = {0x41, 0x41};
    c.ins_pulse = {0, 0};
    c.ins_filt = {0, 0};
    c.ins_wave = {1, 1};
    p.handler_ids = {14};
    p.command_rows = {{0x33, 0, 14}};
  };
  const Case cases[] = {
      {"envelope first, a command, no pulse program",
       [&](pack3::Packed& p) {
         two_records(p);
         p.axes.ADSR_SF2 = 1;
       },
       {{"INS_GT_K", 0x101}, {"INS_FX_K", 0x100}, {"INS_VPARAM_K", 0x100}, {"INS_VDELAY_K", 0x100},
        {"INS_FW_K", 0x141}, {"INS_PULSE_K", 0x100}, {"INS_WAVE_K", 0x101}},
       1},
      {"hard restart, vibrato of one rate and delay, a pulse program, the default gate timer",
       [&](pack3::Packed& p) {
         two_instruments(p);
         p.handler_ids = {14};
         p.command_rows = {{0x33, 0, 14}};
         auto& c = p.instrument_columns;
         c.ins_fx = {1, 1};
         c.ins_vparam = {3, 3};
         c.ins_vdelay = {3, 3};
         c.ins_vdepth = pack3::Bytes{0x20, 0x20};
         c.ins_pulse = {1, 1};
       },
       {{"INS_GT_K", 0x100}, {"INS_FX_K", 0x101}, {"INS_VPARAM_K", 0x103}, {"INS_VDELAY_K", 0x103},
        {"INS_VDEPTH_K", 0x120}, {"INS_FW_K", 0x141}, {"INS_PULSE_K", 0x101}},
       2},
      {"no pulse program, a filter program only on another voice",
       [&](pack3::Packed& p) {
         two_instruments(p);
         p.axes.FX_VIB = 0;
         p.instrument_columns.ins_vdepth.reset();
         p.owner = 7;
         p.handler_ids = {14};
         p.command_rows = {{0x33, 0, 14}};
         auto& c = p.instrument_columns;
         c.ins_fx = {0, 0};
         c.ins_vparam = {0, 0};
         c.ins_vdelay = {0, 0};
         c.ins_pulse = {0, 0};
         c.ins_filt = {1, 1};
       },
       {{"INS_GT_K", 0x100}, {"INS_FX_K", 0x100}, {"INS_VPARAM_K", 0x100}, {"INS_VDELAY_K", 0x100},
        {"INS_FW_K", 0x141}, {"INS_PULSE_K", 0x100}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pack3::Packed p = simple_song(seq);
    c.setup(p);
    pack3::Packed compact = p;
    compact.compact = true;
    auto defs = pack3::law_defs(compact, 0x0800, std::nullopt);
    ASSERT_TRUE(defs) << defs.error();
    std::vector<SymbolBinding> ks;
    for (const SymbolBinding& b : *defs)
      if (b.name.rfind("INS_", 0) == 0 && b.name.size() > 2 && b.name.substr(b.name.size() - 2) == "_K")
        ks.push_back(b);
    ASSERT_EQ(ks.size(), c.bound.size());
    for (size_t i = 0; i < ks.size(); ++i) {
      EXPECT_EQ(ks[i].name, c.bound[i].first);
      EXPECT_EQ(ks[i].value, c.bound[i].second) << ks[i].name;
    }
    // the preview's packing binds none of them
    auto preview = pack3::law_defs(p, 0x0800, std::nullopt);
    ASSERT_TRUE(preview);
    int ins_fw = -1;
    for (const SymbolBinding& b : *preview) {
      EXPECT_NE(b.name.rfind("INS_", 0), 0u) << b.name;
      if (b.name == "ins_fw") ins_fw = static_cast<int>(b.value);
    }
    ASSERT_GE(ins_fw, 0);
    Machine cols = must_build(p), imms = must_build(p, ks);
    // the code up to its tables (the pads after them fill to a page)
    EXPECT_LT(imms.at("g_vtab") - imms.at("init"), cols.at("g_vtab") - cols.at("init"));
    const auto writes = [](const std::vector<Writes>& calls) {
      std::vector<std::vector<std::pair<int, int>>> out;
      for (const Writes& w : calls) {
        out.emplace_back();
        for (const RegWrite& x : w) out.back().emplace_back(x.reg, x.value);
      }
      return out;
    };
    must(cols.init());
    must(imms.init());
    for (int f = 0; f < 40; ++f) {
      auto a = must(cols.play()), b = must(imms.play());
      ASSERT_EQ(writes({a}), writes({b})) << "frame " << f;
      for (const char* v : {"v_gt", "v_fx", "v_param", "v_vibdelay", "v_gate", "v_wave", "v_waveptr",
                            "v_wavetime", "v_pulseptr", "v_plleft", "v_note", "v_snd"})
        ASSERT_EQ(cols.peek(v), imms.peek(v)) << v << " frame " << f;
      if (f == 0) {
        // the note's first call: the command's AD after the instrument's, the waveform with
        // the gate, the instrument's gate timer or the song's default
        EXPECT_EQ(last(a, 5), 0x33);
        EXPECT_EQ(last(a, 4), 0x41);
        EXPECT_EQ(imms.peek("v_gt"), c.gt);
      }
    }
    // a triangle planted in the first record's waveform byte: only the player that reads the
    // column starts the note with it
    Machine cols2 = must_build(p), imms2 = must_build(p, ks);
    for (Machine* m : {&cols2, &imms2}) m->mem->ram[static_cast<uint16_t>(ins_fw)] = 0x11;
    auto planted_cols = run(cols2, 2), planted_imms = run(imms2, 2);
    EXPECT_EQ(last(call(planted_cols, 0), 4), 0x11);
    EXPECT_EQ(last(call(planted_imms, 0), 4), 0x41);
  }
}

// The compact blob places sequences that would cross a page where they stand last, after
// seq_lo, where they may lie in one page: over the placements of the test above, the compact
// blob leaves seq_hi out more often than the plain one, with its sequences in one page each
// time (at some placements at the blob's end); the song writes the same registers at every
// placement.
TEST(PlayerLayout, TheCompactBlobPlacesPageCrossingSequencesLast) {
  auto [p, first, last] = pinned_three_voices();  // the sequences' bytes, as offsets in the blob
  const auto no_hi = [](const std::vector<pack3::BlobTable>& ts) {
    return std::none_of(ts.begin(), ts.end(), [](const pack3::BlobTable& t) { return t.name == "seq_hi"; });
  };
  std::vector<std::vector<int>> reference;
  int plain_page = 0, compact_page = 0, moved = 0;
  const uint32_t n_seq = static_cast<uint32_t>(p.sequences.size());
  for (uint32_t shift = 0; shift <= last - first + 1 + n_seq; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    p.blob_addr = static_cast<uint16_t>(0x11FF + shift - last);
    p.compact = false;
    auto plain = pack3::blob_layout(p, nullptr);
    ASSERT_TRUE(plain) << plain.error();
    p.compact = true;
    auto compact = pack3::blob_layout(p, nullptr);
    ASSERT_TRUE(compact) << compact.error();
    plain_page += no_hi(*plain);
    if (no_hi(*compact)) {
      ++compact_page;
      uint32_t at = 0, n = 0, end = 0;
      for (const pack3::BlobTable& t : *compact) {
        end = std::max(end, t.offset + static_cast<uint32_t>(t.bytes.size()));
        if (t.name == "streams") at = p.blob_addr + t.offset, n = static_cast<uint32_t>(t.bytes.size());
      }
      EXPECT_EQ(at >> 8, (at + n - 1) >> 8);
      moved += at + n == p.blob_addr + end;  // the sequences end the blob
    }
    Machine m = must_build(p);
    std::vector<std::vector<int>> calls = reg_calls(m, 160);
    if (shift == 0) reference = calls;
    else EXPECT_EQ(calls, reference);
  }
  EXPECT_GT(compact_page, plain_page);
  EXPECT_GT(moved, 0);
}

// The compact export's filter forms play what the full filter block plays: each full call
// writes the cutoff the program's rows give (a ramp adds its high byte a frame, its low byte
// into the fraction that carries), then the resonance and the volume, while the code of the
// rows its programs never reach, and of the operands nothing changes, is left out.
std::vector<std::pair<int, int>> reg_values(const Writes& w) {
  std::vector<std::pair<int, int>> out;
  for (const RegWrite& x : w) out.emplace_back(x.reg, x.value);
  return out;
}

TEST(PlayerFilter, TheCompactExportsFilterFormsWriteWhatTheFullBlockWrites) {
  struct Case {
    const char* why;
    pack3::Bytes ftab;
    std::vector<int> cutoffs;           // $d416 from the second call on
    std::vector<const char*> gone;      // labels the compact form leaves out
    std::vector<const char*> kept;
  };
  const std::vector<Case> cases = {
      {"set $40, a ramp of 2 x +8 looped by a jump (no end row, no low byte)",
       {0x00, 0x40, 0x02, 0x00, 0x08, 0x7F, 0x03}, {0x40, 0x48, 0x50, 0x58, 0x60, 0x68},
       {"play.r2"}, {"play.fjump", "play.fnext"}},
      {"a ramp of 2 x +8.5 then the end (no jump row)", {0x00, 0x40, 0x02, 0x80, 0x08, 0xFF},
       {0x40, 0x48, 0x51, 0x51, 0x51}, {"play.fjump"}, {"play.r2", "play.fnext"}},
      {"a ramp of 2 x +8 then the end", {0x00, 0x40, 0x02, 0x00, 0x08, 0xFF},
       {0x40, 0x48, 0x50, 0x50, 0x50}, {"play.fjump", "play.r2"}, {"play.fnext"}},
      // a ramp's later frames add its own row's bytes, not the mode row's it followed
      {"set $40, then a mode row and a ramp of 4 x +8 in one frame, then the end",
       {0x00, 0x40, 0x88, 0xF2, 0x04, 0x00, 0x08, 0xFF}, {0x40, 0x48, 0x50, 0x58, 0x60, 0x60, 0x60},
       {"play.fjump", "play.r2"}, {"play.fnext"}},
      {"a mode row and a ramp of 3 x +$10 first, looped by a jump to the mode row",
       {0x88, 0xF2, 0x03, 0x00, 0x10, 0x7F, 0x01}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70},
       {"play.r2"}, {"play.fjump"}},
  };
  for (const Case& c : cases) {
    pack3::Packed p = one_note();
    p.axes.FILTER = 1;
    p.instrument_columns.ins_filt = {1};
    p.ftab = c.ftab;
    const int frames = static_cast<int>(c.cutoffs.size()) + 1;
    Machine full = must_build(p);
    p.compact = true;
    Machine compact = must_build(p);
    // the program's walk, up to the cutoff's store (the code's end keeps its page)
    EXPECT_LT(compact.at("play.fcut") - compact.at("play"), full.at("play.fcut") - full.at("play")) << c.why;
    for (const char* l : c.gone) EXPECT_FALSE(compact.symbols.count(l)) << c.why << " " << l;
    for (const char* l : c.kept) EXPECT_TRUE(compact.symbols.count(l)) << c.why << " " << l;
    auto b = run(compact, frames);
    // (the full block's writes as the compact export hears them: its play calls, after init's
    // writes, leave out the voices that only rest)
    auto a = pack3::testing::as_run_hears(run(full, frames), std::vector<Writes>(b.begin() + 1, b.end()));
    for (size_t i = 1; i < static_cast<size_t>(frames); ++i) {
      EXPECT_EQ(last(call(a, i), 0x16), c.cutoffs[i - 1]) << c.why << " call " << i;
      EXPECT_EQ(reg_values(call(b, i)), reg_values(call(a, i))) << c.why << " call " << i;
    }
  }
}

// Without a filter program or a command that moves the filter, the compact export stores the
// cutoff's 0 as the resonance too and loads the volume alone where the mode bits are 0; the
// song's own resonance or mode bits keep their loads. Every call still writes $d416-$d418.
TEST(PlayerFilter, TheCompactExportsFixedFilterWritesTheSongsValuesEveryCall) {
  struct Case {
    uint8_t filter, type;
    bool fctl, ftype;  // the compact form keeps the label
  };
  for (const Case& c : {Case{0x00, 0x00, false, false}, Case{0xF1, 0x00, true, false},
                        Case{0x00, 0x10, false, true}}) {
    pack3::Packed p = one_note();
    p.song_filter = c.filter;
    p.song_type = c.type;
    Machine full = must_build(p);
    p.compact = true;
    Machine compact = must_build(p);
    EXPECT_EQ(compact.symbols.count("play.fctl") != 0, c.fctl) << int(c.filter);
    EXPECT_EQ(compact.symbols.count("play.ftype") != 0, c.ftype) << int(c.type);
    EXPECT_TRUE(compact.symbols.count("play.fvol"));
    auto b = run(compact, 6);
    // (as the compact export's play calls hear them: the voices that only rest left out)
    auto a = pack3::testing::as_run_hears(run(full, 6), std::vector<Writes>(b.begin() + 1, b.end()));
    for (size_t i = 0; i < 6; ++i) {
      const std::vector<std::pair<int, int>> head = {{0x16, 0}, {0x17, c.filter}, {0x18, c.type | 0x0F}};
      std::vector<std::pair<int, int>> w = reg_values(call(b, i));
      ASSERT_GE(w.size(), 3u);
      const std::vector<std::pair<int, int>> first3(w.begin(), w.begin() + 3);
      EXPECT_EQ(first3, head) << i;
      EXPECT_EQ(w, reg_values(call(a, i))) << i;
    }
  }
}

// VIB_ABS (no record or VIBSET row sets the note-relative bit): the step is the depth alone, one
// byte, and its carry and borrow move the high byte. A depth of $f0 at rate 2 from $4030 climbs
// two steps, falls four and climbs again, crossing a page of the frequency on most steps; both
// builds write that path, the stripped one in fewer bytes.
TEST(PlayerEffects, VibAbsStepsByTheDepthAcrossTheHighByteAsTheFullStepDoes) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_VIB = 1;
  auto& ic = p.instrument_columns;
  ic.ins_fx = {1};
  ic.ins_vparam = {2};
  ic.ins_vdepth = pack3::Bytes{0xF0};
  const std::vector<int> moves = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1};
  size_t sizes[2] = {};
  for (uint8_t delay : {0, 3}) {  // a delay of 3: three frames more on the note's pitch
    ic.ins_vdelay = {delay};
    std::vector<int> want(1 + delay, 0x4030);
    for (int d : moves) want.push_back(want.back() + d * 0xF0);
    for (int centre : {0, 1})  // (an even rate: the centred start makes no half step; vib_step
                               // stays a routine of its own)
      for (int abs : {0, 1}) {
        Machine m = must_build(p, {{"VIB_ABS", abs}, {"VIB_CENTRE", centre}});
        if (centre == 0) sizes[abs] = m.code_size;
        std::vector<int> f = freqs(m, static_cast<int>(want.size()) + 1);
        EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), want) << abs << " " << centre << " " << int(delay);
      }
  }
  EXPECT_LT(sizes[1] + 80, sizes[0]);
}

// FX_TRIM: the effect table ends at the highest effect the image sets (FX_DATA, or one its own
// code sets). No effect set (the portamento's code in, no record selecting it): no table, the
// song as before; a portamento up (2) from its speed entry $0020: the table's entries 0-2, the
// pitch $20 higher each frame after the note's.
TEST(PlayerEffects, FxTrimEndsTheEffectTableAtTheHighestEffectSet) {
  pack3::Packed plain = one_note();
  plain.axes.FX_PORTA = 1;  // (with no effect routine at all there is no table to trim)
  Machine full = must_build(plain);
  Machine none = must_build(plain, {{"FX_TRIM", 1}, {"FX_DATA", 0}});
  EXPECT_EQ(full.code_size, none.code_size + 8);
  auto a = run(full, 30), b = run(none, 30);
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(regs(call(a, i)), regs(call(b, i))) << i;

  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_PORTA = 1;
  p.instrument_columns.ins_fx = {2};
  p.instrument_columns.ins_vparam = {1};
  p.spd_l = {0x00};
  p.spd_r = {0x20};
  Machine porta = must_build(p);
  Machine cut = must_build(p, {{"FX_TRIM", 1}, {"FX_DATA", 2}});
  EXPECT_EQ(porta.code_size, cut.code_size + 5);
  std::vector<int> f = freqs(cut, 5);
  EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), (std::vector<int>{0x4030, 0x4050, 0x4070, 0x4090}));
}

// PORTA_ONE (one portamento direction set): that direction's effect alone, without the
// rewritten operations. Up (2) and down (6) by the speed entry $0120 from $4030 move the pitch
// $120 a frame as the full pair does, crossing the high byte each frame.
TEST(PlayerEffects, PortaOneMovesThePitchByTheSpeedEntryAsTheFullPairDoes) {
  for (uint8_t fx : {2, 6}) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.axes.FX_PORTA = 1;
    p.instrument_columns.ins_fx = {fx};
    p.instrument_columns.ins_vparam = {1};
    p.spd_l = {0x01};
    p.spd_r = {0x20};
    const int d = fx == 2 ? 0x120 : -0x120;
    const std::vector<int> want = {0x4030, 0x4030 + d, 0x4030 + 2 * d, 0x4030 + 3 * d};
    Machine both = must_build(p);
    Machine one = must_build(p, {{"PORTA_ONE", fx}});
    EXPECT_LT(one.code_size, both.code_size) << int(fx);
    for (Machine* m : {&both, &one}) {
      std::vector<int> f = freqs(*m, 5);
      EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), want) << int(fx);
    }
  }
}

// FX_NO_GLIDE (no FX row sets a glide): FX clears the vibrato's phase with no test for one, and
// TEMPO_FITS (no TEMPO row's program shorter than the longest): TEMPO keeps the position as it
// is. Both as the full routines do on those rows, in fewer bytes.
TEST(PlayerCommands, FxWithoutAGlideRowAndATempoThatFitsKeepTheirRowsEffect) {
  pack3::Packed p = note_with_command(16, 0, 0);
  p.axes.SWING = 1;
  p.swing_tabs = {3, 5, 0, 0, 2, 4, 0, 0};
  p.swing0_len = 2;
  p.handler_ids = {1, 16};
  p.command_rows = {{2, 0x22, 16}, {4, 2, 1}};
  p.pad_trim = true;  // (the aligned layout's page pad after the command routines would hide the strip)
  struct Case {
    uint8_t row, before;  // v_vibtime (FX) or swing_idx (TEMPO) before the call
    int after;
  };
  const Case cases[] = {{1, 9, 0}, {2, 0, 0}, {2, 1, 1}};
  size_t sizes[2] = {};
  for (int strip : {0, 1}) {
    for (const Case& c : cases) {
      Machine m = must_build(p, {{"FX_NO_GLIDE", strip}, {"TEMPO_FITS", strip}});
      sizes[strip] = m.code_size;
      must(m.init());
      const char* var = c.row == 1 ? "v_vibtime" : "swing_idx";
      m.mem->ram[m.at(var)] = c.before;
      m.cpu.x = 0;
      m.cpu.y = c.row;
      must(m.call(m.at("apply_cmd")));
      EXPECT_EQ(m.peek(var), c.after) << strip << " " << int(c.row) << " " << int(c.before);
      if (c.row == 1) {
        EXPECT_EQ(m.peek("v_fx"), 2) << strip;
      } else {
        EXPECT_EQ(m.peek("play.swlen", 1), 2) << strip;
      }
    }
  }
  EXPECT_LT(sizes[1], sizes[0]);
}

// FX_ROWS: rows of two columns (the order lists at an offset) and effects 5 and 6 never set put
// the effect table into the voice table's gaps: entries 0-4 after row 0, 7 after row 1. The
// vibrato (1, then 4 and 7) plays as from the table of its own, which costs 8 bytes; a
// portamento down (6) keeps that table.
TEST(PlayerEffects, FxRowsPutsTheEffectTableIntoTheVoiceTablesGaps) {
  pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_VIB = 1;
  auto& ic = p.instrument_columns;
  ic.ins_fx = {1};
  ic.ins_vparam = {2};
  ic.ins_vdepth = pack3::Bytes{0x10};
  const std::vector<int> moves = {1, 1, -1, -1, -1, -1, 1, 1};
  std::vector<int> want = {0x4030};
  for (int d : moves) want.push_back(want.back() + d * 0x10);
  Machine own = must_build(p);
  Machine rows = must_build(p, {{"FX_TRIM", 1}, {"FX_DATA", 1}});
  EXPECT_EQ(rows.at("fxtbl"), rows.at("voice_tab") + 2);
  EXPECT_EQ(own.code_size, rows.code_size + 8);
  for (Machine* m : {&own, &rows}) {
    std::vector<int> f = freqs(*m, static_cast<int>(want.size()) + 1);
    EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), want);
  }
  pack3::Packed down = p;
  down.axes.FX_PORTA = 1;
  Machine kept = must_build(down, {{"FX_TRIM", 1}, {"FX_DATA", 6}});
  EXPECT_GT(kept.at("fxtbl"), kept.at("fx_4"));
}

// SPD_LO (every speed entry's high byte 0): the glide and the one-way portamento step by a byte,
// the carry or borrow moving the high byte. A step of $f0: the glide from $4030 down to $3f2f
// moves to $3f40 and lands, up from $3f2f moves to $401f and lands; the portamento up climbs
// $4030, $4120, $4210, down falls $4030, $3f40, $3e50; each as the full step does.
TEST(PlayerEffects, SpdLoStepsTheGlideAndThePortamentoByAByteAsTheFullStepDoes) {
  struct Glide {
    uint8_t from, to;
    std::vector<int> f;  // calls 5, 6, 7
  };
  const Glide glides[] = {{0x30, 0x2F, {0x3F40, 0x3F2F, 0x3F2F}}, {0x2F, 0x30, {0x401F, 0x4030, 0x4030}}};
  for (const Glide& c : glides)
    for (int lo : {0, 1}) {
      pack3::Packed g = glide_song(c.from, c.to, 0x00, 0xF0);
      Machine m = must_build(g, {{"SPD_LO", lo}});
      must(m.init());
      for (int i = 0; i < 5; ++i) must(m.play());
      std::vector<int> f;
      for (int i = 0; i < 3; ++i) {
        Writes w = must(m.play());
        f.push_back(last(w, 0) | last(w, 1) << 8);
      }
      EXPECT_EQ(f, c.f) << int(c.from) << " " << lo;
    }
  for (uint8_t fx : {2, 6})
    for (int lo : {0, 1}) {
      pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
      p.axes.FX_PORTA = 1;
      p.instrument_columns.ins_fx = {fx};
      p.instrument_columns.ins_vparam = {1};
      p.spd_l = {0x00};
      p.spd_r = {0xF0};
      Machine m = must_build(p, {{"PORTA_ONE", fx}, {"SPD_LO", lo}});
      std::vector<int> f = freqs(m, 4);
      const std::vector<int> want = fx == 2 ? std::vector<int>{0x4030, 0x4120, 0x4210}
                                            : std::vector<int>{0x4030, 0x3F40, 0x3E50};
      EXPECT_EQ(std::vector<int>(f.begin() + 1, f.end()), want) << int(fx) << " " << lo;
    }
}

// With no effect routine in the player (FX_ANY 0) every effect would be fx_none's jump to the
// pulse step, so chan.fx dispatches none: there is no jump to rewrite, and a voice whose effect
// byte is poked to the vibrato (4, rate 2, step $10) keeps the note's frequency, $4030, every
// frame. With the vibrato's code in, the same poke moves the frequency up by the step, $4040,
// then on to $4050 and back as the phase folds at the rate. The same with the effect after the
// fetch check (FX_ON_FETCH), where with no effect the pulse step keeps the counter _ch_effect
// loaded: notes $30 then $34 ($4030, $4434) change and fetch on the same frames with the
// vibrato's code in and out, every write the same.
TEST(PlayerEffects, WithNoEffectRoutineChanDispatchesNoEffect) {
  for (int fon : {0, 1}) {
    std::vector<std::vector<std::pair<int, int>>> writes;
    for (int vib : {0, 1}) {
      pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xA0, 0x34, 0x00});
      p.axes.FX_VIB = static_cast<uint8_t>(vib);
      p.axes.FX_ON_FETCH = static_cast<uint8_t>(fon);
      p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
      Machine m = must_build(p);
      auto calls = run(m, 40);
      std::vector<std::pair<int, int>> w;
      bool high = false;
      for (size_t i = 0; i < 40; ++i)
        for (const RegWrite& x : call(calls, i)) {
          w.push_back({x.reg, x.value});
          high |= x.reg == 1 && x.value == 0x44;
        }
      EXPECT_TRUE(high) << fon << " " << vib;
      writes.push_back(std::move(w));
    }
    EXPECT_EQ(writes[0], writes[1]) << fon;
  }
  for (int vib : {0, 1}) for (int fon : {0, 1}) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.axes.FX_VIB = static_cast<uint8_t>(vib);
    p.axes.FX_ON_FETCH = static_cast<uint8_t>(fon);
    p.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
    Machine m = must_build(p);
    EXPECT_EQ(m.symbols.count("play.fxj"), static_cast<size_t>(vib));
    EXPECT_TRUE(m.symbols.count("chan.fx"));
    must(m.init());
    for (int i = 0; i < 3; ++i) must(m.play());
    m.mem->ram[m.at("v_fx")] = 4;
    m.mem->ram[m.at("v_param")] = 2;
    if (m.symbols.count("v_vstlo")) m.mem->ram[m.at("v_vstlo")] = 0x10;
    std::vector<int> f;
    for (int i = 0; i < 3; ++i) {
      Writes w = must(m.play());
      f.push_back(last(w, 0) | last(w, 1) << 8);
    }
    const std::vector<int> want =
        vib ? std::vector<int>{0x4040, 0x4050, 0x4040} : std::vector<int>{0x4030, 0x4030, 0x4030};
    EXPECT_EQ(f, want) << vib << " " << fon;
  }
}

// WT_PRE: a compact image whose wave programs hold no wait row stores each waveform row's left
// byte with $10 taken off ($ff, the jump, kept), and the walker writes it as it is. Rows $51 and
// $21 looping through the jump: the control register alternates $41 (pulse, gate) and $11
// (triangle, gate), compact or not. With a wait row ($02) in the program the bytes stay and
// WT_PRE is not bound.
TEST(PlayerWalkers, WtPreStoresTheWaveformRowsLessTenAndPlaysTheSame) {
  struct Case {
    pack3::Bytes l, r, stored;
    int pre;
    std::vector<int> ctl;  // calls 1-4
  };
  const Case cases[] = {
      {{0x51, 0x21, 0xFF}, {0x80, 0x80, 0x01}, {0x41, 0x11, 0xFF}, 1, {0x41, 0x11, 0x41, 0x11}},
      {{0x51, 0x01, 0x21, 0xFF}, {0x80, 0x80, 0x80, 0x01}, {0x51, 0x01, 0x21, 0xFF}, 0,
       {0x41, 0x41, 0x41, 0x11}}};
  for (const Case& c : cases) {
    pack3::Packed p = simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
    p.wtab_l = c.l;
    p.wtab_r = c.r;
    pack3::Packed compact = p;
    compact.compact = true;
    auto defs = pack3::law_defs(compact, 0x0800, std::nullopt);
    ASSERT_TRUE(defs) << defs.error();
    int pre = 0, at_packed = -1, at_plain = -1;
    for (const SymbolBinding& b : *defs) {
      if (b.name == "WT_PRE") pre = static_cast<int>(b.value);
      if (b.name == "wtab_l") at_packed = static_cast<int>(b.value);
    }
    EXPECT_EQ(pre, c.pre);
    // the preview's packing binds no WT_PRE and stores the rows as the song has them
    auto preview = pack3::law_defs(p, 0x0800, std::nullopt);
    ASSERT_TRUE(preview);
    for (const SymbolBinding& b : *preview) {
      EXPECT_NE(b.name, "WT_PRE");
      if (b.name == "wtab_l") at_plain = static_cast<int>(b.value);
    }
    ASSERT_GE(at_packed, 0);
    ASSERT_GE(at_plain, 0);
    Machine plain = must_build(p), packed = must_build(compact);
    for (size_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_EQ(plain.mem->ram[static_cast<uint16_t>(at_plain + i)], c.l[i]) << i;
      EXPECT_EQ(packed.mem->ram[static_cast<uint16_t>(at_packed + i)], c.stored[i]) << i;
    }
    for (Machine* m : {&plain, &packed}) {
      auto calls = run(*m, 5);
      std::vector<int> ctl;
      for (size_t i = 1; i < 5; ++i) ctl.push_back(last(call(calls, i), 4));
      EXPECT_EQ(ctl, c.ctl) << int(c.pre) << (m == &packed ? " compact" : " plain");
    }
  }
}

// The compact export's envelope bytes that every record shares are immediates (INS_AD_K,
// INS_SR_K; the sustain/release not under ACCENT, whose routine reads the column), and the
// instrument columns no code of it reads any longer leave its blob: the compact player plays
// the preview's writes and has no label for them, while the preview, which reads each column,
// changes its writes with a byte planted in one.
TEST(PlayerNoteStart, CompactEnvelopeImmediatesAndTheColumnsNoCodeReadsLeaveTheBlob) {
  struct Case {
    const char* name;
    uint8_t ad, sr;
    bool sf2, accent;
    std::vector<int> first;                  // voice 0's registers 4-6 on the note's first call
    std::vector<const char*> kept;           // the instrument columns the compact blob keeps
  };
  const Case cases[] = {
      // the default order: the attack's high nibble, the waveform with the gate, then AD and SR
      {"default order", 0x09, 0x4F, false, false, {0x00, 0x41, 0x09, 0x4F}, {"ins_wave"}},
      {"envelope first, AD and SR one byte", 0x44, 0x44, true, false, {0x44, 0x44, 0x41}, {"ins_wave"}},
      {"accent: the sustain/release column stays", 0x09, 0x4F, false, true, {0x00, 0x41, 0x09, 0x4F},
       {"ins_sr", "ins_wave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // two records of one envelope and gate timer and no effect, pulse or filter program, which
    // differ in their wave program; instrument 0's note, then instrument 1's
    pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xA1, 0x34, 0x00});
    p.axes.ADSR_SF2 = c.sf2;
    p.axes.ACCENT = c.accent;
    auto& cols = p.instrument_columns;
    cols.ins_ad = {c.ad, c.ad};
    cols.ins_sr = {c.sr, c.sr};
    cols.ins_gt = {1, 1};
    cols.ins_fx = {0, 0};
    cols.ins_vparam = {0, 0};
    cols.ins_vdelay = {0, 0};
    cols.ins_fw = {0x41, 0x41};
    cols.ins_pulse = {0, 0};
    cols.ins_filt = {0, 0};
    cols.ins_wave = {1, 1};
    p.wtab_l = {0x51, 0xFF, 0x21, 0xFF};
    p.wtab_r = {0x80, 0x00, 0x80, 0x00};
    cols.ins_wave = {1, 3};
    pack3::Packed compact = p;
    compact.compact = true;
    // the bindings: the compact export's envelope immediates, none in the preview's
    auto defs = pack3::law_defs(compact, 0x0800, std::nullopt);
    ASSERT_TRUE(defs) << defs.error();
    std::map<std::string, int64_t> bound;
    for (const SymbolBinding& b : *defs) bound[b.name] = b.value;
    EXPECT_EQ(bound["INS_AD_K"], 0x100 + c.ad);
    EXPECT_EQ(bound.count("INS_SR_K"), c.accent ? 0u : 1u);
    if (!c.accent) {
      EXPECT_EQ(bound["INS_SR_K"], 0x100 + c.sr);
    }
    EXPECT_EQ(bound.count("ins_ad") + bound.count("ins_gt") + bound.count("ins_fw"), 0u);
    auto preview_defs = pack3::law_defs(p, 0x0800, std::nullopt);
    ASSERT_TRUE(preview_defs);
    int ins_ad = -1;
    for (const SymbolBinding& b : *preview_defs) {
      EXPECT_NE(b.name.rfind("INS_", 0), 0u) << b.name;
      if (b.name == "ins_ad") ins_ad = static_cast<int>(b.value);
    }
    ASSERT_GE(ins_ad, 0);
    // the columns each blob stores
    auto tables = pack3::blob_layout(compact), preview_tables = pack3::blob_layout(p);
    ASSERT_TRUE(tables && preview_tables);
    std::vector<std::string> stored, preview_stored;
    for (const pack3::BlobTable& t : *tables)
      if (t.name.rfind("ins_", 0) == 0) stored.push_back(t.name);
    for (const pack3::BlobTable& t : *preview_tables)
      if (t.name.rfind("ins_", 0) == 0) preview_stored.push_back(t.name);
    EXPECT_EQ(stored, std::vector<std::string>(c.kept.begin(), c.kept.end()));
    EXPECT_EQ(preview_stored.size(), 10u);
    // both played: the same writes and state, the note's envelope from the records
    Machine cm = must_build(compact), pm = must_build(p);
    EXPECT_LT(cm.at("g_vtab") - cm.at("init"), pm.at("g_vtab") - pm.at("init"));
    must(cm.init());
    must(pm.init());
    std::vector<Writes> ca, pa;
    for (int f = 0; f < 40; ++f) {
      ca.push_back(must(cm.play()));
      pa.push_back(must(pm.play()));
      for (const char* v : {"v_gt", "v_fx", "v_gate", "v_wave", "v_waveptr", "v_note", "v_snd"})
        ASSERT_EQ(cm.peek(v), pm.peek(v)) << v << " frame " << f;
    }
    pa = pack3::testing::as_run_hears(pa, ca);  // (the compact export's idle voices)
    for (size_t f = 0; f < ca.size(); ++f) {
      const Writes &a = ca[f], &b = pa[f];
      ASSERT_EQ(a.size(), b.size()) << "frame " << f;
      for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].reg, b[i].reg) << "frame " << f;
        ASSERT_EQ(a[i].value, b[i].value) << "frame " << f;
      }
    }
    std::vector<int> first;
    for (const RegWrite& w : ca[0])
      if (w.reg >= 4 && w.reg <= 6) first.push_back(w.value);
    EXPECT_EQ(first, c.first);
    // an attack of $f planted in the preview's AD column: only the preview starts the note so
    Machine pm2 = must_build(p);
    pm2.mem->ram[static_cast<uint16_t>(ins_ad)] = 0xF0 | (c.ad & 0x0F);
    must(pm2.init());
    EXPECT_EQ(last(must(pm2.play()), 5), 0xF0 | (c.ad & 0x0F));
  }
}

// TEMPO_LOW (bound for the compact export where every tick byte is $80 or less): play's count
// decrements and finds the reload frame by the sign, so a tick still comes every byte plus one
// frames, at the longest tempo it allows ($80: 129 frames) as at the shortest, and the notes
// start on those frames (the note start alone writes the attack/decay: no hard restart).
TEST(PlayerTiming, TempoLowCountsTicksByTheSignUpToByte80) {
  for (uint8_t tempo : {uint8_t{1}, uint8_t{5}, uint8_t{0x80}, uint8_t{0x81}}) {
    SCOPED_TRACE(int(tempo));
    pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x00}, tempo);  // a note every tick
    pack3::Packed compact = p;
    compact.compact = true;
    auto defs = pack3::law_defs(compact, 0x0800, std::nullopt);
    ASSERT_TRUE(defs) << defs.error();
    const bool low = std::any_of(defs->begin(), defs->end(), [](const SymbolBinding& b) {
      return b.name == "TEMPO_LOW" && b.value == 1;
    });
    EXPECT_EQ(low, tempo <= 0x80);
    auto preview = pack3::law_defs(p, 0x0800, std::nullopt);
    ASSERT_TRUE(preview);
    for (const SymbolBinding& b : *preview) EXPECT_NE(b.name, "TEMPO_LOW");
    if (!low) continue;
    for (int bound : {0, 1}) {
      SCOPED_TRACE(bound);
      Machine m = must_build(p, {{"TEMPO_LOW", bound}});
      must(m.init());
      std::vector<int> starts, counter;
      const int frames = 3 * (tempo + 1) + 1;
      for (int f = 0; f < frames; ++f) {
        Writes w = must(m.play());
        if (count(w, 5) > 0) starts.push_back(f);
        counter.push_back(m.peek("speed_counter"));
      }
      EXPECT_EQ(starts, (std::vector<int>{0, tempo + 1, 2 * (tempo + 1), 3 * (tempo + 1)}));
      EXPECT_EQ(counter[0], 0);
      EXPECT_EQ(counter[1], tempo);
      EXPECT_EQ(counter[static_cast<size_t>(tempo)], 1);
    }
    // with the gate timers' move on the reload frame, and the note delay's re-pointed branch:
    // the count so plays as the unsigned one, write for write
    for (int axis = 0; axis < 2; ++axis) {
      pack3::Packed q = p;
      (axis == 0 ? q.axes.GATE_TICK : q.axes.NDL) = 1;
      Machine a = must_build(q, {{"TEMPO_LOW", 0}}), b = must_build(q, {{"TEMPO_LOW", 1}});
      must(a.init());
      must(b.init());
      for (int f = 0; f < 3 * (tempo + 1) + 1; ++f) {
        // a gate-off pending on voice 0 before the first reload frame, which takes it
        if (axis == 0 && f == 1)
          for (Machine* m : {&a, &b}) m->mem->ram[m->at("v_gatepend")] = 0xFE;
        Writes wa = must(a.play()), wb = must(b.play());
        ASSERT_EQ(regs(wa), regs(wb)) << axis << " frame " << f;
        for (size_t i = 0; i < wa.size(); ++i) ASSERT_EQ(wa[i].value, wb[i].value) << axis << " frame " << f;
        ASSERT_EQ(a.peek("v_gate"), b.peek("v_gate")) << axis << " frame " << f;
        if (axis == 0 && f == 1) {
          EXPECT_EQ(b.peek("v_gate"), 0xFE);
        }
      }
    }
  }
}

// ---- SEQ_ABS: the sequences' one page read by absolute offsets --------------------------------
// Under SEQ_ABS the fetch reads the sequences' page by the positions' offsets in it, with no
// pointer: over placements of the blob a byte at a time, with the page below filled with what a
// wrong page would read, the image plays the pointer form's registers at every placement whose
// sequences lie in one page (among them the sequences ending on the page's last byte and
// starting at its first), and the assembler refuses SEQ_ABS where they cross a page. After init
// each voice's position is its first sequence's address in the page plus its first event's 3
// bytes, v_seqlo stays 0, and fetch sets up no pointer (its first instruction loads Y).
TEST(PlayerSequences, SeqAbsPlaysThePointerFormsRegistersWhereverItsPageHoldsTheSequences) {
  auto [p, first, last] = pinned_three_voices();  // the sequences' bytes, as offsets in the blob
  int played = 0, refused = 0, at_end = 0, at_start = 0;
  const uint32_t n_seq = static_cast<uint32_t>(p.sequences.size());
  for (uint32_t shift = 0; shift <= last - first + 1 + n_seq; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    p.blob_addr = static_cast<uint16_t>(0x11FF + shift - last);
    p.seq_abs = false;
    auto placed = pack3::blob_layout(p, nullptr);
    ASSERT_TRUE(placed) << placed.error();
    uint32_t at = 0, n = 0;
    for (const pack3::BlobTable& t : *placed)
      if (t.name == "streams") at = p.blob_addr + t.offset, n = static_cast<uint32_t>(t.bytes.size());
    const bool one_page = (at >> 8) == ((at + n - 1) >> 8);
    pack3::Packed q = p;
    q.seq_abs = true;
    if (!one_page) {
      auto m = build(q);
      ASSERT_FALSE(m);
      EXPECT_NE(m.error().find("SEQ_ABS: the sequences lie in more than one page"), std::string::npos) << m.error();
      ++refused;
      continue;
    }
    ++played;
    at_end += ((at + n - 1) & 0xFF) == 0xFF;
    at_start += (at & 0xFF) == 0;
    uint16_t seq_lo = 0;
    for (const pack3::BlobTable& t : *placed)
      if (t.name == "seq_lo") seq_lo = static_cast<uint16_t>(p.blob_addr + t.offset);
    Machine ptr = must_build(p), abs = must_build(q);
    EXPECT_EQ(abs.mem->ram[abs.at("fetch")], 0xBC);  // ldy abs,x
    std::vector<std::vector<int>> calls[2];
    int k = 0;
    for (Machine* m : {&ptr, &abs}) {
      for (uint16_t a = 0x1100; a < 0x1140; ++a) m->mem->ram[a] = 0x81;  // what a wrong page would read
      for (const Writes& w : run(*m, 160)) {
        std::vector<int> c;
        for (const RegWrite& x : w) c.push_back(x.reg << 8 | x.value);
        calls[k].push_back(c);
      }
      ++k;
    }
    EXPECT_EQ(calls[1], calls[0]) << "sequences at " << std::hex << at;
    Machine fresh = must_build(q);
    ASSERT_TRUE(fresh.init());
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(fresh.peek("v_seqlo", 7 * v), 0);
      EXPECT_EQ(fresh.peek("v_pattptr", 7 * v), static_cast<uint8_t>(fresh.mem->ram[seq_lo + v] + 3)) << v;
    }
  }
  EXPECT_GT(played, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(at_end, 0);
  EXPECT_GT(at_start, 0);
}

// ---- prefixes from $b0 on without the axes that read $b0 to $bf ----------------------------
TEST(PlayerFetchPrefixes, WithoutBPrefixesEveryPrefixFromB0OnIsACommand) {
  // instrument then command before the first note, command then instrument before the second;
  // the command row (handler 14) sets the AD the voice writes, so both builds write $33 to
  // AD on the note's frames; the build with KEYON reads $b0-$bf, the other tests $c0 at once
  const pack3::Bytes seq = {0x81, 0xA0, 0xC0, 0x30, 0x81, 0xC0, 0xA0, 0x34, 0x00};
  std::vector<std::vector<int>> writes[2];
  for (int keyon = 0; keyon < 2; ++keyon) {
    SCOPED_TRACE(keyon);
    pack3::Packed p = simple_song(seq);
    p.axes.KEYON = static_cast<uint8_t>(keyon);
    p.handler_ids = {14};
    p.command_rows = {{0x33, 0, 14}};
    Machine m = must_build(p);
    auto calls = run(m, 12);
    EXPECT_EQ(last(call(calls, 0), 5), 0x33);
    EXPECT_EQ(m.peek("v_instr"), 0);
    for (const Writes& w : calls) {
      std::vector<int> c;
      for (const RegWrite& x : w) c.push_back(x.reg << 8 | x.value);
      writes[keyon].push_back(c);
    }
  }
  EXPECT_EQ(writes[0], writes[1]);
}

// ---- SWING_MASK: the swing position wrapped by an AND ----------------------------------------
// Bound for the compact export where every swing program's length is a power of two and no
// TEMPO row keeps a position: the reload ANDs the next position with the length less 1 (the
// SWING row's stored parameter). Program {3, 5} first, then on the second event's tick a SWING
// row to the program at 4 of 1, 2, 3 or 4 bytes: the counter reloads with the programs' bytes
// in turn, each counting down to the next tick (37 frames: up to 8 ticks after the row's), in
// the compact image and in the preview alike.
TEST(PlayerTiming, SwingMaskReloadsEachProgramsBytesInTurn) {
  const std::vector<int> prog = {2, 4, 1, 6};
  for (uint8_t len : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}}) {
    SCOPED_TRACE(int(len));
    // eight one-tick notes after the SWING row's: no loop back to it in the frames counted
    pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x80, 0xC0, 0x30, 0x80, 0x30, 0x80, 0x30, 0x80, 0x30,
                                   0x80, 0x30, 0x80, 0x30, 0x80, 0x30, 0x80, 0x30, 0x80, 0x30, 0x00});
    p.axes.SWING = 1;
    p.swing_tabs = {3, 5, 0, 0, 2, 4, 1, 6};
    p.swing0_len = 2;
    p.handler_ids = {6};
    p.command_rows = {{0x04, len, 6}};
    std::vector<int> want = {0, 3, 2, 1, 0};  // the first tick, 3 from {3, 5}, the SWING row's tick
    for (int k = 0; want.size() < 37; ++k)
      for (int v = prog[static_cast<size_t>(k % len)]; v >= 0; --v) want.push_back(v);
    want.resize(37);
    for (bool compact : {false, true}) {
      SCOPED_TRACE(compact);
      pack3::Packed q = p;
      q.compact = compact;
      auto defs = pack3::law_defs(q, 0x0800, std::nullopt);
      ASSERT_TRUE(defs) << defs.error();
      const bool mask = std::any_of(defs->begin(), defs->end(), [](const SymbolBinding& b) {
        return b.name == "SWING_MASK" && b.value == 1;
      });
      EXPECT_EQ(mask, compact && len != 3);
      Machine m = must_build(q);
      EXPECT_EQ(counters(m, 37), want);
    }
  }
  // a TEMPO row keeps the position across programs: no mask
  pack3::Packed t = simple_song({0x80, 0xA0, 0x30, 0x80, 0xC0, 0x30, 0x00});
  t.axes.SWING = 1;
  t.swing_tabs = {3, 5, 0, 0, 2, 4, 0, 0};
  t.swing0_len = 2;
  t.handler_ids = {1};
  t.command_rows = {{0x04, 2, 1}};
  t.compact = true;
  auto defs = pack3::law_defs(t, 0x0800, std::nullopt);
  ASSERT_TRUE(defs) << defs.error();
  for (const SymbolBinding& b : *defs) EXPECT_NE(b.name, "SWING_MASK");
}

// The fetch's forms without effect routines, against the plain player's writes: FETCH_NEAR
// (no pulse programs: the fetch check branches to the fetch), WT_FALL (the wave walker falls
// into the one fetch check, its jump row after it), HR_TAIL (the hard restart's own tail,
// gate-off stored last), NN_FALL (the no-note event's path falls into the position step) and
// FX_SEALED (no store to v_fx, which nothing reads then). Two notes, then a no-note event ($7e).
// The wave program alternates $41 at the note ($30) and $11 an octave up ($3c), looping through
// its jump row; each note's fetch frame is a hard restart: AD $0f, SR $00 and the gate bit
// cleared (the walk's $11 to $10, then $41 to $40), then the tick's gate-on ($41) with the
// instrument's envelope ($09/$4f).
TEST(PlayerFetch, TheFormsWithoutEffectsWriteWhatThePlainFetchWrites) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xA0, 0x30, 0x81, 0x7E, 0x00});
  p.axes.HR = 1;
  p.hr_ad = 0x0F;
  p.wtab_l = {0x51, 0x21, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x01};
  using B = std::vector<SymbolBinding>;
  const auto writes = [](Machine& m, int frames) {
    std::vector<std::vector<std::pair<int, int>>> out;
    must(m.init());
    for (int f = 0; f < frames; ++f) {
      out.emplace_back();
      for (const RegWrite& x : must(m.play())) out.back().push_back({x.reg, x.value});
    }
    return out;
  };
  for (int gate_first : {0, 1}) {
    SCOPED_TRACE(gate_first);
    const B gf = {{"GATE_FIRST", gate_first}};
    Machine plain = must_build(p, gf);
    const auto want = writes(plain, 40);
    // the song's own values: the hard restart's frame, then the tick's gate-on and the walk
    int hr = -1;
    for (size_t f = 0; f < want.size() && hr < 0; ++f) {
      const auto& w = want[f];
      const auto has = [&](int reg, int v) { return std::find(w.begin(), w.end(), std::pair{reg, v}) != w.end(); };
      if (has(5, 0x0F) && has(6, 0x00)) hr = static_cast<int>(f);
    }
    ASSERT_EQ(hr, 10);  // two frames before the tick of frame 12 (gate timer 2)
    const auto ctl_of = [&](size_t f) {
      std::vector<int> c;
      for (auto [reg, v] : want[f])
        if (reg == 4) c.push_back(v);
      return c;
    };
    EXPECT_EQ(ctl_of(10), std::vector<int>{0x10});  // the walk's $11, gate off
    EXPECT_EQ(ctl_of(11), std::vector<int>{0x40});
    const auto& tick = want[12];
    EXPECT_NE(std::find(tick.begin(), tick.end(), std::pair{4, 0x41}), tick.end());
    EXPECT_NE(std::find(tick.begin(), tick.end(), std::pair{5, 0x09}), tick.end());
    EXPECT_NE(std::find(tick.begin(), tick.end(), std::pair{6, 0x4F}), tick.end());
    EXPECT_EQ(ctl_of(13), std::vector<int>{0x41});
    EXPECT_EQ(ctl_of(14), std::vector<int>{0x11});
    const std::vector<B> forms = {
        {{"FX_ON_FETCH", 1}},                                   // HR_TAIL
        {{"FX_ON_FETCH", 1}, {"FX_SEALED", 1}},                 // and FX_SEALED
        {{"FX_ON_FETCH", 1}, {"WT_WAIT", 0}},                   // WT_FALL, HR_TAIL
        {{"FX_ON_FETCH", 1}, {"WT_WAIT", 0}, {"PT_ANY", 0}},    // FETCH_NEAR, HR_TAIL
        {{"FX_ON_FETCH", 1}, {"PT_ANY", 0}, {"FX_SEALED", 1}},  // FETCH_NEAR, FX_SEALED
        {{"FX_ON_FETCH", 1}, {"SEQ_KEYOFF", 0}},                // NN_FALL, HR_TAIL
    };
    for (B form : forms) {
      SCOPED_TRACE(form.front().name + " +" + std::to_string(form.size() - 1));
      form.insert(form.end(), gf.begin(), gf.end());
      Machine m = must_build(p, form);
      EXPECT_EQ(writes(m, 40), want);
    }
  }
}

// FX_SEALED is bound for the compact export only; there, without effect routines, the hard
// restart leaves v_fx as it was, and with one (the vibrato) it still clears it.
TEST(PlayerFetch, FxSealedKeepsTheEffectStopWhereAnEffectRoutineReadsIt) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x81, 0xA0, 0x30, 0x00});
  p.axes.HR = 1;
  p.hr_ad = 0x0F;
  for (bool compact : {false, true}) {
    pack3::Packed q = p;
    q.compact = compact;
    std::vector<pack3::AxisDef> f = pack3::flag_defs(q);
    EXPECT_EQ(std::count(f.begin(), f.end(), pack3::AxisDef{"FX_SEALED", "1"}), compact ? 1 : 0);
  }
  for (int vib : {0, 1}) for (int sealed : {0, 1}) {
    SCOPED_TRACE(std::to_string(vib) + " " + std::to_string(sealed));
    pack3::Packed q = p;
    q.axes.FX_VIB = static_cast<uint8_t>(vib);
    q.instrument_columns.ins_vdepth = pack3::Bytes{0x10};
    Machine m = must_build(q, {{"FX_SEALED", sealed}});
    must(m.init());
    // poke v_fx before each play call: the value left after the call that holds the hard
    // restart's envelope writes
    int left = -1;
    for (int i = 0; i < 30 && left < 0; ++i) {
      m.mem->ram[m.at("v_fx")] = 6;
      Writes w = must(m.play());
      if (last(w, 5) == 0x0F && last(w, 6) == 0x00) left = m.peek("v_fx");
    }
    EXPECT_EQ(left, vib || !sealed ? 0 : 6);
  }
}
// LR_AFTER: where the wave walker falls into the fetch check (no wait rows, no effect routine,
// the fetch after the effect), the register writes follow the pulse step, which falls into
// them in place of its jump back. DC_SHARE: without $b0-$bf prefixes, do_cmds.y returns through
// the fetch's last rts. Each form writes what the other does: the pulse program's set row and
// its ramp, the command row's envelope, the wave program's waveforms.
TEST(PlayerLayout, RegisterWritesAfterThePulseStepAndTheSharedReturnWriteTheSame) {
  pack3::Packed p = simple_song({0x8F, 0xC0, 0xA0, 0x30, 0x00}, 0x40);
  p.handler_ids = {10};  // ADSR: attack/decay p1, sustain/release p2
  p.command_rows = {{0x5A, 0xC3, 10}};
  p.axes.HR = 1;
  p.hr_ad = 0x0F;
  p.instrument_columns.ins_pulse = {1};
  p.ptab = {0x88, 0x00, 0x04, 0x10, 0x00, 0xFF};
  p.wtab_l = {0x51, 0x21, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x01};
  const std::vector<SymbolBinding> base = {{"FX_ON_FETCH", 1}, {"WT_WAIT", 0}};
  std::vector<std::vector<int>> want;
  int len0 = 0;
  for (int lr : {0, 1}) for (int dc : {0, 1}) {
    SCOPED_TRACE(std::to_string(lr) + " " + std::to_string(dc));
    std::vector<SymbolBinding> b = base;
    b.push_back({"LR_AFTER", lr});
    b.push_back({"DC_SHARE", dc});
    Machine m = must_build(p, b);
    const int len = m.at("do_cmds.y") - m.at("init");  // (the command routines start a page)
    if (lr == 0 && dc == 0) len0 = len;
    EXPECT_EQ(len0 - len, 3 * lr + dc);  // the pulse step's jmp, do_cmds.y's own rts
    auto calls = run(m, 12);
    // the tick: the command's envelope over the instrument's, the wave program's first row
    EXPECT_EQ(last(call(calls, 0), 5), 0x5A);
    EXPECT_EQ(last(call(calls, 0), 6), 0xC3);
    EXPECT_EQ(last(call(calls, 1), 4), 0x41);  // row 1: $51 less $10, gate on
    EXPECT_EQ(last(call(calls, 2), 4), 0x11);  // row 2: $21 less $10
    // the pulse program: set $800, then a ramp of $10 a frame for four frames
    std::vector<int> widths;
    for (size_t i = 1; i < 12; ++i) {
      const Writes& w = call(calls, i);
      if (count(w, 2) == 1 && count(w, 3) == 1) widths.push_back(last(w, 2) | last(w, 3) << 8);
    }
    EXPECT_EQ(widths, (std::vector<int>{0x800, 0x810, 0x820, 0x830, 0x840}));
    std::vector<std::vector<int>> got = reg_calls(m, 60);
    if (want.empty()) want = got;
    EXPECT_EQ(got, want);
  }
}
}  // namespace
}  // namespace player::testing
