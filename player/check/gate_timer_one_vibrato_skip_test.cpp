// The vibrato that skips the fetch frame (CMD_VSKIP's effect 8) under GT_ONE: its fetch test
// compares the counter with the one gate timer as an immediate, and plays as the general form.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// Note $30 ($4030) for 4 ticks (a tick every sixth frame) under the VSKIP row, then $34 for 4,
// from instrument 0: the vibrato (effect 1) of rate 2, depth $20, no delay; every gate timer 2.
pack3::Packed vskip_song() {
  pack3::Packed p = vibrato_song({0x83, 0xC0, 0xA0, 0x30, 0x83, 0xA0, 0x34, 0x8F, 0x7E, 0x00}, 0, 0x20, 5);
  p.handler_ids = {22};
  p.command_rows = {{0, 0, 22}};
  return p;
}

// Both forms write alike through both notes (the first under effects 8 and 9, the second
// under the instrument's 1), and the compare of the fetch test is no longer than the general one.
TEST(GateTimerOne, TheVibratosFetchFrameSkipComparesTheImmediateAndPlaysAlike) {
  const pack3::Packed p = vskip_song();
  const std::vector<SymbolBinding> general = {{"FX_ON_FETCH", 1}};
  std::vector<SymbolBinding> one = general;
  one.push_back({"GT_ONE", 2});
  Machine g = must_build_padded(p, general), o = must_build_padded(p, one);
  EXPECT_EQ(calls_of(o, 60), calls_of(g, 60));

  const auto span = [](Machine& m) { return m.at("vskip_9") - m.at("vskip_8"); };
  EXPECT_LE(span(o), span(g));

  // the song's own notes: $30 ($4030) first, $34 ($4434) 4 ticks (24 frames) later, the
  // vibrato moving the frequency within each
  const std::vector<int> f = voice0_freqs(o, 60);
  size_t start = 0;
  while (start < f.size() && f[start] != 0x4030) ++start;
  size_t next = start;
  while (next < f.size() && f[next] != 0x4434) ++next;
  ASSERT_LT(next + 24, f.size());
  EXPECT_EQ(next - start, 24u);
  const auto moves = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += f[i] != f[i - 1];
    return n;
  };
  EXPECT_GT(moves(start, next), 10);
  EXPECT_GT(moves(next, next + 24), 10);
}

}  // namespace
}  // namespace player::testing
