// The Inspector over two picked notes and the history window after three edits, drawn by the
// real App in a real window under the X display as the main window's floating panels, shot to
// inspector.png and history.png in the test program's picture folder (under TMPDIR) for a person
// to look at.
#include "app/app_testing.h"
#include "sidcore/base/temp_dir.h"
#include "app/window_testing.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The shell's window as the App's host, with no windows of its own beside it.
class PanelHost final : public WindowHost {
 public:
  void set_title(const std::string&) override {}
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
};

TEST(InspectorScreenshot, TheInspectorOverPickedNotesAndTheHistoryWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  deckwork::ShellOptions o;
  o.title = "Morvane - Inspector and History";
  o.size = ImVec2(1500, 950);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  App::Options ao;
  ao.splash = false;
  ao.start_engine = !testing::engine_started;
  if (!testing::engine_started) {
    lib::install_image_backend();
    lib::set_silent(true);
  }
  testing::engine_started = true;
  std::unique_ptr<App> app = App::create(ao);
  PanelHost host;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      (*shell)->pump_events();
      (*shell)->begin_frame();
      (*shell)->set_clear_color(deckwork::THEMES[0].theme.bg);
      app->frame((*shell)->ui(), host);
      (*shell)->force_present();
      (*shell)->end_frame();
    }
  };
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
  app->focus_region = 1;
  app->selection.clip = 0;
  app->selection.picks[0] = {0, 2};
  app->inspector_open = true;
  frames(6);
  const std::filesystem::path dir = morvane_testing::picture_dir();
  EXPECT_TRUE(window_testing::screenshot(dir / "inspector.png"));
  app->inspector_open = false;
  app->history_shown = true;
  frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "history.png"));
  app->history_shown = false;
  frames(1);
  app.reset();
}

}  // namespace
}  // namespace app
