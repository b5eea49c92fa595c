// The toolbar's Vib popup open over the real App in a real window under the X display, shot to
// stick_vib.png in the test program's picture folder under TMPDIR for a person to look at.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "sidcore/base/temp_dir.h"
#include "views/toolbar/toolbar.h"

#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace app {
namespace {

// A press or release of the left button at `at`, as the window system sends it.
void push_stick_vib_button(bool down, ImVec2 at) {
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  SDL_WarpMouseInWindow(w, int(at.x), int(at.y));
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = int(at.x);
  e.button.y = int(at.y);
  SDL_PushEvent(&e);
}

TEST(StickVibScreenshot, TheVibPopupWithItsGrid) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const ImVec2 size(1500, 700);
  testing::ShellApp app("Morvane - Vib", size);
  ASSERT_TRUE(app.error().empty()) << app.error();
  app.frames(3);
  const auto vib = app->toolbar->control("vib");
  ASSERT_TRUE(vib);
  push_stick_vib_button(true, vib->GetCenter());
  app.frames(2);
  push_stick_vib_button(false, vib->GetCenter());
  app.frames(3);
  ASSERT_TRUE(app->toolbar->control("vib rate")) << "the popup is open";
  // The pointer off the popup, so that no hover text covers the grid.
  SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), int(size.x) - 4, int(size.y) - 4);
  app.frames(4);
  const std::string root = morvane_testing::picture_path("stick_vib_root.png");
  const auto shot = deckwork::testing::shoot_window(int(size.x), int(size.y), root, morvane_testing::picture_path("stick_vib.png"));
  std::filesystem::remove(root);
  ASSERT_TRUE(shot) << shot.error();
  // The switch is drawn lit: the default vibrato follows the note.
  const ImRect sw = app->toolbar->control("vib follows").value_or(ImRect());
  ASSERT_GT(sw.GetWidth(), 0);
  push_stick_vib_button(true, ImVec2(size.x - 10, size.y - 10));  // a click outside closes the popup
  app.frames(2);
  push_stick_vib_button(false, ImVec2(size.x - 10, size.y - 10));
  app.frames(2);
  EXPECT_FALSE(app->toolbar->control("vib rate")) << "a click outside closes the popup";
  if (app->windows.splash) app.host().destroy_texture(app->windows.splash);
  app->windows.splash = nullptr;
}

}  // namespace
}  // namespace app
