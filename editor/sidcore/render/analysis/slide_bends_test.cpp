// Slides turned into bend dots, and the edits that write them: small songs on the new song's
// patterns, with the frequency registers of a run written out frame by frame, so that where each
// slide goes (and so each expected dot) follows from the rules, not from a player.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "sidcore/render/analysis/slide_bends.h"
#include "sidcore/tables/freq.h"

namespace slides {
namespace {

constexpr uint8_t N = 61;  // a note high enough that one 256th of a semitone moves the register

struct Cell {
  uint32_t step;
  PatternStep note;
  PatternCommand cmd;
};

void put(Song& s, std::size_t pattern, const Cell& c) {
  auto& p = s.pool[pattern];
  const std::size_t i = c.step;
  p[i * 4] = c.note.note, p[i * 4 + 1] = c.note.flags, p[i * 4 + 2] = c.note.instr, p[i * 4 + 3] = c.note.vel;
  auto& q = s.cmds[pattern];
  q[i * 3] = c.cmd.kind, q[i * 3 + 1] = c.cmd.p1, q[i * 3 + 2] = c.cmd.p2;
}

Song song_of(const std::vector<Cell>& cells) {
  Song s = Song::new_song();
  for (const Cell& c : cells) put(s, 0, c);
  return s;
}

uint32_t T(int note) { return pack3::song_frequency_table(Song::new_song().params).entry(std::size_t(note)); }

PatternStep note(uint8_t n, uint8_t flags = 0, uint8_t vel = 0) { return {n, flags, 0, vel}; }
PatternCommand fx(uint8_t p1, uint8_t p2 = 1) { return {CMD_FX, p1, p2}; }
PatternCommand cmd(uint8_t kind, uint8_t p1 = 0, uint8_t p2 = 0) { return {kind, p1, p2}; }

// A run of `ticks` ticks of `per` frames each; voice 0's register a frame from `f`, the others 0.
struct Frames {
  std::unordered_map<uint32_t, std::size_t> first;
  std::vector<std::array<uint32_t, 3>> freqs;
};
Frames run_of(uint32_t ticks, uint32_t per, const std::function<uint32_t(uint32_t frame)>& f) {
  Frames r;
  for (uint32_t t = 0; t < ticks; ++t) r.first[t] = std::size_t(t) * per;
  for (uint32_t g = 0; g < ticks * per; ++g) r.freqs.push_back({f(g), 0, 0});
  return r;
}
// Holds `a` up to frame `from`, then rises linearly to `b` at frame `to`, then holds `b`.
std::function<uint32_t(uint32_t)> ramp(uint32_t a, uint32_t b, uint32_t from, uint32_t to) {
  return [=](uint32_t g) -> uint32_t {
    if (g <= from) return a;
    if (g >= to) return b;
    return uint32_t(int64_t(a) + (int64_t(b) - int64_t(a)) * int64_t(g - from) / int64_t(to - from));
  };
}

Command bnd(int32_t v) { return {CMD_BND, uint8_t(v >> 8), uint8_t(v & 0xFF)}; }
constexpr StepRef K(uint32_t step) { return {0, step}; }

TEST(FitBendValue, TableHitsAndTies) {
  std::vector<uint32_t> table;
  for (int n = 0; n < 96; ++n) table.push_back(T(n));
  struct Case {
    const char* what;
    uint8_t note;
    uint32_t freq;
    int32_t want;
  } cases[] = {
      {"the reference note's own frequency", N, T(N), 0},
      {"two semitones up", N, T(N + 2), 512},
      {"one semitone down", N, T(N - 1), -256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_bend_value(table, 96, c.note, c.freq), c.want) << c.what;
  }
  // A table bending the same both ways around note 10: +v and -v sound alike, so -v wins.
  std::vector<uint32_t> v(96, 1000);
  v[9] = v[11] = 1010;
  EXPECT_EQ(fit_bend_value(v, 96, 10, 1005), -116);
}

struct SlideCase {
  const char* what;
  std::vector<Cell> cells;
  std::function<uint32_t(uint32_t)> freq;  // 2 frames a tick, 16 ticks
  StepRef key;
  // Expected: the left reason of the key's first place (empty: converted) and its place.
  std::string why{};
  std::optional<std::pair<uint32_t, uint32_t>> at{};  // (tick, step) on voice 0
  // When converted: end step, end dot and start cell.
  std::optional<uint32_t> end_step{};
  std::optional<Command> end_dot{};  // none: not checked
  std::optional<Command> start_cell{};
  std::vector<LaneEvent> lane{};  // voice 0's automation lane
  uint32_t ticks = 16;            // the ticks the run played
};

TEST(SlidesToBends, OneSlideOnItsPlace) {
  const uint32_t lo = 1000;
  const SlideCase cases[] = {
      {"an FX up before any note", {{0, {}, fx(1)}, {4, note(N), {}}}, ramp(0, 0, 0, 1), K(0), kNoNoteBefore},
      {"a portamento cut short by a new note ends on it, measured from that note",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, note(N + 4), {}}},
       ramp(T(N), T(N + 2), 4, 11), K(2), "", {}, 6, bnd(-512), bnd(0)},
      {"a portamento stopped by an FX. 0 ends on it, from the sounding note",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, {}, fx(0)}},
       ramp(T(N), T(N + 1), 4, 11), K(2), "", {}, 6, bnd(256), bnd(0)},
      {"a portamento up whose register falls wraps",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, note(N), {}}},
       ramp(T(N), T(N - 3), 4, 11), K(2), kWraps},
      {"a portamento that does not move",
       {{0, note(N), {}}, {2, {}, fx(2)}, {6, note(N), {}}}, ramp(T(N), T(N), 4, 11), K(2), kDoesNotMove},
      {"a portamento moving by 32,511 fits",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, {}, fx(0)}}, [](uint32_t g) { return g < 5 ? 1000u : 1000u + 32511u; },
       K(2), "", {}, 6, std::nullopt, bnd(0)},
      {"a portamento moving by 32,512 slides across half the register",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, {}, fx(0)}}, [](uint32_t g) { return g < 5 ? lo : lo + 32512u; },
       K(2), kHalfRegister},
      {"a stop step holding TMP: the dot goes on the step before",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, note(N + 4), cmd(CMD_TMP, 3)}},
       ramp(T(N), T(N + 1), 4, 9), K(2), "", {}, 5, bnd(256), bnd(0)},
      {"a TMP right after the slide's step leaves it",
       {{0, note(N), {}}, {2, {}, fx(1)}, {3, note(N + 4), cmd(CMD_TMP, 3)}},
       ramp(T(N), T(N + 1), 4, 5), K(2), kAnotherCommand, std::make_pair(3u, 3u)},
      {"a tie with no command carries the slide on",
       {{0, note(N), {}}, {2, {}, fx(1)}, {5, note(N, PatternStep::TIE), {}}},
       ramp(T(N), T(N + 1), 4, 9), K(2), kRunsIntoTie, std::make_pair(5u, 5u)},
      {"a Vibrato right after the slide's step leaves it",
       {{0, note(N), {}}, {2, {}, fx(1)}, {3, {}, cmd(CMD_VIB, 1, 1)}},
       ramp(T(N), T(N + 1), 4, 5), K(2), kRunsIntoVibrato, std::make_pair(3u, 3u)},
      {"a Vibrato later: the dot goes on the step before it",
       {{0, note(N), {}}, {2, {}, fx(1)}, {7, {}, cmd(CMD_VIB, 1, 1)}},
       ramp(T(N), T(N + 2), 4, 11), K(2), "", {}, 6, bnd(512), bnd(0)},
      {"nothing stops it",
       {{0, note(N), {}}, {2, {}, fx(1)}}, ramp(T(N), T(N + 1), 4, 9), K(2), kStillSliding},
      {"an FX. on a tied note's step", {{0, note(N), {}}, {2, note(N, PatternStep::TIE), fx(1)}, {6, note(N), {}}},
       ramp(T(N), T(N + 1), 4, 9), K(2), kOnTiedOrGliding},
      {"its voice's lane holds a Vibrato right after the slide's step",
       {{0, note(N), {}}, {2, {}, fx(1)}, {6, note(N), {}}},
       ramp(T(N), T(N + 1), 4, 9), K(2), kLaneStops, std::make_pair(3u, 3u), {}, {}, {},
       {{3, CMD_VIB, 1, 1}}},
      {"its voice's lane holds an FX. later: the dot goes on the step before",
       {{0, note(N), {}}, {2, {}, fx(1)}, {9, note(N), {}}},
       ramp(T(N), T(N + 1), 4, 9), K(2), "", {}, 4, std::nullopt, bnd(0),
       {{5, CMD_FX, 2, 1}}},
      {"a slide ending on a tick the run never played",
       {{0, note(N), {}}, {2, {}, fx(1)}, {12, note(N), {}}},
       ramp(T(N), T(N + 1), 4, 9), K(2), kPastFirstPass, {}, {}, {}, {}, {}, 10},
      {"a tone portamento on a struck note's step is on its note",
       {{0, note(N), {}}, {2, note(N + 3), fx(3)}, {6, note(N), {}}},
       ramp(T(N), T(N + 3), 4, 6), K(2), "", {}, std::nullopt, {}, Command{0, 0, 0}},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.what);
    Song song = song_of(c.cells);
    song.automation[0] = c.lane;
    const Frames run = run_of(c.ticks, 2, c.freq);
    const SlideBends b = slides_to_bends(song, run.first, run.freqs);
    ASSERT_TRUE(b.places.count(c.key));
    const SlidePlace& p = b.places.at(c.key).front();
    EXPECT_EQ(p.voice, 0u);
    EXPECT_EQ(p.tick, c.key.step);
    if (!c.why.empty()) {
      ASSERT_TRUE(p.left());
      EXPECT_EQ(p.left()->why, c.why);
      if (c.at) {
        EXPECT_EQ(p.left()->at, (Place{0, c.at->first}));
        EXPECT_EQ(p.left()->at_step, K(c.at->second));
      } else {
        EXPECT_FALSE(p.left()->at);
      }
      EXPECT_FALSE(b.fates.at(c.key).converted());
      continue;
    }
    ASSERT_TRUE(p.conversion()) << *p.left();
    const SlideConversion& v = *p.conversion();
    EXPECT_EQ(v.has_end_dot, c.end_step.has_value());
    if (c.end_step) {
      EXPECT_EQ(v.end_step, K(*c.end_step));
      EXPECT_EQ(v.end_tick, *c.end_step);
      if (c.end_dot) {
        EXPECT_EQ(v.end_dot, *c.end_dot);
      }
    }
    EXPECT_EQ(v.start_cell, c.start_cell);
    EXPECT_EQ(v.on_its_note, c.end_step ? 0 : 1);
    EXPECT_TRUE(b.fates.at(c.key).converted());
  }
}

