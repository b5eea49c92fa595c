// The real program under the display the tests run on (xvfb-run in ./test.sh).
#include "app/window_testing.h"
#include "live/midi_input.h"
#include "window_main.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace app::window_testing;

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("morvane-win-" + std::to_string(getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(path_ / "morvane");
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

TEST(Window, WithoutADisplayOneLineAndStatusOne) {
  TempDir dir;
  Child c = spawn({MORVANE_EXE}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
                                  {"XDG_CONFIG_HOME", dir.path().string()}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(wait_status(c.pid), 1);
  const std::string err = read_file(c.err);
  EXPECT_EQ(err, "SDL: no display to open the window on (DISPLAY is not set)\n");
}

struct Box { int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; };

// The bounding box of the pixels of one colour.
Box box_of(const deckwork::Image& s, uint32_t rgb) {
  Box b;
  for (int y = 0; y < s.height; y += 1)
    for (int x = 0; x < s.width; x += 1)
      if (pixel(s, x, y) == rgb) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The window of the real program: titled "Morvane", at the size editor.txt asks for, showing the
// main window's frame: the menu bar with its four menus on top, the status bar along the foot and
// the splash in the middle panel while no tab is open.
TEST(Window, TheTitleIsMorvaneAndTheScreenShowsTheFrame) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  TempDir dir;
  std::ofstream(dir.path() / "morvane" / "editor.txt") << "window 1400 900\n";
  Child c = spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir.path().string()}, {"MORVANE_VSYNC", ""},
                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  constexpr uint32_t kSplashBg = 0x6C5EB5, kStatusBar = 0x1D1D1D;
  std::optional<deckwork::Image> shot, previous;
  Box splash;
  for (int i = 0; i < 120; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    previous = std::move(shot);
    shot = screenshot(dir.path() / "shot.png");
    if (!shot) continue;
    splash = box_of(*shot, kSplashBg);
    const bool settled = previous && previous->rgba == shot->rgba;
    if (splash.x1 - splash.x0 + 1 == 1400 && settled) break;
  }
  std::string title;
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    const fs::path t = dir.path() / "title.txt";
    const std::string cmd = "xdotool search --name Morvane getwindowname %@ > " + t.string() + " 2>/dev/null";
    (void)std::system(cmd.c_str());
    title = read_file(t);
  }
  kill(c.pid, SIGTERM);  // SDL turns it into a request to close the window
  const int status = wait_status(c.pid);
  ASSERT_TRUE(shot.has_value()) << "no screenshot could be taken";
  if (shot->width < 1400 || shot->height < 900) GTEST_SKIP() << "the screen is too small";
  const std::string err = read_file(c.err);
  ASSERT_EQ(splash.x1 - splash.x0 + 1, 1400) << err;  // the middle panel spans the window's width
  const int x0 = splash.x0, x1 = splash.x1;
  // The window's top and bottom: the rows above and below the splash that still hold frame pixels.
  int top = splash.y0, bottom = splash.y1;
  while (top > 0 && pixel(*shot, x0 + 1, top - 1) != 0x000000) --top;
  while (bottom + 1 < shot->height && pixel(*shot, x0 + 1, bottom + 1) != 0x000000) ++bottom;
  EXPECT_EQ(bottom - top + 1, 900) << err;
  // The status bar: a band of its colour across the whole width at the foot.
  int bar_rows = 0;
  for (int y = bottom - 25; y <= bottom; ++y) {
    bool across = true;
    for (int x = x0 + 40; x <= x1; x += 37) across = across && pixel(*shot, x, y) == kStatusBar;
    bar_rows += across;
  }
  EXPECT_GE(bar_rows, 15) << "no status bar along the foot";
  // The menu bar: text in the top 22 rows at the left, where "File" stands.
  bool menu_text = false;
  for (int y = top; y < top + 22; ++y)
    for (int x = x0; x < x0 + 40; ++x) menu_text = menu_text || brightest(pixel(*shot, x, y)) >= 0xA0;
  EXPECT_TRUE(menu_text) << "no menu text at the top left";
  if (!title.empty()) {
    EXPECT_EQ(title, "Morvane\n");
  }
  EXPECT_EQ(err.find("gl:"), std::string::npos) << err;
  EXPECT_EQ(status, 0) << err;
}

// The output of a shell command, empty when it fails.
std::string command_output(const std::string& cmd) {
  int st = 0;
  std::string out = morvane_testing::run_command(cmd + " 2>/dev/null", &st);
  return st == 0 ? out : std::string();
}

// What the window manager's close button sends: WM_DELETE_WINDOW, as a client message.
bool ask_window_to_close(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, id, False, NoEventMask, &e) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

// A screenshot kept for a look by hand when MORVANE_SHOTS names a folder.
void keep_shot(const fs::path& shot, const std::string& name) {
  if (const char* dir = std::getenv("MORVANE_SHOTS")) {
    std::error_code ec;
    fs::copy_file(shot, fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
  }
}

bool gui_tools() {
  return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null 2>&1") == 0 &&
         std::system("command -v import >/dev/null 2>&1") == 0;
}

// SDL wakes its waiting loop with a message to one of the program's windows; one closed in
// between makes the message fail. With the program's guard that failure is passed over (Xlib's
// own handler would end the program), and any other error still reaches the handler before.
TEST(Window, AMessageToAWindowThatIsGoneIsPassedOverAndOtherErrorsAreNot) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (./test.sh runs xvfb-run)";
  static int seen = 0;
  static int last = 0;
  XSetErrorHandler([](Display*, XErrorEvent* e) {
    ++seen;
    last = e->error_code;
    return 0;
  });
  app::guard_x_errors();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XSync(d, False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gone;
  e.xclient.format = 32;
  XSendEvent(d, gone, False, NoEventMask, &e);
  XSync(d, False);
  EXPECT_EQ(seen, 0) << "the failed message is passed over";
  XMapWindow(d, gone);
  XSync(d, False);
  EXPECT_EQ(seen, 1) << "another request on the gone window still fails to the handler before";
  EXPECT_EQ(last, BadWindow);
  XCloseDisplay(d);
  XSetErrorHandler(nullptr);
}

// A transport detached at the last exit opens in a window of its own, "Morvane - Transport",
// sized to its row of nine buttons; its close button docks it back, and the next start finds it
// docked.
TEST(Window, TheDetachedTransportHasAWindowOfItsOwnThatDocksBackWhenClosed) {
  if (!gui_tools()) GTEST_SKIP() << "needs an X display, xdotool and ImageMagick import (./test.sh runs xvfb-run)";
  TempDir dir;
  std::ofstream(dir.path() / "morvane" / "editor.txt") << "window 1400 900\ntransport_window 1\n";
  Child c = spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir.path().string()}, {"MORVANE_VSYNC", ""},
                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  std::vector<unsigned long> ids;
  for (int i = 0; i < 120 && ids.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ids = windows_named("Morvane - Transport");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string geometry;
  if (!ids.empty()) geometry = command_output("xdotool getwindowgeometry " + std::to_string(ids.front()));
  const fs::path shot = dir.path() / "transport.png";
  if (screenshot(shot)) keep_shot(shot, "transport_window.png");
  bool closed = false;
  if (!ids.empty() && ask_window_to_close(ids.front())) {
    for (int i = 0; i < 80 && !closed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      closed = windows_named("Morvane - Transport").empty();
    }
  }
  const bool main_still_open = !windows_named("Morvane").empty();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(c.pid, SIGTERM);
  const int status = wait_status(c.pid);
  const std::string err = read_file(c.err);
  ASSERT_EQ(ids.size(), 1u) << err;
  // Nine buttons of 28 points with their gaps (285), a 6-point margin and 6 more each way.
  EXPECT_NE(geometry.find("Geometry: 297x40"), std::string::npos) << geometry;
  EXPECT_TRUE(closed) << "the transport window stayed after its close request\n" << err;
  EXPECT_TRUE(main_still_open);
  EXPECT_EQ(status, 0) << err;
  const std::string settings = read_file(dir.path() / "morvane" / "editor.txt");
  EXPECT_EQ(settings.find("transport_window"), std::string::npos) << settings;
}

// With the lens switched on (Shift+F12), resting the pointer on the toolbar draws callouts in
// the lens's accent blue where none were.
TEST(Window, TheHelpLensLabelsWhatIsUnderThePointer) {
  if (!gui_tools()) GTEST_SKIP() << "needs an X display, xdotool and ImageMagick import (./test.sh runs xvfb-run)";
  TempDir dir;
  std::ofstream(dir.path() / "morvane" / "editor.txt") << "window 1400 900\n";
  Child c = spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir.path().string()}, {"MORVANE_VSYNC", ""},
                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  std::vector<unsigned long> ids;
  for (int i = 0; i < 120 && ids.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ids = windows_named("Morvane");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto count_accent = [](const deckwork::Image& s) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) n += pixel(s, x, y) == 0x2F6FB0;
    return n;
  };
  std::optional<deckwork::Image> before, after;
  if (!ids.empty()) {
    const std::string w = std::to_string(ids.front());
    // The pointer on the toolbar row, over the snap switch's part of it.
    (void)std::system(("xdotool mousemove --window " + w + " 700 40 >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    before = screenshot(dir.path() / "before.png");
    (void)std::system(("xdotool key --window " + w + " shift+F12 >/dev/null 2>&1").c_str());
    (void)std::system(("xdotool mousemove --window " + w + " 702 41 >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    after = screenshot(dir.path() / "lens.png");
    keep_shot(dir.path() / "lens.png", "help_lens.png");
  }
  kill(c.pid, SIGTERM);
  const int status = wait_status(c.pid);
  const std::string err = read_file(c.err);
  ASSERT_FALSE(ids.empty()) << err;
  ASSERT_TRUE(before && after) << "no screenshot could be taken";
  EXPECT_GT(count_accent(*after), count_accent(*before) + 100) << "no callout was drawn";
  EXPECT_EQ(status, 0) << err;
}

}  // namespace


// The MIDI callback raises live::MIDI_NOTE_WAITING for a note the UI must start; the frame
// pacer's input check has to see that very flag, or a waiting note sleeps through the frame.
TEST(Window, AMidiNoteWaitingForTheUiEndsTheFramesWait) {
  live::MIDI_NOTE_WAITING = true;
  EXPECT_TRUE(app::frame_input_waiting());
  live::MIDI_NOTE_WAITING = false;
  EXPECT_FALSE(app::frame_input_waiting());
}
