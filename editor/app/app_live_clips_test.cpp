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

// Voice 1: clip 00 over ticks 0-32, then three clips stacked on it, each placed later starting
// earlier: 04 at 4-16, 05 at 2-14, 06 at 0-12 (as laps of a loop take leave them).
void stacked_takes(Driver& d, bool last_clip_wins) {
  lib::edit_song("Setup", [&](Song& s) {
    s.pool.assign(7, std::vector<uint8_t>(32 * 4, 0));
    s.cmds.assign(7, std::vector<uint8_t>(32 * 3, 0));
    for (auto& pattern : s.pool) pattern[0] = 37;  // a C-3 on each clip's first step
    s.params.last_clip_wins = last_clip_wins;
    s.loop_on = false;
    for (auto& v : s.arrangement) v.clear();
    s.kept.clear();
    s.arrangement[0] = {ClipInst{0, 0, 0, "", 0, 32}, ClipInst{4, 0, 4, "", 0, 12},
                        ClipInst{2, 0, 5, "", 0, 12}, ClipInst{0, 0, 6, "", 0, 12}};
  });
  d.frame();
}

// The clip that sounds at a tick: of those holding it, the one placed last.
std::string sounding_at(uint32_t tick) {
  static constexpr std::array<std::pair<uint32_t, const char*>, 4> kPlaced{
      {{0, "00"}, {4, "04"}, {2, "05"}, {0, "06"}}};
  const uint32_t ends[4] = {32, 16, 14, 12};
  std::string out = "gap";
  for (std::size_t i = 0; i < kPlaced.size(); ++i)
    if (tick >= kPlaced[i].first && tick < ends[i]) out = kPlaced[i].second;
  return out;
}

// What voice 1's row names (the text beside "V1" on its line) and the clip boxes drawn at full
// strength (their labels in the lane).
struct RowShown {
  std::string name;
  std::vector<std::string> lit;
};
RowShown voice1_row(const Driver& d) {
  RowShown out;
  const deckwork::PaintRecord* v1 = d.find("V1");
  if (!v1) return out;
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (r.kind != deckwork::PaintRecord::Kind::Text || r.a.y < v1->a.y - 4 || r.a.y > v1->a.y + 4) continue;
    const float dx = r.a.x - v1->a.x;
    if (dx > 1 && dx < deckwork::scaled(60))
      out.name = r.text;
    else if (dx >= deckwork::scaled(60) && r.colour.a == 255 && r.text.size() == 2)
      out.lit.push_back(r.text);
  }
  return out;
}

TEST(LiveClips, WhereClipsOverlapTheRowNamesAndLightsTheOnePlacedLast) {
  Driver d;
  d.frames(3);
  d.key(SDLK_3, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(d.app().tabs.left_tab, kTabLive);
  for (const bool last_clip_wins : {true, false}) {
    SCOPED_TRACE(last_clip_wins ? "last clip wins on" : "last clip wins off");
    stacked_takes(d, last_clip_wins);
    // Stopped, the playhead stands for all three voices.
    for (const uint32_t tick : {0u, 3u, 6u, 12u, 13u, 15u, 20u}) {
      d.app().transport.playhead = tick;
      lib::seek(tick);
      d.frames(2);
      ASSERT_EQ(uint32_t(d.app().transport.voice_positions[0]), tick);
      const RowShown row = voice1_row(d);
      EXPECT_EQ(row.name, sounding_at(tick)) << "tick " << tick;
      EXPECT_EQ(row.lit, std::vector<std::string>{sounding_at(tick)}) << "tick " << tick;
    }
    // Playing: the row follows the voice into the stack.
    d.app().transport.playhead = 0;
    lib::seek(0);
    d.frame();
    run_action(d.app(), keys::kind::Play, 0, 0);
    ASSERT_TRUE(d.frames_until([&] { return d.app().transport.voice_positions[0] >= 1; }));
    d.frame();
    const uint32_t at = uint32_t(d.app().transport.voice_positions[0]);
    const RowShown row = voice1_row(d);
    lib::stop();
    d.frames_until([] { return lib::transport_state() != lib::PlayState::playing; });
    if (at < 12) {
      EXPECT_EQ(row.name, "06") << "playing at " << at;
      EXPECT_EQ(row.lit, std::vector<std::string>{"06"}) << "playing at " << at;
    } else {
      EXPECT_EQ(row.name, sounding_at(at)) << "playing at " << at;
    }
  }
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
