// The fetch's compact forms, each side assembled by the real assembler and run on the real CPU
// and chip (the writes follow the song's own notes: entry n of the frequency table is
// $1000 + n * $101):
// B_KNOWN, every byte from $b0 the sequences hold is a command or a prefix the player reads, so
// the prefix chain's last test has no compare and no skip for unknown prefixes stands after it;
// B_K4 and B_K2, the key-on or the glide then the one prefix from $b0, its path before fetch in
// place of the jump to the chain;
// KO_FALL, with the transpose the key-off's gate-off falls into the no-note event's stores;
// KO_NEAR, a key-off that keeps its $7f and clears no flags branches to the gate-off itself;
// NT_NO7E, no transposed note is $7e, so the tick under KO_FALL has no compare with it.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using B = std::vector<asm6502::SymbolBinding>;
using pack3::Bytes;

// The glide from $30 ($4030) to $34 ($4434) by $0100 a frame under the glide prefix $b2, the only
// byte from $b0 in the song: bound, and both builds write alike, call by call, the high bytes
// stepping $40 to $44; the chain without its compare and without the skip is 8 bytes shorter.
// An unknown $b1 before the glide (GLIDE_DEFAULT off) leaves the switch unbound, and the chain
// with the skip plays that song as the one without the $b1.
TEST(PlayerKnownPrefixes, TheOneGlidePrefixNeedsNoTestAndNoSkip) {
  pack3::Packed g = glide_song(0x30, 0x34, 0x01, 0x00);
  EXPECT_EQ(bound(g, true, "B_KNOWN"), "1");
  EXPECT_EQ(bound(g, false, "B_KNOWN"), "");
  Machine off = must_build(g, {{"B_KNOWN", 0}});
  Machine on = must_build(g, {{"B_KNOWN", 1}});
  EXPECT_EQ(code_bytes(on) + 8, code_bytes(off));
  const auto want = calls_of(off, 40);
  EXPECT_EQ(calls_of(on, 40), want);
  EXPECT_EQ(reg_values(want, 1, 6), (std::vector<int>{0x40, 0x41, 0x42, 0x43, 0x44}));
  EXPECT_EQ(reg_values(want, 0, 2), (std::vector<int>{0x30, 0x34}));
  // with the instrument's code in fetch (INS_NEXT's fall) the glide's path stands before fetch
  // in place of the jump to the chain (B_K2): 3 bytes less, the writes alike
  Machine chain = must_build(g, {{"INS_NEXT", 1}, {"B_KNOWN", 1}, {"B_K2", 0}});
  Machine near = must_build(g, {{"INS_NEXT", 1}, {"B_KNOWN", 1}});
  EXPECT_EQ(code_bytes(near) + 3, code_bytes(chain));
  EXPECT_EQ(calls_of(chain, 40), want);
  EXPECT_EQ(calls_of(near, 40), want);

  pack3::Packed u = g;
  u.sequences[0] = {0x80, 0xA0, 0x30, 0x83, 0xB1, 0xB2, 0x01, 0x34, 0x8F, 0x7E, 0x00};
  EXPECT_EQ(bound(u, true, "B_KNOWN"), "");
  Machine skip = must_build(u, {{"B_KNOWN", 0}});
  EXPECT_EQ(calls_of(skip, 40), want);
}

// A note ($4030, gate on), a key-off ($7f: the control byte loses the gate bit) and a key-on
// prefix ($b4) before a no-note terminal (the gate bit back): both builds write alike; the
// key-on, the one prefix from $b0, has no compare and stands before fetch in place of the jump
// to the chain (B_K4: 7 bytes less).
TEST(PlayerKnownPrefixes, TheKeyOnAloneRestoresTheGateAlike) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x7F, 0xB4, 0x7E, 0x7E, 0x00});
  p.axes.KEYON = 1;
  EXPECT_EQ(bound(p, true, "B_KNOWN"), "1");
  Machine off = must_build(p, {{"B_KNOWN", 0}});
  Machine on = must_build(p, {{"B_KNOWN", 1}});
  EXPECT_EQ(code_bytes(on) + 7, code_bytes(off));
  const auto want = calls_of(off, 40);
  EXPECT_EQ(calls_of(on, 40), want);
  Machine chain = must_build(p, {{"B_KNOWN", 1}, {"B_K4", 0}});
  EXPECT_EQ(code_bytes(on) + 3, code_bytes(chain));
  EXPECT_EQ(calls_of(chain, 40), want);
  EXPECT_EQ(reg_values(want, 4, 3), (std::vector<int>{0x41, 0x40, 0x41}));
  EXPECT_EQ(reg_values(want, 1, 1), (std::vector<int>{0x40}));
}

