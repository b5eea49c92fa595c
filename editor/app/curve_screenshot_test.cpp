// The curve editor drawn by the real App in a real window under the X display: a pulse curve
// with a jump, ramps up and down, a hold and a picked dot, and a filter curve with two runs of
// filter control, and a vibrato curve around 0, shot to curve_pulse.png, curve_filter.png and
// curve_vibrato.png in the picture folder.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/song/song_curve.h"

#include "views/instrument/instrument_page.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CurveScreenshot, APulseCurveAndAFilterCurve) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Curve editor", ImVec2(1600, 1200));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Pulse curve", [](Song& s) {
    s.add_slot_curve(0, 2);
    Lane& l = s.lanes[s.instr_lanes[0][2]];
    l.rows = {CurveSet{0x200}, CurveRamp{40, 24}, CurveSet{0xA00}, CurveRamp{-24, 30}, CurveRamp{0, 1}};
    song::normalize_curve(l, 1);
  });
  open_instrument_page(app.app(), 0);
  app->instrument_page->lanes.open_slot = 2;
  app.frames(6);
  const std::filesystem::path dir = morvane_testing::picture_dir();
  EXPECT_TRUE(window_testing::screenshot(dir / "curve_pulse.png"));
  lib::edit_song("Filter curve", [](Song& s) {
    s.params.filter_law = 3;
    s.add_slot_curve(0, 3);
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    l.rows = {CurveSet{0x300}, CurveRamp{96, 20}, CurveRamp{-64, 20}, CurveSet{0x100}, CurveRamp{0, 1}};
    song::normalize_curve(l, 4);
    l.ctl = {0x31, 0x31, 0x31, 0x74, 0x74};
    l.routing = 0x01;
  });
  app->instrument_page->lanes.open_slot = 3;
  app.frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "curve_filter.png"));
  lib::edit_song("Vibrato curve", [](Song& s) {
    s.add_slot_curve(0, 4);
    Lane& l = s.lanes[s.instr_lanes[0][4]];
    l.rows = {CurveRamp{0, 12}, CurveRamp{6, 8}, CurveRamp{-6, 16}, CurveRamp{6, 8}};
    song::normalize_curve(l, 1);
  });
  app->instrument_page->lanes.open_slot = 4;
  app.frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "curve_vibrato.png"));
  std::printf("pictures in %s\n", dir.string().c_str());
}

}  // namespace
}  // namespace app
