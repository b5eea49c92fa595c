// The Inspector over two picked notes and the history window after three edits, drawn by the
// real App in a real window under the X display as the main window's floating panels, shot to
// inspector.png and history.png in the test program's picture folder (under TMPDIR) for a person
// to look at.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "sidcore/base/temp_dir.h"
#include "app/window_testing.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

#include <imgui.h>

namespace app {
namespace {

TEST(InspectorScreenshot, TheInspectorOverPickedNotesAndTheHistoryWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Inspector and History", ImVec2(1500, 950));
  ASSERT_TRUE(app.error().empty()) << app.error();
  auto frames = [&](int n) { app.frames(n); };
  // Two notes of instrument 1 in voice 1's first clip, named instruments, three edits.
  lib::edit_song("Draw note", [](Song& s) {
    s.names = {"Lead", "Bass"};
    s.instruments[1] = s.instruments[0];
    std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
    const uint8_t notes[2][4] = {{37, 0, 1, 0x90}, {41, 0, 1, 0x70}};
    std::copy_n(notes[0], 4, &p[0]);
    std::copy_n(notes[1], 4, &p[8]);
  });
  lib::edit_song("Move notes", [](Song&) {});
  lib::edit_song("Set instrument", [](Song&) {});
  (void)lib::undo();
  app->tabs.focus_region = 1;
  app->selection.clip = 0;
  app->selection.picks[0] = {0, 2};
  app->windows.inspector_open = true;
  frames(6);
  const std::filesystem::path dir = morvane_testing::picture_dir();
  EXPECT_TRUE(window_testing::screenshot(dir / "inspector.png"));
  app->windows.inspector_open = false;
  app->windows.history_shown = true;
  frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "history.png"));
  app->windows.history_shown = false;
  frames(1);
}

// The Inspector over two picked instruments with a pulse and a filter sweep: its envelope,
// vibrato and sweep rows, shot to inspector_instruments.png.
TEST(InspectorScreenshot, TheInspectorOverTwoPickedInstruments) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Inspector over instruments", ImVec2(1500, 1100));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Instruments", [](Song& s) {
    s.names = {"Lead", "Bass", "Pad"};
    for (std::size_t i : {1, 2}) {
      s.instruments[i] = s.instruments[0];
      s.instr_vibrato[i] = {0x06, 40, 10};
      ASSERT_TRUE(s.set_instr_sweep(i, 2, {0x100, 0x800, 0x20, 0x200}, 0));
      ASSERT_TRUE(s.set_instr_sweep(i, 3, {0x10, 0xC0, 4, 0x40}, 0));
    }
    s.instr_vibrato[2][2] = 20;  // the delays differ: "mixed"
  });
  app->tabs.focus_region = 3;
  app->transport.open_instrument = 1;
  app->instrument_picks = (1u << 1) | (1u << 2);
  app->windows.inspector_open = true;
  app.frames(2);
  // The panel as tall as the window, so that every row shows.
  ImGui::SetWindowSize("Inspector###morvane_inspector_docked", ImVec2(340, 1040));
  ImGui::SetWindowPos("Inspector###morvane_inspector_docked", ImVec2(1150, 40));
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "inspector_instruments.png"));
  app->windows.inspector_open = false;
  app.frames(1);
}

}  // namespace
}  // namespace app
