// The recorded player runs and the slide lines on the real packer, assembler, player and CPU:
// small songs written into the default song's patterns, packed and played as the editor does.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "sidcore/render/envelope.h"
#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/render/analysis/trace.h"
#include "sidcore/tables/freq.h"

namespace slides {
namespace {

using analysis_testing::base_song;
using analysis_testing::put_cmd;
using analysis_testing::put_step;

uint32_t table_freq(const Song& s, int note) { return pack3::song_frequency_table(s.params).entry(std::size_t(note)); }

std::unique_ptr<engine::LivePlayer> player(const Song& s) {
  auto p = player_for_song(s);
  EXPECT_TRUE(p) << (p ? "" : p.error());
  return p ? std::move(*p) : nullptr;
}

// The note the tests play: C-4, counting C-0 as note 1.
constexpr uint8_t kNote = 49;

// C-4 on step 0, a portamento up (FX 1, 1: the song's one speed, 64 a call) from step 2, cut
// short by C-4 again on step 6.
Song portamento_song() {
  Song s = base_song();
  s.speeds = {{0x00, 0x40}};
  put_step(s, 0, 0, {kNote, 0, 0, 0});
  put_cmd(s, 0, 2, {CMD_FX, 1, 1});
  put_step(s, 0, 6, {kNote, 0, 0, 0});
  return s;
}

TEST(RecordedRun, FramesTicksFrequenciesAndFirstFrames) {
  Song s = base_song();
  put_step(s, 0, 0, {kNote, 0, 0, 0});
  put_step(s, 0, 8, {kNote + 12, 0, 0, 0});
  auto p = player(s);
  ASSERT_TRUE(p);
  auto run = trace_voices(*p, 12, false);
  ASSERT_TRUE(run);
  ASSERT_FALSE(run->ticks.empty());
  // Ticks 0 to 11 each played, in order, and nothing at or past the limit.
  EXPECT_EQ(run->ticks.front(), 0u);
  EXPECT_EQ(run->ticks.back(), 11u);
  for (std::size_t i = 1; i < run->size(); ++i) EXPECT_LE(run->ticks[i - 1], run->ticks[i]);
  EXPECT_TRUE(run->writes.empty());
  const auto first = first_frames(*run);
  EXPECT_EQ(first.size(), 12u);
  for (const auto& [t, f] : first) {
    EXPECT_EQ(run->ticks[f], t);
    if (f > 0) {
      EXPECT_LT(run->ticks[f - 1], t);
    }
  }
  // The note's table frequency in voice 1's register while it sounds, the octave above after.
  EXPECT_EQ(run->freqs[first.at(4)][0], table_freq(s, kNote));
  EXPECT_EQ(run->freqs[first.at(10)][0], table_freq(s, kNote + 12));

  // A stop flag already raised records nothing; a player without an image gives none.
  auto q = player(s);
  std::atomic<bool> stop{true};
  auto none = record_run(*q, 12, true, &stop);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size(), 0u);
  engine::LivePlayer empty;
  EXPECT_FALSE(record_run(empty, 12, false));
}

TEST(RecordedRun, WritesAreTheControlAndEnvelopeRegisters) {
  Song s = base_song();
  put_step(s, 0, 0, {kNote, 0, 0, 0});
  auto p = player(s);
  ASSERT_TRUE(p);
  auto run = record_run(*p, 4, true);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->writes.size(), run->size());
  bool gate_on = false;
  for (const auto& frame : run->writes)
    for (const envelope::Write& w : frame) {
      EXPECT_TRUE(w.reg <= 20 && w.reg % 7 >= 4) << int(w.reg);
      EXPECT_LT(w.cycle, 19'656u);
      gate_on = gate_on || (w.reg == 4 && (w.value & 1));
    }
  EXPECT_TRUE(gate_on);
}

TEST(TickCalls, EveryTickStartsSpeedCallsAfterTheLast) {
  Song s = base_song();
  put_step(s, 0, 0, {kNote, 0, 0, 0});
  auto p = player(s);
  ASSERT_TRUE(p);
  // Speed 6 at one call a frame: six calls a tick, also past the song's 16 ticks.
  const auto calls = tick_calls(*p, 40);
  ASSERT_EQ(calls.size(), 40u);
  for (std::size_t t = 1; t < calls.size(); ++t) EXPECT_EQ(calls[t] - calls[t - 1], 6u) << t;
}

double semis(double f, double f0) { return 12.0 * std::log2(f / f0); }

// The real player shows its portamento effect from the FX's tick on: one line there, made by the
// step's command; the frames sit at fractional ticks, one whole tick each.
TEST(SlideLines, AnFxStartsALineOnTheRealPlayer) {
  Song s = portamento_song();
  std::atomic<bool> stop{false};
  auto r = slide_lines(s, stop);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->lines[0].size(), 1u);
  EXPECT_TRUE(r->lines[1].empty());
  const SlideLine& l = r->lines[0][0];
  EXPECT_EQ(l.kind, 0);
  EXPECT_EQ(l.start_tick, 2u);
  EXPECT_EQ(l.from_lane, 0);
  EXPECT_EQ(l.source, (std::array<uint8_t, 5>{0, 0, CMD_FX, 1, 1}));
  ASSERT_FALSE(l.points.empty());
  EXPECT_EQ(l.points[0], (std::pair<double, float>{0.0, 0.0f}));
  ASSERT_EQ(r->frames.size(), 96u);  // 16 ticks of 6 frames
  for (std::size_t i = 0; i < r->frames.size(); ++i) EXPECT_EQ(r->frames[i].position, double(i / 6) + double(i % 6) / 6.0);
}