// A tone portamento back to its note, arriving in frame k of a 6-frame tick: frames 0 to 2 of a
// tick stop it there, frames 3 to 5 on the next tick.
TEST(SlidesToBends, ToneArrivalTick) {
  for (uint32_t k : {2u, 3u}) {
    SCOPED_TRACE(k);
    const Song song = song_of({{0, note(N), {}}, {1, {}, fx(1)}, {3, {}, fx(3)}, {12, note(N), {}}});
    // Up from the note over ticks 1 and 2, then down to it, reached in frame k of tick 6.
    const uint32_t top = T(N + 1);
    const Frames run = run_of(16, 6, [&](uint32_t g) -> uint32_t {
      if (g < 7) return T(N);
      if (g < 18) return T(N) + (top - T(N)) * (g - 6) / 11;
      if (g >= 36 + k) return T(N);
      return top - (top - T(N)) * (g - 17) / (36 + k - 17);
    });
    const SlideBends b = slides_to_bends(song, run.first, run.freqs);
    const SlideConversion* up = b.places.at(K(1)).front().conversion();
    const SlideConversion* tone = b.places.at(K(3)).front().conversion();
    ASSERT_TRUE(up && tone);
    // The first runs into the tone portamento, whose start dot repeats its end dot.
    EXPECT_EQ(up->runs_into, K(3));
    EXPECT_EQ(up->end_step, K(3));
    EXPECT_EQ(up->end_dot, bnd(256));
    EXPECT_EQ(tone->start_cell, bnd(256));
    EXPECT_EQ(tone->end_step, K(k == 2 ? 6 : 7));
    EXPECT_EQ(tone->end_dot, bnd(0));
    EXPECT_FALSE(tone->runs_into);
    EXPECT_TRUE(b.fates.at(K(1)).converted());
    EXPECT_TRUE(b.fates.at(K(3)).converted());
  }
}

