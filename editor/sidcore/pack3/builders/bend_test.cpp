#include "sidcore/pack3/builders/bend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sidcore/tables/freq.h"

namespace {

using namespace bend;

FreqTable goat() {
  const auto t = pack3::frequency_table(0, 0);
  FreqTable out;
  for (std::size_t i = 0; i < 128; ++i) out.push_back(t.entry(i));
  return out;
}

// A window of `n` steps with notes and BND dots placed by step.
pack3::PatternWindow window(std::size_t n, uint32_t first_tick,
                            std::vector<std::tuple<std::size_t, uint8_t, uint8_t>> notes,
                            std::vector<std::tuple<std::size_t, int8_t, uint8_t>> dots) {
  pack3::PatternWindow w;
  w.steps.assign(4 * n, 0);
  w.cells.assign(3 * n, 0);
  w.first_tick = first_tick;
  for (auto [i, note, flags] : notes) w.steps[4 * i] = note, w.steps[4 * i + 1] = flags;
  for (auto [i, p1, p2] : dots) w.cells[3 * i] = 15, w.cells[3 * i + 1] = uint8_t(p1), w.cells[3 * i + 2] = p2;
  return w;
}

const auto kSix = [](uint32_t) { return 6u; };

TEST(BendValue, TableEntriesAndInterpolation) {
  const FreqTable t = goat();
  EXPECT_EQ(bend_value_at(t, 96, 49, 0), double(t[49]));
  EXPECT_EQ(bend_value_at(t, 96, 49, 256), double(t[50]));
  EXPECT_EQ(bend_value_at(t, 96, 49, -512), double(t[47]));
  const double half = bend_value_at(t, 96, 49, 128);
  EXPECT_NEAR(half, std::sqrt(double(t[49]) * t[50]), 1e-6);
  // Past the top note: equal temperament from the note's own entry.
  EXPECT_NEAR(bend_value_at(t, 96, 95, 512), t[95] * std::pow(2.0, 512 / 3072.0), 1e-6);
}

TEST(BendSegments, LinesFromNotesAndDots) {
  const FreqTable t = goat();
  std::vector<BendEvent> ev;
  // Note C-4 (49) at step 0, a dot +2 at step 4, a dot +2 at step 8 (does not move).
  auto w = window(12, 0, {{0, 49, 0}}, {{4, 2, 0}, {8, 2, 0}});
  note_events(w.steps, w.cells, 0, 0, ev);
  ASSERT_EQ(ev.size(), 3u);
  auto [segs, starts] = segments(ev, t, 96);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].start_freq, t[49]);
  EXPECT_EQ(segs[0].end_freq, t[51]);
  EXPECT_EQ(segs[0].from_note, 1);
  EXPECT_EQ(segs[0].fresh, 1);
  EXPECT_EQ(segs[1].start_freq, segs[1].end_freq);
  EXPECT_EQ(starts, (std::vector<uint16_t>{uint16_t(t[49])}));

  // A glide note with a dot on its first step and a line before it starts from the dot.
  std::vector<BendEvent> g;
  auto gw = window(8, 0, {{0, 49, 0}, {4, 53, 0x10}}, {{2, 0, 0}, {4, 1, 0}});
  note_events(gw.steps, gw.cells, 0, 0, g);
  auto [gs, gstarts] = segments(g, t, 96);
  ASSERT_EQ(gstarts.size(), 2u);
  const uint16_t dot = uint16_t(std::lround(bend_value_at(t, 96, 53, 256)));
  EXPECT_EQ(gstarts[1], dot);
}

TEST(PackBends, DotsBeforeNotesAndStillLinesLeaveNothing) {
  const FreqTable t = goat();
  Voices v;
  v[0].push_back(window(12, 0, {{2, 49, 0}}, {{0, 3, 0}, {6, 0, 0}}));
  auto p = pack_bends(v, t, 96, kSix, {}, nullptr);
  EXPECT_TRUE(p.commands.empty());
  EXPECT_TRUE(p.lines.empty());
  for (uint8_t b : v[0][0].cells) EXPECT_EQ(b, 0);  // both dots cleared
}