// A run as the player's effects make it: 6 frames a tick for `ticks` ticks, every voice at `f0`
// with no effect; the test then writes the slide's frames.
RunRecord run_of(uint32_t ticks, uint32_t f0) {
  RunRecord r;
  for (uint32_t t = 0; t < ticks; ++t)
    for (int k = 0; k < 6; ++k) {
      r.ticks.push_back(t);
      r.freqs.push_back({f0, f0, f0});
      r.fx.push_back({0, 0, 0});
    }
  return r;
}

std::vector<uint32_t> table_of(const Song& s) {
  std::vector<uint32_t> t;
  for (int n = 0; n < 96; ++n) t.push_back(table_freq(s, n));
  return t;
}

TEST(SlideLines, PortamentoPointsFollowTheRecordedFrequency) {
  Song s = portamento_song();
  const uint32_t f0 = table_freq(s, kNote);
  RunRecord run = run_of(8, f0);
  // The effect from tick 2 (frame 12); the register moves one speed a frame from frame 13 on.
  for (std::size_t j = 12; j < 36; ++j) {
    run.fx[j][0] = 2;
    run.freqs[j][0] = f0 + 64 * uint32_t(j - 12);
  }
  for (std::size_t j = 36; j < run.size(); ++j) run.freqs[j][0] = f0;
  const auto lines = lines_of_run(s, run, table_of(s), 1, false, 16);
  ASSERT_EQ(lines[0].size(), 1u);
  const SlideLine& l = lines[0][0];
  EXPECT_EQ(l.kind, 0);
  EXPECT_FALSE(l.arrived);
  EXPECT_EQ(l.interval, 0.0f);
  // (0, 0); the frame before the first movement at (0, 0); then one point a frame to the last
  // frame before tick 6, each a whole number of speeds above the start.
  ASSERT_EQ(l.points.size(), 2u + 23u);
  EXPECT_EQ(l.points[1], (std::pair<double, float>{0.0, 0.0f}));
  for (std::size_t k = 1; k <= 23; ++k) {
    EXPECT_NEAR(l.points[k + 1].first, double(k) / 6.0, 1e-12) << k;
    EXPECT_NEAR(l.points[k + 1].second, semis(f0 + 64.0 * k, f0), 1e-4) << k;
  }
  // A first frame without a slide effect drops the line.
  RunRecord none = run_of(8, f0);
  EXPECT_TRUE(lines_of_run(s, none, table_of(s), 1, false, 16)[0].empty());
  // Moves of two speeds count at two calls a frame, not at one.
  RunRecord fast = run;
  for (std::size_t j = 12; j < 36; ++j) fast.freqs[j][0] = f0 + 128 * uint32_t(j - 12);
  EXPECT_EQ(lines_of_run(s, fast, table_of(s), 2, false, 16)[0][0].points.size(), 25u);
  EXPECT_EQ(lines_of_run(s, fast, table_of(s), 1, false, 16)[0][0].points.size(), 1u);
}