TEST(SlidesToBends, LeftSlidesPassTheirReasonOn) {
  // Two portamentos on one note, the first left: the second follows a left portamento.
  {
    const Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {3, {}, cmd(CMD_VIB, 1, 1)}, {6, {}, fx(1)},
                               {10, note(N), {}}});
    const Frames run = run_of(16, 2, ramp(T(N), T(N + 2), 4, 19));
    const SlideBends b = slides_to_bends(song, run.first, run.freqs);
    EXPECT_EQ(b.fates.at(K(2)).left->why, kRunsIntoVibrato);
    EXPECT_EQ(b.fates.at(K(6)).left->why, kFollowsLeftPortamento);
  }
  // A chain: up at 2 runs into up at 5, which runs into down at 8, which wraps: both earlier
  // places convert, and both keys are left by propagation.
  {
    const Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {5, {}, fx(1)}, {8, {}, fx(2)},
                               {12, note(N), {}}});
    const Frames run = run_of(16, 2, [](uint32_t g) { return g < 5 ? T(N) : g < 24 ? T(N) + 40 * (g - 4) : T(N + 3); });
    const SlideBends b = slides_to_bends(song, run.first, run.freqs);
    EXPECT_TRUE(b.places.at(K(2)).front().conversion());
    EXPECT_TRUE(b.places.at(K(5)).front().conversion());
    EXPECT_EQ(b.fates.at(K(8)).left->why, kWraps);
    EXPECT_EQ(b.fates.at(K(5)).left, (Left{std::nullopt, kRunsIntoLeft, {}, std::nullopt}));
    EXPECT_EQ(b.fates.at(K(2)).left->why, kRunsIntoLeft);
  }
}

