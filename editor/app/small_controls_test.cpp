// Small controls in the real App that must do what they show: the About page's links open in
// the browser, and a right-click on an automation lane event takes off that event alone.
#include "app/app_testing.h"
#include "app/transport_testing.h"
#include "app/windows/about_window.h"

#include "views/pages/export_window.h"

#include "views/timeline/timeline.h"

#include "sidcore/song/song_data.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app::small_controls_test {
namespace {

using app::testing::Driver;

TEST(AboutLinks, AClickOnALinkOpensItInTheBrowser) {
  std::vector<std::string> opened;
  const UrlOpener before = url_opener();
  url_opener() = [&opened](const std::string& url) { opened.push_back(url); };
  {
    Driver d;
    d.app().windows.about_open = true;
    d.frames(3);
    for (const char* link : {kHomePage, kCommunityPage, kDonatePage}) {
      ASSERT_TRUE(d.click(link)) << link << " is drawn";
      d.frame();
    }
  }
  url_opener() = before;
  EXPECT_EQ(opened, (std::vector<std::string>{kHomePage, kCommunityPage, kDonatePage}));
}

TEST(LaneEvents, ARightClickOnAnEventTakesOffThatEventAndKeepsTheOtherPicks) {
  Driver d;
  d.frames(2);
  lib::edit_song("Volumes", [](Song& s) {
    s.automation[3].clear();
    for (uint16_t t : {0, 16, 32}) s.automation[3].push_back(LaneEvent{t, CMD_VOL, 15, 0});
  });
  timeline::TimelineState& s = *d.app().timeline;
  s.lane.px_per_tick = 8;
  s.lane.scroll_tick = 0;
  d.frames(2);
  std::optional<std::size_t> row;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 2 && s.rows[i].id == 3) row = i;
  ASSERT_TRUE(row) << "the Global lane's row, closed, shows its events";
  s.picked_lane_events = {{3, 16}, {3, 32}};
  const auto off = s.lane.row_offsets(s.lane_rows);
  const float lanes_x = s.timeline_rect.Min.x + s.lane.header_width;
  const float lanes_y = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  const ImVec2 at(s.lane.tick_to_x(lanes_x, 16) + 2, lanes_y + (off[*row] + off[*row + 1]) / 2);
  d.click_at(at, SDL_BUTTON_RIGHT);
  d.frame();
  const auto ticks = lib::with_song([](const Song* song) {
    std::vector<uint16_t> out;
    for (const LaneEvent& e : song->automation[3]) out.push_back(e.tick);
    return out;
  });
  EXPECT_EQ(ticks, (std::vector<uint16_t>{0, 32}));
  EXPECT_EQ(lib::history_labels().first.back(), "Remove automation lane event");
  EXPECT_EQ(s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 32}})) << "the other pick stays";
}

// Locators set on the ruler make the .sid hold only their stretch: the PSID page says so, and
// the Audio and MIDI pages say what they hold.
TEST(ExportRange, EveryExportPageSaysWhichStretchItWrites) {
  Driver d;
  d.app().files.export_window_requested = true;  // as File > Export... asks
  d.frames(2);
  ASSERT_NE(d.app().files.export_window, nullptr);
  pages::ExportWindow& w = *d.app().files.export_window;
  struct Case {
    pages::ExportTarget target;
    bool on;
    std::string says;
  };
  const Case cases[] = {
      {pages::ExportTarget::Sid, false, "The whole song, to its last clip."},
      {pages::ExportTarget::Sid, true,
       "From the locator start point to the locator end point (ticks 8 to 40), then round again from the loop point "
       "(tick 16). Turn the loop off on the ruler for the whole song."},
      {pages::ExportTarget::Midi, true, "From the locator start point to the locator end point, once."},
      {pages::ExportTarget::Midi, false, "The song, to its last clip."},
      {pages::ExportTarget::Audio, false, "the song, to its last clip"},
  };
  for (const Case& c : cases) {
    lib::set_locators(8, 16, 40, c.on);
    w.target = c.target;
    d.frames(2);
    EXPECT_EQ(w.drawn.range_line, c.says) << int(c.target) << (c.on ? " locators on" : " locators off");
  }
}

// The transport's Loop button and the song's locators on are one value: the ruler's locators
// light it, and the button turns them off and on again, one undo step each.
TEST(LoopSwitch, TheLoopButtonIsTheSongsLocatorsOn) {
  Driver d;
  d.frames(2);
  const auto loop = app::testing::button_with_tip(d, "Loop. Off, playback stops");
  ASSERT_TRUE(loop);
  lib::set_locators(0, 8, 32, false);
  d.frames(1);
  EXPECT_FALSE(lib::loop_on()) << "the locators off: Loop off";
  lib::set_locators(0, 8, 32, true);  // as the ruler's menu sets them, one step
  lib::record_undo_step("Set locator end point");
  d.frames(1);
  EXPECT_TRUE(lib::loop_on()) << "the locators on: Loop lit";
  app::testing::press(d, *loop);
  d.frames(1);
  EXPECT_FALSE(lib::locators().loop_on) << "the button turns the song's locators off";
  EXPECT_FALSE(lib::loop_on());
  EXPECT_EQ(lib::history_labels().first.back(), "Toggle loop");
  d.key(SDLK_z, KMOD_LCTRL);
  d.frames(1);
  EXPECT_TRUE(lib::locators().loop_on) << "undone: on again";
  EXPECT_TRUE(lib::loop_on()) << "and the button with it";
}

// The picked clips live once, in the timeline: an undo that takes a picked clip away leaves no
// pick pointing at it (the App's history step empties them, and nothing copies them back).
TEST(PickedClips, AnUndoEmptiesThePicksForGood) {
  Driver d;
  d.frames(2);
  lib::edit_song("Second clip", [](Song& s) {
    const ClipInst c = s.arrangement[0][0];
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(c), true));
  });
  d.frames(2);
  d.app().timeline->picked_clips = {app::clip_ref(0, 1)};
  d.frames(1);
  d.key(SDLK_z, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(lib::with_song([](const Song* s) { return s->arrangement[0].size(); }), 1u) << "undone";
  EXPECT_TRUE(d.app().timeline->picked_clips.empty()) << "no pick of the clip the undo took away";
}

}  // namespace
}  // namespace app::small_controls_test
