// The native application shell: the SDL window with its OpenGL 3 context, the frame loop's
// pieces (events, fonts, rendering, presenting), extra OS windows, textures, the clipboard,
// cursors and opening URLs. UI thread only.
#pragma once

#include "deckwork/color.h"
#include "deckwork/kit.h"
#include "deckwork/png.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;

namespace deckwork {

struct ShellOptions {
  std::string title = "Morvane";
  ImVec2 size{1920, 1440};      // inner size, points
  ImVec2 min_size{700, 420};
  std::optional<Image> icon;
  bool vsync = true;            // false: present at once (the caller paces frames)
};

class ExtraWindow;

class Shell {
 public:
  // Starts SDL's video, opens the window and its GL context. The error reads
  // "SDL: <reason>" (no display, no GL).
  static std::expected<std::unique_ptr<Shell>, std::string> open(const ShellOptions& options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  Ui& ui() { return *ui_; }
  FontCache& fonts() { return fonts_; }

  // Takes the waiting events into the windows' queues; false once closing was asked for.
  bool pump_events();
  // True when a key event waits in the window system's queue (not yet pumped).
  static bool key_waiting();
  // Blocks until an event arrives or `ms` pass.
  static void wait_event(int ms);

  // Bakes fonts asked for, then starts a frame of the main window.
  void begin_frame();
  // Ends the frame, draws it over the clear colour, presents it and applies the cursor.
  void end_frame();
  int frames() const { return frames_; }
  // Frames actually drawn and presented (an unchanged frame is not drawn again).
  int frames_presented() const { return presented_; }
  // Draws the next frame even when it shows what the last one showed.
  void force_present() { presented_hash_ = 0; }

  void set_clear_color(Color32 c) { clear_ = c; }
  bool close_requested() const { return close_requested_; }
  void cancel_close() { close_requested_ = false; }
  bool focused() const { return focused_; }
  bool minimized() const { return minimized_; }
  // Window size in points.
  ImVec2 size() const;
  float pixels_per_point() const;

  // A texture from straight RGBA; 0 when it could not be made.
  ImTextureID create_texture(const Image& image, bool nearest);
  void destroy_texture(ImTextureID tex);

  // A cursor from an RGBA picture and its hot spot; use it with CursorShape::Custom.
  int add_cursor(const Image& image, int hot_x, int hot_y);

  // Opens another OS window drawn within the main window's frames; the shell owns it.
  ExtraWindow* open_window(const std::string& title, ImVec2 size);
  void close_window(ExtraWindow* w);

  // GL errors reported so far ("gl: error 0x0500 after a frame" lines on standard error).
  int gl_errors() const { return gl_errors_; }

 private:
  Shell() = default;
  void upload_fonts();
  void apply_cursor(const Kit& k);

  FontCache fonts_;
  std::unique_ptr<Ui> ui_;
  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  const char* glsl_ = nullptr;
  Color32 clear_ = Color32::rgb(0, 0, 0);
  bool close_requested_ = false, focused_ = true, minimized_ = false;
  bool modal_shown_ = false;  // the main window showed a modal dialog in the last frame
  int frames_ = 0, presented_ = 0;
  uint64_t presented_hash_ = 0;
  int gl_errors_ = 0;
  uint64_t last_ticks_ = 0;
  std::vector<std::unique_ptr<ExtraWindow>> extras_;
  std::vector<SDL_Cursor*> system_cursors_;
  std::vector<SDL_Cursor*> custom_cursors_;
  SDL_Cursor* shown_cursor_ = nullptr;
  std::string clip_buffer_;
  friend class ExtraWindow;
};

// A further OS window with its own toolkit context sharing the main window's fonts.
class ExtraWindow {
 public:
  ~ExtraWindow();
  // Draws one frame of the window with `body` and presents it; call inside the main
  // window's frame. False when the user asked to close it (the body did not run).
  bool draw(const std::function<void(Ui&)>& body);
  Ui& ui() { return *ui_; }
  uint32_t window_id() const;
  // The native window, for its size, position and window level.
  SDL_Window* sdl_window() const { return window_; }

 private:
  ExtraWindow() = default;
  Shell* shell_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Ui> ui_;
  bool close_requested_ = false;
  friend class Shell;
};

// Opens `url` in the default browser; the error is SDL's.
std::expected<void, std::string> open_url(const std::string& url);

}  // namespace deckwork