TEST(SlidesToBends, GlidesWithTheSlideThatFollows) {
  const uint32_t mid = (T(N) + T(N + 4)) / 2;
  // A glide up to N + 4 from N that has not arrived when an FX. up takes over at step 6.
  const Song song = song_of({{0, note(N), {}}, {4, note(N + 4, PatternStep::GLIDE, 2), {}}, {6, {}, fx(1)},
                             {10, note(N), {}}});
  const Frames run = run_of(16, 2, [&](uint32_t g) -> uint32_t {
    if (g < 8) return T(N);
    if (g < 12) return T(N) + (mid - T(N)) * (g - 7) / 4;
    return g < 19 ? mid + 100 * (g - 11) : mid + 700;
  });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  const SlidePlace& glide = b.places.at(K(4)).front();
  const SlidePlace& up = b.places.at(K(6)).front();
  EXPECT_EQ(glide.kind, 3);
  ASSERT_TRUE(glide.conversion() && up.conversion());
  EXPECT_FALSE(glide.conversion()->start_cell);
  EXPECT_EQ(glide.conversion()->runs_into, K(6));
  EXPECT_EQ(glide.conversion()->end_step, K(6));
  EXPECT_EQ(up.conversion()->follows, K(4));
  EXPECT_EQ(up.conversion()->start_cell, glide.conversion()->end_dot);
  const int32_t from = int32_t(int8_t(glide.conversion()->end_dot[1])) * 256 + glide.conversion()->end_dot[2];
  EXPECT_LT(from, 0);  // below the glide's note
  // The clip editor draws the FX.'s dots, not the glide's.
  const auto marks = clip_slides(b);
  for (const DotMark& m : marks) EXPECT_EQ(m.key, K(6));

  // A glide whose note holds a dot before the FX. is no slide, and leaves the FX. its reason.
  const Song dotted = song_of({{0, note(N), {}}, {4, note(N + 4, PatternStep::GLIDE, 2), {}}, {5, {}, cmd(CMD_BND)},
                               {6, {}, fx(1)}, {10, note(N), {}}});
  const SlideBends d = slides_to_bends(dotted, run.first, run.freqs);
  EXPECT_FALSE(d.places.count(K(4)));
  EXPECT_EQ(d.fates.at(K(6)).left->why, kGlideOnItsNote);

  // A glide on the voice's first note has no note to slide from.
  const Song first = song_of({{4, note(N + 4, PatternStep::GLIDE, 2), {}}, {6, {}, fx(1)}, {10, note(N), {}}});
  const SlideBends f = slides_to_bends(first, run.first, run.freqs);
  EXPECT_EQ(f.fates.at(K(4)).left->why, kNoNoteBefore);
  EXPECT_EQ(f.fates.at(K(6)).left->why, kFollowsLeftGlide);
}

