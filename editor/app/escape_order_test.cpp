// Escape closes one thing a press on the real App, a menu or list of the toolkit before what
// waits under it: a Keys row listening for a key goes on listening while its menu closes, and the
// Tolerance window of picked bend dots stays while a menu closes, then closes itself, a changed
// tolerance being one undo step in all.
#include "app/app_clip_testing.h"
#include "app/windows/tolerance_window.h"

#include "views/pages/keys_page.h"
#include "views/timeline/timeline.h"

#include "mapping/refit.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace escape_order_test {

using testing::Driver;
using testing::TempConfig;

TEST(EscapeOrder, AMenuOpenOverAListeningKeysRowClosesFirstThenTheListening) {
  TempConfig config;
  Driver d(config.dir());
  d.frame();
  testing::open_preferences_section(d, "Keys");
  ASSERT_EQ(d.app().windows.prefs_page, 3);
  d.frame();
  const pages::KeysRowLayout* play = d.app().keys_page.row_of("play");
  ASSERT_NE(play, nullptr);
  d.click_at(play->dot.GetCenter());
  ASSERT_TRUE(d.app().listen.listening());
  d.frame();
  // The row's own menu, over the row that listens.
  play = d.app().keys_page.row_of("play");
  ASSERT_NE(play, nullptr);
  d.click_at(ImVec2(play->row.Min.x + 40, play->row.GetCenter().y), SDL_BUTTON_RIGHT);
  d.frames(2);
  ASSERT_TRUE(d.app().keys_page.menu_for) << "the row's menu is open";
  ASSERT_TRUE(d.app().listen.listening()) << "and the row still listens";

  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().keys_page.menu_for) << "the first Escape closes the menu";
  EXPECT_TRUE(d.app().listen.listening()) << "and only the menu";
  EXPECT_EQ(d.app().windows.prefs_page, 3) << "Preferences stay open";

  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().listen.listening()) << "the second stops the listening";
  EXPECT_EQ(d.app().windows.prefs_page, 3) << "Preferences stay open";
}

// Voice 1's first clip as a take: C-3 on its first step, a played wheel swinging two semitones
// and the dots fitted to it at 10 cents, two of them on steps 2 and 14; open in the clip editor
// with those two dots picked, so that the Tolerance window shows.
void open_take_with_tolerance(Driver& d) {
  d.frames(2);
  lib::edit_song("Take", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    p[4 * c.offset] = 37, p[4 * c.offset + 2] = 1;
    for (uint32_t at : {2u, 14u}) {
      uint8_t* cell = s.cmds[c.seq].data() + 3 * (c.offset + at);
      cell[0] = CMD_BND, cell[1] = 0, cell[2] = 0;
    }
    auto w = std::make_shared<TakeWheel>();
    for (double t = 2; t <= 14; t += 0.125)
      w->points.emplace_back(c.offset + t, float(2.0 * std::sin((t - 2) * M_PI / 6.0)));
    w->tolerance = 10.0f;
    s.set_take_wheel(c.seq, w);
    app::refit_bend_dots(s, c.seq, c.offset, {2, 14}, 10.0f);
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  testing::editor(d).pitch_bends = true;
  d.frames(3);
  testing::pick_bend_dot(d, 2, false);
  testing::pick_bend_dot(d, 14, true);
}

// The timeline ruler's menu, opened with a right-click in the ruler.
void open_ruler_menu(Driver& d) {
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 at(s.timeline_rect.Min.x + s.lane.header_width + 40,
                  s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height / 2);
  d.move(at);
  d.frame();
  testing::press_at(d, at, true, SDL_BUTTON_RIGHT);
  testing::press_at(d, at, false, SDL_BUTTON_RIGHT);
  d.frames(2);
}

TEST(EscapeOrder, AMenuClosesBeforeTheToleranceWindowWhichThenClosesAsOneStep) {
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "a tolerance dragged" : "no change");
    Driver d;
    open_take_with_tolerance(d);
    ASSERT_NE(d.app().windows.tolerance_state, nullptr) << "the Tolerance window shows";
    const std::size_t steps = testing::history().size();
    if (change) {
      const ImVec2 from = d.app().windows.tolerance_state->field.GetCenter();
      d.frames(30);
      testing::drag(d, from, ImVec2(from.x + 60, from.y), 6);
      ASSERT_NE(d.app().windows.tolerance_state, nullptr);
      ASSERT_GT(d.app().windows.tolerance_state->tolerance, 10.0f) << "the drag changed it";
    }
    open_ruler_menu(d);
    ASSERT_TRUE(d.app().timeline->ruler_menu) << "the ruler's menu is open";
    ASSERT_NE(d.app().windows.tolerance_state, nullptr) << "over the Tolerance window";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(d.app().timeline->ruler_menu) << "the first Escape closes the menu";
    EXPECT_TRUE(d.app().windows.tolerance_state) << "and only the menu";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(d.app().windows.tolerance_state) << "the second closes the Tolerance window";
    EXPECT_GE(d.app().selection.picks[1].size(), 2u) << "the dots stay picked";
    ASSERT_EQ(testing::history().size(), steps + (change ? 1 : 0));
    if (change) {
      EXPECT_EQ(testing::history().back(), "Tolerance");
    }
    d.frames(3);
    EXPECT_FALSE(d.app().windows.tolerance_state) << "it does not open again for the same picks";
  }
}

}  // namespace escape_order_test
}  // namespace app
