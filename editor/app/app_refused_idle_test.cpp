// A song the packer refuses, left open on the real App: the toolbar's Raster well shows the
// refusal, pulsing a few steps a second for a few seconds, then still, so the program rests.
#include "app/app_testing.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

// Frames for `seconds` of the App's clock (a frame is 1/60 s); whether any asked for a frame at
// once, and the largest wake the App asked for, ahead of its frame.
struct Asked {
  bool at_once = false;
  int wakes = 0;
  double furthest = 0;
};
Asked refused_frames(Driver& d, double seconds) {
  Asked a;
  for (int i = 0; i < int(seconds * 60); ++i) {
    d.frame();
    if (d.ui().kit().repaint) a.at_once = true;
    if (auto w = d.app().wake_at()) {
      ++a.wakes;
      a.furthest = std::max(a.furthest, *w - d.app().frame_time);
    }
  }
  return a;
}

TEST(RefusedSongAtRest, TheRasterWellPulsesAFewSecondsAtAFewFramesASecondThenAsksForNone) {
  Driver d;
  d.frames(2);
  testing::open_refused_song();
  ASSERT_TRUE(lib::pack_error());
  d.frames(40);  // the refusal's flash
  ASSERT_TRUE(d.find("CANNOT PLAY"));
  const Asked pulse = refused_frames(d, 2);
  EXPECT_FALSE(pulse.at_once) << "no frame is asked for at once";
  EXPECT_EQ(pulse.wakes, 120) << "each step of the pulse is asked for";
  EXPECT_LE(pulse.furthest, 0.25 + 1e-9);
  // Some seconds on, the well holds still: the App asks for no frame at all.
  (void)refused_frames(d, 5);
  const Asked rest = refused_frames(d, 3);
  EXPECT_FALSE(rest.at_once);
  EXPECT_EQ(rest.wakes, 0);
  EXPECT_TRUE(d.find("CANNOT PLAY")) << "the refusal still shows";
  // An edit of the still refused song pulses again.
  lib::edit_song("Move clip", [](Song& s) { s.arrangement[0][0].start = 64976; });
  ASSERT_TRUE(lib::pack_error());
  d.frames(40);
  EXPECT_GT(refused_frames(d, 1).wakes, 0);
}

}  // namespace
}  // namespace app
