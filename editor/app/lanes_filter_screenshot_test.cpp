// The Filter tab of the LANES panel drawn by the real App in a real window under the X display:
// a filter table with its filter control (Routing row, FILTER CTL header, Resonance bars, pass
// bands) and a filter curve's Routing and Pass band rows, shot to lanes_filter_table.png and
// lanes_filter_curve.png in the test program's picture folder for a person to look at.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"

#include "views/instrument/instrument_page.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(LanesFilterScreenshot, AFilterTableAndAFilterCurveWithTheirControl) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Filter lanes", ImVec2(1600, 1200));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Filter table", [](Song& s) {
    s.params.filter_law = 3;
    Lane f;
    f.data = {0x30, 0x50, 0x70, 0x90, 0x70, 0x50};
    f.ctl = {0x11, 0x31, 0x53, 0x75, 0x94, 0xF4};
    f.start = 0, f.repeat = 0, f.end = 5, f.len = 6;
    f.routing = 0x03;
    s.lanes.push_back(f);
    s.instr_lanes[0][3] = uint16_t(s.lanes.size() - 1);
    s.instruments[0][15] |= 0x20;
  });
  open_instrument_page(app.app(), 0);
  app->instrument_page->lanes.open_slot = 3;
  app.frames(6);
  const std::filesystem::path dir = morvane_testing::picture_dir();
  EXPECT_TRUE(window_testing::screenshot(dir / "lanes_filter_table.png"));
  lib::edit_song("Filter curve", [](Song& s) {
    s.add_slot_curve(0, 3);
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    l.ctl.assign(l.rows.size(), 0x31);
    l.ctl[0] = 0x72;
    l.routing = 0x01;
  });
  app.frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "lanes_filter_curve.png"));
  std::printf("pictures in %s\n", dir.string().c_str());
}

}  // namespace
}  // namespace app
