// The Tolerance window's body in a real window under the X display, shot to a picture
// (tolerance.png in the test program's picture folder under TMPDIR) to look at.
#include "app/windows/tolerance_window.h"

#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace app {
namespace {

// Skips where there is no X display or no ImageMagick import; otherwise draws the body for six
// frames, then checks the state it left and takes the picture.
TEST(ToleranceScreenshot, TheWindowInARealWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  // Declared before the shell, so it is destroyed after it and its scope covers the shell's
  // closing too.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  deckwork::ShellOptions o;
  o.title = "Morvane - Tolerance";
  o.size = ImVec2(320, 120);
  o.min_size = ImVec2(200, 60);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  ToleranceShared shared;
  shared.tolerance = 24.4f;
  shared.dots = 7;
  // Several frames, because an auto-resizing ImGui window takes its size from the contents
  // measured in an earlier frame.
  for (int i = 0; i < 6; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    (*shell)->set_clear_color(theme.panel);
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(theme.inset.to_imgui()));
    ImGui::Begin("tolerance_window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    // Begin has already painted the background, so the colour can be popped here without reaching
    // the body's own widgets.
    ImGui::PopStyleColor();
    draw_tolerance_frame(deckwork::scaled(200), shared, theme);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  // No input is sent, so drawing alone must not mark the value as changed.
  EXPECT_FALSE(shared.changed);
  EXPECT_GT(shared.field.GetWidth(), deckwork::scaled(150)) << "the value field spans the window";
  const std::string root = morvane_testing::picture_path("tolerance.png");
  // The root window is the whole X screen, so the picture also holds whatever else is on that
  // display.
  ASSERT_EQ(std::system(("import -window root png:" + root + " 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace app