TEST(SlideLines, TonePortamentoAndGlideArriveAtTheSoundingNote) {
  struct Case {
    PatternStep step;
    PatternCommand cmd;
    int target;
    uint32_t speed;
    uint8_t kind;
  };
  const Case cases[] = {
      {{kNote + 12, 0, 0, 0}, {CMD_FX, 3, 1}, kNote + 12, 256, 2},
      {{kNote - 5, PatternStep::GLIDE, 0, 0x60}, {}, kNote - 5, 0x60, 3},
  };
  for (const Case& c : cases) {
    Song s = base_song();
    s.speeds = {{0x01, 0x00}};  // 256 a call
    put_step(s, 0, 0, {kNote, 0, 0, 0});
    put_step(s, 0, 4, c.step);
    put_cmd(s, 0, 4, c.cmd);
    const uint32_t f0 = table_freq(s, kNote), f1 = table_freq(s, c.target);
    RunRecord run = run_of(12, f0);
    const bool up = f1 > f0;
    for (std::size_t j = 24; j < run.size(); ++j) {
      run.fx[j][0] = c.kind == 2 ? 3 : 6;
      const uint64_t moved = c.speed * uint64_t(j - 23);
      run.freqs[j][0] = up ? uint32_t(std::min<uint64_t>(f0 + moved, f1))
                           : uint32_t(moved >= f0 - f1 ? f1 : f0 - moved);
    }
    const auto lines = lines_of_run(s, run, table_of(s), 1, false, 16);
    ASSERT_EQ(lines[0].size(), 1u) << int(c.kind);
    const SlideLine& l = lines[0][0];
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.start_tick, 4u);
    EXPECT_TRUE(l.arrived);
    const double d = up ? f1 - f0 : f0 - f1;
    EXPECT_NEAR(l.arrival, (std::ceil(d / c.speed) - 1) / 6.0, 1e-12) << int(c.kind);
    EXPECT_NEAR(l.interval, semis(f0, f1), 1e-4);
    EXPECT_NEAR(l.points.back().second, semis(f1, f0), 1e-4);
    EXPECT_EQ(l.source[0], c.step.flags & 0xB0);
    EXPECT_EQ(l.source[1], c.step.vel);
  }
}

TEST(SlideLines, EmptySongStoppedRunAndEnvelopeLevels) {
  Song s = base_song();
  for (auto& v : s.arrangement) v.clear();
  std::atomic<bool> stop{false};
  auto r = slide_lines(s, stop);
  ASSERT_TRUE(r) << r.error();
  for (const auto& l : r->lines) EXPECT_TRUE(l.empty());
  EXPECT_TRUE(r->frames.empty());

  Song t = base_song();
  put_step(t, 0, 0, {kNote, 0, 0, 0});
  put_step(t, 0, 8, {96, 0, 0, 0});
  std::atomic<bool> raised{true};
  auto stopped = slide_lines(t, raised);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the run was stopped");
  // The held note's envelope rises while it sounds and falls after the gate off.
  auto held = slide_lines(t, stop);
  ASSERT_TRUE(held) << held.error();
  ASSERT_GE(held->frames.size(), 90u);
  EXPECT_GT(held->frames[40].levels[0], 0);
  EXPECT_EQ(held->frames[40].levels[1], 0);
}

