#include "sidcore/render/analysis/take_heard_measure.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sidcore/render/analysis/analysis_testing.h"

namespace {

using namespace takeheard;
using analysis_testing::put_step;

// A song whose voice 1 holds only the given clips over one pattern of the given steps.
Song song_with(std::vector<std::pair<std::size_t, PatternStep>> steps, std::vector<ClipInst> clips) {
  Song s = analysis_testing::default_song();
  for (auto& a : s.arrangement) a.clear();
  const std::size_t p = s.pool.size();
  s.pool.emplace_back();
  s.cmds.emplace_back();
  for (const auto& [i, st] : steps) put_step(s, p, i, st);
  s.cmds[p].resize(s.pool[p].size() / STEP_BYTES * CMD_BYTES, 0);
  for (ClipInst& c : clips) c.seq = uint8_t(p);
  s.arrangement[1] = std::move(clips);
  return s;
}

TEST(TakeHeardProbe, MostFrequentNoteOfTheInstrument) {
  const PatternStep c4{49, 0, 1, 0}, e4{53, 0, 1, 0}, g4{56, 0, 1, 0};
  // Instrument 1: 49 twice, 53 twice (the higher wins the tie), 56 once, and steps that do not
  // count: another instrument, a tied note, a glide, a release.
  Song s = song_with({{0, c4}, {1, e4}, {2, c4}, {3, e4}, {4, g4}, {5, {60, 0, 2, 0}}, {6, {60, 0, 2, 0}},
                      {7, {60, 0, 2, 0}}, {8, {70, PatternStep::TIE, 1, 0}}, {9, {70, PatternStep::TIE, 1, 0}},
                      {10, {71, PatternStep::GLIDE, 1, 0}}, {11, {71, PatternStep::GLIDE, 1, 0}},
                      {12, {96, 0, 1, 0}}, {13, {96, 0, 1, 0}}, {15, {0, 0, 1, 0}}},
                     {ClipInst{0, 0, 0, "", 0, 0}});
  EXPECT_EQ(probe_note(s, 1, 1), 53);
  EXPECT_EQ(probe_note(s, 1, 2), 60);
  // No notes of the instrument on the voice, or an empty voice: note 49.
  EXPECT_EQ(probe_note(s, 1, 3), 49);
  EXPECT_EQ(probe_note(s, 0, 1), 49);
  EXPECT_EQ(probe_note(s, 5, 1), 49);
}

TEST(TakeHeardProbe, TransposeClampAndTheSpansThatPlay) {
  const PatternStep low{2, 0, 1, 0}, high{94, 0, 1, 0};
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, PatternStep>> steps;
    std::vector<ClipInst> clips;
    uint8_t want;
  };
  const Case cases[] = {
      {"transposed up", {{0, {40, 0, 1, 0}}}, {ClipInst{0, 12, 0, "", 0, 0}}, 52},
      {"transposed down (two's complement)", {{0, {40, 0, 1, 0}}}, {ClipInst{0, 254, 0, "", 0, 0}}, 38},
      {"held to 1", {{0, low}}, {ClipInst{0, 251, 0, "", 0, 0}}, 1},
      {"held to 95", {{0, high}}, {ClipInst{0, 5, 0, "", 0, 0}}, 95},
      // The clip plays from step 2 for two steps: only 60 and 61 are heard, 61 the higher.
      {"offset and length", {{0, {30, 0, 1, 0}}, {1, {30, 0, 1, 0}}, {2, {60, 0, 1, 0}}, {3, {61, 0, 1, 0}}},
       {ClipInst{0, 0, 0, "", 2, 2}}, 61},
      // A later clip hides the first one's last two steps; the pattern is played twice.
      {"hidden steps", {{0, {30, 0, 1, 0}}, {2, {70, 0, 1, 0}}, {3, {70, 0, 1, 0}}},
       {ClipInst{0, 0, 0, "", 0, 0}, ClipInst{2, 0, 0, "", 0, 2}}, 30},
      // Steps from tick 4000 on do not count.
      {"tick 4000", {{0, {30, 0, 1, 0}}, {10, {70, 0, 1, 0}}, {11, {70, 0, 1, 0}}},
       {ClipInst{3990, 0, 0, "", 0, 0}}, 30},
  };
  for (const Case& c : cases) EXPECT_EQ(probe_note(song_with(c.steps, c.clips), 1, 1), c.want) << c.what;
}

