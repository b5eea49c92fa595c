// For screenshot tests: the real App drawn in a real window of the shell under the X display,
// frame by frame as the program draws it.
#pragma once

#include "app/app_testing.h"
#include "sidcore/base/fixtures.h"

#include "deckwork/shell.h"
#include "deckwork/theme.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace app::testing {

// The shell's window as the App's host: titles ignored, textures made by the shell.
class ShellHost final : public WindowHost {
 public:
  explicit ShellHost(deckwork::Shell& s) : shell_(s) {}
  void set_title(const std::string&) override {}
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
  ImTextureID create_texture(const deckwork::Image& img, bool nearest) override {
    return shell_.create_texture(img, nearest);
  }
  void destroy_texture(ImTextureID t) override { shell_.destroy_texture(t); }

 private:
  deckwork::Shell& shell_;
};

class ShellApp {
 public:
  // Why a window cannot be shot here (no X display, no ImageMagick import); none when it can.
  static std::optional<std::string> unmet() {
    if (!std::getenv("DISPLAY")) return "needs an X display (the tests run under xvfb-run)";
    if (!morvane_testing::have_tool("import")) return "ImageMagick import is not installed";
    return std::nullopt;
  }

  // A window titled `title` of `size`, and the App on `config_dir` (the App's own default
  // without one), without its splash; the engine started once for the test program.
  ShellApp(const std::string& title, ImVec2 size, std::optional<std::filesystem::path> config_dir = std::nullopt) {
    deckwork::ShellOptions o;
    o.title = title;
    o.size = size;
    o.vsync = false;
    auto shell = deckwork::Shell::open(o);
    if (!shell) {
      error_ = shell.error();
      return;
    }
    shell_ = std::move(*shell);
    host_ = std::make_unique<ShellHost>(*shell_);
    App::Options ao;
    ao.splash = false;
    if (config_dir) ao.config_dir = *config_dir;
    ao.start_engine = !engine_started;
    if (!engine_started) {
      lib::install_image_backend();
      lib::set_silent(true);
    } else {
      Driver::forget_earlier_apps();
    }
    engine_started = true;
    app_ = App::create(ao);
  }
  ~ShellApp() { app_.reset(); }  // the App's textures go before the window
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // The shell's error when the window did not open; empty when it did.
  const std::string& error() const { return error_; }
  App& app() { return *app_; }
  WindowHost& host() { return *host_; }
  App* operator->() { return app_.get(); }

  // `n` frames of the App, each shown on the screen.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      shell_->pump_events();
      shell_->begin_frame();
      shell_->set_clear_color(deckwork::THEMES[0].theme.bg);
      app_->frame(shell_->ui(), *host_);
      shell_->force_present();
      shell_->end_frame();
    }
  }

 private:
  std::unique_ptr<deckwork::Shell> shell_;
  std::unique_ptr<ShellHost> host_;
  std::unique_ptr<App> app_;
  std::string error_;
};

}  // namespace app::testing
