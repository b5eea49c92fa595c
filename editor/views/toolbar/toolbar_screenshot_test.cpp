// The toolbar in a real window under the X display, shot to a picture (toolbar.png in the
// test program's picture folder under TMPDIR) to look at, with the editor mode switch's lit segment checked on screen.
#include "toolbar.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace toolbar {
namespace {

TEST(ToolbarScreenshot, TheRowInAWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  constexpr int kW = 1900, kH = 70;
  deckwork::ShellOptions o;
  o.title = "Morvane - Toolbar";
  o.size = ImVec2(kW, kH);
  o.min_size = ImVec2(480, 60);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  ToolbarState s;
  double playhead = 21;
  uint8_t view = 1, octave = 4, instrument = 0, left = 1, right = 255;
  uint64_t open = 0;
  std::array<std::optional<uint8_t>, 3> voices{};
  const std::optional<app::StatusMessage> status;
  app::Requests req;
  for (int i = 0; i < 8; ++i) {
    if (i == 1) SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), 2, kH - 2);  // no hover texts in the shot
    (*shell)->pump_events();
    (*shell)->begin_frame();
    (*shell)->set_clear_color(theme.inset);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kW, kH));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
    ToolbarContext c;
    c.playhead = playhead, c.view = view, c.entry_octave = octave, c.entry_instrument = instrument;
    c.open_instrument = open, c.voice_instrument = voices, c.tab_left = left, c.tab_right = right;
    c.clock_bars = true;
    c.status = &status;
    c.voice_colours = {deckwork::Color32::rgb(0x6f, 0xc2, 0xff), deckwork::Color32::rgb(0x4f, 0xc0, 0x6a),
                       deckwork::Color32::rgb(0xe0, 0x90, 0x40)};
    ToolbarRequests out;
    draw_toolbar(s, c, req, out, theme, ImVec2(8, 10), kW - 16);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  const auto taken = deckwork::testing::shoot_window(kW, kH, morvane_testing::picture_path("toolbar_root.png"),
                                                     morvane_testing::picture_path("toolbar.png"));
  ASSERT_TRUE(taken) << taken.error();
  const deckwork::Image& shot = *taken;
  // The DAW segment of the editor mode switch is lit in the accent colour.
  const auto daw = s.control("editor_mode_daw");
  ASSERT_TRUE(daw);
  const ImVec2 p(daw->Min.x + 3, daw->GetCenter().y);
  const uint8_t* px = &shot.rgba[std::size_t(int(p.y) * shot.width + int(p.x)) * 4];
  EXPECT_NEAR(px[0], theme.accent.r, 12);
  EXPECT_NEAR(px[1], theme.accent.g, 12);
  EXPECT_NEAR(px[2], theme.accent.b, 12);
}

}  // namespace
}  // namespace toolbar
