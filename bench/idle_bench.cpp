// The program at rest: the real `morvane` with the default song open and nothing moving, its
// process CPU (every thread) over 10 s, as a share of one core. Cases (the benchmark's argument):
// 0 no device (the engine on its own clock), 1 JACK's dummy server (started here under a name of
// this process's own), 2 and 3 the same with a song the packer refuses (reopened as the
// recovery copy an instance left), 4 no server at all and no silent switch (the supervisor
// retries the output and asks the system for its devices every second), 5 and 6 no device and
// JACK with the first clip picked by a click (xdotool moves the window to the screen's corner and
// clicks where the default layout puts it), measured once its pulse holds still.
// Needs a display (run under xvfb-run) and, for the JACK cases, jackd.
#if defined(MORVANE_EXE)

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sidcore/store/lib.h"

namespace {

using namespace std::chrono_literals;

// A child process with the given environment added, its output thrown away.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// SIGTERM, so that a JACK server takes itself out of the system's list of servers (jackd1 keeps
// eight: one killed outright holds its place, and later servers refuse to start).
void end(pid_t pid, int sig = SIGKILL) {
  if (pid <= 0) return;
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The process's user and system CPU so far, in seconds (all its threads).
double cpu_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A song the packer refuses, as the recovery copy of an instance that is gone: voice 1's clip so
// far on that its order list outgrows what the player holds.
void leave_refused_copy(const std::filesystem::path& config) {
  Song far = lib::default_song();
  far.arrangement[0][0].start = 64960;
  const std::filesystem::path folder = config / "morvane" / "recover";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "1-1.morvane") << lib::song_json(far, std::nullopt, std::nullopt);
}

void BM_IdleProgram(benchmark::State& state) {
  const int64_t mode = state.range(0);
  const bool jack = mode == 1 || mode == 3 || mode == 6;
  const bool pick = mode == 5 || mode == 6;
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (jack && std::system("command -v jackd >/dev/null 2>&1") != 0) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  if (pick && std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    state.SkipWithError("xdotool is not installed");
    return;
  }
  const std::string server = "morvane-idle-" + std::to_string(getpid());
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("morvane-idle-" + std::to_string(getpid()));
  std::filesystem::create_directories(config);
  if (mode == 2 || mode == 3) leave_refused_copy(config);
  std::vector<std::pair<std::string, std::string>> env{
      {"XDG_CONFIG_HOME", config.string()}, {"MORVANE_NO_SPLASH", "1"}};
  pid_t server_pid = -1;
  if (jack) {
    server_pid = spawn({"jackd", "-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "256"}, {});
    std::this_thread::sleep_for(1500ms);
    if (waitpid(server_pid, nullptr, WNOHANG) != 0) {
      state.SkipWithError("jackd did not start its dummy backend");
      return;
    }
    env.push_back({"JACK_DEFAULT_SERVER", server});
    env.push_back({"JACK_NO_START_SERVER", "1"});
  } else if (mode == 4) {
    env.push_back({"JACK_DEFAULT_SERVER", server});  // a server that does not run
    env.push_back({"JACK_NO_START_SERVER", "1"});
  } else {
    env.push_back({"MORVANE_SILENT", "1"});
  }
  for (auto _ : state) {
    const pid_t program = spawn({MORVANE_EXE}, env);
    std::this_thread::sleep_for(4s);  // start-up and the first frames
    if (pick) {
      // The first clip of voice 1 in the default layout, then the pointer off the timeline;
      // the pulse of the pick holds still some seconds after that.
      const std::string at = "xdotool search --sync --pid " + std::to_string(program) +
                             " --name Morvane windowmove 0 0 sleep 0.5 mousemove 209 174 click 1 sleep 0.3 "
                             "mousemove 1000 900 >/dev/null 2>&1";
      if (std::system(at.c_str()) != 0) {
        end(program);
        state.SkipWithError("xdotool could not click the window");
        break;
      }
      std::this_thread::sleep_for(8s);
    }
    const double from = cpu_of(program);
    std::this_thread::sleep_for(10s);
    const double to = cpu_of(program);
    end(program);
    if (from < 0 || to < 0) {
      state.SkipWithError("the program ended before it was measured");
      break;
    }
    state.counters["core_percent"] = 100.0 * (to - from) / 10.0;
  }
  end(server_pid, SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
}
BENCHMARK(BM_IdleProgram)->ArgName("case")->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

#endif
