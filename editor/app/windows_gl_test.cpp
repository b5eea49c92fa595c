// Windows of their own on the real GL of the test's display (xvfb-run: Mesa's software GL): one
// closed in the middle of a main window's frame, as the App closes them, leaves the frame's text
// drawn from the font texture and no GL error; a window that stays open draws its text too.
#include "app/window_testing.h"

#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace windows_gl_test {
namespace {

constexpr deckwork::Color32 kClear = deckwork::Color32::rgb(0x40, 0x40, 0x40);
constexpr const char* kLabel = "Morvane MMMM";
const ImVec2 kAt(20, 20);

struct Count {
  int lit = 0, clear = 0, all = 0;
};

// The pixels of the label's box in a shot of window `w` (kept as `name` in the test program's
// picture folder): near-white ones (glyph strokes), ones of the clear colour (around and inside
// the glyphs). None when no shot could be taken.
std::optional<Count> label_pixels(SDL_Window* w, ImVec2 size, const std::string& name) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const auto shot = app::window_testing::window_shot(std::to_string(info.info.x11.window),
                                                     morvane_testing::picture_path(name + ".png"));
  if (!shot) return std::nullopt;
  Count c;
  for (int y = int(kAt.y); y < int(kAt.y + size.y); ++y)
    for (int x = int(kAt.x); x < int(kAt.x + size.x); ++x) {
      const uint32_t p = app::window_testing::pixel(*shot, x, y);
      c.lit += (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
      c.clear += p == (uint32_t(kClear.r) << 16 | uint32_t(kClear.g) << 8 | kClear.b);
      ++c.all;
    }
  return c;
}

// Text, not blocks of one colour nor nothing: strokes and the clear colour between them.
void expect_text(const std::optional<Count>& shot, const std::string& where) {
  ASSERT_TRUE(shot) << where << ": no shot could be taken";
  const Count& c = *shot;
  EXPECT_GT(c.lit, c.all / 50) << where << ": no glyph strokes (" << c.lit << " of " << c.all << ")";
  EXPECT_GT(c.clear, c.all / 4) << where << ": the label is filled in (" << c.clear << " of " << c.all << ")";
}

ImVec2 draw_label() {
  ImGui::GetForegroundDrawList()->AddText(kAt, IM_COL32_WHITE, kLabel);
  return ImGui::CalcTextSize(kLabel);
}

// Three openings of a window beside one that stays open; each closes after one frame of its own
// or four, in the middle of a main window's frame as the App closes them.
TEST(WindowsOfTheirOwnGl, ClosingOneInAMainWindowsFrameKeepsEveryWindowsTextAndMakesNoGlError) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  deckwork::ShellOptions o;
  o.size = ImVec2(480, 160);
  o.min_size = ImVec2(200, 100);
  o.vsync = false;
  auto opened = deckwork::Shell::open(o);
  ASSERT_TRUE(opened) << opened.error();
  deckwork::Shell& shell = **opened;
  SDL_Window* main_window = SDL_GL_GetCurrentWindow();
  ASSERT_TRUE(main_window);
  // Apart on the screen: a shot of one window shows none of another (the display has no
  // compositor; a window over another would be in its shot).
  SDL_SetWindowPosition(main_window, 600, 600);
  shell.set_clear_color(kClear);
  const auto open_at = [&](const char* title, int y) {
    deckwork::ExtraWindow* x = shell.open_window(title, ImVec2(300, 100));
    if (x) SDL_SetWindowPosition(x->sdl_window(), 0, y);
    return x;
  };
  deckwork::ExtraWindow* stays = nullptr;
  ImVec2 label(0, 0);
  // One frame of the main window; `within` runs in it after its label is drawn.
  const auto frame = [&](const auto& within) {
    shell.pump_events();
    shell.begin_frame();
    label = draw_label();
    within();
    if (stays) stays->draw([](deckwork::Ui&) { (void)draw_label(); });
    shell.force_present();
    shell.end_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the display shows it
  };
  frame([&] { stays = open_at("stays", 0); });
  ASSERT_TRUE(stays);
  for (int frames_open : {1, 4, 1}) {
    const std::string cycle = "open for " + std::to_string(frames_open) + " frames";
    deckwork::ExtraWindow* x = nullptr;
    frame([&] { x = open_at("goes", 300); });
    ASSERT_TRUE(x);
    for (int i = 0; i < frames_open; ++i)
      frame([&] { EXPECT_TRUE(x->draw([](deckwork::Ui&) { (void)draw_label(); })); });
    frame([&] { shell.close_window(x); });
    EXPECT_EQ(shell.gl_errors(), 0) << cycle;
    expect_text(label_pixels(main_window, label, "windows-gl-main"), cycle + ", main window");
    expect_text(label_pixels(stays->sdl_window(), label, "windows-gl-stays"),
                cycle + ", the window that stays");
    frame([] {});
    EXPECT_EQ(shell.gl_errors(), 0) << cycle << ", the next frame";
    expect_text(label_pixels(main_window, label, "windows-gl-main-next"),
                cycle + ", main window's next frame");
  }
}

}  // namespace
}  // namespace windows_gl_test