TEST(SlidesToBends, AnFxAfterALeftGlideIsLeft) {
  // The glide's register never moves: the glide is left, and the FX. that follows it with it.
  const Song song = song_of({{0, note(N), {}}, {4, note(N + 4, PatternStep::GLIDE, 2), {}}, {6, {}, fx(1)},
                             {10, note(N), {}}});
  const Frames run = run_of(16, 2, [](uint32_t g) { return g < 12 ? T(N) : T(N) + 50 * (g - 11); });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  EXPECT_EQ(b.fates.at(K(4)).left->why, kDoesNotMove);
  EXPECT_EQ(b.fates.at(K(6)).left->why, kFollowsLeftGlide);
}

// A key settled over its places, rule by rule.
TEST(SlidesToBends, FateOfAKeyOverItsPlaces) {
  SlideConversion a;
  a.has_end_dot = true;
  a.end_step = K(6);
  a.end_dot = bnd(256);
  a.end_tick = 6;
  a.start_cell = bnd(0);
  auto with = [&](auto change) {
    SlideConversion c = a;
    change(c);
    return c;
  };
  const Left tie = Left{Place{0, 21}, kRunsIntoTie, {}, K(5)};
  auto places = [](std::vector<std::variant<Left, SlideConversion>> outcomes) {
    std::vector<SlidePlace> out;
    uint32_t tick = 2;
    for (auto& o : outcomes) out.push_back(SlidePlace{0, tick += 16, 0, o});
    return out;
  };
  OtherPlaces conflicts;
  conflicts[{K(2), K(6)}] = {};
  struct Case {
    const char* what;
    std::vector<SlidePlace> places;
    SlideFate want;
  } cases[] = {
      {"one place, its end step played only there", places({a}), SlideFate{}},
      {"the second place left: its reason, as recorded", places({a, tie}), SlideFate{tie}},
      {"one place without an end dot", places({a, with([](SlideConversion& c) { c.has_end_dot = false; })}),
       SlideFate{Left{std::nullopt, kDifferentEnds, {}}}},
      {"another end step", places({a, with([](SlideConversion& c) { c.end_step = K(7); })}),
       SlideFate{Left{std::nullopt, kDifferentEnds, {}}}},
      {"another end dot (another transpose)", places({a, with([](SlideConversion& c) { c.end_dot = bnd(512); })}),
       SlideFate{Left{std::nullopt, kPitchContexts, {}}}},
      {"another start cell", places({a, with([](SlideConversion& c) { c.start_cell = bnd(-256); })}),
       SlideFate{Left{std::nullopt, kPitchContexts, {}}}},
      {"another link", places({a, with([](SlideConversion& c) { c.runs_into = K(6); })}),
       SlideFate{Left{std::nullopt, kPitchContexts, {}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fate_of(K(2), c.places, conflicts), c.want) << c.what;
  conflicts[{K(2), K(6)}] = {{1, 40}};
  EXPECT_EQ(fate_of(K(2), places({a}), conflicts),
            (SlideFate{Left{Place{0, 6}, kEndElsewhere, {{1, 40}}, K(6)}}));
}

// Pattern 0 on voice 0 from tick 0 and, from its step 6 on, on voice 1 from tick 6.
Song shared_end(const std::vector<Cell>& cells) {
  Song s = song_of(cells);
  ClipInst c;
  c.seq = 0;
  c.start = 6;
  c.offset = 6;
  s.arrangement[1] = {c};
  return s;
}

TEST(SlidesToBends, AnEndStepPlayedElsewhere) {
  const Song song = shared_end({{0, note(N), {}}, {2, {}, fx(1)}, {6, {}, fx(0)}});
  const Frames run = run_of(16, 2, ramp(T(N), T(N + 1), 4, 11));
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  ASSERT_TRUE(b.places.at(K(2)).front().conversion());
  const std::vector<Place> others{{1, 6}};
  EXPECT_EQ(b.end_conflicts.at({K(2), K(6)}), others);
  EXPECT_EQ(b.fates.at(K(2)).left, (Left{Place{0, 6}, kEndElsewhere, others, K(6)}));
  // Clicking it is refused with the other place.
  auto r = convert_at(b, song, 0, {{K(2), 2}});
  ASSERT_TRUE(std::holds_alternative<Left>(r));
  EXPECT_EQ(std::get<Left>(r), (Left{Place{0, 6}, kEndElsewhere, others, K(6)}));
}

TEST(SlideEdits, ConvertAtWritesTheChainInOneCopy) {
  // Two portamentos on one note, the first running into the second.
  const Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {5, {}, fx(1)}, {9, note(N), {}}});
  const Frames run = run_of(16, 2, [](uint32_t g) { return g < 5 ? T(N) : g < 18 ? T(N) + (T(N + 2) - T(N)) * (g - 4) / 13 : T(N + 2); });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  ASSERT_TRUE(b.fates.at(K(2)).converted());
  ASSERT_TRUE(b.fates.at(K(5)).converted());
  const SlideConversion first = *b.places.at(K(2)).front().conversion();
  const SlideConversion second = *b.places.at(K(5)).front().conversion();
  auto r = convert_at(b, song, 0, {{K(2), 2}});  // the first's end dot dragged: both convert
  ASSERT_TRUE(std::holds_alternative<Song>(r)) << std::get<Left>(r);
  const Song& out = std::get<Song>(r);
  EXPECT_EQ(out.pattern_command(0, 2), (PatternCommand{CMD_BND, 0, 0}));
  // Step 5 holds the second's start dot, the first's end dot (the same pitch).
  EXPECT_EQ(first.end_dot, *second.start_cell);
  const Command c5{out.cmds[0][15], out.cmds[0][16], out.cmds[0][17]};
  EXPECT_EQ(c5, *second.start_cell);
  EXPECT_EQ(out.pattern_command(0, 9), (PatternCommand{CMD_BND, second.end_dot[1], second.end_dot[2]}));
  EXPECT_EQ(second.end_dot, bnd(512));  // measured from the note struck again at step 9
  // The song handed in is untouched.
  EXPECT_EQ(song.pattern_command(0, 2), (PatternCommand{CMD_FX, 1, 1}));

  // A tick where the slide is not measured is refused.
  auto bad = convert_at(b, song, 0, {{K(2), 7}});
  ASSERT_TRUE(std::holds_alternative<Left>(bad));
  EXPECT_EQ(std::get<Left>(bad).why, kNotMeasured);
  // convert_slides reports the chain in key order, with the end ticks.
  auto [copy, report] = convert_slides(b, song, {K(2)});
  EXPECT_EQ(copy, out);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], (SlideReport{K(2), 0, 2, 0, std::nullopt, 5}));
  EXPECT_EQ(report[1], (SlideReport{K(5), 0, 5, 0, std::nullopt, 9}));
}

