// For tests: the real App in a window-less toolkit context, driven frame by frame through the
// GUI layer's input queue, with the paint log of the last frame and a driver that finds an item
// by its label there and presses or types on it.
#pragma once

#include "app/app.h"
#include "app/hosts/prefs_host.h"

#include "live/live_state.h"

#include "sidcore/base/leak_check.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/metro.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "ui/editor_prefs.h"
#include "ui/env_flags.h"
#include "views/pages/import_page.h"
#include "views/pages/shortcuts_page.h"
#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace app::testing {

// The song as the store holds it now, and the history's labels from the first step.
inline Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}
inline std::vector<std::string> history() { return lib::history_labels().first; }

// Inside a song edit: voice 1 plays one 32-step pattern (pattern 0, its steps and command cells
// empty) from tick 0, voices 2 and 3 play nothing, and no voice has an automation event. The
// caller writes the pattern's notes after.
inline void one_pattern_on_voice_1(Song& s) {
  s.pool.assign(1, std::vector<uint8_t>(32 * STEP_BYTES, 0));
  s.cmds.assign(1, std::vector<uint8_t>(32 * CMD_BYTES, 0));
  s.wheels.clear();
  for (auto& v : s.arrangement) v.clear();
  s.kept.clear();
  for (auto& l : s.automation) l.clear();
  s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 0});
}

// Opens a song the packer refuses: voice 1's clip so far on that its order list outgrows what
// the player holds.
inline void open_refused_song() {
  Song far = lib::default_song();
  far.arrangement[0][0].start = 64960;
  lib::new_song(far);
}

// A rectangle as "x0,y0..x1,y1", for a failure's message.
inline std::string box(const ImRect& r) {
  return std::to_string(int(r.Min.x)) + "," + std::to_string(int(r.Min.y)) + ".." +
         std::to_string(int(r.Max.x)) + "," + std::to_string(int(r.Max.y));
}
// A window's size and its text size (1 for 100 %), as the small-window tests take them.
struct ScreenSize {
  ImVec2 window;
  float text;
};
// A window and text size as a test parameter's name: "800x600_200" (text 2, that is 200 %).
inline std::string size_name(ImVec2 window, float text) {
  return std::to_string(int(window.x)) + "x" + std::to_string(int(window.y)) + "_" +
         std::to_string(int(text * 100));
}

// The whole content of a file (a settings file the App wrote); empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the App asked of its window.
class TestHost final : public WindowHost {
 public:
  std::string title;
  int titles_sent = 0;
  bool close_asked = false, closed = false;
  void set_title(const std::string& t) override {
    title = t;
    ++titles_sent;
  }
  bool close_requested() const override { return close_asked; }
  void cancel_close() override { close_asked = false; }
  void close() override { closed = true; }
  bool full = false;  // full screen as last asked for
  bool full_screen() const override { return full; }
  void set_full_screen(bool on) override { full = on; }

