// The application shell's speed: the real program from its start to the first frame of the main
// window (default song loaded, engine started), the CPU of one frame of the App idle and with the
// largest fixture song open, and the idle program's share of a core over 10 s. The window ones
// need a display (run under xvfb-run).
#if MORVANE_WITH_GUI

#include "app/app.h"

#include "sidcore/files/json_write.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_open.h"

#include "deckwork/shell.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The program beside this benchmark program (both are built into the build folder's top).
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path() / "morvane"; }

// A configuration folder of its own, so that no user's settings or recovery copies take part.
fs::path bench_config() {
  const fs::path p = fs::temp_directory_path() / ("morvane-bench-" + std::to_string(::getpid()));
  fs::create_directories(p / "morvane");
  return p;
}

// Starts the program with standard error on a pipe; returns its pid and the pipe's read end.
std::pair<pid_t, int> start_program(const fs::path& config, bool debug) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("XDG_CONFIG_HOME=" + config.string());
  env.push_back("MORVANE_SILENT=1");
  env.push_back("MORVANE_NO_SPLASH=1");
  if (debug) env.push_back("MV_DEBUG=1");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = program().string();
  char* argv[] = {exe.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  return {pid, fds[0]};
}

void stop_program(pid_t pid, int fd) {
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  close(fd);
}

// Reads standard error until `text` arrives (or the pipe ends); whether it did.
bool read_until(int fd, const std::string& text) {
  std::string got;
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, size_t(n));
    if (got.find(text) != std::string::npos) return true;
  }
}

// Process start to the first frame presented: the window, App::create with the default song and
// the engine's start, and the first frame, as a user starts the program.
void BM_AppStartToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const fs::path config = bench_config();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto [pid, fd] = start_program(config, true);
    if (pid <= 0 || !read_until(fd, "frame: first presented")) {
      state.SkipWithError("the program did not present a frame");
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    stop_program(pid, fd);
  }
  fs::remove_all(config);
}
BENCHMARK(BM_AppStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The App's own window for the frame benchmarks: the real shell and one App for the process
// (the engine starts once).
class AppWindow {
 public:
  class Host final : public app::WindowHost {
   public:
    explicit Host(deckwork::Shell& s) : shell(s) {}
    void set_title(const std::string&) override {}
    bool close_requested() const override { return false; }
    void cancel_close() override {}
    void close() override {}
    ImTextureID create_texture(const deckwork::Image& i, bool n) override { return shell.create_texture(i, n); }
    deckwork::Shell& shell;
  };
  static AppWindow* get() {
    static AppWindow* w = [] {
      deckwork::ShellOptions o;
      o.vsync = false;
      auto shell = deckwork::Shell::open(o);
      if (!shell) return static_cast<AppWindow*>(nullptr);
      lib::install_image_backend();
      lib::set_silent(true);
      return new AppWindow(std::move(*shell));
    }();
    return w;
  }
  void frame() {
    shell_->pump_events();
    shell_->begin_frame();
    app_->frame(shell_->ui(), host_);
    shell_->end_frame();
  }
  app::App& app() { return *app_; }

 private:
  explicit AppWindow(std::unique_ptr<deckwork::Shell> s) : shell_(std::move(s)), host_(*shell_) {
    app::App::Options o;
    o.splash = false;
    app_ = app::App::create(o);
  }
  std::unique_ptr<deckwork::Shell> shell_;
  Host host_;
  std::unique_ptr<app::App> app_;
};

// The largest song among the fixtures as converted (most project text).
std::optional<Song> largest_fixture_song() {
  const fs::path root = MORVANE_FIXTURES;
  std::optional<Song> best;
  size_t best_size = 0;
  std::error_code ec;
  for (const char* dir : {"goattracker", "goattracker-old", "sf2", "swm", "midi"}) {
    for (const auto& e : fs::directory_iterator(root / dir, ec)) {
      std::ifstream f(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      auto converted = import::import_song(bytes, import::ImportOptions{});
      if (!converted) continue;
      std::string text;
      json::write_compact(text, converted->project);
      if (text.size() <= best_size) continue;
      auto song = lib::song_of_project_text(text);
      if (!song) continue;
      best_size = text.size();
      best = std::move(*song);
    }
  }
  return best;
}

void app_frame_cpu(benchmark::State& state, bool largest) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  AppWindow* w = AppWindow::get();
  if (!w) {
    state.SkipWithError("the window did not open");
    return;
  }
  if (largest) {
    auto song = largest_fixture_song();
    if (!song) {
      state.SkipWithError("no fixture song converted (../shared/fixtures missing?)");
      return;
    }
    lib::install_new(std::move(*song), "Load");
  } else {
    lib::start_with_default_song();
  }
  for (int i = 0; i < 10; ++i) w->frame();  // fonts baked, caches warm
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    w->frame();
    state.SetIterationTime(cpu_seconds() - c0);
  }
}
void BM_AppIdleFrameCpu(benchmark::State& state) { app_frame_cpu(state, false); }
void BM_AppFrameLargestFixtureSongCpu(benchmark::State& state) { app_frame_cpu(state, true); }
BENCHMARK(BM_AppIdleFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK(BM_AppFrameLargestFixtureSongCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

// utime + stime of a process, in seconds (/proc/PID/stat).
double process_cpu(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && in >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// The idle program, started as a user starts it, over 10 s: its share of one core (all its
// threads: the frame loop, the engine on its own clock, the workers).
void BM_AppIdleProgramCoreShare(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const fs::path config = bench_config();
  for (auto _ : state) {
    auto [pid, fd] = start_program(config, true);
    if (pid <= 0 || !read_until(fd, "frame: first presented")) {
      state.SkipWithError("the program did not present a frame");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up work settles
    const double c0 = process_cpu(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = process_cpu(pid) - c0;
    state.counters["core_share_percent"] = used / 10.0 * 100.0;
    state.SetIterationTime(used);
    stop_program(pid, fd);
  }
  fs::remove_all(config);
}
BENCHMARK(BM_AppIdleProgramCoreShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

#endif