TEST(Envelope, PeriodsDecayTimesAndAttack) {
  EXPECT_EQ(envelope::exp_period(94), 1u);
  EXPECT_EQ(envelope::exp_period(93), 2u);
  EXPECT_EQ(envelope::exp_period(6), 30u);
  // 162 x 1 + 39 x 2 + 28 x 4 + 12 x 8 + 8 x 16 + 6 x 30.
  EXPECT_EQ(envelope::decay_time(255, 0), 756u);
  EXPECT_EQ(envelope::decay_time(10, 10), 0u);
  EXPECT_EQ(envelope::decay_time(5, 10), 0u);

  // Attack 0 steps every 9 cycles: 255 steps to the top, then decay towards sustain.
  envelope::EnvelopeModel m;
  m.write(5, 0x00);
  m.write(6, 0xA0);
  m.write(4, 0x01);
  EXPECT_EQ(m.advance(9 * 254), 254u);
  EXPECT_EQ(m.level, 254);
  EXPECT_EQ(m.state, 0);
  m.advance(9);
  EXPECT_EQ(m.level, 255);
  EXPECT_EQ(m.state, 1);
  m.advance(100'000);
  EXPECT_EQ(m.level, 0xAA);  // held at the sustain level

  // A rate lowered below the counter waits for the counter to wrap.
  envelope::EnvelopeModel w;
  w.write(5, 0x20);
  w.write(4, 0x01);
  w.advance(50);  // counter 50 of attack 2's 63
  w.write(5, 0x00);
  EXPECT_EQ(w.advance(9 - 50 + 32'767 - 1), 0u);
  EXPECT_EQ(w.advance(1), 1u);
  EXPECT_EQ(w.level, 1);

  // Frame levels: a gate on at cycle 0 with attack 0 is at the top by the frame's end.
  std::vector<std::vector<envelope::Write>> frames = {{{0, 5, 0x00}, {0, 6, 0xF0}, {0, 4, 0x41}}, {}};
  std::array<envelope::EnvelopeModel, 3> models{};
  const auto levels = envelope::levels_per_frame(frames, models);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0], (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(levels[1], (std::array<uint8_t, 3>{255, 0, 0}));
}

}  // namespace
}  // namespace slides

namespace slides {
namespace {

// On the real player: a portamento up from C-4, cut short by C-4 again at step 6, becomes a start
// dot of 0 on its step and an end dot on step 6 holding the pitch it reached; the converted song
// played again reaches that pitch where the slide ended.
TEST(SlideLines, APortamentoBecomesBendDotsThatSoundAsItDid) {
  Song s = portamento_song();
  std::atomic<bool> stop{false};
  auto r = slide_lines(s, stop);
  ASSERT_TRUE(r) << r.error();
  const StepRef key{0, 2};
  ASSERT_TRUE(r->fates.count(key));
  ASSERT_TRUE(r->fates.at(key).converted()) << *r->fates.at(key).left;
  const SlideConversion& c = *r->places.at(key).front().conversion();
  EXPECT_EQ(c.start_cell, (Command{CMD_BND, 0, 0}));
  EXPECT_EQ(c.end_step, (StepRef{0, 6}));

  // The frequency the slide reached: the register in the frame before tick 6.
  auto p = player(s);
  ASSERT_TRUE(p);
  auto run = record_run(*p, 8, false);
  ASSERT_TRUE(run);
  const auto first = first_frames(*run);
  const uint32_t reached = run->freqs[first.at(6) - 1][0];
  EXPECT_GT(reached, table_freq(s, kNote));
  // The end dot is that frequency in 256ths of a semitone from C-4, to the nearest 256th.
  const int32_t v = int32_t(int8_t(c.end_dot[1])) * 256 + c.end_dot[2];
  EXPECT_NEAR(3072.0 * std::log2(double(reached) / table_freq(s, kNote)), double(v), 1.0);

  auto converted = convert_at(*r, s, 0, {{key, 2}});
  ASSERT_TRUE(std::holds_alternative<Song>(converted)) << std::get<Left>(converted);
  const Song& out = std::get<Song>(converted);
  EXPECT_EQ(out.pattern_command(0, 2), (PatternCommand{CMD_BND, 0, 0}));
  EXPECT_EQ(out.pattern_command(0, 6), (PatternCommand{CMD_BND, c.end_dot[1], c.end_dot[2]}));
  auto q = player(out);
  ASSERT_TRUE(q);
  auto again = record_run(*q, 8, false);
  ASSERT_TRUE(again);
  const auto first_again = first_frames(*again);
  // The line from dot to dot ends where the slide ended, within a fifth of a semitone (the
  // packer spreads the line over the frames of the four ticks), and the note struck at step 6
  // sounds as before.
  const uint32_t heard = again->freqs[first_again.at(6) - 1][0];
  EXPECT_LT(std::abs(12.0 * std::log2(double(heard) / reached)), 0.2) << heard << " for " << reached;
  EXPECT_EQ(again->freqs[first_again.at(6) + 1][0], run->freqs[first.at(6) + 1][0]);
}

}  // namespace
}  // namespace slides
