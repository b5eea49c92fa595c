/*
 * These tests check the pitch lines of small hand-built windows of notes and bend dots. Window
 * lays out the step and cell bytes that note_pitch_lines reads, goat supplies the frequency table,
 * and lambdas stand in for the glide and slide queries. Expected pitches are worked out from the
 * table itself, with a tolerance where a logarithm is involved.
 */
#include "sidcore/pack3/builders/pitch_lines.h"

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

struct Window {
  std::vector<uint8_t> steps, cells;
  // A step takes four bytes and a cell three, all zero until note or dot fills them in. Both
  // return the window so that calls can be chained.
  explicit Window(std::size_t n) : steps(4 * n, 0), cells(3 * n, 0) {}
  Window& note(std::size_t i, uint8_t n, uint8_t flags = 0) {
    steps[4 * i] = n, steps[4 * i + 1] = flags;
    return *this;
  }
  Window& dot(std::size_t i, int8_t p1, uint8_t p2 = 0) {
    // The signed p1 is stored as its byte value, so -1 becomes 255.
    cells[3 * i] = 15, cells[3 * i + 1] = uint8_t(p1), cells[3 * i + 2] = p2;
    return *this;
  }
};

const GlideQuery kNoGlide = [](int32_t) { return std::make_pair(false, 0.0); };
const SlideQuery kNoSlide = [](int32_t) { return std::optional<SlideLine>(); };

TEST(NotePitchLines, PlainNotesHoldTheirPitch) {
  const FreqTable t = goat();
  Window w(16);
  w.note(0, 49).note(8, 53);
  auto lines = note_pitch_lines(w.steps, w.cells, t, 96, kNoGlide, kNoSlide, false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points, (std::vector<PitchPoint>{{0, 0}, {8, 0}}));
  EXPECT_EQ(lines[1].end, 16);  // the last note ends at the window's step count
  EXPECT_EQ(lines[1].points.back().tick, 16);
}

TEST(NotePitchLines, AGlideThatOutlastsItsNote) {
  const FreqTable t = goat();
  Window w(8);
  w.note(0, 49).note(4, 61, 0x10);  // an octave glide taking 10 steps over a 4-step note
  auto lines = note_pitch_lines(w.steps, w.cells, t, 96,
                                [](int32_t) { return std::make_pair(true, 10.0); }, kNoSlide, false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[1].arrived);
  const auto& pts = lines[1].points;
  EXPECT_EQ(pts.back().tick, 8);
  // The glide is linear in frequency: after 4 of its 10 steps the note has covered four tenths of
  // the distance from note 49 to note 61.
  const double reached = t[49] + 4.0 * (double(t[61]) - t[49]) / 10.0;
  EXPECT_NEAR(pts.back().semitones, 12 * std::log2(reached / t[61]), 1e-4);
  EXPECT_NEAR(pts.front().semitones, -12.0, 0.01);
}

TEST(NotePitchLines, BendLinesStraightOrBowed) {
  const FreqTable t = goat();
  Window w(16);
  w.note(0, 37).dot(8, 12);  // a line up one octave
  auto bowed = note_pitch_lines(w.steps, w.cells, t, 96, kNoGlide, kNoSlide, false);
  auto straight = note_pitch_lines(w.steps, w.cells, t, 96, kNoGlide, kNoSlide, true);
  ASSERT_EQ(bowed[0].points.size(), straight[0].points.size());
  // The middle point: frequency-linear lies ahead (higher) of the straight pitch line.
  const std::size_t mid = 1 + 4;
  EXPECT_GT(bowed[0].points[mid].semitones, straight[0].points[mid].semitones);
  EXPECT_NEAR(straight[0].points[mid].semitones, 6.0, 0.05);
  EXPECT_EQ(straight[0].points.back(), (PitchPoint{16, straight[0].points[9].semitones}));
}

TEST(NotePitchLines, ASlideCutsABendLineShort) {
  const FreqTable t = goat();
  Window w(16);
  w.note(0, 49).dot(0, 0).dot(8, 4);  // a line from step 0 to 8
  SlideQuery at4 = [](int32_t tick) -> std::optional<SlideLine> {
    if (tick != 4) return std::nullopt;
    // The slide falls one semitone over two steps, counted from the pitch held at tick 4.
    return SlideLine{0, std::nullopt, {{0, 0}, {2, -1}}, 0};
  };
  auto lines = note_pitch_lines(w.steps, w.cells, t, 96, kNoGlide, at4, true);
  const auto& pts = lines[0].points;
  // The line reaches its landing value (+4) at the cut, tick 4.
  bool cut = false;
  // Looks for the landing point by tick and pitch, so the test does not depend on how many points
  // come before it.
  for (const auto& pt : pts)
    if (pt.tick == 4 && std::abs(pt.semitones - 4.0f) < 0.05f) cut = true;
  EXPECT_TRUE(cut);
}

}  // namespace
