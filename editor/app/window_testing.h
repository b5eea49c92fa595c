// For tests of the real program under the test's display (xvfb-run in ./test.sh): the program
// started as a child with an environment of the test's own, its windows found by their titles
// with xdotool, shots of the screen decoded, and clicks repeated until a shot shows their effect.
#pragma once

#include "sidcore/base/fixtures.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"

#include "ui/config_folder_testing.h"

#include "deckwork/png.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

extern char** environ;

namespace app::window_testing {

namespace fs = std::filesystem;

using ui_testing::read_file;

// The text without the line ends and spaces a command's output ends with.
inline std::string trimmed(std::string t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

// A word for the shell, in single quotes.
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A shell command's output, trimmed.
inline std::string shell(const std::string& cmd) { return trimmed(morvane_testing::run_command(cmd)); }

// ---- The program as a child process ---------------------------------------------------------

struct Child {
  pid_t pid = -1;
  fs::path out, err;
};

// Starts `argv` with the environment changed by `set` (an empty value unsets). Standard input
// reads nothing; standard output goes to `out` (nowhere without one), standard error to `err`.
inline Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set,
                   const fs::path& err, const std::optional<fs::path>& out = std::nullopt) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (const auto eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : set) {
    if (v.empty()) env.erase(k);
    else env[k] = v;
  }
  std::vector<std::string> flat;
  for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (std::string& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (std::string& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  Child c;
  c.err = err;
  if (out) c.out = *out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out) posix_spawn_file_actions_addopen(&fa, 1, out->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&c.pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// The child's exit status once it has ended (128 + the signal that ended it); -1 for no child.
inline int wait_status(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Asks the child to end (SIGTERM, the window system's close) and waits at most `limit` for it;
// a child still there then is killed. Its exit status as wait_status gives it.
inline int end_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + limit;
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  return wait_status(pid);
}

// Waits (at most `limit`, looking every `step`) until `ready` holds; whether it did.
template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit = std::chrono::seconds(30),
              std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(step);
  }
  return ready();
}

// A child ended (killed) at the end of the scope, whatever the test did.
struct Running {
  pid_t pid = -1;
  Running() = default;
  explicit Running(pid_t p) : pid(p) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
  }
};

// ---- A window test's opening ------------------------------------------------------------------

// The config folder's editor.txt holds only the window's size: the program opens its window at
// w x h, the size a test's Driver lays the same App out at to find where things are drawn.
inline void set_window_size(const fs::path& config_dir, int w, int h) {
  std::ofstream(config_dir / "editor.txt") << "window " << w << " " << h << "\n";
}

// `song` written to `file` as the program saves it; the error, none when it is written.
inline std::optional<std::string> write_song_file(const fs::path& file, const Song& song) {
  if (auto ok = lib::write_via_tmp(file, lib::song_json(song, std::nullopt, std::nullopt)); !ok) return ok.error();
  return std::nullopt;
}

// The rect a view listed under `name` in its last frame (its list of (name, rect) pairs, as the
// instrument page's LANES panel and pickers keep), copied out; none when it drew none.
template <class Rects>
auto named_rect(const Rects& rects, std::string_view name)
    -> std::optional<std::decay_t<decltype(rects.begin()->second)>> {
  for (const auto& [n, r] : rects)
    if (n == name) return r;
  return std::nullopt;
}

// ---- Windows and shots ------------------------------------------------------------------------

// The title of the program's window (the one window on the test's display named after it), or
// empty while there is none.
inline std::string window_title() { return shell("xdotool search --name Morvane getwindowname %@ 2>/dev/null"); }

// The X window ids whose name is exactly `name`.
inline std::vector<unsigned long> windows_named(const std::string& name) {
  std::vector<unsigned long> out;
  std::istringstream in(morvane_testing::run_command("xdotool search --name '^" + name + "$' 2>/dev/null"));
  for (unsigned long id; in >> id;) out.push_back(id);
  return out;
}

// A pixel as 0xRRGGBB; white outside the picture.
inline uint32_t pixel(const deckwork::Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0xFFFFFFFF;
  const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

inline uint8_t brightest(uint32_t rgb) { return uint8_t(std::max({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF})); }

// How many pixels of a box differ between two shots.
inline int changed_in(const deckwork::Image& a, const deckwork::Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pixel(a, x, y) != pixel(b, x, y);
  return n;
}

// A PNG file's picture; none when it cannot be read.
inline std::optional<deckwork::Image> read_png(const fs::path& file) {
  const std::string bytes = read_file(file);
  auto img = deckwork::decode_png({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  if (!img) return std::nullopt;
  return std::move(*img);
}

// The whole screen now, written to `file`; none when no shot could be taken.
inline std::optional<deckwork::Image> screenshot(const fs::path& file) {
  int st = 0;
  morvane_testing::run_command("import -window root png:" + quoted(file.string()) + " 2>/dev/null", &st);
  if (st != 0) return std::nullopt;
  return read_png(file);
}

// X window `id`'s own pixels now, written to `file`; none when no shot could be taken.
inline std::optional<deckwork::Image> window_shot(const std::string& id, const fs::path& file) {
  int st = 0;
  morvane_testing::run_command("import -window " + id + " png:" + quoted(file.string()) + " 2>/dev/null", &st);
  if (st != 0) return std::nullopt;
  return read_png(file);
}

// Shots from `shoot` until two in a row, `step` apart, are the same picture and not all of one
// colour: the window has drawn and stands still (a loaded machine draws the first frames late).
// The last shot when none settles in `limit`.
template <class Shoot>
std::optional<deckwork::Image> settled_shot(Shoot shoot, std::chrono::milliseconds limit = std::chrono::seconds(15),
                                            std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
  const auto plain = [](const deckwork::Image& i) {
    const uint32_t first = pixel(i, 0, 0);
    for (int y = 0; y < i.height; y += 4)
      for (int x = 0; x < i.width; x += 4)
        if (pixel(i, x, y) != first) return false;
    return true;
  };
  std::optional<deckwork::Image> last;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::optional<deckwork::Image> now = shoot();
    if (now && last && now->width == last->width && now->height == last->height && !plain(*now) &&
        changed_in(*now, *last, 0, 0, now->width, now->height) == 0)
      return now;
    last = std::move(now);
    std::this_thread::sleep_for(step);
  }
  return last;
}

// The program's one main window on the display, by its title, driven as a hand drives it.
// Why the real program's window cannot be driven here (no X display or xdotool, no ImageMagick
// import, or, where the saved file is read, no python3); none when it can.
inline std::optional<std::string> window_test_unmet(bool reads_saved_file) {
  if (!std::getenv("DISPLAY") || !morvane_testing::have_tool("xdotool"))
    return "needs an X display and xdotool (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) return "ImageMagick import is not installed";
  if (reads_saved_file && !morvane_testing::have_tool("python3")) return "python3 reads the saved file";
  return std::nullopt;
}

#ifdef MORVANE_EXE
// Starts argv as spawn does. The test display's X server, on a loaded machine, now and then
// refuses a new client: the program then says it found no display and ends at once, and is
// started once more. The child is looked at without being reaped, so that a test still reads
// the status of a program that ended for its own reasons.
inline Child spawn_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set,
                           const fs::path& err, const std::optional<fs::path>& out = std::nullopt) {
  Child c = spawn(argv, set, err, out);
  if (c.pid <= 0) return c;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == c.pid) {
      if (read_file(err).find("no display to open the window on (only the") == std::string::npos) return c;
      (void)wait_status(c.pid);
      return spawn(argv, set, err, out);
    }
    if (!shell("xdotool search --pid " + std::to_string(c.pid) + " 2>/dev/null").empty()) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return c;
}

// The real program, silent and without its splash, on the config folder under `root`; its
// standard error goes to root/err.txt.
inline pid_t start_program(const fs::path& root) {
  return spawn_program({MORVANE_EXE}, {{"XDG_CONFIG_HOME", root.string()}, {"MORVANE_SILENT", "1"},
                                       {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_VSYNC", ""}},
                       root / "err.txt")
      .pid;
}
#endif

class ProgramWindow {
 public:
  // Shots go to `dir`.
  explicit ProgramWindow(fs::path dir) : dir_(std::move(dir)) {}
  // Finds the window and its place on the screen; whether it is there.
  bool find() {
    id_ = trimmed(morvane_testing::run_command("xdotool search --name '^\\*?Morvane' 2>/dev/null | head -1"));
    if (id_.empty()) return false;
    std::istringstream g(morvane_testing::run_command("xdotool getwindowgeometry --shell " + id_));
    for (std::string l; std::getline(g, l);) {
      if (l.starts_with("X=")) x_ = std::stoi(l.substr(2));
      if (l.starts_with("Y=")) y_ = std::stoi(l.substr(2));
      if (l.starts_with("WIDTH=")) w_ = std::stoi(l.substr(6));
      if (l.starts_with("HEIGHT=")) h_ = std::stoi(l.substr(7));
    }
    return w_ > 0;
  }
  const std::string& id() const { return id_; }
  std::string title() const { return shell("xdotool getwindowname " + id_ + " 2>/dev/null"); }
  // A click at a point of the window's own pixels: the pointer rests there first, as a hand's
  // does, then time for a few frames.
  void click(int x, int y) const {
    morvane_testing::run_command("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    morvane_testing::run_command("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  // Clicks until `done` holds of a shot (a busy machine may drop a click's frame), at most 3 times.
  template <class F>
  std::optional<deckwork::Image> click_until(int x, int y, const std::string& name, F done) const {
    std::optional<deckwork::Image> last;
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(x, y);
      for (int i = 0; i < 20; ++i) {
        last = shot(name);
        if (last && done(*last)) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
    return last;
  }
  void type(const std::string& text) const {
    morvane_testing::run_command("xdotool type --delay 15 " + quoted(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  void key(const std::string& k) const {
    morvane_testing::run_command("xdotool key " + k);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  // The window's pixels now, kept as `name`.png in the shots' folder for a look afterwards.
  std::optional<deckwork::Image> shot(const std::string& name) const {
    const fs::path file = dir_ / (name + ".png");
    int st = 0;
    morvane_testing::run_command("import -window root -crop " + std::to_string(w_) + "x" + std::to_string(h_) + "+" +
                                     std::to_string(x_) + "+" + std::to_string(y_) + " +repage png:" +
                                     quoted(file.string()),
                                 &st);
    if (st != 0) return std::nullopt;
    return read_png(file);
  }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  fs::path dir_;
  std::string id_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};


// `song` opened in the program's window as a hand opens it: the pointer over the window, Ctrl+O,
// Ctrl+L, its path typed over the folder shown, Enter. The title when it does not come to name
// the song in 10 s; none when it does.
inline std::optional<std::string> open_song(const ProgramWindow& w, const fs::path& song) {
  (void)shell("xdotool mousemove --window " + w.id() + " 700 300");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  for (const char* k : {"ctrl+o", "ctrl+l", "ctrl+a"}) w.key(k);
  w.type(song.string());
  w.key("Return");
  const std::string want = "Morvane - " + song.filename().string();
  if (wait_for([&] { return w.title() == want; }, std::chrono::seconds(10))) return std::nullopt;
  return "the title is \"" + w.title() + "\", not \"" + want + "\"";
}

#ifdef MORVANE_EXE
// The real program started on the config folder under `root` (`program` ends it) and its window
// found in `w` once it shows the new song; what went wrong, none when it is there.
inline std::optional<std::string> start_and_find(const fs::path& root, Running& program, ProgramWindow& w) {
  program.pid = start_program(root);
  if (program.pid <= 0) return "the program did not start";
  if (wait_for([&] { return w.find() && w.title() == "Morvane"; }, std::chrono::seconds(20),
               std::chrono::milliseconds(100)))
    return std::nullopt;
  return "no window titled Morvane; its standard error:\n" + read_file(root / "err.txt");
}
#endif

}  // namespace app::window_testing
