// The real program on JACK's dummy server: Preferences > Audio > Low latency, clicked where it is
// painted, reopens the output with the fixed 256-frame buffer, and editor.txt keeps it.
#include "app/app_testing.h"
#include "app/program_jack_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// A click of the program's window at a point of its own.
void latency_click(const std::string& wid, ImVec2 at) {
  const std::string cmd = "xdotool mousemove --window " + wid + " " + std::to_string(int(at.x)) + " " +
                          std::to_string(int(at.y)) + " click 1 >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  std::this_thread::sleep_for(300ms);
}

TEST(ProgramAudio, LowLatencyClickedInPreferencesReopensTheJackOutputWithA256FrameBuffer) {
  if (!std::getenv("DISPLAY") || !morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "needs an X display and xdotool";
  MORVANE_NEED_TOOL("jackd");
  ::signal(SIGPIPE, SIG_IGN);
  // Where the Audio section and its Low latency switch are painted at the window's size, from
  // the App as this test program draws it.
  std::optional<ImVec2> audio, low;
  {
    testing::Driver d;
    d.frames(2);
    d.key(SDLK_p, KMOD_LCTRL);
    d.frame();
    // The section's name in the window's column: the leftmost "Audio" (the manual beside the
    // page names it too).
    for (const auto* r : d.find_all("Audio"))
      if (!audio || (r->a.x + r->b.x) / 2 < audio->x) audio = ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
    ASSERT_TRUE(d.click_leftmost("Audio"));
    d.frames(2);
    if (d.app().audio_page.drawn.contains("low_latency")) low = d.app().audio_page.drawn.at("low_latency").GetCenter();
    d.app().windows.prefs_page = 255;
    d.frame();
    ASSERT_FALSE(lib::low_latency());
  }
  ASSERT_TRUE(audio && low);
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1600 1000\n";
  JackRun r;
  start_on_jack(r, cfg.root(), "morvane-latency-" + std::to_string(::getpid()));
  if (HasFatalFailure()) return end_program(r);
  if (!r.skip.empty()) {
    end_program(r);
    GTEST_SKIP() << r.skip;
  }
  const std::string opened = "audio: system, 48000 Hz x2 channels, buffer ";
  ASSERT_TRUE(wait_for([&] { return read_file(r.program.err).find(opened + "Default") != std::string::npos; }))
      << read_file(r.program.err);
  (void)std::system(("xdotool windowfocus --sync " + r.wid + " key ctrl+p >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(500ms);
  latency_click(r.wid, *audio);
  latency_click(r.wid, *low);
  const bool fixed =
      wait_for([&] { return read_file(r.program.err).find(opened + "Fixed(256)") != std::string::npos; }, 20s);
  // The switch writes editor.txt in the frame it is clicked, which may end after the output
  // has reopened on the audio thread: wait for the file too.
  std::string kept;
  (void)wait_for(
      [&] {
        kept = read_file(cfg.dir() / "editor.txt");
        return kept.find("low_latency on") != std::string::npos;
      },
      5s);
  end_program(r);
  EXPECT_TRUE(fixed) << "the output was not reopened with the small buffer: " << read_file(r.program.err);
  EXPECT_NE(kept.find("low_latency on"), std::string::npos) << kept;
}

}  // namespace
}  // namespace app