// The steps of a test song's voice as one list, read through its clips.
std::vector<PatternStep> voice_steps(const Song& s, std::size_t voice) {
  std::vector<PatternStep> out;
  for (const ClipInst& c : s.arrangement[voice]) {
    EXPECT_EQ(c.start, out.size());
    for (uint32_t i = 0; i < s.pattern_step_count(c.seq); ++i) out.push_back(*s.pattern_step(c.seq, i));
  }
  return out;
}
std::vector<PatternCommand> voice_commands(const Song& s, std::size_t voice) {
  std::vector<PatternCommand> out;
  for (const ClipInst& c : s.arrangement[voice])
    for (uint32_t i = 0; i < s.pattern_step_count(c.seq); ++i) out.push_back(*s.pattern_command(c.seq, i));
  return out;
}

TEST(TakeHeardTestSongs, FourTicksABeat) {
  Song s = song_with({{0, {40, 0, 1, 0}}}, {ClipInst{0, 0, 0, "", 0, 0}});
  s.params.beat_ticks = 4;
  const std::size_t patterns = s.pool.size();
  const TestSongs t = test_songs(s, 1, 50, 3, 0x1234, true);
  ASSERT_EQ(t.events.size(), t.kinds.size());
  // 8 commands, 24 notes and their releases, 4 ties of three events each.
  ASSERT_EQ(t.events.size(), 8u + 48u + 12u);
  for (const ProbeEvent& e : t.events) {
    EXPECT_EQ(e.source, 0);
    EXPECT_EQ(e.voice, 1u);
  }
  // The command probes: a beat apart by 16 steps from step 16, the command two steps in.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(t.events[i].when, 16 + 16 * i + 2);
    EXPECT_EQ(t.events[i].type, 3);
    EXPECT_EQ(t.kinds[i].kind, i < 4 ? 5u : 6u);
  }
  // The note-length probes: (start, release) of the first of each group of four.
  const std::pair<uint32_t, uint32_t> groups[] = {{144, 145}, {160, 162}, {176, 178},
                                                  {208, 212}, {240, 244}, {304, 312}};
  for (std::size_t g = 0; g < 6; ++g) {
    const std::size_t i = 8 + 8 * g;
    EXPECT_EQ(t.events[i].when, groups[g].first) << g;
    EXPECT_EQ(t.events[i + 1].when, groups[g].second) << g;
    for (std::size_t r = 0; r < 4; ++r) {
      const ProbeEvent& on = t.events[i + 2 * r];
      const bool delayed = r % 2 == 1;
      EXPECT_EQ(on.type, 0);
      EXPECT_EQ(on.kind, delayed ? 1 : 0);
      EXPECT_EQ(t.kinds[i + 2 * r].kind, delayed ? 1u : 0u);
      EXPECT_EQ(t.events[i + 2 * r + 1].type, 2);
      EXPECT_EQ(t.kinds[i + 2 * r + 1], (ProbeKind{4, i + 2 * r}));
    }
  }
  // The tie probes from step 368: note, tied change a beat later, release two beats later.
  for (std::size_t r = 0; r < 4; ++r) {
    const std::size_t i = 56 + 3 * r;
    const uint32_t s0 = 368 + 16 * uint32_t(r);
    EXPECT_EQ(t.events[i].when, s0);
    EXPECT_EQ(t.kinds[i].kind, 2u);
    EXPECT_EQ(t.events[i + 1].when, s0 + 4);
    EXPECT_EQ(t.events[i + 1].type, 1);
    EXPECT_EQ(t.kinds[i + 1].kind, 3u);
    EXPECT_EQ(t.events[i + 2].when, s0 + 8);
    EXPECT_EQ(t.kinds[i + 2], (ProbeKind{4, i}));
  }

  // The song: the last release at 424, plus 16 steps: two patterns of 255 steps.
  ASSERT_EQ(t.a.pool.size(), patterns + 2);
  ASSERT_EQ(t.a.arrangement[1].size(), 2u);
  EXPECT_EQ(t.a.arrangement[1][1], (ClipInst{255, 0, uint8_t(patterns + 1), "", 0, 0}));
  EXPECT_EQ(t.a.arrangement[0], s.arrangement[0]);
  EXPECT_EQ(t.a.instruments, s.instruments);
  const auto steps = voice_steps(t.a, 1);
  ASSERT_EQ(steps.size(), 510u);
  EXPECT_EQ(steps[16], (PatternStep{50, 0, 3, 0}));
  EXPECT_EQ(steps[24], (PatternStep{96, 0, 0, 0}));
  EXPECT_EQ(steps[148], (PatternStep{50, 2, 3, 0}));  // the second note: one frame's delay
  EXPECT_EQ(steps[384], (PatternStep{50, 0, 3, 0}));
  EXPECT_EQ(steps[388], (PatternStep{52, PatternStep::TIE, 3, 0}));
  EXPECT_EQ(steps[392], (PatternStep{96, 0, 0, 0}));
  EXPECT_EQ(steps[17], PatternStep{});
  const auto cmds = voice_commands(t.a, 1);
  EXPECT_EQ(cmds[18], (PatternCommand{CMD_VIB, 0x12, 0x34}));
  EXPECT_EQ(cmds[66], (PatternCommand{CMD_VIB, 0x12, 0x34}));
  EXPECT_EQ(cmds[82], (PatternCommand{CMD_BND, 1, 0}));
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const PatternCommand& c) { return c.kind != 0; }), 8);
  // B: the same notes, no commands.
  EXPECT_EQ(voice_steps(t.b, 1), steps);
  const auto none = voice_commands(t.b, 1);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](const PatternCommand& c) { return c == PatternCommand{}; }));
}

