// The instrument editor with its FRAMES VIEW panel right of LANES, drawn by the real App in a
// real window under the X display: a pulse curve open in LANES, the pointer moved with xdotool
// onto a frame of the List so that the curve plot carries the frames view's head; shot to
// frames_view.png in the picture folder.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "app/windows/signal_host.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/song/song_curve.h"

#include "views/instrument/instrument_page.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(FramesViewScreenshot, TheFramesViewBesideLanesWithItsHeadOnThePulseCurve) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const std::string title = "Morvane - Frames view";
  testing::ShellApp app(title, ImVec2(1700, 1100));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Pulse curve", [](Song& s) {
    s.add_slot_curve(0, 2);
    Lane& l = s.lanes[s.instr_lanes[0][2]];
    l.rows = {CurveSet{0x200}, CurveRamp{40, 6}, CurveRamp{-40, 6}};
    song::normalize_curve(l, 1);
    l.repeat = 1;
  });
  open_instrument_page(app.app(), 0);
  app->instrument_page->lanes.open_slot = 2;
  app->tabs.layout.frames = true;
  SignalHost& h = signal_host(app.app());
  for (int i = 0; i < 600 && !(h.frames_last && !h.still_rx); ++i) app.frames(1);
  ASSERT_TRUE(h.frames_last) << h.still_error.value_or("");
  app.frames(2);
  const signal_view::FrameListResult& list = *h.frames_last;
  const ImVec2 at(list.area.Min.x + 60, list.rows_top + list.row_height * 9.5f);
  const std::string win = window_testing::shell("xdotool search --name '^" + title + "$' | head -1");
  ASSERT_FALSE(win.empty());
  (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(at.x)) + " " +
                              std::to_string(int(at.y)));
  for (int i = 0; i < 200 && !h.hovered_frame; ++i) app.frames(1);
  EXPECT_EQ(h.hovered_frame, std::optional<uint64_t>(9)) << "the pointer on the List's frame 9";
  app.frames(3);
  const std::filesystem::path file = morvane_testing::picture_dir() / "frames_view.png";
  EXPECT_TRUE(window_testing::screenshot(file));
  std::printf("picture in %s\n", file.string().c_str());
}

}  // namespace
}  // namespace app
