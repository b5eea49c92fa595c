// The sequence reader's and the note start's compact-only forms (DUR_LAST, INS_NEXT, NN_HIGH,
// GT_SAME), each side assembled by the real assembler and run on the real CPU and chip: the
// registers written follow the song's own notes (entry n of the frequency table is
// $1000 + n * $101), instruments and gate timers.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// The packer's byte order (the instrument, then the duration, then the note) binds both forms in
// the compact image; a duration before the instrument or a key-on after a duration (an empty
// tied step's) leaves DUR_LAST out, a prefix after the instrument (a glide's) INS_NEXT.
TEST(PlayerSeqOrder, TheOrderFormsAreBoundOnlyWhereEverySequenceHoldsTheOrder) {
  pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0xA1, 0x81, 0x34, 0x80, 0x7E, 0x00});
  EXPECT_FALSE(bound(p, "DUR_LAST"));
  EXPECT_FALSE(bound(p, "INS_NEXT"));
  p.compact = true;
  EXPECT_TRUE(bound(p, "DUR_LAST"));
  EXPECT_TRUE(bound(p, "INS_NEXT"));
  pack3::Packed unordered = p;
  unordered.sequences[0] = {0x81, 0xA0, 0x30, 0x81, 0xA1, 0x34, 0x80, 0x7E, 0x00};
  EXPECT_FALSE(bound(unordered, "DUR_LAST"));
  EXPECT_TRUE(bound(unordered, "INS_NEXT"));  // (each instrument before the note)
  pack3::Packed glide = p;
  glide.axes.GLIDE = 1;
  glide.sequences[0] = {0xA0, 0x81, 0x30, 0xA1, 0xB2, 0x01, 0x81, 0x34, 0x00};
  EXPECT_TRUE(bound(glide, "DUR_LAST"));
  EXPECT_FALSE(bound(glide, "INS_NEXT"));
  pack3::Packed escaped = p;  // the escape's operand, then a key-on
  escaped.axes.INSTR_ESC = escaped.axes.KEYON = 1;
  escaped.sequences[0] = {0xB0, 0x01, 0x81, 0x30, 0xB0, 0x01, 0xB4, 0x81, 0x34, 0x00};
  EXPECT_FALSE(bound(escaped, "INS_NEXT"));
  escaped.sequences[0] = {0xB0, 0x01, 0x81, 0x30, 0xB0, 0x01, 0x81, 0x34, 0x00};
  EXPECT_TRUE(bound(escaped, "INS_NEXT"));
  pack3::Packed keyon = p;
  keyon.axes.KEYON = 1;
  keyon.sequences[0] = {0xA0, 0x81, 0x30, 0x80, 0xB4, 0x7E, 0xA1, 0x81, 0x34, 0x00};
  EXPECT_FALSE(bound(keyon, "DUR_LAST"));
  EXPECT_TRUE(bound(keyon, "INS_NEXT"));
}

// Both sides play the events alike: note $30 from instrument 0 for two ticks, note $34 from
// instrument 1 (its prefix, or the escape $b0 $01) for two, then a rest; the ordered reader is
// the shorter. Each note writes its instrument's attack/decay, its attack nibble first (the
// default order), and sustain/release.
TEST(PlayerSeqOrder, TheOrderedReaderPlaysTheNotesAndInstrumentsAsTheFullReaderDoes) {
  for (int esc : {0, 1}) {
    pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0xA1, 0x81, 0x34, 0x80, 0x7E, 0x00});
    if (esc) {
      p.axes.INSTR_ESC = 1;
      p.sequences[0] = {0xA0, 0x81, 0x30, 0xB0, 0x01, 0x81, 0x34, 0x80, 0x7E, 0x00};
    }
    Machine on = must_build(p, {{"DUR_LAST", 1}, {"INS_NEXT", 1}, {"INS_FALL", 0}});  // (INS_FALL: instrument_fall_test.cpp)
    Machine off = must_build(p, {{"DUR_LAST", 0}, {"INS_NEXT", 0}});
    EXPECT_EQ(code_bytes(on) + 2, code_bytes(off)) << esc;  // (the test after the duration)
    const auto a = calls_of(on, 40), b = calls_of(off, 40);
    EXPECT_EQ(a, b) << esc;
    EXPECT_EQ(reg_values(a, 1, 2), (std::vector<int>{0x40, 0x44})) << esc;  // the notes' high bytes
    EXPECT_EQ(reg_values(a, 5, 4), (std::vector<int>{0x00, 0x09, 0x20, 0x22})) << esc;
    EXPECT_EQ(reg_values(a, 6, 2), (std::vector<int>{0x4F, 0xA8})) << esc;
  }
}

// NN_HIGH: only in the compact image without the transpose, and not where a sequence holds a 0
// before its end (a tie of no note under TIE).
TEST(PlayerKeyOff, TheHighNoNoteFormIsBoundOnlyWhereNoNoteValueCanBe0) {
  pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0x81, 0x7F, 0x81, 0x34, 0x00});
  EXPECT_FALSE(bound(p, "NN_HIGH"));
  p.compact = true;
  EXPECT_TRUE(bound(p, "NN_HIGH"));
  pack3::Packed transposed = p;
  transposed.axes.TRANSPOSE = 1;
  EXPECT_FALSE(bound(transposed, "NN_HIGH"));
  pack3::Packed tie = p;
  tie.axes.TIE = 1;
  tie.sequences[0] = {0xA0, 0x81, 0x30, 0x91, 0x00, 0x81, 0x34, 0x00};
  EXPECT_FALSE(bound(tie, "NN_HIGH"));
}

