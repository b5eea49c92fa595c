// The real program with a MIDI keyboard plugged in that plays nothing: a JACK dummy server of the
// test's own and a JACK client whose MIDI output port the program listens to. The frames painted
// come from the program's MV_DEBUG lines ("frame: N painted, the last at T s", T on the steady
// clock this test reads too). Skipped, saying why, only without a display or where jackd cannot
// start.
#include "app/window_testing.h"
#include "midi/jack_midi_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace wt = app::window_testing;

// The steady clock's reading in seconds, as the program's lines give it.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time of the last frame painted in each "frame: N painted" line of the program's output.
std::vector<double> paint_times(const std::string& err) {
  static const std::regex line(R"(frame: (\d+) painted, the last at ([0-9.]+) s)");
  std::vector<double> out;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod((*it)[2].str()));
  return out;
}

class MidiRest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
    if (!midi_testing::jackd_installed()) GTEST_SKIP() << "jackd is not installed (scripts/install-deps installs jackd1)";
    env_.emplace();
    if (!server_.start()) GTEST_SKIP() << "jackd could not start its dummy backend here";
    dir_ = fs::temp_directory_path() / ("morvane-midi-rest-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "morvane");
    std::ofstream(dir_ / "morvane" / "editor.txt") << "window 1400 900\n";
  }
  void TearDown() override {
    if (child_.pid > 0) {
      kill(child_.pid, SIGTERM);
      wt::wait_status(child_.pid);
    }
    server_.stop();
    env_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // The program on the test's server (the JACK variables this process has), its engine on its
  // own clock.
  void start_program() {
    child_ = wt::spawn({MORVANE_EXE}, {{"XDG_CONFIG_HOME", dir_.string()}, {"MORVANE_VSYNC", ""},
                                       {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_SILENT", "1"}, {"MV_DEBUG", "1"}},
                   dir_ / "err.txt");
    ASSERT_GT(child_.pid, 0);
  }
  std::string err() const { return wt::read_file(dir_ / "err.txt"); }

  midi_testing::MidiJackServer server_;
  std::optional<midi_testing::TestServerEnv> env_;
  fs::path dir_;
  wt::Child child_;
};

// A keyboard plugged in keeps the play-along voices ready for its keys, and nothing else moves:
// once the start has settled (the chip's start-up step dies away and the meters fall, within two
// seconds of the port opening) the program rests, and past the rest's first second no frame is
// painted. A key played then is painted at once.
TEST_F(MidiRest, AKeyboardThatSendsNothingLeavesTheWindowUnpaintedAfterTheFirstSecond) {
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  start_program();
  ASSERT_TRUE(midi_testing::wait_until([&] { return keys.connected(); }, 30s))
      << "the program did not listen to keys:out\n" << err();
  const double rest = steady_seconds() + 2.0;
  // A frame painted before the last look is in a line within a second of it (the idle loop
  // looks twice a second and says what it painted at most twice a second).
  std::this_thread::sleep_for(7s);
  const std::vector<double> at_rest = paint_times(err());
  ASSERT_FALSE(at_rest.empty()) << "no frame: line (is MV_DEBUG read?)\n" << err();
  for (double t : at_rest)
    EXPECT_LE(t, rest + 1.0) << "a frame painted " << t - rest << " s into the rest, which began at " << rest
                             << "\n" << err();

  // A key wakes a frame, and the window shows it.
  const double struck = steady_seconds();
  keys.send({0x90, 60, 100});
  EXPECT_TRUE(midi_testing::wait_until(
      [&] {
        const std::vector<double> t = paint_times(err());
        return !t.empty() && t.back() >= struck;
      },
      5s))
      << "the key painted no frame\n" << err();
  keys.send({0x80, 60, 0});
  kill(child_.pid, SIGTERM);
  const int status = wt::wait_status(child_.pid);
  child_.pid = -1;
  EXPECT_EQ(status, 0) << err();
}

}  // namespace
