// The real program under the test's display, driven with xdotool as a user drives it: File >
// Export... writes the .sid the probe writes for the same song, File > Import... brings a
// GoatTracker song in through the file window and the Import tab. Screenshots judge each step.
#include "sidcore/base/fixtures.h"

#include "deckwork/png.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morvane_testing::run_command;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string q(const std::string& s) { return "'" + s + "'"; }

// Starts `argv` with `set` added to the environment (an empty value unsets), its standard
// error going to `err`.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set, const fs::path& err) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (auto eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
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
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ready();
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The program's one window on the display, by its title.
class Window {
 public:
  explicit Window(fs::path dir) : dir_(std::move(dir)) {}
  bool find() {
    id_ = trimmed(run_command("xdotool search --name '^\\*?Morvane' 2>/dev/null | head -1"));
    if (id_.empty()) return false;
    std::istringstream g(run_command("xdotool getwindowgeometry --shell " + id_));
    for (std::string l; std::getline(g, l);) {
      if (l.starts_with("X=")) x_ = std::stoi(l.substr(2));
      if (l.starts_with("Y=")) y_ = std::stoi(l.substr(2));
      if (l.starts_with("WIDTH=")) w_ = std::stoi(l.substr(6));
      if (l.starts_with("HEIGHT=")) h_ = std::stoi(l.substr(7));
    }
    return w_ > 0;
  }
  std::string title() const { return trimmed(run_command("xdotool getwindowname " + id_ + " 2>/dev/null")); }
  // A click at a point of the window's own pixels: the pointer rests there first, as a hand's
  // does, then time for a few frames.
  void click(int x, int y) const {
    run_command("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(250ms);
    run_command("xdotool click 1");
    std::this_thread::sleep_for(600ms);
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
        std::this_thread::sleep_for(250ms);
      }
    }
    return last;
  }
  void type(const std::string& text) const {
    run_command("xdotool type --delay 15 " + q(text));
    std::this_thread::sleep_for(300ms);
  }
  void key(const std::string& k) const {
    run_command("xdotool key " + k);
    std::this_thread::sleep_for(600ms);
  }
  // The window's pixels now, kept as `name`.png in the test's folder for a look afterwards.
  std::optional<deckwork::Image> shot(const std::string& name) const {
    const fs::path file = dir_ / (name + ".png");
    int st = 0;
    run_command("import -window root -crop " + std::to_string(w_) + "x" + std::to_string(h_) + "+" +
                    std::to_string(x_) + "+" + std::to_string(y_) + " +repage png:" + q(file.string()),
                &st);
    if (st != 0) return std::nullopt;
    const std::string bytes = read_file(file);
    auto img = deckwork::decode_png({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!img) return std::nullopt;
    return std::move(*img);
  }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  fs::path dir_;
  std::string id_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

uint32_t pixel(const deckwork::Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0xFFFFFFFF;
  const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// How many pixels of a box differ between two shots.
int changed_in(const deckwork::Image& a, const deckwork::Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pixel(a, x, y) != pixel(b, x, y);
  return n;
}

uint8_t brightest(uint32_t rgb) { return uint8_t(std::max({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF})); }

// A PSID v2 header: the magic, its version, the data offset and the load, init and play
// addresses as the format documents them.
void expect_psid(const std::string& sid) {
  ASSERT_GE(sid.size(), 0x7Cu);
  EXPECT_EQ(sid.substr(0, 4), "PSID");
  const auto be16 = [&](size_t at) { return unsigned(uint8_t(sid[at])) << 8 | uint8_t(sid[at + 1]); };
  EXPECT_GE(be16(4), 2u);
  EXPECT_EQ(be16(6), 0x7Cu);
  const unsigned load = be16(8) ? be16(8) : unsigned(uint8_t(sid[0x7C])) | unsigned(uint8_t(sid[0x7D])) << 8;
  EXPECT_GE(load, 0x0200u);
  EXPECT_NE(be16(0x0A), 0u) << "an init address";
}

// Positions in the window's points at 1400 x 900 and the UI scale 1, where the frame paints
// them: the File menu and two of its rows, the file window's Name field, the Import page's
// button, the Export window's Export button and a point of voice 1's lane at bar 9.
constexpr int kFileMenu[] = {22, 11};
constexpr int kImportRow[] = {40, 104};
constexpr int kExportRow[] = {40, 170};
constexpr int kNameField[] = {995, 670};
constexpr int kImportButton[] = {40, 606};
constexpr int kExportButton[] = {407, 836};
constexpr int kVoice1AtBar9[] = {714, 153};

TEST(WindowFiles, AnExportWritesTheProbesSidAndAnImportBringsTheSongIn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (!morvane_testing::have_tool("xdotool") || !morvane_testing::have_tool("import"))
    GTEST_SKIP() << "needs xdotool and ImageMagick's import";
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "morvane_window_files_XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path out = dir / "out";
  fs::create_directories(dir / "morvane");
  fs::create_directories(out);
  // The export's folder is the one editor.txt names, never the fixture's own.
  std::ofstream(dir / "morvane" / "editor.txt") << "window 1400 900\nsave_dir " << out.string() << "\n";
  const pid_t pid = spawn({MORVANE_EXE},
                          {{"XDG_CONFIG_HOME", dir.string()}, {"HOME", dir.string()}, {"MORVANE_SILENT", "1"},
                           {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_VSYNC", ""}},
                          dir / "err.txt");
  ASSERT_GT(pid, 0);
  Window w(dir);
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; })) << read_file(dir / "err.txt");
  std::this_thread::sleep_for(1500ms);
  if (w.width() != 1400 || w.height() != 900) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    GTEST_SKIP() << "the window is " << w.width() << " x " << w.height() << ", not 1400 x 900";
  }
  const auto start = w.shot("1-start");
  ASSERT_TRUE(start);

  // The File menu drops down over the timeline's left edge.
  auto menu_open = [&](const deckwork::Image& i) { return changed_in(*start, i, 0, 30, 160, 230) > 2000; };
  // The import: File > Import..., the fixture's path typed into the file window, then Import.
  ASSERT_TRUE(w.click_until(kFileMenu[0], kFileMenu[1], "2-file-menu", menu_open));
  const auto picker = w.click_until(kImportRow[0], kImportRow[1], "2-file-window", [&](const deckwork::Image& i) {
    return changed_in(*start, i, 300, 200, 1100, 700) > 100000;
  });
  ASSERT_TRUE(picker);
  EXPECT_GT(changed_in(*start, *picker, 300, 200, 1100, 700), 100000) << "the file window covers the middle";
  w.click(kNameField[0], kNameField[1]);
  w.type(song.string());
  w.key("Return");
  const auto waiting = w.shot("3-import-tab");
  ASSERT_TRUE(waiting);
  // The song waits on the Import tab: the splash below the tabs gave way to the page.
  EXPECT_NE(pixel(*waiting, 700, 600), pixel(*start, 700, 600));
  // The default song's clips end at bar 2; the imported one's run on over bar 9.
  const auto imported = w.click_until(kImportButton[0], kImportButton[1], "4-imported", [](const deckwork::Image& i) {
    return brightest(pixel(i, kVoice1AtBar9[0], kVoice1AtBar9[1])) > 0x60;
  });
  ASSERT_TRUE(imported);
  const uint32_t before = pixel(*start, kVoice1AtBar9[0], kVoice1AtBar9[1]);
  const uint32_t after = pixel(*imported, kVoice1AtBar9[0], kVoice1AtBar9[1]);
  EXPECT_LT(brightest(before), 0x30) << "an empty lane at bar 9 before";
  EXPECT_GT(brightest(after), 0x60) << "a clip's header at bar 9 after";
  EXPECT_EQ(w.title(), "Morvane") << "an imported song has no file of its own yet";

  // The export: File > Export..., then Export, into the folder editor.txt gives.
  auto menu_over = [&](const deckwork::Image& i) { return changed_in(*imported, i, 0, 30, 160, 230) > 2000; };
  ASSERT_TRUE(w.click_until(kFileMenu[0], kFileMenu[1], "5-file-menu", menu_over));
  const auto window = w.click_until(kExportRow[0], kExportRow[1], "6-export-window", [&](const deckwork::Image& i) {
    return changed_in(*imported, i, 380, 60, 1000, 800) > 100000;
  });
  ASSERT_TRUE(window);
  const fs::path sid = out / "The Consultant.sid";
  for (int attempt = 0; attempt < 3 && !fs::exists(sid); ++attempt) {
    w.click(kExportButton[0], kExportButton[1]);
    wait_for([&] { return fs::exists(sid); }, 5s);
  }
  EXPECT_TRUE(fs::exists(sid)) << "no " << sid;
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(w.shot("7-exported"));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "err.txt");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"The Consultant.sid"}) << "no partial file beside it";
  // What the probe writes for the same song.
  const fs::path probe = dir / "probe.sid";
  int st = 0;
  const std::string said = run_command(std::string(MORVANE_PROBE) + " psid " + q(song.string()) + " " +
                                           q(probe.string()) + " 2>&1",
                                       &st);
  ASSERT_EQ(st, 0) << said;
  const std::string written = read_file(sid);
  expect_psid(written);
  EXPECT_EQ(written, read_file(probe)) << "the program's export and the probe's differ";
  if (!HasFailure()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  } else {
    std::cerr << "screenshots kept in " << dir << "\n";
  }
}

}  // namespace
