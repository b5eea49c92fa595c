// The Tracker view with its scopes band in FFT mode while voice 1 holds a note, drawn by the real
// App in a real window under the X display, shot to tracker_fft.png in the test program's
// picture folder (under TMPDIR) for a person to look at.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"

#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>

namespace app {
namespace {

TEST(TrackerScreenshot, TheScopesBandInFftModeWhileANoteIsHeld) {
  if (auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Tracker FFT", ImVec2(1400, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Held note", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool[0][0] = 37;  // C-3, instrument 00, held
  });
  app->tabs.view = EditorMode::Tracker;
  app.frames(3);
  ASSERT_TRUE(app->tracker && app->timeline);
  app->tracker->scope_band_height = 120;  // the band dragged taller, as its strip does
  const uint8_t mode_before = app->timeline->scope_mode;
  app->timeline->scope_mode = 3;
  lib::set_scope_mode(3);
  app->transport.playhead = 0;
  lib::seek(0);
  lib::start_playback();
  // The shot of the first frame where voice 1's picture stands highest at its note (C-3,
  // 130.8 Hz on the 40 Hz to 16 kHz log axis), before the note's envelope lets it fall.
  const double want = std::log(440.0 * std::pow(2.0, (37 - 58) / 12.0) / 40.0) / std::log(400.0);
  bool seen = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen && std::chrono::steady_clock::now() < end) {
    app.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto& peaks = app->tracker->fft_scopes[0].peaks;
    if (peaks.empty() || peaks[0].empty()) continue;
    const auto top = std::max_element(peaks[0].begin(), peaks[0].end(),
                                      [](const auto& a, const auto& b) { return a.level < b.level; });
    const double at = (double(top - peaks[0].begin()) + 0.5) / double(peaks[0].size());
    seen = top->level > 0.5f && std::abs(at - want) < 0.03;
  }
  EXPECT_TRUE(seen) << "voice 1's spectrum is drawn, highest at its note";
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "tracker_fft.png"));
  lib::stop();
  app->timeline->scope_mode = mode_before;
  lib::set_scope_mode(mode_before);
  app.frames(1);
}

}  // namespace
}  // namespace app
