// V_IDLE: the compact export leaves out the voices whose events are all rests. Their state never
// moves on and play would write the same 0s to their registers on every call, so init writes
// them once and play runs only the other voices (leaving the idle ones free for a caller's own
// sounds).
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace player::testing {
namespace {

const pack3::Bytes kNotes = {0x83, 0xA0, 0x30, 0x83, 0xA0, 0x34, 0x00};  // two notes of 4 ticks
const pack3::Bytes kRests = {0x8F, 0x7E, 0x00};                           // 16 ticks of rest

// voice v plays the notes where bit v of `playing` is set, else the rests
pack3::Packed voices_song(unsigned playing) {
  pack3::Packed p = simple_song(kNotes, 2);
  for (unsigned v = 0; v < 3; ++v) p.orderlists[v] = {static_cast<uint8_t>(playing & (1u << v) ? 0 : 1), 0xFF, 0x00};
  return p;
}

// The packer binds the mask of the voices that only rest, for the compact export alone: a
// voice with a note, a key-off, an instrument or a command anywhere in its sequences plays, and
// so does one a start row runs on, and one whose list names more than one sequence (its list
// position, which a host may read, moves on).
TEST(PlayerIdleVoices, TheCompactExportBindsTheVoicesThatOnlyRest) {
  struct Case {
    const char* why;
    unsigned playing;
    pack3::Bytes voice2;  // voice 2's sequence (the rests where empty)
    bool start_row = false;  // a start row on voice 2
    const char* mask;
    pack3::Bytes list2 = {};  // voice 2's order list (its one sequence, looping, where empty)
  };
  const std::vector<Case> cases = {
      {"voice 0 plays", 1, {}, false, "6"},
      {"voices 0 and 2 play", 5, {}, false, "2"},
      {"every voice rests", 0, {}, false, "7"},
      {"every voice plays", 7, {}, false, ""},
      {"rests of several lengths", 1, {0x83, 0x7E, 0x7E, 0x9F, 0x7E, 0x00}, false, "6"},
      {"a key-off", 1, {0x83, 0x7E, 0x7F, 0x00}, false, "2"},
      {"an instrument and no note", 1, {0x83, 0xA0, 0x7E, 0x00}, false, "2"},
      {"a start row", 1, {}, true, "2"},
      {"two sequences of rests", 1, {}, false, "2", {0x01, 0x02, 0xFF, 0x00}},
      {"a transposed sequence of rests", 1, {}, false, "2", {0xFE, 0x02, 0x01, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    pack3::Packed p = voices_song(c.playing);
    if (!c.voice2.empty()) {
      p.sequences.push_back(c.voice2);
      p.orderlists[2] = {2, 0xFF, 0x00};
    }
    if (c.start_row) p.start_rows = {14, 1};
    if (!c.list2.empty()) {
      p.sequences.push_back(kRests);
      p.orderlists[2] = c.list2;
    }
    EXPECT_EQ(bound(p, true, "V_IDLE"), c.mask) << c.why;
    EXPECT_EQ(bound(p, false, "V_IDLE"), "") << c.why;
  }
}

// For each set of resting voices: play.idleN marks exactly those; the build that runs every
// voice writes their registers with 0 only, and the one that leaves them out writes their
// frequency and control with 0 in init and never again,
// makes every other write in the same order, keeps the same bytes a host reads and spends fewer
// cycles on every call.
TEST(PlayerIdleVoices, PlayLeavesOutTheRestingVoicesAndWritesTheRestAlike) {
  for (unsigned playing = 0; playing < 7; ++playing) {
    SCOPED_TRACE("voices playing " + std::to_string(playing));
    pack3::Packed p = voices_song(playing);
    p.compact = true;
    const unsigned idle = 7u & ~playing;
    ASSERT_EQ(bound(p, true, "V_IDLE"), std::to_string(idle));
    Machine out = must_build_padded(p);
    Machine all = must_build_padded(p, {{"V_IDLE", 0}});
    for (unsigned v = 0; v < 3; ++v) {
      const std::string mark = "play.idle" + std::to_string(v);
      EXPECT_EQ(out.symbols.count(mark), (idle >> v) & 1u) << mark;
      EXPECT_EQ(all.symbols.count(mark), 0u) << mark;
    }
    // init writes the resting voices' frequency and control with 0 once, in register order,
    // after the every-voice build's one write ($d415)
    auto out_init = out.init();
    auto all_init = all.init();
    ASSERT_TRUE(out_init && all_init);
    std::vector<std::pair<int, int>> want, got_init;
    for (const cpu6502::RegWrite& w : *all_init) want.push_back({w.reg, w.value});
    for (unsigned v = 0; v < 3; ++v)
      if (idle & (1u << v))
        for (int r : {0, 1, 4}) want.push_back({static_cast<int>(7 * v) + r, 0});
    for (const cpu6502::RegWrite& w : *out_init) got_init.push_back({w.reg, w.value});
    EXPECT_EQ(got_init, want);
    for (int f = 0; f < 120; ++f) {
      out.cpu.cycles = all.cpu.cycles = 0;
      auto a = out.play();
      auto b = all.play();
      ASSERT_TRUE(a && b) << "frame " << f;
      EXPECT_LT(out.cpu.cycles, all.cpu.cycles) << "frame " << f;
      std::vector<std::pair<int, int>> kept, left;
      for (const cpu6502::RegWrite& w : *b)
        (w.reg < 21 && (idle & (1u << (w.reg / 7))) ? left : kept).push_back({w.reg, w.value});
      std::vector<std::pair<int, int>> got;
      for (const cpu6502::RegWrite& w : *a) got.push_back({w.reg, w.value});
      ASSERT_EQ(got, kept) << "frame " << f;
      // the every-voice build writes each resting voice's frequency and control, all 0
      EXPECT_EQ(left.size(), 3u * static_cast<unsigned>(std::popcount(idle))) << "frame " << f;
      for (const auto& [reg, value] : left) EXPECT_EQ(value, 0) << "frame " << f << " reg " << reg;
      // the bytes a host reads between calls (the export's manifest lists them) agree on every voice
      for (const char* var : {"v_olpos", "v_gate", "v_snd", "v_note"})
        for (int v = 0; v < 3; ++v) ASSERT_EQ(out.peek(var, 7 * v), all.peek(var, 7 * v)) << var << v << " frame " << f;
    }
  }
}

// With every voice resting, each call writes the filter and volume head ($d416-$d418) alone.
TEST(PlayerIdleVoices, WithEveryVoiceRestingACallWritesTheFilterHeadAlone) {
  pack3::Packed p = voices_song(0);
  p.compact = true;
  Machine m = must_build_padded(p);
  for (const std::vector<int>& call : calls_of(m, 40)) {
    std::vector<int> regs;
    for (int w : call) regs.push_back(w >> 8);
    EXPECT_EQ(regs, (std::vector<int>{0x16, 0x17, 0x18}));
  }
}

}  // namespace
}  // namespace player::testing