  // Further windows, each a window-less toolkit context of its own sharing the fonts (what
  // they paint lands in the same paint log as the main window's).
  deckwork::FontCache* fonts = nullptr;
  std::map<std::string, std::unique_ptr<deckwork::Ui>> windows;
  std::map<std::string, ImVec2> window_sizes;
  std::set<std::string> close_buttons;  // windows whose close button is used in their next frame
  int windows_opened = 0;
  bool draw_window(const std::string& title, ImVec2 size,
                   const std::function<void(deckwork::Ui&)>& body) override {
    if (close_buttons.erase(title)) return false;
    std::unique_ptr<deckwork::Ui>& w = windows[title];
    if (!w) {
      w = std::make_unique<deckwork::Ui>(*fonts);
      window_sizes[title] = size;
      ++windows_opened;
    }
    w->begin_frame(window_sizes[title], 1.0f, 1.0f / 60.0f);
    body(*w);
    w->end_frame();
    return true;
  }
  void close_window(const std::string& title) override {
    windows.erase(title);
    window_sizes.erase(title);
  }
  // With own_windows set, the windows of their own are contexts like those above, reporting the
  // size they were given and the position in window_positions (none until one is set).
  bool own_windows = false;
  std::map<std::string, ImVec2> window_positions;
  std::map<std::string, WindowOptions> asked;  // as last asked for
  WindowReport show_window(const WindowOptions& want, const std::function<void(deckwork::Ui&)>& body) override {
    WindowReport r;
    if (!own_windows) return r;
    r.own = true;
    asked[want.title] = want;
    const bool fresh = !windows.count(want.title);
    if (fresh && want.position) window_positions[want.title] = *want.position;
    if (!fresh && want.size_every_frame) window_sizes[want.title] = want.size;
    if (!draw_window(want.title, want.size, body)) {
      r.close_requested = true;
      return r;
    }
    r.inner_size = window_sizes[want.title];
    if (auto it = window_positions.find(want.title); it != window_positions.end()) r.position = it->second;
    return r;
  }
  deckwork::Ui* window(const std::string& title) {
    auto it = windows.find(title);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

// A temporary configuration folder (XDG_CONFIG_HOME), removed at the end.
class TempConfig {
 public:
  TempConfig() {
    static int n = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("morvane-app-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(root_ / "morvane");
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  ~TempConfig() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dir() const { return root_ / "morvane"; }

 private:
  std::filesystem::path root_;
};

// A fresh folder under TMPDIR for a test's files (its name `prefix` and six random characters;
// an empty path when it could not be made), removed with what is in it at the end.
struct TempFolder {
  explicit TempFolder(std::string_view prefix) : path(morvane_testing::make_temp_dir(prefix)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
};

// A test that starts with the shipped preferences at 100 % text and puts them back at its end:
// the text size and the preferences reach every later App of the program.
class ShippedPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_shared_prefs(EditorPrefs{});
    deckwork::set_ui_scale(1.0f);
  }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

// The debug flag (MV_DEBUG's) as a test wants it for its App, put back as it was at the end.
class DebugFlag {
 public:
  explicit DebugFlag(bool on) : was_(app::debug()) { app::set_debug(on); }
  ~DebugFlag() { app::set_debug(was_); }
  DebugFlag(const DebugFlag&) = delete;
  DebugFlag& operator=(const DebugFlag&) = delete;

 private:
  bool was_;
};

// Whether a driver of this test program started the engine.
inline bool engine_started = false;

// The program ends as main does once the engine runs: playback stopped, then at once, so that
// the engine's threads never meet the process's static destructors.
// Appended to the test program's listeners, it runs after the summary is printed.
class EngineExit : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (!engine_started) return;
    lib::stop_audio_for_exit();
    std::fflush(stdout);
    std::fflush(stderr);
    morvane_testing::check_leaks_before_exit();
    std::_Exit(unit.Passed() ? 0 : 1);
  }
};
inline bool add_engine_exit() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EngineExit);
  return true;
}

// Whether a published image waits for the audio callback to take it.
inline bool image_waiting() {
  return lib::PUBLISHED.pending_image.with(
      [](const std::optional<std::shared_ptr<const lib::BuiltImage>>& p) { return p.has_value(); });
}

