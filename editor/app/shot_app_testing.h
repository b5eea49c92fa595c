// For screenshot tests: the real App in a real window of the shell (ShellApp) at a text size of
// the test's, shot to pictures in the test program's picture folder (testing::shoot).
#pragma once

#include "app/app_testing.h"
#include "app/shell_app_testing.h"

#include "deckwork/testing/gl_leaks.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace app::testing {

// The leak checker's blind eye, held from before the window opens to after it closes.
struct WindowAllocationsScope {
  [[maybe_unused]] deckwork::testing::WindowAllocations window_allocations;
};

// A screenshot test's window: `title` of `size`, the App on `config_dir` (its own default
// without one), its first `first_frames` frames drawn, then the text at `scale` (as it is
// without one). At its end the App's splash picture goes while the window that made it is there.
// The test skips first where ShellApp::unmet() says why, and asserts error() is empty.
class ShotApp : private WindowAllocationsScope, public ShellApp {
 public:
  ShotApp(const std::string& title, ImVec2 size, int first_frames, std::optional<float> scale = std::nullopt,
          std::optional<std::filesystem::path> config_dir = std::nullopt)
      : ShellApp(title, size, std::move(config_dir)), size_(size) {
    if (!error().empty()) return;
    frames(first_frames);
    if (scale) deckwork::set_ui_scale(*scale);
  }
  ~ShotApp() {
    if (!error().empty()) return;
    if (app().windows.splash) host().destroy_texture(app().windows.splash);
    app().windows.splash = nullptr;
  }

  // The window's pixels now, written to `name`.png: see testing::shoot. On a loaded X server the
  // first swap of a new window may not have reached the screen when the shot is taken (the shot
  // shows one flat colour): another frame is drawn and the shot taken again, for up to 2 s.
  ::testing::AssertionResult shoot(const std::string& name) {
    auto shot = testing::shoot(name, size_);
    for (int i = 0; i < 40 && !shot; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      frames(1);
      shot = testing::shoot(name, size_);
    }
    return shot;
  }

 private:
  ImVec2 size_;
};

}  // namespace app::testing