TEST(TakeHeardTestSongs, BeatAlignmentAndSpacing) {
  Song s = song_with({{0, {40, 0, 1, 0}}}, {ClipInst{0, 0, 0, "", 0, 0}});
  {
    s.params.beat_ticks = 0;
    const TestSongs t = test_songs(s, 1, 50, 1, 0, false);
    EXPECT_EQ(t.events[0].when, 18u);
    EXPECT_EQ(t.events[1].when, 26u);
    EXPECT_EQ(t.events[8].when, 80u);
    EXPECT_EQ(t.events[9].when, 81u);   // g 2: length max(2 / 4, 1)
    EXPECT_EQ(t.events[16].when, 88u);  // g 2: length 2 / 2 = 1 as well
    EXPECT_EQ(t.events[17].when, 89u);
    EXPECT_EQ(t.events[56].when, 192u);
    EXPECT_EQ(t.events.back().when, 220u);
    // Without note delays no note is delayed.
    for (std::size_t i = 0; i < t.events.size(); ++i) EXPECT_NE(t.kinds[i].kind, 1u);
    EXPECT_EQ(t.a.arrangement[1].size(), 1u);  // 236 steps fit one pattern
  }
  {
    s.params.beat_ticks = 3;
    const TestSongs t = test_songs(s, 1, 50, 1, 0, false);
    EXPECT_EQ(t.events[0].when, 20u);  // a note at 18, the first multiple of 3
    EXPECT_EQ(t.events[1].when, 32u);  // 18 + 12 = 30, the command at 32
    // Command probes end at 18 + 8 x 12 = 114, the next beat.
    EXPECT_EQ(t.events[8].when, 114u);
    EXPECT_EQ(t.events[9].when, 114u + 1);  // g 3: length max(3 / 4, 1)
    EXPECT_EQ(t.events[10].when, 117u);     // the next beat after 114 + 3
    EXPECT_EQ(t.events[16].when, 126u);     // length 3 / 2 = 1: 114 + 4 x 3
    EXPECT_EQ(t.events[17].when, 127u);
  }
}

TEST(TakeHeardTestSongs, ImagesBuildFromTheDefaultSong) {
  Song s = analysis_testing::default_song();
  const TestSongs t = test_songs(s, 0, probe_note(s, 0, 0), 0, 0x0404, true);
  auto a = build_image(t.a);
  ASSERT_TRUE(a) << a.error();
  auto b = build_image(t.b);
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(a->memory, b->memory);  // the commands are in A only
  // A vibrato setting the packer refuses comes back as its error text.
  auto refused = build_image(test_songs(s, 0, 49, 0, 0x0102, false).a);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("VIB"), std::string::npos) << refused.error();
}

}  // namespace
