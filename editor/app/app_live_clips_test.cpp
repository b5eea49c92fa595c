// The Live clips tab on the real App: Ctrl+3 opens it; each voice's row names the clip playing
// at its position (or "gap") and the tick it stands on; the zoom fits twice the longest clip.
#include "app/app_testing.h"
#include "app/live_clips_tab.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "deckwork/testing/gl_leaks.h"

#include "mapping/song_view.h"

#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

TEST(LiveClips, TheZoomFitsTwiceTheLongestClipWithinItsBounds) {
  struct Case {
    float width;
    double longest;
    float want;
  };
  for (const Case& c : {Case{600, 16, 18.75f}, Case{600, 1000, 8}, Case{600, 2, 48}, Case{600, 0, 48}})
    EXPECT_FLOAT_EQ(live_clips_scale(c.width, c.longest), c.want) << c.width << " " << c.longest;
}

// The label a voice's row shows at a tick: the clip holding it, else "gap".
std::string clip_at_tick(std::size_t voice, uint32_t tick) {
  return lib::with_song([&](const Song* s) -> std::string {
    for (const ClipInst& c : s->arrangement[voice]) {
      const uint32_t steps = s->pattern_step_count(c.seq);
      const uint32_t len = c.len ? c.len : steps - std::min(steps, c.offset);
      if (tick >= c.start && tick < c.start + len) return clip_label(c);
    }
    return "gap";
  });
}

TEST(LiveClips, EachVoiceRowNamesItsPlayingClipAndTheTickItStandsOn) {
  Driver d;
  d.frames(3);
  d.key(SDLK_3, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(d.app().tabs.left_tab, kTabLive);
  EXPECT_NE(d.find("Live Clips"), nullptr);
  for (const char* v : {"V1", "V2", "V3"}) EXPECT_NE(d.find(v), nullptr) << v;
  EXPECT_EQ(d.find_all("tick 0").size(), 3u) << "stopped: the playhead for all three";
  EXPECT_NE(d.find(clip_at_tick(0, 0)), nullptr);
  // Playing, each row follows its voice.
  lib::seek(0);
  run_action(d.app(), keys::kind::Play, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.voice_positions[0] >= 6; }));
  const uint32_t at = uint32_t(d.app().transport.voice_positions[0]);
  d.frame();
  const uint32_t shown = uint32_t(d.app().transport.voice_positions[0]);
  EXPECT_NE(d.find("tick " + std::to_string(shown)), nullptr) << "at " << at;
  EXPECT_NE(d.find(clip_at_tick(0, shown)), nullptr);
  lib::stop();
  d.frames_until([] { return lib::transport_state() != lib::PlayState::playing; });
  d.app().tabs.left_tab = kNoTab;
  d.frame();
}

TEST(LiveClipsScreenshot, TheTabWhileTheSongPlays) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Live clips", ImVec2(1400, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  app->tabs.left_tab = kTabLive;
  lib::seek(0);
  lib::start_playback();
  app.frames(60);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "live-clips.png"));
  lib::stop();
  app.frames(2);
}

}  // namespace
}  // namespace app
