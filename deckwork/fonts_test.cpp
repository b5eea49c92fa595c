// Text at a size between two whole pixel sizes: drawn at the baked face's own size, so thin
// strokes (the underscore of a file name) keep their row of pixels at every text scale and zoom.
#include "deckwork/fonts.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace deckwork {
namespace {

constexpr float kTextScales[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

// Sizes with a half point, at the text scales and at window zooms (the pixel density the shell
// bakes at), are drawn at a whole number of pixels, from a face baked at that number, and text
// is measured at the size it is drawn at.
TEST(Fonts, SizesBetweenWholePixelsAreDrawnAtTheirFacesOwnSize) {
  Headless h;
  for (const float density : {1.0f, 1.1f, 1.25f, 1.5f, 2.0f}) {
    h.fonts().set_pixel_density(density);
    for (const float scale : kTextScales) {
      set_ui_scale(scale);
      for (const FontId font :
           {prop_font(11.5f), mono_font(10.5f), prop_font(12.5f), FontId{kProportional, 9.3f}}) {
        SCOPED_TRACE("density " + std::to_string(density) + ", scale " + std::to_string(scale) + ", " +
                     std::to_string(font.size) + " points");
        h.frame([&] { font_use(font); });  // baked before the next frame
        h.frame([&] {
          const FontUse u = font_use(font);
          ASSERT_NE(u.font, nullptr);
          const float px = u.size * density;
          EXPECT_NEAR(px, std::round(px), 1e-3f) << "drawn at " << px << " pixels";
          EXPECT_NEAR(px, u.font->FontSize, 1e-3f) << "the face baked at those pixels";
          EXPECT_NEAR(px, font.size * density, 0.5f + 1e-3f) << "the nearest whole pixel";
          EXPECT_FLOAT_EQ(measure_text("sng_as", font).y,
                          u.font->CalcTextSizeA(u.size, FLT_MAX, 0, "sng_as").y);
        });
      }
    }
  }
  set_ui_scale(1.0f);
}

// Drawn in a real window and shot: the underscore of "sng_as.morvane" at 11.5 points puts ink on
// the screen under every column it spans, at each text scale, at the window's own zoom and
// zoomed to 110 %.
TEST(Fonts, AnUnderscoreAtElevenAndAHalfPointsShowsOnTheScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const testing::WindowAllocations window_allocations;
  constexpr int kW = 640, kH = 360;
  ShellOptions o;
  o.title = "Morvane - underscores";
  o.size = ImVec2(kW, kH);
  o.min_size = ImVec2(320, 200);
  o.vsync = false;
  auto shell = Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const Color32 ink = Color32::rgb(255, 255, 255);
  const std::string text = "sng_as.morvane";
  for (const float zoom : {1.0f, 1.1f}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    (*shell)->ui().kit().zoom = zoom;
    struct Placed {
      float scale;
      ImRect text, underscore;  // points
    };
    std::vector<Placed> placed;
    for (int frame = 0; frame < 4; ++frame) {
      (*shell)->pump_events();
      (*shell)->begin_frame();
      (*shell)->set_clear_color(Color32::rgb(0, 0, 0));
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize((*shell)->size());
      ImGui::Begin(
          "underscores", nullptr,
          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
      const Painter p = Painter::window(ImVec2(0, 0), (*shell)->size());
      placed.clear();
      float y = 10;
      for (const float scale : kTextScales) {
        set_ui_scale(scale);
        const FontId font = prop_font(11.5f);
        const ImRect r = p.text(ImVec2(20, y), Anchor::LeftTop, text, font, ink);
        const float x0 = r.Min.x + measure_text("sng", font).x, x1 = r.Min.x + measure_text("sng_", font).x;
        placed.push_back({scale, r, ImRect(x0, r.Min.y, x1, r.Max.y)});
        y = r.Max.y + 12;
      }
      set_ui_scale(1.0f);
      ImGui::End();
      (*shell)->force_present();
      (*shell)->end_frame();
    }
    const std::string stem =
        (std::filesystem::temp_directory_path() /
         ("kit_underscores-" + std::to_string(::getpid()) + "-" + std::to_string(int(zoom * 100))))
            .string();
    const auto shot = testing::shoot_window(kW, kH, stem + "-root.png", stem + ".png");
    std::filesystem::remove(stem + "-root.png");
    ASSERT_TRUE(shot) << shot.error();
    for (const Placed& pl : placed) {
      SCOPED_TRACE("text scale " + std::to_string(pl.scale));
      // The underscore's middle columns (its ends may meet the letters beside it), in window
      // pixels; each holds a lit pixel from the line's top to a little under its box (the face
      // draws the underscore below its descent).
      const float w = pl.underscore.GetWidth();
      const int c0 = int(std::ceil((pl.underscore.Min.x + w * 0.25f) * zoom));
      const int c1 = int(std::floor((pl.underscore.Max.x - w * 0.25f) * zoom));
      const int r0 = int(std::floor(pl.text.Min.y * zoom)), r1 = int(std::ceil((pl.text.Max.y + 8) * zoom));
      ASSERT_LT(c0, c1);
      int dark = 0;
      for (int x = c0; x < c1; ++x) {
        int brightest = 0;
        for (int yy = r0; yy < r1 && yy < shot->height; ++yy)
          brightest = std::max(
              brightest, int(shot->rgba[(std::size_t(yy) * std::size_t(shot->width) + std::size_t(x)) * 4]));
        dark += brightest < 96;
      }
      EXPECT_EQ(dark, 0) << "columns " << c0 << " to " << c1 << " with no ink of the underscore (" << stem
                         << ".png)";
    }
  }
}

}  // namespace
}  // namespace deckwork