TEST(SlideEdits, LeftSlidesAreRefusedWithTheirPlace) {
  const Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {3, note(N + 4), cmd(CMD_TMP, 3)}});
  const Frames run = run_of(16, 2, ramp(T(N), T(N + 1), 4, 5));
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  auto r = convert_at(b, song, 0, {{K(2), 2}});
  ASSERT_TRUE(std::holds_alternative<Left>(r));
  EXPECT_EQ(std::get<Left>(r), (Left{Place{0, 3}, kAnotherCommand, {}, K(3)}));
  auto [copy, report] = convert_slides(b, song, {K(2)});
  EXPECT_EQ(copy, song);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].left->why, kAnotherCommand);
}

TEST(SlideEdits, ToneOnItsNoteIsEmptiedBeforeOtherDots) {
  // A tone portamento on a struck note (on its note) and a portamento after it on that note.
  const Song song = song_of({{0, note(N), {}}, {4, note(N + 3), fx(3)}, {6, {}, fx(1)}, {10, {}, fx(0)}});
  const Frames run = run_of(16, 2, [](uint32_t g) { return g < 9 ? T(N) : g < 13 ? T(N + 3) : g < 20 ? T(N + 3) + 30 * (g - 12) : T(N + 3) + 210; });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  ASSERT_TRUE(b.fates.at(K(4)).converted());
  ASSERT_TRUE(b.fates.at(K(6)).converted());
  auto [copy, report] = convert_slides(b, song, {K(4), K(6)});
  EXPECT_EQ(copy.pattern_command(0, 4), (PatternCommand{0, 0, 0}));
  EXPECT_EQ(copy.pattern_command(0, 6), (PatternCommand{CMD_BND, 0, 0}));
  EXPECT_EQ(copy.pattern_command(0, 10)->kind, CMD_BND);
  // The on-its-note slide draws no dots.
  for (const DotMark& m : clip_slides(b)) EXPECT_NE(m.key, K(4));
}

