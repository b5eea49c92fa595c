// For tests: a JACK server of the test's own on the dummy backend (no sound card), started by
// its name and stopped by its process id. Header only; the tests that include it link libjack.
#pragma once

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace jack_testing {

inline bool jackd_installed() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

// jackd -n NAME -r -d dummy at 48 kHz, periods of 256 frames and two playback ports; what it
// prints goes to a log of its own in the temporary folder.
class DummyServer {
 public:
  explicit DummyServer(std::string name) : name_(std::move(name)) {}
  ~DummyServer() { stop(); }
  DummyServer(const DummyServer&) = delete;
  DummyServer& operator=(const DummyServer&) = delete;

  // Starts the server; whether a client could open on it within 15 s (false when it ended).
  bool start() {
    if (pid_ > 0) return true;
    // jackd1 keeps its clients' metadata in the "default" folder of its shared-memory tree
    // whatever the server's name, and crashes removing a client when that folder is missing.
    std::error_code ec;
    std::filesystem::create_directories(shm_root() / "default", ec);
    log_ = std::filesystem::temp_directory_path() / ("morvane-jackd-" + name_ + ".log");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test process, even one killed before it could stop it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int null = open("/dev/null", O_RDONLY);
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(out, 1);
      dup2(out, 2);
      execlp("jackd", "jackd", "-n", name_.c_str(), "-r", "-d", "dummy", "-r", "48000", "-p", "256", "-C", "0",
             "-P", "2", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (ended()) return false;
      jack_status_t st{};
      jack_client_t* c =
          jack_client_open("probe", jack_options_t(JackNoStartServer | JackServerName), &st, name_.c_str());
      if (c) {
        jack_client_close(c);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    std::error_code ec;
    if (!log_.empty()) std::filesystem::remove(log_, ec);
    // A server that crashed leaves its folder behind; this one's name is the test's own.
    std::filesystem::remove_all(shm_root() / name_, ec);
  }
  // Whether the server process has ended (a crash included).
  bool ended() {
    int st = 0;
    if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  const std::string& name() const { return name_; }
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static std::filesystem::path shm_root() { return std::filesystem::path("/dev/shm") / ("jack-" + std::to_string(::getuid())); }

  std::string name_;
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

}  // namespace jack_testing
