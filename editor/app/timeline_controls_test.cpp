// The timeline's ruler and paste place in the real App, as a musician uses them: a still click
// on the ruler puts the playhead there, and with Snap on a paste lands on the grid.
#include "app/app_testing.h"
#include "app/hosts/keys_bridge.h"

#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

namespace app::timeline_controls_test {
namespace {

using app::testing::Driver;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }
Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}

// A point of the timeline: the x of a tick, and the y of a voice track's middle (none: 0).
ImVec2 lane_point(Driver& d, double tick, std::optional<std::size_t> voice = std::nullopt) {
  timeline::TimelineState& s = tl(d);
  const float left = s.timeline_rect.Min.x + s.lane.header_width;
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const auto off = s.lane.row_offsets(s.lane_rows);
  float y = 0;
  for (std::size_t i = 0; voice && i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == *voice) y = top + (off[i] + off[i + 1]) / 2;
  return ImVec2(s.lane.tick_to_x(left, tick), y);
}
// The ruler's lower and upper halves.
float ruler_y(Driver& d, bool upper) {
  timeline::TimelineState& s = tl(d);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height;
  return top + s.lane.ruler_height * (upper ? 0.25f : 0.75f);
}

// Locators 0, 0, 16 (the default song's): a click at tick 40 is outside their band.
TEST(TimelineRuler, AStillClickOutsideTheLocatorBandPutsThePlayheadThere) {
  Driver d;
  d.frames(2);
  // Voice 1's clip four more times, so the song reaches past tick 48 and plays there rather than
  // going round its 16 ticks.
  lib::edit_song("Set up", [](Song& s) {
    const uint32_t len = s.clip_end(s.arrangement[0][0]) - s.arrangement[0][0].start;
    for (uint32_t i = 1; i <= 4; ++i)
      ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.arrangement[0][0].start + i * len, true));
  });
  ASSERT_TRUE(d.frames_until([] { return !app::testing::image_waiting(); }, 5000));
  ASSERT_GT(lib::with_song([](const Song* s) { return s ? s->end_tick() : 0u; }), 60u);
  tl(d).lane.px_per_tick = 8;
  tl(d).lane.scroll_tick = 0;
  d.frames(1);
  const lib::Locators l = lib::locators();
  ASSERT_LT(l.loop_b, 40u);
  struct Case {
    double tick;
    bool upper;
  };
  for (const Case& c : {Case{40, false}, Case{48, true}}) {
    d.click_at(ImVec2(lane_point(d, c.tick).x, ruler_y(d, c.upper)));
    d.frames(2);
    EXPECT_EQ(d.app().transport.playhead, c.tick) << (c.upper ? "upper" : "lower") << " half";
  }
  // Space plays from there, not from where the playhead was before (40): the heard position
  // may stand a little behind 48 while the first buffers are on their way out.
  // The position settles near 48; played from the start it would still be under 30 then, and
  // no reading on the way goes back towards the start (a stop's rewind taken after the seek).
  d.key(SDLK_SPACE);
  double lowest = d.app().transport.playhead;
  EXPECT_TRUE(d.frames_until([&] {
    const double p = d.app().transport.playhead;
    lowest = std::min(lowest, p);
    return p > 44.0 && p < 56.0;
  }, 3000)) << d.app().transport.playhead;
  EXPECT_GT(lowest, 40.0) << "Space played from the clicked place, not from the start";
  lib::stop();
  d.frames(2);
}

TEST(TimelinePaste, WithSnapOnAPasteLandsOnTheGrid) {
  Driver d;
  d.frames(2);
  ASSERT_TRUE(d.app().settings.snap);
  tl(d).lane.px_per_tick = 8;
  tl(d).lane.scroll_tick = 0;
  d.frames(1);
  const timeline::TimelineState& s = tl(d);
  const int64_t grid = deckwork::clip_lane::grid_step(s.lane.px_per_tick, s.lane.beat_ticks, s.lane.bar_ticks).step;
  ASSERT_GT(grid, 1) << "a grid coarser than a tick";
  // The system clipboard, as the window system keeps it.
  std::string board;
  d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&board] { return board; };
  // Copy V1's clip (Ctrl+C), then click empty room on V3 past its clip, a little past a grid
  // line, and paste there (Ctrl+V).
  tl(d).picked_clips = {app::clip_ref(0, 0)};
  d.frame();
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_FALSE(tl(d).kept_copy_text.empty());
  const Song before = song_now();
  const uint32_t end3 = before.clip_end(before.arrangement[2][0]);
  const double line = double((int64_t(end3) / grid + 4) * grid);
  const double at = line + 0.4 * double(grid);
  d.click_at(lane_point(d, at, 2));
  ASSERT_TRUE(tl(d).paste_place);
  EXPECT_EQ(tl(d).paste_place->tick, line) << "the paste place on the grid";
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  const Song after = song_now();
  ASSERT_EQ(after.arrangement[2].size(), before.arrangement[2].size() + 1);
  EXPECT_EQ(double(after.arrangement[2].back().start), line) << "the paste lands on the grid line";
  d.ui().kit().set_clipboard = [](const std::string&) {};
  d.ui().kit().get_clipboard = [] { return std::string(); };
}

}  // namespace
}  // namespace app::timeline_controls_test
