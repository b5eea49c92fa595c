// The toolbar in a real window under the X display, shot to a picture (toolbar.png in the
// test program's picture folder under TMPDIR) to look at, with the editor mode switch's lit segment checked on screen.
#include "toolbar.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  const std::string root = morvane_testing::picture_path("toolbar_root.png");
  ASSERT_EQ(std::system(("import -window root png:" + root + " 2>/dev/null").c_str()), 0);
  std::ifstream in(root, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  deckwork::Image shot;
  shot.width = std::min(kW, img->width - wx);
  shot.height = std::min(kH, img->height - wy);
  ASSERT_GT(shot.width, 0);
  ASSERT_GT(shot.height, 0);
  shot.rgba.resize(std::size_t(shot.width * shot.height) * 4);
  for (int y = 0; y < shot.height; ++y)
    std::copy_n(&img->rgba[std::size_t((y + wy) * img->width + wx) * 4], shot.width * 4, &shot.rgba[std::size_t(y * shot.width) * 4]);
  const auto png = deckwork::encode_png(shot);
  ASSERT_TRUE(png);
  std::ofstream(morvane_testing::picture_path("toolbar.png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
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
