// The program at rest: the real `morvane` with the default song open and nothing moving, its
// process CPU (every thread) over 10 s, as a share of one core. Cases (the benchmark's argument):
// 0 no device (the engine on its own clock), 1 JACK's dummy server (started here under a name of
// this process's own), 2 and 3 the same with a song the packer refuses (reopened as the
// recovery copy an instance left), 4 no server at all and no silent switch (the supervisor
// retries the output and asks the system for its devices every second), 5 and 6 no device and
// JACK with the first clip picked by a click (xdotool moves the window to the screen's corner and
// clicks where the default layout puts it), measured once its pulse holds still, 7 JACK as in
// case 1 measured from 21 s after the start (case 1 from 4 s), 8 JACK with the first clip
// picked, measured as late, 9 and 10 no device and JACK with the refused song, measured as late.
// Needs a display (run under xvfb-run) and, for the JACK cases, jackd.
// BM_FirstSoundAfterQuiet: the delay from a sound asked for, after a second of silence, to its
// first sample at the output, in this process on JACK's dummy server (48 kHz, 256 frames), a
// JACK client of its own as the output device, a file preview's samples as the sound (heard from
// the first sample of its fade-in); over_100ms counts the sounds that came late.
#if defined(MORVANE_EXE)

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_listener_testing.h"
#include "audio/rtaudio_host.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/jack_server_testing.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"

namespace {

using namespace std::chrono_literals;

// A child process with the given environment added, its output thrown away.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child (a JACK server, or the program measured) ends with the benchmark, even one killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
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
  const bool jack = mode == 1 || mode == 3 || mode == 6 || mode == 7 || mode == 8 || mode == 10;
  const bool pick = mode == 5 || mode == 6 || mode == 8;
  const bool refused = mode == 2 || mode == 3 || mode == 9 || mode == 10;
  // Measured after a long quiet spell.
  const bool late = mode >= 7;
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
  if (refused) leave_refused_copy(config);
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
    const auto spawned = std::chrono::steady_clock::now();
    auto quiet_from = spawned;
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
      quiet_from = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(8s);
    }
    // Long quiet: 17 s since the start (or the click, should it sound).
    if (late) std::this_thread::sleep_until(std::max(spawned + 4s, quiet_from) + 17s);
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
BENCHMARK(BM_IdleProgram)->ArgName("case")->DenseRange(0, 10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Waits for a condition, at most `limit` (a bound on a wait, not a measurement).
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void BM_FirstSoundAfterQuiet(benchmark::State& state) {
  if (!jack_testing::jackd_installed()) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  signal(SIGPIPE, SIG_IGN);  // a client whose server timed it out is told so, not ended
  jack_testing::DummyServer server("morvane-first-" + std::to_string(getpid()));
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
  if (!server.start()) {
    state.SkipWithError("jackd did not start its dummy backend");
    return;
  }
  const std::string device = audio::testing::Listener::kName;
  audio::testing::Listener listener;
  if (!listener.open() || !wait_until([&] {
        auto l = audio::rtaudio_host("jack")->list();
        return l && std::any_of(l->begin(), l->end(), [&](const engine::DeviceInfo& d) { return d.name == device; });
      })) {
    state.SkipWithError("the output did not come up as a device");
    return;
  }
  lib::install_image_backend();
  lib::start_with_default_song();
  engine::CALLBACK_REQUESTS.restart = 1;
  engine::SUPERVISOR.output_device_name.put(device);
  engine::AudioHosts hosts;
  hosts.system = [] { return audio::rtaudio_host("jack"); };
  std::jthread supervisor([hosts](std::stop_token stop) {
    engine::supervise(hosts, engine::default_hooks(), engine::steady_pace(), stop);
  });
  std::vector<int16_t> tone(4800, 8192);
  std::vector<double> delays;
  for (auto _ : state) {
    state.PauseTiming();
    // A second of silence, the listener cleared.
    if (!wait_until([&] { return engine::CALLBACK_READOUTS.output_peak.load() == 0; }) || !listener.clear()) {
      state.SkipWithError("the stream did not go quiet");
      break;
    }
    std::this_thread::sleep_for(1s);
    state.ResumeTiming();
    engine::FILE_PREVIEW_QUEUE.push(tone.data(), tone.size());
    const auto asked = std::chrono::steady_clock::now();
    engine::CALLBACK_REQUESTS.file_preview = 1;
    if (!wait_until([&] { return listener.first() > 0; })) {
      state.SkipWithError("the preview was not heard");
      break;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(listener.first_at() - asked).count());
    state.PauseTiming();
    engine::CALLBACK_REQUESTS.file_preview = 2;
    wait_until([] { return engine::CALLBACK_REQUESTS.file_preview.load() == 0; });
    state.ResumeTiming();
  }
  supervisor.request_stop();
  engine::wake_supervisor();
  supervisor.join();
  engine::SUPERVISOR.output_device_name.put(std::nullopt);
  if (!delays.empty()) {
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2];
    state.counters["max_ms"] = delays.back();
    state.counters["min_ms"] = delays.front();
    state.counters["over_100ms"] =
        double(std::count_if(delays.begin(), delays.end(), [](double d) { return d > 100.0; }));
  }
}
BENCHMARK(BM_FirstSoundAfterQuiet)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif
