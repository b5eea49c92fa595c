// A picked clip left alone on the real App: its pulsing outline moves for a few seconds after the
// last input, then holds still at its brightest and the App asks for no frames, until the next
// input starts it again.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include "deckwork/kit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app {
namespace {

using testing::Driver;

bool same_picture(const std::vector<deckwork::PaintRecord>& a, const std::vector<deckwork::PaintRecord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const deckwork::PaintRecord& x, const deckwork::PaintRecord& y) {
                      return x.kind == y.kind && x.a.x == y.a.x && x.a.y == y.a.y && x.b.x == y.b.x &&
                             x.b.y == y.b.y && x.colour == y.colour && x.width == y.width && x.text == y.text;
                    });
}

// The strongest alpha among the strokes of the pulse's rings (a third of its 5-point width).
int pulse_alpha(const deckwork::PaintLog& log) {
  int most = -1;
  for (const deckwork::PaintRecord* r : log.of(deckwork::PaintRecord::Kind::Stroke))
    if (std::abs(r->width - 5.0f / 3.0f) < 1e-4f) most = std::max(most, int(r->colour.a));
  return most;
}

// Frames for `seconds` of the App's clock with no input; the strongest pulse alpha drawn.
int rest(Driver& d, double seconds) {
  int most = -1;
  for (int i = 0; i < int(seconds * 60); ++i) {
    d.frame();
    most = std::max(most, pulse_alpha(d.log()));
  }
  return most;
}

TEST(PulsesAtRest, APickedClipPulsesAFewSecondsAfterInputThenHoldsStillAtItsBrightest) {
  Driver d;
  d.frames(2);
  ASSERT_TRUE(d.app().timeline);
  d.app().timeline->picked_clips = {clip_ref(0, 0)};
  d.frames(2);
  ASSERT_GE(pulse_alpha(d.log()), 0) << "the picked clip is drawn with its pulse";
  ASSERT_TRUE(d.app().wake_at()) << "the pulse asks for its next frame";
  // Moving: two frames a quarter period apart differ.
  d.frame();
  const int early = pulse_alpha(d.log());
  d.frames(24);
  EXPECT_NE(pulse_alpha(d.log()), early) << "the pulse moves while the pick is fresh";
  const int brightest_moving = rest(d, 2);
  // Some seconds on without input it holds still, at its brightest, and asks for no frame.
  (void)rest(d, App::kPulseSeconds);
  d.frame();
  const int held = pulse_alpha(d.log());
  EXPECT_FALSE(d.app().wake_at());
  EXPECT_FALSE(d.ui().kit().repaint);
  d.frames(31);  // half a second on, the same picture
  EXPECT_EQ(pulse_alpha(d.log()), held);
  EXPECT_GE(held, brightest_moving) << "held at the pulse's peak";
  const std::vector<deckwork::PaintRecord> first = d.log().items;
  d.frames(20);
  EXPECT_TRUE(same_picture(first, d.log().items)) << "a window at rest draws the same picture";
  // A move of the pointer starts the pulse again.
  d.move(ImVec2(600, 500));
  d.frame();
  EXPECT_TRUE(d.app().wake_at());
  d.frames(24);
  EXPECT_NE(pulse_alpha(d.log()), held);
}

}  // namespace
}  // namespace app
