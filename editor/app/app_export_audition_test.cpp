// The Edit menu's developer switch that has the engine play the packed export in place of the
// live image: shown only with the debug flag, marked on and off, refused with the export's own
// sentence on standard error for a song the export cannot write.
#include "app/app_clip_testing.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"

#include "deckwork/testing/gl_leaks.h"

#include "sidcore/base/temp_dir.h"

#include "sidcore/store/bend_lines_testing.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace export_audition_in_app {

using testing::Driver;

constexpr const char* kOff = "[ ] Audition the export (packed .sid, playback only)";
constexpr const char* kOn = "[x] Audition the export (packed .sid, playback only)";

void open_edit_menu(Driver& d) {
  d.frames(2);
  if (d.app().windows.menu.open != -1) {
    d.key(SDLK_ESCAPE);
    d.frames(2);
  }
  ASSERT_EQ(d.app().windows.menu.open, -1);
  ASSERT_TRUE(d.click("Edit"));
  d.frames(2);
  ASSERT_NE(d.app().windows.menu.open, -1) << "the Edit menu opened";
}

void pick(Driver& d, const char* entry) {
  open_edit_menu(d);
  ASSERT_TRUE(d.click(entry)) << entry;
  d.frames(2);
  ASSERT_EQ(d.app().windows.menu.open, -1) << "the menu closed";
}

uint16_t frequency(int v) {
  const auto r = lib::sid_registers_now();
  return uint16_t(r[7 * v] | (r[7 * v + 1] << 8));
}
// A note's frequency register value: 440 Hz * 2^((note - 58) / 12) on the PAL clock of 985248 Hz.
double frequency_of(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }

TEST(ExportAudition, TheEditMenuShowsTheSwitchOnlyWithTheDebugFlag) {
  Driver d;
  {
    testing::DebugFlag flag(false);
    open_edit_menu(d);
    EXPECT_FALSE(d.find(kOff)) << "no switch without the flag";
    EXPECT_TRUE(d.find("Reset chip"));
  }
  testing::DebugFlag flag(true);
  open_edit_menu(d);
  EXPECT_TRUE(d.find(kOff)) << "the switch, off";
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

// The switch plays the file built when it went on: a later edit is not heard until it goes off.
TEST(ExportAudition, SwitchedOnTheEnginePlaysThePackedFileAndOffTheLiveImageAgain) {
  Driver d;
  testing::DebugFlag flag(true);
  // V1 plays one note from step 0 on; the other voices stay quiet.
  const auto put_note = [](uint8_t note) {
    lib::edit_song("Set up", [note](Song& s) {
      std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
      std::fill(p.begin(), p.end(), uint8_t(0));
      p[0] = note;
      s.arrangement[1].clear();
      s.arrangement[2].clear();
    });
  };
  const auto sounds = [&](int note) {
    lib::seek(0);
    lib::start_playback();
    const double want = frequency_of(note);
    const bool heard = d.frames_until([&] {
      return (lib::sid_registers_now()[4] & 1) != 0 && std::abs(frequency(0) - want) < want * 0.01;
    });
    lib::stop();
    d.frames(2);
    return heard;
  };
  put_note(58);
  ASSERT_TRUE(d.frames_until_image_taken());
  pick(d, kOff);
  EXPECT_TRUE(lib::export_audition_on());
  open_edit_menu(d);
  EXPECT_TRUE(d.find(kOn)) << "the menu marks the switch on";
  d.key(SDLK_ESCAPE);
  d.frames(2);

  put_note(63);  // D-5, in the live image only
  ASSERT_TRUE(d.frames_until_image_taken());
  EXPECT_TRUE(sounds(58)) << "the exported file sounds its A-4 on V1; frequency " << frequency(0);

  pick(d, kOn);
  EXPECT_FALSE(lib::export_audition_on()) << "switched off again";
  EXPECT_TRUE(sounds(63)) << "the live image sounds the edit; frequency " << frequency(0);
}

TEST(ExportAudition, ASongTheExportRefusesLeavesTheSwitchOffAndSaysWhyOnStandardError) {
  Driver d;
  testing::DebugFlag flag(true);
  lib::edit_song("Test bend lines", [](Song& s) { ASSERT_TRUE(testing_songs::put_bend_lines(s, 300)); });
  d.frames(2);
  ::testing::internal::CaptureStderr();
  pick(d, kOff);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(lib::export_audition_on()) << "the switch stays off";
  EXPECT_EQ(said.rfind("audition the export: ", 0), 0u) << said;
  EXPECT_GT(said.size(), std::string("audition the export: \n").size()) << "with the export's sentence: " << said;
  EXPECT_EQ(said.back(), '\n');
  open_edit_menu(d);
  EXPECT_TRUE(d.find(kOff)) << "the menu still marks it off";
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

TEST(ExportAuditionScreenshot, TheEditMenuWithTheSwitch) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::DebugFlag flag(true);
  testing::TempConfig cfg;
  testing::ShellApp app("Morvane - Edit menu", ImVec2(1200, 800), cfg.dir());
  ASSERT_TRUE(app.error().empty()) << app.error();
  app.frames(4);
  app->windows.menu.open = 1;  // Edit, under its place on the bar
  app->windows.menu.at = ImVec2(40, 22);
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "edit_menu_audition.png"));
  app->windows.menu.open = -1;
  app.frames(1);
}

}  // namespace export_audition_in_app
}  // namespace app
