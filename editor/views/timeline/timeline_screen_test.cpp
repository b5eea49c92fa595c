// The timeline in a real window under the X display with a fixture GoatTracker song, its global
// lane open on TMP, VOL, CTO and FLT tracks, voice 1's lane closed over a VIB and an MRK, one clip picked,
// shot into a picture folder of the test program's own under TMPDIR for a person to look at.
#include <gtest/gtest.h>
#include "sidcore/base/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/testing/gl_leaks.h"
#include "mapping/mapping_testing.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/timeline/timeline.h"

namespace {

// The song is built in the store, drawn for eight frames in a real window, and the X root window
// is then grabbed with ImageMagick and read back. Apart from the header title and the picture's
// width nothing in the picture is checked here; without a display or the import program the test
// is skipped.
TEST(TimelineScreen, AFixtureSongOnTheTimeline) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  auto song = mapping_testing::gt_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "consultant.sng");
  lib::reset_store();
  lib::install_image_backend();
  lib::mark_ui_thread();
  // The lane's events are appended kind by kind, so their ticks run 64, 192, 32, 160 and so on,
  // not in rising order. They go into the fixture before new_song, which takes the finished song
  // in one go.
  song->automation[3].push_back(LaneEvent{64, CMD_TMP, 5, 0});
  song->automation[3].push_back(LaneEvent{192, CMD_TMP, 9, 0});
  song->automation[3].push_back(LaneEvent{32, CMD_VOL, 15, 0});
  song->automation[3].push_back(LaneEvent{160, CMD_VOL, 6, 0});
  song->automation[3].push_back(LaneEvent{96, CMD_CTO, 40, 0});
  song->automation[3].push_back(LaneEvent{128, CMD_CTO, 220, 0});
  song->automation[3].push_back(LaneEvent{48, CMD_FLT, 0xF3, 1});
  song->automation[0].push_back(LaneEvent{16, CMD_VIB, 0x88, 0x58});
  song->automation[0].push_back(LaneEvent{80, CMD_MRK, 1, 0});
  song->markers.push_back(Marker{128, "Chorus"});
  lib::new_song(*song);
  // Declared before the shell, so it is destroyed after it: locals go in reverse order, and the
  // window is closed by then.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  deckwork::ShellOptions o;
  o.size = ImVec2(1900, 1400);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  timeline::TimelineState s;
  s.lane.px_per_tick = 1.5f;
  s.lane.row_height = 90;
  s.headers.lane_open[3] = true;
  s.picked_clips = {app::clip_ref(1, 2)};
  s.picked_lane_events = {{3, 128}};
  timeline::TimelineInputs inputs;
  inputs.voice_playheads = {40, 40, 40};
  const deckwork::Theme& t = deckwork::THEMES[0].theme;
  // Events from drawing are applied after it, so a change they make shows in a later frame at the
  // earliest.
  for (int i = 0; i < 8; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    deckwork::apply_theme((*shell)->ui().context(), t);
    (*shell)->set_clear_color(t.bg);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1900, 1400));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    timeline::refresh(s);
    const auto events = timeline::draw_timeline(s, inputs, ImRect(ImVec2(10, 10), ImVec2(1890, 700)), false, t);
    timeline::apply_timeline_events(s, inputs, events);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  EXPECT_EQ(s.header_title, "Voices");
  const std::string file = morvane_testing::picture_path("timeline.png");
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  // The grab takes the whole screen, not the window alone, so the width is at least the window's
  // 1900.
  EXPECT_GE(img->width, 1900);
  // The store and the image backend outlive the test body, so both are put back for the next test
  // in this process.
  lib::reset_store();
  lib::set_image_backend(nullptr);
}

}  // namespace
