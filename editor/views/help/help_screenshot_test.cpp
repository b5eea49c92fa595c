// The help window in a real window under the X display, shot to a picture: the Capacity page with
// its table and a lit section, and a few pixels of it checked.
#include "help_window.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace help {
namespace {

TEST(HelpScreenshot, CapacityPageWithALitSection) {
  // Declared before the shell, so it is destroyed after it.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  deckwork::ShellOptions o;
  o.title = "Morvane - Help";
  o.size = ImVec2(1000, 760);
  o.min_size = ImVec2(480, 320);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  HelpState s;
  bool open = false;
  unsigned last = 0;
  open_help_link(s, open, last, "caps.md#command-rows-past-64", 0);
  // The same state is drawn in all eight frames, and the picture is taken only after the last one.
  for (int i = 0; i < 8; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    (*shell)->set_clear_color(theme.bg);
    viewport_body((*shell)->ui(), s, theme, {});
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  const auto taken = deckwork::testing::shoot_window(1000, 760, morvane_testing::picture_path("help_window_root.png"),
                                                     morvane_testing::picture_path("help_window.png"));
  ASSERT_TRUE(taken) << taken.error();
  const deckwork::Image& shot = *taken;
  // The lit section's tint and the link colour both reach the screen.
  const BodyLayout& d = last_body_layout(s);
  const unsigned section = *resolve_help_link("caps.md#command-rows-past-64")->section;
  const ImRect b = d.blocks[section];
  const auto at = [&](float x, float y) {
    // Pixels are four bytes each, row after row: at width 1000 the point (10, 2) is pixel 2010 and
    // starts at byte 8040. The point must lie inside the picture.
    const uint8_t* p = &shot.rgba[std::size_t(int(y) * shot.width + int(x)) * 4];
    return deckwork::Color32::rgb(p[0], p[1], p[2]);
  };
  // Three pixels right of the block's edge and halfway down, the sample meets the tinted margin
  // and not the text.
  const deckwork::Color32 tint = at(b.Max.x + 3, (b.Min.y + b.Max.y) / 2);
  EXPECT_NE(tint, theme.bg) << "the lit block's margin is tinted";
  std::size_t link_pixels = 0;
  // Counting starts at the content's left edge, so nothing to the left of it can add to the link
  // pixels.
  for (int y = 0; y < shot.height; ++y)
    for (int x = int(d.content.Min.x); x < shot.width; ++x) {
      const deckwork::Color32 c = at(float(x), float(y));
      // Smoothed glyph edges blend with the background, so a pixel counts when each channel is
      // less than 40 from the link colour.
      link_pixels += std::abs(c.r - theme.accent_hi.r) < 40 && std::abs(c.g - theme.accent_hi.g) < 40 &&
                     std::abs(c.b - theme.accent_hi.b) < 40;
    }
  EXPECT_GT(link_pixels, 10u) << "the link to the Commands page";
}

}  // namespace
}  // namespace help