TEST(SlideEdits, AMovedCommandLandsOnTheLaneAtEveryTick) {
  // Pattern 0 played twice on voice 0 (ticks 0 and 16); the slide ends on a CTO.
  Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {6, note(N + 1), cmd(CMD_CTO, 0x40, 0)}});
  ClipInst again;
  again.seq = 0;
  again.start = 16;
  song.arrangement[0].push_back(again);
  song.automation[0] = {{1, CMD_VOL, 9, 0}, {30, CMD_VOL, 3, 0}};
  const Frames run = run_of(32, 2, [](uint32_t g) {
    const uint32_t h = g % 32;
    return h < 5 ? T(N) : h < 12 ? T(N) + (T(N + 1) - T(N)) * (h - 4) / 7 : T(N + 1);
  });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  ASSERT_EQ(b.places.at(K(2)).size(), 2u);
  ASSERT_TRUE(b.fates.at(K(2)).converted()) << *b.fates.at(K(2)).left;
  auto r = convert_at(b, song, 0, {{K(2), 18}});
  ASSERT_TRUE(std::holds_alternative<Song>(r)) << std::get<Left>(r);
  const Song& out = std::get<Song>(r);
  EXPECT_EQ(out.pattern_command(0, 6), (PatternCommand{CMD_BND, 0, 0}));  // measured from the note there
  const std::vector<LaneEvent> lane{{1, CMD_VOL, 9, 0}, {6, CMD_CTO, 0x40, 0}, {22, CMD_CTO, 0x40, 0},
                                    {30, CMD_VOL, 3, 0}};
  EXPECT_EQ(out.automation[0], lane);
}

TEST(SlideEdits, AnEndMarkWinsItsCellOverAStartMark) {
  const Song song = song_of({{0, note(N), {}}, {2, {}, fx(1)}, {5, {}, fx(1)}, {9, {}, fx(0)}});
  const Frames run = run_of(16, 2, [](uint32_t g) { return g < 5 ? T(N) : g < 18 ? T(N) + 20 * (g - 4) : T(N) + 280; });
  const SlideBends b = slides_to_bends(song, run.first, run.freqs);
  const auto marks = clip_slides(b);
  const SlideConversion& first = *b.places.at(K(2)).front().conversion();
  const SlideConversion& second = *b.places.at(K(5)).front().conversion();
  const std::vector<DotMark> want{{K(2), K(5), first.end_dot}, {K(5), K(9), second.end_dot},
                                  {K(2), K(2), bnd(0)}};
  EXPECT_EQ(marks, want);
}

TEST(SlideLeft, DebugFormNamesWhyAtAndOthers) {
  std::ostringstream os;
  os << Left{Place{1, 6}, kEndElsewhere, {{2, 9}}, StepRef{3, 4}};
  EXPECT_EQ(os.str(),
            "Left{why: \"its end falls on a step the song also plays where it does not arrive\", at: (voice 1, tick 6, "
            "pattern 3, step 4), others: [(voice 2, tick 9)]}");
}

}  // namespace
}  // namespace slides
