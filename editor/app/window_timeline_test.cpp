// The real program under the test's display, driven with xdotool: a song opened, a clip dragged
// on the timeline with the pointer, the song saved with Ctrl+S and the saved file read back.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string trimmed(std::string t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

std::string sh(const std::string& cmd) { return trimmed(morvane_testing::run_command(cmd)); }

// The program with the environment changed by `set`; its standard error goes to `err`.
pid_t spawn_program(const std::map<std::string, std::string>& set, const fs::path& err) {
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
  std::vector<char*> envp;
  for (std::string& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = MORVANE_EXE;
  char* argv[] = {exe.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

// The program, ended at the end of the test whatever happens.
struct Running {
  pid_t pid = -1;
  ~Running() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
  }
};

TEST(WindowTimeline, AClipDraggedWithThePointerIsWhereTheSavedSongHasIt) {
  if (!std::getenv("DISPLAY") || !morvane_testing::have_tool("xdotool"))
    GTEST_SKIP() << "needs an X display and xdotool (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  if (!morvane_testing::have_tool("python3")) GTEST_SKIP() << "python3 reads the saved file";
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const fs::path song = cfg.root() / "drag.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  const auto first_start = [&] {
    return sh("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['arrangement'][0][0][0])\"");
  };
  ASSERT_EQ(first_start(), "0");

  // Where the window paints voice 1's first clip: the same App at the same size lays it out.
  ImRect clip;
  float px_per_tick = 0;
  {
    testing::Driver d(cfg.dir(), ImVec2(1400, 900));
    d.frames(3);
    timeline::TimelineState& s = *d.app().timeline;
    const ImVec2 lanes(s.timeline_rect.Min.x + s.lane.header_width,
                       s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
    for (const auto& c : s.shown_clips)
      if (c.key == clip_ref(0, 0)) clip = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes, c);
    px_per_tick = s.lane.px_per_tick;
  }
  ASSERT_GT(clip.GetWidth(), 8.0f);

  Running program;
  program.pid = spawn_program({{"XDG_CONFIG_HOME", cfg.root().string()}, {"MORVANE_SILENT", "1"},
                               {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_VSYNC", ""}},
                              cfg.root() / "err.txt");
  ASSERT_GT(program.pid, 0);
  const auto title = [] { return sh("xdotool search --name Morvane getwindowname %@ 2>/dev/null"); };
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane"; })) << title() << read_file(cfg.root() / "err.txt");
  const std::string wid = sh("xdotool search --name Morvane | head -1");
  // No window manager runs on the test's display: the window takes the focus itself.
  const auto xdo = [&](const std::string& args) {
    (void)sh("xdotool windowfocus --sync " + wid + " " + args + " 2>&1");
    std::this_thread::sleep_for(150ms);
  };
  int wx = 0, wy = 0;
  {
    std::istringstream g(sh("xdotool getwindowgeometry --shell " + wid));
    for (std::string line; std::getline(g, line);) {
      if (line.starts_with("X=")) wx = std::stoi(line.substr(2));
      if (line.starts_with("Y=")) wy = std::stoi(line.substr(2));
    }
  }

  // Open the song: Ctrl+O, Ctrl+L, its path typed over the folder shown, Enter.
  xdo("key ctrl+o");
  xdo("key ctrl+l");
  xdo("key ctrl+a");
  xdo("type --delay 5 '" + song.string() + "'");
  xdo("key Return");
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane - drag.morvane"; }, 10s)) << title();
  std::this_thread::sleep_for(300ms);

  // Press the clip, move it four beats (16 ticks) to the right, let go.
  const int ax = wx + int(clip.GetCenter().x), ay = wy + int(clip.GetCenter().y);
  const int dx = int(std::lround(16 * px_per_tick));
  xdo("mousemove " + std::to_string(ax) + " " + std::to_string(ay));
  xdo("mousedown 1");
  for (int k = 1; k <= 4; ++k) xdo("mousemove " + std::to_string(ax + dx * k / 4) + " " + std::to_string(ay));
  xdo("mouseup 1");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(wait_for([&] { return title() == "*Morvane - drag.morvane"; }, 5s)) << "the move is an edit: " << title();
  const fs::path shot = cfg.root() / "timeline.png";
  (void)sh("import -window root png:" + shot.string());
  // The screenshot stays in TMPDIR when asked for, to be looked at.
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

  // Ctrl+S writes the song where it came from; the file has the clip at tick 16.
  xdo("key ctrl+s");
  ASSERT_TRUE(wait_for([&] { return title() == "Morvane - drag.morvane"; }, 10s)) << title();
  EXPECT_EQ(first_start(), "16");
  EXPECT_EQ(sh("python3 -c \"import json; a = json.load(open('" + song.string() +
               "'))['arrangement']; print(len(a[0]), len(a[1]), len(a[2]))\""),
            "1 1 1")
      << "a move, not a copy";
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
}  // namespace app