TEST(PackBends, EncodingsByRule) {
  const FreqTable t = goat();
  auto make = [] {
    Voices v;
    v[1].push_back(window(16, 32, {{0, 49, 0}}, {{8, 2, 0}}));
    return v;
  };
  const uint16_t from = uint16_t(t[49]), to = uint16_t(t[51]);
  {
    Voices v = make();
    BendFlags f;
    f.probe = true;
    auto p = pack_bends(v, t, 96, kSix, f, nullptr);
    ASSERT_EQ(p.commands.size(), 1u);
    const BendCmd& c = p.commands.at({1, 32});
    EXPECT_EQ(c.kind, BendCmd::Frequency);
    EXPECT_EQ(c.rate, 1);
    EXPECT_EQ(c.target, 0x8000);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0], (BendLine{1, 32, 40, from}));
    EXPECT_EQ(v[1][0].cells[3 * 8], 0);  // the landing dot starts no line: cleared
  }
  {
    Voices v = make();
    BendFlags f;
    f.layered = true;
    auto p = pack_bends(v, t, 96, kSix, f, nullptr);
    const BendCmd& c = p.commands.at({1, 32});
    EXPECT_EQ(c.kind, BendCmd::Layered);
    EXPECT_EQ(c.frames, 8 * 5);  // the first frame of every step is left out
    EXPECT_EQ(c.target, uint16_t(to - from));
    EXPECT_EQ(c.layered_rate, ((to - from) * 256 + 20) / 40);
    EXPECT_TRUE(p.lines.empty());
    Voices one = make();
    auto q = pack_bends(one, t, 96, [](uint32_t) { return 1u; }, f, nullptr);
    EXPECT_EQ(q.commands.at({1, 32}).frames, 1);
  }
  {
    Voices v = make();
    BendFlags f;
    f.pitch_mode = true;
    auto p = pack_bends(v, t, 96, kSix, f, nullptr);
    const BendCmd& c = p.commands.at({1, 32});
    ASSERT_EQ(c.kind, BendCmd::Pitch);
    EXPECT_EQ(c.frames, 8 * 5 - 1);  // a line from a note loses one more frame
    EXPECT_EQ(c.target, to);
    auto sim = simulate_pitch_line(from, true, c.slope, c.step, c.frames);
    ASSERT_TRUE(sim);
    EXPECT_LT(std::abs(std::log(double(sim->back()) / to) * 1200 / std::log(2.0)), 6.0);
  }
  {
    Voices v = make();
    auto p = pack_bends(v, t, 96, kSix, {}, nullptr);
    const BendCmd& c = p.commands.at({1, 32});
    // A portamento: its whole steps land within half a 256th of a semitone of the target, and
    // a stop ends it where the line ends.
    ASSERT_EQ(c.kind, BendCmd::Portamento);
    EXPECT_EQ(c.up, 1);
    EXPECT_GE(c.rate, 1);
    EXPECT_TRUE(p.commands.contains({1, 40}));
  }
  {
    // A measured line: its frames and start frequency come from the measurement.
    Voices v = make();
    auto timings = std::make_shared<pack3::LineTimings>();
    (*timings)[{1, 32}] = {7, uint16_t(from - 10)};
    auto p = pack_bends(v, t, 96, kSix, {}, timings);
    const BendCmd& c = p.commands.at({1, 32});
    ASSERT_EQ(c.kind, BendCmd::Frequency);
    EXPECT_EQ(c.rate, (to - (from - 10) + 6) / 7);
    EXPECT_EQ(c.target, to);
  }
}

TEST(FitPitchLine, FindsALineThePlayerReproduces) {
  const struct {
    uint16_t start, target;
    uint32_t frames;
  } cases[] = {{0x1168, 0x1389, 40}, {0x4000, 0x2000, 100}, {0x2000, 0x2200, 30}};
  for (const auto& c : cases) {
    auto fit = fit_pitch_line(c.start, c.target, c.frames, 3.0);
    ASSERT_TRUE(fit.found) << c.start << " " << c.target;
    EXPECT_LT(fit.error, 3.0);
    auto sim = simulate_pitch_line(c.start, c.target > c.start, fit.slope, fit.step, c.frames);
    ASSERT_TRUE(sim);
  }
  EXPECT_FALSE(fit_pitch_line(0x1000, 0x1000, 10, 3).found);
  EXPECT_FALSE(fit_pitch_line(0x1000, 0x2000, 1, 3).found);
  EXPECT_FALSE(fit_pitch_line(0x1000, 0x2000, 256, 3).found);
  EXPECT_FALSE(fit_pitch_line(0, 0x2000, 20, 3).found);
}

TEST(DotValueRange, EndsAtTheTopOfSixteenBits) {
  const FreqTable t = goat();
  auto w = window(4, 0, {{0, 94, 0}}, {});
  auto r = dot_value_range(w.steps, w.cells, 0, t, 96, 2);
  ASSERT_TRUE(r);
  EXPECT_GT(r->second, 256);
  EXPECT_LT(r->second, 3 * 256);
  EXPECT_GE(bend_value_at(t, 96, 94, r->first), 0.5);
  EXPECT_LT(bend_value_at(t, 96, 94, r->second), 65535.5);
  EXPECT_GE(bend_value_at(t, 96, 94, r->second + 1), 65535.5);
  EXPECT_FALSE(dot_value_range(w.steps, w.cells, 0, t, 96, -1));
}

TEST(GlidesMetByLines, GlideCarriedByALine) {
  const FreqTable t = goat();
  // A line from C-4 lands on E-4's pitch where an E-4 glide note stands.
  auto w = window(8, 0, {{0, 49, 0}, {4, 53, 0x10}}, {{2, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(glides_met_by_lines(w.steps, w.cells, 0, t, 96), (std::vector<int32_t>{4}));
  auto none = window(8, 0, {{0, 49, 0}, {4, 53, 0x10}}, {{2, 0, 0}, {4, 1, 0}});
  EXPECT_TRUE(glides_met_by_lines(none.steps, none.cells, 0, t, 96).empty());
}

}  // namespace
