#include "window_main.h"

#if MORVANE_WITH_GUI

#include "env_flags.h"
#include "pacing.h"
#include "pictures.h"
#include "song_watch.h"
#include "start_screen.h"
#include "window_size.h"

#include "audio/rtaudio_host.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/lib.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/theme.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {

namespace {

// The display's refresh rate in Hz, 60 when it cannot be read.
int display_refresh_rate() {
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

std::optional<deckwork::Image> window_icon() {
  auto img = deckwork::decode_png(icon_png());
  if (!img) {
    std::fprintf(stderr, "app icon: %s\n", img.error().c_str());
    return std::nullopt;
  }
  return std::move(*img);
}

void frame_loop(deckwork::Shell& shell) {
  Splash splash;
  const bool show_splash = std::getenv("MORVANE_NO_SPLASH") == nullptr;
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  bool first = true;
  SongChangeWatch song_watch;
  while (true) {
    pace_frame();
    if (!shell.pump_events()) break;  // nothing unsaved to ask about yet
    notice_song_change(song_watch);
    if (!shell.focused() && !first)
      deckwork::Shell::wait_event(50);  // unfocused: repaint on input or every 50 ms
    shell.begin_frame();
    deckwork::apply_theme(shell.ui().context(), theme);
    shell.set_clear_color(theme.bg);
    if (show_splash) load_splash_logo(splash, shell);
    draw_start_screen(show_splash ? &splash : nullptr, theme);
    shell.end_frame();
    if (first && debug())
      std::fprintf(stderr, "frame: first presented after %u ms\n", unsigned(SDL_GetTicks()));
    first = false;
  }
  if (splash.texture) shell.destroy_texture(splash.texture);
}

// Starts SDL's video on a real display; false after one line on standard error. Without a
// display SDL would fall back to drawing off screen, which no one could see: that is refused
// unless SDL_VIDEODRIVER asks for it.
bool start_video() {
  const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "SDL: no display to open the window on (DISPLAY is not set)\n");
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* why = SDL_GetError();
    std::fprintf(stderr, "SDL: %s\n", why && *why ? why : "the video system did not start");
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    std::fprintf(stderr, "SDL: no display to open the window on (only the %s driver started)\n",
                 driver.c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

}  // namespace

int run_window() {
  read_env_flags();
  if (silent()) lib::set_silent(true);
  if (!start_video()) return 1;
  lib::engine_start(lib::default_song(), audio::rtaudio_hosts());
  const bool vsync = vsync_wanted(std::getenv("MORVANE_VSYNC"));
  setup_frame_period(vsync, display_refresh_rate());
  set_key_waiting_check(&deckwork::Shell::key_waiting);
  deckwork::ShellOptions opts;
  opts.title = "Morvane";
  opts.icon = window_icon();
  const auto size = load_window_size();
  opts.size = size ? ImVec2(size->first, size->second) : ImVec2(kDefaultWidth, kDefaultHeight);
  opts.min_size = ImVec2(kMinWidth, kMinHeight);
  opts.vsync = vsync;
  int status = 0;
  {
    auto shell = deckwork::Shell::open(opts);
    if (!shell) {
      std::fprintf(stderr, "%s\n", shell.error().c_str());
      status = 1;
    } else {
      frame_loop(**shell);
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  lib::stop_audio_for_exit();
  return status;
}

}  // namespace app

#else  // built without the window

#include <cstdio>

namespace app {
int run_window() {
  std::fprintf(stderr, "morvane: this build has no window (configured with MORVANE_GUI off)\n");
  return 1;
}
}  // namespace app

#endif
