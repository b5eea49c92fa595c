// The real program with MORVANE_SILENT under the display the tests run on: the engine opens no
// device and says once that it runs on its own clock; a broken pipe does not end it.
#include <gtest/gtest.h>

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

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Silent, TheEngineRunsOnItsClockAndSaysSoOnce) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  const fs::path dir = fs::temp_directory_path() / ("morvane-silent-" + std::to_string(getpid()));
  fs::create_directories(dir / "morvane");
  const fs::path err = dir / "err.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("MORVANE_SILENT", "1", 1);
    setenv("MORVANE_NO_SPLASH", "1", 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execl(MORVANE_EXE, MORVANE_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string line = "audio: no device -- the engine on a clock of 1536 frames at 48000 Hz\n";
  // Waits (at most 30 s) for the line, then closes the window.
  for (int i = 0; i < 300 && read_file(err).find(line) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A broken pipe (a sound server gone from under its client) does not end the program.
  kill(pid, SIGPIPE);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  const pid_t ended = waitpid(pid, &status, WNOHANG);
  EXPECT_EQ(ended, 0) << "the program ended on SIGPIPE";
  if (ended == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  const std::string text = read_file(err);
  fs::remove_all(dir);
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line), text.rfind(line)) << text;
  // No other line of the audio output: no device was opened or tried.
  std::size_t audio_lines = 0;
  for (std::size_t at = text.find("audio"); at != std::string::npos; at = text.find("audio", at + 1))
    ++audio_lines;
  EXPECT_EQ(audio_lines, 1u) << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
}

}  // namespace