// Every prefix kind's chain assembles with and without the switch and plays a song of two notes
// alike: the known chain's last test (and, where no path ends in it, the skip) left out.
TEST(PlayerKnownPrefixes, EachChainAssemblesBothWaysAndPlaysAlike) {
  const std::vector<B> sets = {
      {{"INSTR_ESC", 1}},
      {{"GLIDE", 1}, {"GLIDE_DEFAULT", 1}},
      {{"ACCENT", 1}},
      {{"KEYON", 1}, {"ACCENT", 1}},
      {{"GLIDE_FUSED", 1}, {"GLIDE", 1}},
      {{"GLIDE_FUSED2", 1}},
      {{"NDL", 1}},
      {{"CMDS", 1}, {"CMD_ESC", 1}, {"CMD_FX", 1}},
      {{"INSTR_ESC", 1}, {"GLIDE", 1}, {"ACCENT", 1}, {"KEYON", 1}, {"GLIDE_FUSED", 1}, {"NDL", 1}},
      {{"GLIDE", 1}, {"INS_NEXT", 1}, {"TRANSPOSE", 1}, {"CMDS", 1}, {"CMD_FX", 1}, {"HR", 1}, {"NOHR", 1}},
      {{"KEYON", 1}, {"TRANSPOSE", 1}, {"CMDS", 1}, {"CMD_FX", 1}, {"TIE", 1}, {"INS_ROUTE", 1}, {"FILTER", 1}},
  };
  for (const B& set : sets) {
    std::string name;
    for (const asm6502::SymbolBinding& b : set) name += b.name + " ";
    SCOPED_TRACE(name);
    pack3::Packed p = simple_song({0x80, 0xA0, 0x30, 0x81, 0x34, 0x7E, 0x00});
    all_tables(p);
    B off = set, on = set;
    off.push_back({"B_KNOWN", 0});
    on.push_back({"B_KNOWN", 1});
    Machine a = must_build(p, off), b = must_build(p, on);
    EXPECT_LT(code_bytes(b), code_bytes(a));
    EXPECT_EQ(calls_of(b, 60), calls_of(a, 60));
  }
}

// A note, a no-note event, a key-off, a note and a no-note event under the transpose, voice 0
// playing sequence 0 from `list`; with the tie's flags or without.
pack3::Packed transposed_keyoff_song(int tie, Bytes list) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x7E, 0x7F, 0x34, 0x7E, 0x00});
  p.axes.TRANSPOSE = 1;
  p.axes.TIE = static_cast<uint8_t>(tie);
  p.orderlists[0] = std::move(list);
  return p;
}

// A note ($4030), a no-note event (the gate stays on), a key-off (the control byte loses the gate
// bit) and a note ($4434, the gate back), with the transpose and with and without the tie's flags:
// the key-off falling into the no-note path writes alike call by call and leaves the same
// sequencer state, 6 bytes shorter with the flags' clear shared, 1 without. Under the fall the
// no-note event stores v_newnote's 0 as the key-off does (the tick takes 0 as it takes $7e), so
// that the flags' 0 is the same load.
TEST(PlayerKeyOffFall, TheKeyOffFallsIntoTheNoNoteStoresAlike) {
  for (int tie : {0, 1}) {
    SCOPED_TRACE(tie);
    const pack3::Packed p = transposed_keyoff_song(tie, {0x00, 0xFF, 0x00});
    Machine off = must_build(p, {{"KO_FALL", 0}});
    Machine on = must_build(p, {{"KO_FALL", 1}});
    EXPECT_EQ(code_bytes(on) + (tie ? 6 : 1), code_bytes(off));
    const auto want = calls_of(off, 48);
    EXPECT_EQ(calls_of(on, 48), want);
    EXPECT_EQ(reg_values(want, 4, 3), (std::vector<int>{0x41, 0x40, 0x41}));
    EXPECT_EQ(reg_values(want, 1, 2), (std::vector<int>{0x40, 0x44}));
    // the state call by call: a key-off leaves v_newnote 0 in both, a no-note event $7e
    // without the fall and 0 with it
    ASSERT_TRUE(off.init());
    ASSERT_TRUE(on.init());
    std::vector<int> newnotes;
    for (int c = 0; c < 48; ++c) {
      ASSERT_TRUE(off.play());
      ASSERT_TRUE(on.play());
      for (const char* v : {"v_gate", "v_pattptr", "v_note"}) EXPECT_EQ(on.peek(v), off.peek(v)) << v << " " << c;
      const int was = off.peek("v_newnote");
      EXPECT_EQ(on.peek("v_newnote"), was == 0x7E ? 0 : was) << c;
      if (newnotes.empty() || newnotes.back() != was) newnotes.push_back(was);
    }
    EXPECT_NE(std::find(newnotes.begin(), newnotes.end(), 0), newnotes.end());
    EXPECT_NE(std::find(newnotes.begin(), newnotes.end(), 0x7E), newnotes.end());
  }
}

