#include "window_main.h"

#if MORVANE_WITH_GUI

#include "ui/env_flags.h"
#include "pacing.h"
#include "window_size.h"

#include "app/app.h"
#include "app/art/pictures.h"
#include "app/hosts/song_watch.h"
#include "live/midi_input.h"

#include "ui/keys.h"

#include "sidcore/base/dev_switch.h"
#include "sidcore/store/config_dir.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/lib.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// The App's window: the native window of the shell.
class ShellHost final : public WindowHost {
 public:
  ShellHost(deckwork::Shell& shell, SDL_Window* window) : shell_(shell), window_(window) {}
  void set_title(const std::string& title) override {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }
  bool close_requested() const override { return shell_.close_requested(); }
  void cancel_close() override { shell_.cancel_close(); }
  void close() override { closing_ = true; }
  bool full_screen() const override {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  void set_full_screen(bool on) override {
    if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  ImTextureID create_texture(const deckwork::Image& img, bool nearest) override {
    return shell_.create_texture(img, nearest);
  }
  void destroy_texture(ImTextureID t) override { shell_.destroy_texture(t); }
  bool draw_window(const std::string& title, ImVec2 size,
                   const std::function<void(deckwork::Ui&)>& body) override {
    deckwork::ExtraWindow*& w = extras_[title];
    if (!w) w = shell_.open_window(title, size);
    if (!w) {
      extras_.erase(title);
      return false;
    }
    return w->draw(body);
  }
  WindowReport show_window(const WindowOptions& want,
                           const std::function<void(deckwork::Ui&)>& body) override {
    WindowReport r;
    deckwork::ExtraWindow*& w = extras_[want.title];
    const bool fresh = !w;
    if (!w) w = shell_.open_window(want.title, want.size);
    if (!w) {
      extras_.erase(want.title);
      return r;  // no window of its own: the App draws the content in the main window
    }
    r.own = true;
    SDL_Window* sw = w->sdl_window();
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(sw, &top, &left, nullptr, nullptr) != 0) top = left = 0;
    if (fresh) {
      if (want.min_size) SDL_SetWindowMinimumSize(sw, std::max(1, int(want.min_size->x)), std::max(1, int(want.min_size->y)));
      SDL_SetWindowResizable(sw, want.resizable ? SDL_TRUE : SDL_FALSE);
      if (want.on_top) SDL_SetWindowAlwaysOnTop(sw, SDL_TRUE);
      if (want.position) SDL_SetWindowPosition(sw, int(want.position->x) + left, int(want.position->y) + top);
    } else if (want.size_every_frame) {
      int cw = 0, ch = 0;
      SDL_GetWindowSize(sw, &cw, &ch);
      const int ww = std::max(1, int(want.size.x)), wh = std::max(1, int(want.size.y));
      if (cw != ww || ch != wh) SDL_SetWindowSize(sw, ww, wh);
    }
    if (!w->draw(body)) {
      r.close_requested = true;
      return r;
    }
    int x = 0, y = 0;
    SDL_GetWindowSize(sw, &x, &y);
    r.inner_size = ImVec2(float(x), float(y));
    SDL_GetWindowPosition(sw, &x, &y);
    r.position = ImVec2(float(x - left), float(y - top));
    return r;
  }
  void close_window(const std::string& title) override {
    auto it = extras_.find(title);
    if (it == extras_.end()) return;
    // A window of its own that goes while it has the keyboard hands it back to the main window
    // (without a window manager no one else does).
    const bool had_keys =
        it->second && (SDL_GetWindowFlags(it->second->sdl_window()) & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (it->second) shell_.close_window(it->second);
    extras_.erase(it);
    if (had_keys && window_) {
      SDL_RaiseWindow(window_);
      SDL_SetWindowInputFocus(window_);
    }
  }
  bool closing() const { return closing_; }

 private:
  deckwork::Shell& shell_;
  SDL_Window* window_;
  std::map<std::string, deckwork::ExtraWindow*> extras_;
  bool closing_ = false;
};

// The toolkit's input queue drops SDL_KEYMAPCHANGED: a watch on SDL's queue tells the keycaps
// map that the layout changed, so the next frame rebuilds it.
int keymap_watch(void*, SDL_Event* e) {
  if (e->type == SDL_KEYMAPCHANGED) keycaps::layout_changed();
  return 0;
}

// How long the idle loop may block for events: up to the recovery copy's due time, at most
// half a second (what the window shows moves only with input, playback or a timer).
int idle_wait_ms(const App& a) {
  double ms = 500;
  if (auto at = a.wake_at()) ms = std::min(ms, std::max(0.0, (*at - ImGui::GetTime()) * 1000.0));
  return int(std::ceil(ms));
}

// With MV_DEBUG, what the frame loop painted, once at least half a second after the last line:
// "frame: N painted, the last at T s" (T on the steady clock, as the system keeps it).
class PaintLog {
 public:
  void after_frame(int presented) {
    const auto now = std::chrono::steady_clock::now();
    if (presented != last_presented_) {
      unsaid_ += presented - last_presented_;
      last_presented_ = presented;
      last_paint_ = now;
    }
    if (unsaid_ == 0 || now - said_ < std::chrono::milliseconds(500)) return;
    std::fprintf(stderr, "frame: %d painted, the last at %.3f s\n", unsaid_,
                 std::chrono::duration<double>(last_paint_.time_since_epoch()).count());
    unsaid_ = 0;
    said_ = now;
  }

 private:
  int last_presented_ = 0, unsaid_ = 0;
  std::chrono::steady_clock::time_point last_paint_{}, said_{};
};

void frame_loop(deckwork::Shell& shell, App& a, ShellHost& host) {
  bool first = true;
  PaintLog paints;
  SongChangeWatch song_watch;
  int quiet_frames = 0;
  // pace_frame waits on the window system's queue (woken by an event or the deadline) in place
  // of sleeping in 1 ms steps; events that are no key go to the toolkit's queue at once.
  set_input_waiter([&shell](Nanos d) {
    const int ms = int(std::max<int64_t>(1, (d.count() + 999999) / 1000000));
    if (SDL_WaitEventTimeout(nullptr, ms) == 1 && !deckwork::Shell::key_waiting()) shell.pump_events();
  });
  SDL_AddEventWatch(keymap_watch, nullptr);
  while (!host.closing()) {
    const bool busy = a.wants_repaint() || shell.ui().kit().repaint || ImGui::GetIO().WantTextInput;
    if (!first && !busy && quiet_frames >= 3) {
      // Nothing moves on screen: block until an event arrives (or a timer falls due).
      deckwork::Shell::wait_event(idle_wait_ms(a));
    } else if (!first) {
      pace_frame();
    }
    const size_t before = shell.ui().queue().pending();
    shell.pump_events();
    quiet_frames = shell.ui().queue().pending() > before || shell.ui().queue().pending() > 0 ? 0 : quiet_frames + 1;
    notice_song_change(song_watch);
    shell.begin_frame();
    a.frame(shell.ui(), host);
    shell.set_clear_color(a.clear_color());
    shell.end_frame();
    if (first && debug())
      std::fprintf(stderr, "frame: first presented after %u ms\n", unsigned(SDL_GetTicks()));
    if (debug()) paints.after_frame(shell.frames_presented());
    first = false;
  }
  set_input_waiter(nullptr);
  SDL_DelEventWatch(keymap_watch, nullptr);
  a.on_exit();
  if (a.windows.splash) shell.destroy_texture(a.windows.splash);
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
  if (driver == "x11") guard_x_errors();
  return true;
}

}  // namespace

bool frame_input_waiting() {
  return deckwork::Shell::key_waiting() || live::MIDI_NOTE_WAITING.load(std::memory_order_relaxed);
}

int run_window() {
  read_env_flags();
  if (silent()) lib::set_silent(true);
  if (!start_video()) return 1;
  const bool vsync = vsync_wanted(std::getenv("MORVANE_VSYNC"));
  setup_frame_period(vsync, display_refresh_rate());
  set_key_waiting_check(&frame_input_waiting);
  deckwork::ShellOptions opts;
  opts.title = "Morvane";
  opts.icon = window_icon();
  const auto size = load_window_size();
  // No size kept: the default, fitted to the primary display's work area.
  std::optional<ScreenRect> fitted;
  SDL_Rect area{};
  if (!size && SDL_GetDisplayUsableBounds(0, &area) == 0)
    fitted = fit_default_window(ScreenRect{area.x, area.y, area.w, area.h});
  opts.size = size     ? ImVec2(size->first, size->second)
              : fitted ? ImVec2(float(fitted->w), float(fitted->h))
                       : ImVec2(kDefaultWidth, kDefaultHeight);
  opts.min_size = ImVec2(kMinWidth, kMinHeight);
  opts.vsync = vsync;
  int status = 0;
  {
    auto shell = deckwork::Shell::open(opts);
    if (!shell) {
      std::fprintf(stderr, "%s\n", shell.error().c_str());
      status = 1;
    } else {
      // The shell made its context current on its window: that is the main window.
      SDL_Window* main_window = SDL_GL_GetCurrentWindow();
      if (fitted && main_window) {
        // The frame a window manager puts around it is known now: the frame fits the area too.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(main_window, &top, &left, &bottom, &right) == 0 &&
            top + left + bottom + right > 0) {
          if (auto inner = fit_default_window(
                  ScreenRect{area.x + left, area.y + top, area.w - left - right, area.h - top - bottom})) {
            fitted = inner;
            SDL_SetWindowSize(main_window, fitted->w, fitted->h);
          }
        }
        SDL_SetWindowPosition(main_window, fitted->x, fitted->y);
      }
      // editor.txt keeps the inner size in pixels; on a display with more pixels than points
      // the window is given that many pixels back.
      const float ppp = (*shell)->pixels_per_point();
      if (size && main_window && ppp > 1.0f)
        SDL_SetWindowSize(main_window, std::max(1, int(std::lround(size->first / ppp))),
                          std::max(1, int(std::lround(size->second / ppp))));
      ShellHost host(**shell, main_window);
      if (debug()) std::fprintf(stderr, "start: window open after %u ms\n", unsigned(SDL_GetTicks()));
      App::Options o;
      o.config_dir = config_dir();
      o.splash = !morvane::dev_switch_set("MORVANE_NO_SPLASH");
      auto a = App::create(o);
      if (debug()) std::fprintf(stderr, "start: App built after %u ms\n", unsigned(SDL_GetTicks()));
      frame_loop(**shell, *a, host);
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