class Driver {
 public:
  // The first driver of a test program starts the engine (on its own clock); later ones put the
  // default song back as the start does.
  explicit Driver(std::optional<std::filesystem::path> config = std::nullopt, ImVec2 size = {1600, 1000})
      : ui_(fonts_), size_(size) {
    fonts_.rebuild();
    host_.fonts = &fonts_;
    App::Options o;
    o.config_dir = config;
    o.splash = false;
    o.start_engine = !engine_started;
    if (!engine_started) {
      lib::install_image_backend();  // as main does: every republish builds the player image
      lib::set_silent(true);
    } else {
      forget_earlier_apps();
    }
    engine_started = true;
    // The clock's count runs on over the whole test program: this App's engine has started once
    // it has run two buffers more.
    const uint64_t clocked = engine::SUPERVISOR.clocked_buffers.load();
    app_ = App::create(o);
    if (o.start_engine) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (engine::SUPERVISOR.clocked_buffers.load() < clocked + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~Driver() {
    host_.windows.clear();  // their contexts go before the fonts they share
    lib::stop();
    for (int i = 0; i < 50 && lib::transport_state() != lib::PlayState::stopped; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  App& app() { return *app_; }
  TestHost& host() { return host_; }
  deckwork::Ui& ui() { return ui_; }

  // One frame of the App; the paint log keeps what it drew.
  void frame() {
    // As the shell does: text baked for the pixels a point takes at the window's zoom.
    fonts_.set_pixel_density(deckwork::window_zoom(ui_.kit()));
    if (fonts_.needs_rebuild()) fonts_.rebuild();
    log_ = std::make_unique<deckwork::PaintLog>();
    ui_.begin_frame(size_, 1.0f, 1.0f / 60.0f);
    app_->frame(ui_, host_);
    ui_.end_frame();
    last_ = std::move(log_);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The window's size from the next frame on, as when the user drags its edge.
  void resize(ImVec2 size) { size_ = size; }
  // Frames for at least `ms` of wall time, so that the engine's clock moves.
  void frames_for(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  }
  // Frames until `ready()` holds, for at most `ms` of wall time; whether it holds. For what the
  // engine's clock or threads bring about, which a loaded machine may take long to do.
  template <class F>
  bool frames_until(F ready, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready() && std::chrono::steady_clock::now() < end) frames_for(10);
    return ready();
  }
  // Frames until no song file is being read: the song it held is installed, or refused.
  bool frames_until_song_read(int ms = 15000) {
    return frames_until([&] { return !app_->files.song_read; }, ms);
  }
  // Opens the song file as File > Open does, and frames until it is read and installed.
  bool open_song_file(const std::filesystem::path& path, WindowHost* host = nullptr) {
    PendingRequest r;
    r.kind = SongRequest::OpenFile;
    r.path = path;
    app_->open_or_new_song(r, host);
    return frames_until_song_read();
  }
  // Frames until the callback has taken the newest image and no data pass is due to build
  // another: from the next buffer on, the chip plays the song as it stands (a loaded machine may
  // take longer than any fixed wait).
  bool frames_until_image_taken(int ms = 15000) {
    return frames_until([] { return !lib::PUBLISHED.data_pass_pending.load() && !image_waiting(); }, ms);
  }
  const deckwork::PaintLog& log() const { return *last_; }
  // The last item drawn with this text (a popup is drawn over what lies under it).
  const deckwork::PaintRecord* find(std::string_view text) const {
    if (!last_) return nullptr;
    for (auto it = last_->items.rbegin(); it != last_->items.rend(); ++it)
      if (it->kind == deckwork::PaintRecord::Kind::Text && it->text == text) return &*it;
    return nullptr;
  }

  // ---- Input
  // A press in one frame and its release in the next.
  void key(SDL_Keycode k, uint16_t mod = 0) {
    push_key(true, k, mod);
    frame();
    push_key(false, k, 0);  // the modifier let go with the key
    frame();
  }
  // Pointer positions are the App's points; the events carry window units, as the window
  // system gives them (the window's zoom apart, the same).
  void move(ImVec2 at) {
    const float z = deckwork::window_zoom(ui_.kit());
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(at.x * z);
    e.motion.y = int(at.y * z);
    ui_.queue().push(e);
  }
  void button(bool down, ImVec2 at, uint8_t which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    const float z = deckwork::window_zoom(ui_.kit());
    e.button.button = which;
    e.button.x = int(at.x * z);
    e.button.y = int(at.y * z);
    ui_.queue().push(e);
  }
  // A turn of the wheel, taken in the next frame: `dy` notches up (negative: down) and `dx`
  // sideways (negative: towards the right, as the toolkit reads it), as the window system's
  // precise amounts, which the toolkit reads.
  void wheel(float dy, float dx = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = int(dy);
    e.wheel.preciseY = dy;
    e.wheel.x = int(dx);
    e.wheel.preciseX = dx;
    ui_.queue().push(e);
  }
  // A click at `at` over three frames: the pointer moves there, the button goes down, then up.
  void click_at(ImVec2 at, uint8_t which = SDL_BUTTON_LEFT) {
    move(at);
    frame();
    button(true, at, which);
    frame();
    button(false, at, which);
    frame();
  }
  // A click on the middle of a rectangle, over three frames.
  void click_at(const ImRect& r) { click_at(r.GetCenter()); }
  // Where the Clip list's open menu drew the entry of this label in the last frame.
  std::optional<ImRect> clip_list_menu_entry(std::string_view label) {
    for (const auto& [text, rect] : app().clip_list->menu_rects)
      if (text == label) return rect;
    return std::nullopt;
  }
  // Clicks the middle of the item drawn with this label; false when the last frame drew none.
  bool click(std::string_view label) {
    const deckwork::PaintRecord* r = find(label);
    if (!r) return false;
    click_at(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2));
    return true;
  }
  // A click on the leftmost text of that name: a section in the Preferences window's column,
  // which the page's manual beside it may name too.
  bool click_leftmost(std::string_view label) {
    const deckwork::PaintRecord* best = nullptr;
    for (const deckwork::PaintRecord* r : find_all(label))
      if (!best || r->a.x < best->a.x) best = r;
    if (!best) return false;
    click_at(ImVec2((best->a.x + best->b.x) / 2, (best->a.y + best->b.y) / 2));
    return true;
  }
  // ---- Input to a further window (help_host's "Morvane - Help" and the like)
  void window_move(const std::string& title, ImVec2 at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(at.x);
    e.motion.y = int(at.y);
    window_queue(title).push(e);
  }
  void window_button(const std::string& title, bool down, ImVec2 at) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    window_queue(title).push(e);
  }
  // A click at `at` in the window's own points, over three frames.
  void window_click(const std::string& title, ImVec2 at) {
    window_move(title, at);
    frame();
    window_button(title, true, at);
    frame();
    window_button(title, false, at);
    frame();
  }
  // A key pressed in that window, then let go, a frame each; `mod` is held with the press only.
  void window_key(const std::string& title, SDL_Keycode k, uint16_t mod = 0) {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.keysym.sym = k;
      e.key.keysym.scancode = scancode_of(k);
      e.key.keysym.mod = down ? mod : 0;
      window_queue(title).push(e);
      frame();
    }
  }
  // Typed text (as the window system's text events), taken in the next frame.
  // In events of at most 31 bytes as SDL sends them (whole characters each).
  void type(const std::string& text, const std::string& window = {}) {
    deckwork::InputQueue& q = window.empty() ? ui_.queue() : window_queue(window);
    for (size_t at = 0; at < text.size();) {
      size_t n = std::min<size_t>(31, text.size() - at);
      while (n > 1 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      std::memcpy(e.text.text, text.data() + at, n);
      q.push(e);
      at += n;
    }
  }
  // The items drawn with this text, in drawing order.
  std::vector<const deckwork::PaintRecord*> find_all(std::string_view text) const {
    std::vector<const deckwork::PaintRecord*> out;
    if (!last_) return out;
    for (const deckwork::PaintRecord& r : last_->items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == text) out.push_back(&r);
    return out;
  }
  void push_key_event(bool down, SDL_Keycode k, uint16_t mod = 0) { push_key(down, k, mod); }

  void drop(const std::string& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    std::string copy = path;
    e.drop.file = copy.data();
    ui_.queue().push(e);  // the queue keeps its own copy of the name
    frame();
    frames_until_song_read();  // a dropped song file is read off the UI thread
  }
  // Drops a song file of another format and clicks the Import tab's Import, as a musician
  // imports one; false where the tab or its Import button is not shown.
  bool import_dropped(const std::string& path) {
    drop(path);
    frames(2);
    if (!app().files.import_page) return false;
    std::optional<ImRect> import;
    for (const auto& [label, r] : app().files.import_page->controls)
      if (label == "Import") import = r;
    if (!import) return false;
    click_at(*import);
    frames(2);
    return true;
  }

 private:
  friend class ShellApp;  // its later Apps forget the earlier ones as a Driver's do
  // The key's scan code; SDL's keymap gives none for some keys before its video starts.
  static SDL_Scancode scancode_of(SDL_Keycode k) {
    if (SDL_Scancode s = SDL_GetScancodeFromKey(k); s != SDL_SCANCODE_UNKNOWN) return s;
    if (k & SDLK_SCANCODE_MASK) return SDL_Scancode(k & ~SDLK_SCANCODE_MASK);
    if (k >= SDLK_a && k <= SDLK_z) return SDL_Scancode(SDL_SCANCODE_A + (k - SDLK_a));
    if (k >= SDLK_1 && k <= SDLK_9) return SDL_Scancode(SDL_SCANCODE_1 + (k - SDLK_1));
    switch (k) {
      case SDLK_0: return SDL_SCANCODE_0;
      case SDLK_RETURN: return SDL_SCANCODE_RETURN;
      case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
      case SDLK_BACKSPACE: return SDL_SCANCODE_BACKSPACE;
      case SDLK_TAB: return SDL_SCANCODE_TAB;
      case SDLK_SPACE: return SDL_SCANCODE_SPACE;
      case SDLK_DELETE: return SDL_SCANCODE_DELETE;
      default: return SDL_SCANCODE_UNKNOWN;
    }
  }
  deckwork::InputQueue& window_queue(const std::string& title) {
    deckwork::Ui* w = host_.window(title);
    if (!w) throw std::runtime_error("no window " + title);
    return w->queue();
  }
  void push_key(bool down, SDL_Keycode k, uint16_t mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = scancode_of(k);
    e.key.keysym.mod = mod;
    ui_.queue().push(e);
  }

  // What an earlier App (or test) of this test program left in the process-wide state a new App
  // does not set itself: the player-image backend (a store test may have taken it out), the
  // Record switch (a play would count in), the play-along's held and sounding keys, the voice
  // sets the live keys, the armed tracks, a take and legato silence or shape the image by, the
  // mutes and solos the callback applies, the instruments kept for the old song's live notes,
  // the Loop, Chase notes and Metronome switches, the vibrato stick, the signal path's capture, and a chip whose
  // noise register an earlier song locked (a new song keeps the chip, so the headers would show
  // "LFSR LOCKED" and take no menu), and the output's settings (device, interface, low latency,
  // DAC leakage; the engine runs on, so through its setters, not lib::reset_requests). The start
  // song installed after it is then packed as the program's start packs it.
  static void forget_earlier_apps() {
    lib::install_image_backend();
    lib::set_record(false);
    live::reset(live::shared());
    lib::set_keys_voices(0);
    lib::set_record_voices(0);
    lib::set_take_voices(0);
    lib::set_legato_voices(0);
    lib::set_voice_mutes(0);
    lib::set_instrument_mutes(0);
    lib::set_instrument_solos(0);
    lib::PUBLISHED.keep_instruments.put(std::nullopt);
    // The transport's switches an action flipped.
    lib::set_loop(false);
    lib::set_chase_notes(false);
    metro::set_on(0);
    // The vibrato stick an earlier mod strip or wheel left raised: a new App's strip stands at 0.
    (void)lib::set_stick_on(false);
    // The pitch wheel an earlier test left off centre, as the play-along and the engine hold it.
    {
      live::Shared& sh = live::shared();
      std::lock_guard<std::mutex> g(sh.lock);
      sh.state.bend = 0;
      live::post_live_bend(sh.state, 0, 0.f, live::Clock::now());
    }
    // The export audition an earlier test switched on.
    if (lib::export_audition_on()) (void)lib::set_export_audition(false);
    // The signal path's capture, held or closed by an earlier signal window.
    lib::set_signal_hold(false);
    lib::set_signal_path_open(false);
    lib::clear_signal_rings();
    // The output's settings as a fresh program's: each setter leaves an unchanged one alone.
    lib::set_output_device(std::nullopt);
    lib::set_interface_driver(0);
    lib::set_interface_name(std::nullopt);
    lib::set_low_latency(false);
    if (lib::dac_leakage() != 0) lib::set_dac_leakage(0);
    // The chip reset as a fresh program's is, waited for (a buffer of the engine's clock).
    if (lib::noise_locked_voices() != 0) {
      lib::reset_chip();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while ((lib::CONTROL.chip_reset.load() != 0 || lib::noise_locked_voices() != 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  deckwork::FontCache fonts_;
  deckwork::Ui ui_;
  ImVec2 size_;
  TestHost host_;
  std::unique_ptr<App> app_;
  std::unique_ptr<deckwork::PaintLog> log_, last_;
};

// Voice 1 with two clips back to back from tick 0 (its first clip and that clip placed again
// after it), the other voices empty; the starts of both.
inline std::array<uint32_t, 2> two_clips_back_to_back(Driver& d) {
  std::array<uint32_t, 2> starts{};
  lib::edit_song("Set up", [&](Song& s) {
    s.arrangement[1].clear();
    s.arrangement[2].clear();
    s.arrangement[0].resize(1);
    s.arrangement[0][0].start = 0;
    const uint32_t end = s.clip_end(s.arrangement[0][0]);
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, end, true));
    starts = {0, s.arrangement[0][1].start};
  });
  d.frames(2);
  return starts;
}

// The file waiting on the Import tab as the page read and probed it: its `info` the format,
// title and author, or the read's or the probe's refusal. None while no file waits there.
inline const pages::PendingImport* waiting_import(Driver& d) {
  const std::unique_ptr<pages::ImportPageState>& page = d.app().files.import_page;
  return page && page->pending ? &*page->pending : nullptr;
}

// Whether any voice's gate bit is set on the chip now.
inline bool any_voice_gated() {
  const auto regs = lib::sid_registers_now();
  for (std::size_t v = 0; v < 3; ++v)
    if (regs[7 * v + 4] & 1) return true;
  return false;
}

// With a window in front that keeps the keyboard: Ctrl+A, Delete and Backspace leave the song's
// clips and the history alone; with `playing_keys` also Space leaves the transport stopped and a
// held note key gates no voice and takes no live-keys voice.
inline void expect_song_keys_ignored(Driver& d, bool playing_keys = false) {
  const Song before = song_now();
  const std::vector<std::string> steps = history();
  d.key(SDLK_a, KMOD_LCTRL);
  d.key(SDLK_DELETE);
  d.key(SDLK_BACKSPACE);
  d.frames(2);
  EXPECT_EQ(song_now().arrangement, before.arrangement) << "no clip deleted behind the window";
  EXPECT_EQ(history(), steps);
  if (!playing_keys) return;
  d.key(SDLK_SPACE);
  d.frames(3);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  d.push_key_event(true, SDLK_z, 0);
  d.frames_for(150);
  EXPECT_FALSE(any_voice_gated()) << "no note sounds from the play-along";
  EXPECT_EQ(engine::CALLBACK_REQUESTS.keys_voices.load(), 0) << "the live keys took no voice";
  d.push_key_event(false, SDLK_z, 0);
  d.frames(2);
}

// With the window in front closed, the same keys reach the timeline again: Ctrl+A and Delete
// make one "Delete clips" step.
inline void expect_timeline_keys_delete_clips(Driver& d) {
  const std::size_t steps = history().size();
  d.click_at(d.app().timeline->timeline_rect.GetCenter());
  d.key(SDLK_a, KMOD_LCTRL);
  d.key(SDLK_DELETE);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Delete clips");
}

// Preferences opened with its key (unless open) on a section picked by its name in the window's
// column, the manual beside the pages switched off first (it names the rows too).
inline void open_preferences_section(Driver& d, const char* section) {
  if (d.app().windows.prefs_page > 3) d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_LE(d.app().windows.prefs_page, 3) << "Preferences open";
  d.frame();
  if (d.app().settings.settings_help) {
    d.click_at(d.app().windows.prefs_help_at);
    d.frames(2);
  }
  ASSERT_FALSE(d.app().settings.settings_help);
  ASSERT_TRUE(d.click_leftmost(section)) << section;
}

// What the shortcuts page does when the user puts the screen on key `slot` + 1.
inline void store_page(Driver& d, uint8_t slot) {
  pages::ShortcutsPageResult r;
  r.store = slot;
  apply_shortcuts_result(d.app(), r);
  d.frame();
}

// The page key `slot` + 1 (Ctrl+1 ... Ctrl+9).
inline void page_key(Driver& d, uint8_t slot) {
  d.key(SDLK_1 + slot, KMOD_LCTRL);
  d.frames(2);
}

// A double-click at `at` as the window system sends one: the pointer moves there, then two presses
// and releases, a frame each.
inline void double_click_at(Driver& d, ImVec2 at) {
  d.click_at(at);
  d.button(true, at);
  d.frame();
  d.button(false, at);
  d.frame();
}

// A press of `which` at `from`, the pointer moved to `to` in `steps` even steps a frame each, let
// go there, and a frame after.
inline void drag_between(Driver& d, ImVec2 from, ImVec2 to, uint8_t which = SDL_BUTTON_LEFT, int steps = 6) {
  d.move(from);
  d.frame();
  d.button(true, from, which);
  d.frame();
  for (int i = 1; i <= steps; ++i) {
    d.move(ImVec2(from.x + (to.x - from.x) * float(i) / float(steps),
                  from.y + (to.y - from.y) * float(i) / float(steps)));
    d.frame();
  }
  d.button(false, to, which);
  d.frames(2);
}

// A character typed as the window system sends it: the key down with its text in one frame, the
// key up in the next; a string a character at a time.
inline void type_key(Driver& d, char c) {
  d.push_key_event(true, SDL_Keycode(c));
  d.type(std::string(1, c));
  d.frame();
  d.push_key_event(false, SDL_Keycode(c));
  d.frame();
}
inline void type_keys(Driver& d, std::string_view s) {
  for (const char c : s) type_key(d, c);
}

// Ctrl held down, `k` pressed and let go with it, then Ctrl let go, and three frames.
inline void ctrl_key(Driver& d, SDL_Keycode k) {
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.key(k, KMOD_LCTRL);
  d.push_key_event(false, SDLK_LCTRL);
  d.frames(3);
}

// A double-click opens the field at `at` for typing; `text` is typed a character a frame, `each`
// looking at the song or setting after every one; then `end` (Enter, Escape, or 0 for a click beside the
// field at `away`) ends the editing.
inline void type_slowly(Driver& d, ImVec2 at, std::string_view text, SDL_Keycode end,
                        const std::function<void()>& each, ImVec2 away = {}) {
  d.frames(30);  // past the double-click time of any click before
  d.move(at);
  d.frame();
  double_click_at(d, at);
  d.frame();
  for (const char c : text) {
    d.type(std::string(1, c));
    d.frame();
    each();
  }
  if (end) {
    d.key(end);
  } else {
    d.click_at(away);
  }
  d.frames(2);
}

// The current window's top-left `size` as the X display shows it, written to `name`.png in the
// test program's picture folder: a success when something was drawn there (not one flat colour).
inline ::testing::AssertionResult shoot(const std::string& name, ImVec2 size) {
  const std::string root = morvane_testing::picture_path(name + "_root.png");
  const auto shot = deckwork::testing::shoot_window(int(size.x), int(size.y), root,
                                                    morvane_testing::picture_path(name + ".png"));
  std::filesystem::remove(root);
  if (!shot) return ::testing::AssertionFailure() << name << ": " << shot.error();
  for (size_t i = 4; i < shot->rgba.size(); i += 4)
    if (std::memcmp(&shot->rgba[i], &shot->rgba[0], 3) != 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ": the window shows one flat colour";
}

}  // namespace app::testing