// A key-off between two notes: the gate bit drops with the key-off's event and comes back with
// the next note ($41 pulse with gate, $40 without), and the key-off starts no note of its own,
// on both sides; under NN_HIGH the key-off leaves $7f in v_newnote, else 0.
TEST(PlayerKeyOff, AKeyOffUnderTheHighNoNoteFormGatesAsTheZeroFormDoes) {
  for (int hr : {0, 1}) {
    pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0x81, 0x7F, 0x81, 0x34, 0x00});
    p.axes.HR = static_cast<uint8_t>(hr);
    p.hr_ad = 0x0F;
    Machine on = must_build(p, {{"NN_HIGH", 1}});
    Machine off = must_build(p, {{"NN_HIGH", 0}});
    EXPECT_LT(code_bytes(on), code_bytes(off)) << hr;
    const auto a = calls_of(on, 12), b = calls_of(off, 12);
    EXPECT_EQ(on.peek("v_newnote"), 0x7F) << hr;  // the key-off's event, fetched by now
    EXPECT_EQ(off.peek("v_newnote"), 0x00) << hr;
    const auto rest = calls_of(on, 30), rest_off = calls_of(off, 30);
    EXPECT_EQ(a, b) << hr;
    EXPECT_EQ(rest, rest_off) << hr;
    EXPECT_EQ(reg_values(rest, 4, 3), (std::vector<int>{0x41, 0x40, 0x41})) << hr;
    EXPECT_EQ(reg_values(rest, 1, 3), (std::vector<int>{0x40, 0x44})) << hr;  // no note between
  }
}

// GT_SAME: every record's gate timer 3 and every voice's default 3, the note start leaves v_gt
// alone. The hard restart's attack ($0f) lands a gate timer's calls before each note's own ($09):
// the first note's on voice 0's default (its event follows a rest, fetched on the default), the
// later ones' on the record's 3, on both sides. Where a default differs, the store stays.
TEST(PlayerGateTimer, ANoteStartLeavesTheGateTimerWhereEveryDefaultIsTheRecordsOwn) {
  for (uint8_t def : {3, 2}) {
    pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x7E, 0x81, 0x30, 0x81, 0x34, 0x81, 0x37, 0x00});
    p.axes.HR = 1;
    p.hr_ad = 0x0F;
    p.instrument_columns.ins_gt = {3, 3};
    p.g_v = {def, def, def};
    Machine same = must_build(p, {{"INS_GT_K", 0x103}});
    pack3::Packed stored = p;
    stored.g_v = {def, def, static_cast<uint8_t>(def + 1)};  // voice 2's default differs
    Machine full = must_build(stored, {{"INS_GT_K", 0x103}});
    if (def == 3) {
      EXPECT_EQ(code_bytes(same) + 5, code_bytes(full));  // (lda #3, sta v_gt,x)
    } else {
      EXPECT_EQ(code_bytes(same), code_bytes(full));
    }
    const auto a = calls_of(same, 60), b = calls_of(full, 60);
    EXPECT_EQ(a, b) << int{def};
    EXPECT_EQ(reg_values(a, 1, 4), (std::vector<int>{0x00, 0x40, 0x44, 0x47})) << int{def};
    std::vector<size_t> hr, start;
    for (size_t i = 0; i < a.size(); ++i)
      for (int x : a[i])
        if (x >> 8 == 5 && ((x & 0xFF) == 0x0F || (x & 0xFF) == 0x09)) ((x & 0xFF) == 0x0F ? hr : start).push_back(i);
    ASSERT_GE(hr.size(), 3u) << int{def};
    ASSERT_GE(start.size(), 3u) << int{def};
    EXPECT_EQ(start[0] - hr[0], size_t{def}) << "the first note's restart on the default";
    EXPECT_EQ(start[1] - hr[1], 3u) << int{def};
    EXPECT_EQ(start[2] - hr[2], 3u) << int{def};
  }
}

// WT_AD0: every record's attack/decay 0 as an immediate, no pulse program, the envelope-first
// order: the wave program's timer takes the 0 the attack/decay's store leaves. Its program
// waveform, pitch, then a wait of 12 frames, is mid-wait on the second note's tick (call 12,
// the wait begun on call 2), and each note's start restarts the timer at 0 on both sides.
TEST(PlayerNoteStart, TheWaveTimerTakesTheZeroOfTheAttackDecayAsItsOwnLoadDoes) {
  pack3::Packed p = plain_two_instruments({0xA0, 0x81, 0x30, 0x81, 0x34, 0x00});
  p.instrument_columns.ins_ad = {0x00, 0x00};
  p.wtab_l = {0x51, 0x0C, 0xFF};
  p.wtab_r = {0x80, 0x00, 0x01};
  const std::vector<SymbolBinding> sf2 = {{"ADSR_SF2", 1}, {"INS_PULSE_K", 0x100}};
  std::vector<SymbolBinding> k = sf2, column = sf2;
  k.push_back({"INS_AD_K", 0x100});
  Machine on = must_build(p, k);
  Machine off = must_build(p, column);  // the column read: its byte loaded, the timer's 0 apart
  EXPECT_EQ(code_bytes(on) + 3, code_bytes(off));  // (the timer's lda #0, and lda # for lda abs,y)
  for (Machine* m : {&on, &off}) {
    ASSERT_TRUE(m->init());
    for (int c = 0; c < 12; ++c) ASSERT_TRUE(m->play());
    EXPECT_NE(m->peek("v_wavetime"), 0);  // mid-wait
    ASSERT_TRUE(m->play());                // the second note's tick
    EXPECT_EQ(m->peek("v_wavetime"), 0);
  }
  const auto a = calls_of(on, 40), b = calls_of(off, 40);
  EXPECT_EQ(a, b);
  EXPECT_EQ(reg_values(a, 1, 2), (std::vector<int>{0x40, 0x44}));
}

}  // namespace
}  // namespace player::testing