// NT_NO7E: with the transpose, the compact export binds it only where no note byte plus a
// transpose of the lists (or the 0 a voice starts with) comes to $7e, the no-note value; an
// operand below $7e counts as a note.
TEST(PlayerKeyOffFall, TheNo7eLawIsBoundOnlyWhereNoTransposedNoteIs7e) {
  struct Case {
    const char* name;
    Bytes list, seq;
    const char* want;
  };
  const Bytes notes = {0x81, 0xA0, 0x30, 0x7E, 0x7F, 0x34, 0x7E, 0x00};
  const Case cases[] = {
      {"a transpose up 5", {0xFE, 0x05, 0x00, 0xFF, 0x00}, notes, "1"},
      {"a transpose down 3", {0xFE, 0xFD, 0x00, 0xFF, 0x00}, notes, "1"},
      {"$34 up $4a is $7e", {0x00, 0xFE, 0x4A, 0x00, 0xFF, 0x00}, notes, ""},
      {"$7d up 1 is $7e", {0xFE, 0x01, 0x00, 0xFF, 0x00}, {0x81, 0xA0, 0x7D, 0x00}, ""},
      {"$80 down 2 is not a note", {0xFE, 0xFE, 0x00, 0xFF, 0x00}, {0x80, 0xA0, 0x30, 0x00}, "1"},
      {"a $7e note at transpose 0 is none", {0x00, 0xFF, 0x00}, notes, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pack3::Packed p = simple_song(c.seq);
    p.axes.TRANSPOSE = 1;
    p.orderlists[0] = c.list;
    EXPECT_EQ(bound(p, true, "NT_NO7E"), c.want);
    EXPECT_EQ(bound(p, false, "NT_NO7E"), "");
  }
  pack3::Packed plain = simple_song(notes);  // (no transpose: NN_HIGH's one compare)
  EXPECT_EQ(bound(plain, true, "NT_NO7E"), "");
}

// Under KO_FALL (no fetch stores $7e) the law drops the tick's compare with $7e: 4 bytes, the
// same writes call by call, the notes transposed up 5 ($35 and $39: high bytes $45 and $49).
TEST(PlayerKeyOffFall, TheTickWithoutThe7eCompareGatesAndPlaysAlike) {
  for (int tie : {0, 1}) {
    SCOPED_TRACE(tie);
    const pack3::Packed p = transposed_keyoff_song(tie, {0xFE, 0x05, 0x00, 0xFF, 0x00});
    Machine off = must_build(p, {{"KO_FALL", 1}, {"NT_NO7E", 0}});
    Machine on = must_build(p, {{"KO_FALL", 1}, {"NT_NO7E", 1}});
    EXPECT_EQ(code_bytes(on) + 4, code_bytes(off));
    const auto want = calls_of(off, 48);
    EXPECT_EQ(calls_of(on, 48), want);
    EXPECT_EQ(reg_values(want, 4, 3), (std::vector<int>{0x41, 0x40, 0x41}));
    EXPECT_EQ(reg_values(want, 1, 2), (std::vector<int>{0x45, 0x49}));
  }
}

// The same events without the transpose, under the no-note form that keeps the key-off's $7f
// (NN_HIGH): the terminal's branch straight to the gate-off writes alike and leaves v_newnote
// $7f after the key-off as the path of its own does, 3 bytes shorter (its jump left out).
TEST(PlayerKeyOffFall, TheHighKeyOffBranchesToTheGateOffAlike) {
  pack3::Packed p = simple_song({0x81, 0xA0, 0x30, 0x7E, 0x7F, 0x34, 0x7E, 0x00});
  Machine off = must_build(p, {{"NN_HIGH", 1}, {"KO_NEAR", 0}});
  Machine on = must_build(p, {{"NN_HIGH", 1}, {"KO_NEAR", 1}});
  EXPECT_EQ(code_bytes(on) + 3, code_bytes(off));
  const auto want = calls_of(off, 48);
  EXPECT_EQ(calls_of(on, 48), want);
  EXPECT_EQ(reg_values(want, 4, 3), (std::vector<int>{0x41, 0x40, 0x41}));
  ASSERT_TRUE(off.init());
  ASSERT_TRUE(on.init());
  bool high = false;
  for (int c = 0; c < 48; ++c) {
    ASSERT_TRUE(off.play());
    ASSERT_TRUE(on.play());
    EXPECT_EQ(on.peek("v_newnote"), off.peek("v_newnote")) << c;
    EXPECT_EQ(on.peek("v_gate"), off.peek("v_gate")) << c;
    high |= on.peek("v_newnote") == 0x7F;
  }
  EXPECT_TRUE(high);
}

}  // namespace
}  // namespace player::testing
