// The notes' loudness curves from a level trace: which frames belong to a note with no end and
// to the release of a note with an end, and the thinning of runs of one level.
#include "mapping/loudness.h"

#include <gtest/gtest.h>

#include <functional>

namespace app {
namespace {

// One frame a tick from song tick 8 to 20, voice 1's level given per tick. A frame's point sits at
// its end (the next frame's time) and holds its own level.
std::vector<slides::SlideFrame> loudness_trace(const std::function<uint8_t(int)>& level) {
  std::vector<slides::SlideFrame> f;
  for (int t = 8; t <= 20; ++t) f.push_back({double(t), {level(t), 0, 0}});
  return f;
}

ClipNote loudness_note(double start, double length, bool no_end) {
  ClipNote n;
  n.start = start, n.length = length, n.open = no_end;
  return n;
}

constexpr float kFull = 200.0f / 255.0f;

TEST(NoteLoudness, EachNoteTakesTheFramesItSoundsThrough) {
  struct Case {
    const char* what;
    std::function<uint8_t(int)> level;
    std::vector<ClipNote> notes;  // the clip starts at tick 10
    std::vector<LoudnessPoint> first_curve;
  };
  const std::vector<Case> cases{
      {"no end, held at its sustain: one level along its length, its run thinned to its ends",
       [](int) { return uint8_t(200); }, {loudness_note(0, 4, true)}, {{0, kFull}, {4, kFull}}},
      {"an end, the voice silent from the frame before its bar ends: no curve",
       [](int t) { return uint8_t(t < 11 ? 200 : 0); }, {loudness_note(0, 2, false)}, {}},
      {"an end, sustained, then a tied note with no new attack: the release stops at that note",
       [](int) { return uint8_t(200); }, {loudness_note(0, 2, false), loudness_note(4, 2, true)},
       {{2, kFull}, {4, kFull}}},
      {"an end, fading, then a new attack: the release ends before the level rises",
       [](int t) { return uint8_t(t <= 12 ? 200 : t == 13 ? 150 : t == 14 ? 100 : 180); },
       {loudness_note(0, 2, false)}, {{2, kFull}, {3, kFull}, {4, 150.0f / 255}, {5, 100.0f / 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto trace = loudness_trace(c.level);
    const std::vector<ClipNote> out = notes_with_loudness(c.notes, &trace, 10, 0);
    ASSERT_EQ(out.size(), c.notes.size());
    EXPECT_EQ(out[0].points, c.first_curve);
    // Another voice's levels are all 0: a note with an end there draws no release.
    if (!c.notes[0].open) {
      EXPECT_TRUE(notes_with_loudness(c.notes, &trace, 10, 1)[0].points.empty());
    }
  }
}

TEST(NoteLoudness, WithoutATraceEveryCurveIsEmpty) {
  std::vector<ClipNote> notes{loudness_note(0, 4, true), loudness_note(4, 2, false)};
  notes[0].points = {{0, 1.0f}};
  for (const ClipNote& n : notes_with_loudness(notes, nullptr, 10, 0)) EXPECT_TRUE(n.points.empty());
  const std::vector<slides::SlideFrame> none;
  for (const ClipNote& n : notes_with_loudness(notes, &none, 10, 0)) EXPECT_TRUE(n.points.empty());
}

TEST(NoteLoudness, ThinningKeepsTheEndsOfEachRunOfOneLevel) {
  std::vector<LoudnessPoint> ten;
  for (int i = 0; i < 10; ++i) ten.emplace_back(i, 0.5f);
  EXPECT_EQ(thin_curve(ten), (std::vector<LoudnessPoint>{{0, 0.5f}, {9, 0.5f}}));
  const std::vector<LoudnessPoint> mixed{{0, 1}, {1, 1}, {2, 1}, {3, 0.5f}, {4, 0.5f}, {5, 0.2f}};
  EXPECT_EQ(thin_curve(mixed), (std::vector<LoudnessPoint>{{0, 1}, {2, 1}, {3, 0.5f}, {4, 0.5f}, {5, 0.2f}}));
  EXPECT_TRUE(thin_curve({}).empty());
}

}  // namespace
}  // namespace app
