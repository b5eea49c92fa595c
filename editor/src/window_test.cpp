// The real program under the display the tests run on (xvfb-run in ./test.sh).
#include "deckwork/png.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  fs::path err;
};

// Starts `argv` with the environment changed by `set` (an empty value unsets), its
// standard error going to `err`.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set,
            const fs::path& err) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& [k, v] : set) {
    if (v.empty()) env.erase(k);
    else env[k] = v;
  }
  std::vector<std::string> flat;
  for (auto& [k, v] : env) flat.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  Child c;
  c.err = err;
  if (posix_spawn(&c.pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

int wait_status(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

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

struct Shot {
  deckwork::Image img;
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0xFFFFFFFF;
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

std::optional<Shot> screenshot(const fs::path& file) {
  const std::string cmd = "import -window root png:" + file.string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  const std::string bytes = read_file(file);
  auto img = deckwork::decode_png({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  if (!img) return std::nullopt;
  return Shot{std::move(*img)};
}

struct Box { int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; };

// The bounding box of the pixels of one colour.
Box box_of(const Shot& s, uint32_t rgb) {
  Box b;
  for (int y = 0; y < s.img.height; y += 1)
    for (int x = 0; x < s.img.width; x += 1)
      if (s.at(x, y) == rgb) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

uint8_t brightest(uint32_t rgb) {
  return uint8_t(std::max({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}));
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
  std::optional<Shot> shot, previous;
  Box splash;
  for (int i = 0; i < 120; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    previous = std::move(shot);
    shot = screenshot(dir.path() / "shot.png");
    if (!shot) continue;
    splash = box_of(*shot, kSplashBg);
    const bool settled = previous && previous->img.rgba == shot->img.rgba;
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
  if (shot->img.width < 1400 || shot->img.height < 900) GTEST_SKIP() << "the screen is too small";
  const std::string err = read_file(c.err);
  ASSERT_EQ(splash.x1 - splash.x0 + 1, 1400) << err;  // the middle panel spans the window's width
  const int x0 = splash.x0, x1 = splash.x1;
  // The window's top and bottom: the rows above and below the splash that still hold frame pixels.
  int top = splash.y0, bottom = splash.y1;
  while (top > 0 && shot->at(x0 + 1, top - 1) != 0x000000) --top;
  while (bottom + 1 < shot->img.height && shot->at(x0 + 1, bottom + 1) != 0x000000) ++bottom;
  EXPECT_EQ(bottom - top + 1, 900) << err;
  // The status bar: a band of its colour across the whole width at the foot.
  int bar_rows = 0;
  for (int y = bottom - 25; y <= bottom; ++y) {
    bool across = true;
    for (int x = x0 + 40; x <= x1; x += 37) across = across && shot->at(x, y) == kStatusBar;
    bar_rows += across;
  }
  EXPECT_GE(bar_rows, 15) << "no status bar along the foot";
  // The menu bar: text in the top 22 rows at the left, where "File" stands.
  bool menu_text = false;
  for (int y = top; y < top + 22; ++y)
    for (int x = x0; x < x0 + 40; ++x) menu_text = menu_text || brightest(shot->at(x, y)) >= 0xA0;
  EXPECT_TRUE(menu_text) << "no menu text at the top left";
  if (!title.empty()) {
    EXPECT_EQ(title, "Morvane\n");
  }
  EXPECT_EQ(err.find("gl:"), std::string::npos) << err;
  EXPECT_EQ(status, 0) << err;
}

// The output of a shell command, empty when it fails.
std::string command_output(const std::string& cmd, const fs::path& scratch) {
  const std::string full = cmd + " > " + scratch.string() + " 2>/dev/null";
  if (std::system(full.c_str()) != 0) return {};
  return read_file(scratch);
}

// The X window ids whose name is exactly `name`.
std::vector<unsigned long> windows_named(const std::string& name, const fs::path& scratch) {
  std::vector<unsigned long> out;
  std::istringstream in(command_output("xdotool search --name '^" + name + "$'", scratch));
  for (unsigned long id; in >> id;) out.push_back(id);
  return out;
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

// A transport detached at the last exit opens in a window of its own, "Morvane - Transport",
// sized to its row of nine buttons; its close button docks it back, and the next start finds it
// docked.
TEST(Window, TheDetachedTransportHasAWindowOfItsOwnThatDocksBackWhenClosed) {
  if (!gui_tools()) GTEST_SKIP() << "needs an X display, xdotool and ImageMagick import (./test.sh runs xvfb-run)";
  TempDir dir;
  const fs::path scratch = dir.path() / "out.txt";
  std::ofstream(dir.path() / "morvane" / "editor.txt") << "window 1400 900\ntransport_window 1\n";
  Child c = spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir.path().string()}, {"MORVANE_VSYNC", ""},
                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  std::vector<unsigned long> ids;
  for (int i = 0; i < 120 && ids.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ids = windows_named("Morvane - Transport", scratch);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string geometry;
  if (!ids.empty()) geometry = command_output("xdotool getwindowgeometry " + std::to_string(ids.front()), scratch);
  const fs::path shot = dir.path() / "transport.png";
  if (screenshot(shot)) keep_shot(shot, "transport_window.png");
  bool closed = false;
  if (!ids.empty() && ask_window_to_close(ids.front())) {
    for (int i = 0; i < 80 && !closed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      closed = windows_named("Morvane - Transport", scratch).empty();
    }
  }
  const bool main_still_open = !windows_named("Morvane", scratch).empty();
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
  const fs::path scratch = dir.path() / "out.txt";
  std::ofstream(dir.path() / "morvane" / "editor.txt") << "window 1400 900\n";
  Child c = spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir.path().string()}, {"MORVANE_VSYNC", ""},
                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}},
                  dir.path() / "err.txt");
  ASSERT_GT(c.pid, 0);
  std::vector<unsigned long> ids;
  for (int i = 0; i < 120 && ids.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ids = windows_named("Morvane", scratch);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto count_accent = [](const Shot& s) {
    int n = 0;
    for (int y = 0; y < s.img.height; ++y)
      for (int x = 0; x < s.img.width; ++x) n += s.at(x, y) == 0x2F6FB0;
    return n;
  };
  std::optional<Shot> before, after;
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

