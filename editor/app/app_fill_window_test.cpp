// Fill the window on the real App: the key, the toolbar's Fill button and the View menu's entry
// flip the one switch; the part clicked last takes the whole body between the toolbar and the
// band along the foot, the other is not drawn and takes no clicks, and off puts the split back.
#include "app/app.h"
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/instrument_host.h"
#include "app/parts/tabs_part.h"
#include "app/view_state.h"

#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <SDL.h>

#include <array>
#include <optional>
#include <string>

namespace app::fill_window_test {
namespace {

using app::testing::Driver;

class FillWindow : public testing::ShippedPrefsTest {};

// The timeline's and the page's rectangles as drawn in one frame; empty for a part not drawn.
struct Drawn {
  ImRect timeline, page;
  bool strip = false;  // the tab strip's labels were painted
};

bool same(const ImRect& a, const ImRect& b) {
  return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}

std::string text(const ImRect& r) {
  return "(" + std::to_string(r.Min.x) + ", " + std::to_string(r.Min.y) + ") to (" + std::to_string(r.Max.x) +
         ", " + std::to_string(r.Max.y) + ")";
}

Drawn drawn(Driver& d) {
  d.frame();
  d.app().timeline->timeline_rect = ImRect();
  d.app().tabs.side_rects = {};
  d.frame();
  return {d.app().timeline->timeline_rect, d.app().tabs.side_rects[0], d.find("Live clips") != nullptr};
}

enum class Way { Key, Button, Menu };
const char* name_of(Way w) {
  return w == Way::Key ? "the key" : w == Way::Button ? "the toolbar button" : "the menu";
}

void fill(Driver& d, Way w) {
  switch (w) {
    case Way::Key:
      d.key(SDLK_F11, KMOD_LSHIFT);
      break;
    case Way::Button: {
      d.frame();
      const std::optional<ImRect> b = d.app().toolbar->control("fill");
      ASSERT_TRUE(b) << "the toolbar shows Fill";
      d.click_at(*b);
      break;
    }
    case Way::Menu:
      ASSERT_TRUE(d.click("View"));
      ASSERT_TRUE(d.click("Fill the window"));
      break;
  }
}

// A 1920 x 1440 window at 100 % text with the Instrument page under the timeline.
struct Window {
  Driver d{std::nullopt, ImVec2(1920, 1440)};
  Drawn split;
  Window() {
    d.frames(3);
    d.app().tabs.left_tab = kTabInstrument;
    d.frames(3);
    split = drawn(d);
  }
  // A press in the Instrument page's empty corner, right of the lanes and under the lists.
  void click_page() { d.click_at(ImVec2(split.page.Max.x - 120, split.page.Max.y - 30)); }
  void click_timeline() { d.click_at(split.timeline.GetCenter()); }
};

TEST_F(FillWindow, TheLastClickedPartTakesTheBodyAndOffPutsTheSplitBack) {
  for (const Way way : {Way::Key, Way::Button, Way::Menu})
    for (const bool on_timeline : {true, false}) {
      SCOPED_TRACE(std::string(name_of(way)) +
                   (on_timeline ? ", the timeline clicked" : ", the page clicked"));
      Window w;
      const Drawn& s = w.split;
      ASSERT_GT(s.timeline.GetHeight(), 0);
      ASSERT_GT(s.page.GetHeight(), 0);
      ASSERT_TRUE(s.strip);
      const float body_top = s.timeline.Min.y, body_bottom = s.page.Max.y;
      const float strip_h = s.page.Min.y - s.timeline.Max.y - 2;  // the tab strip's row over the page
      if (on_timeline)
        w.click_timeline();
      else
        w.click_page();
      EXPECT_TRUE(same(drawn(w.d).timeline, s.timeline)) << "a click moves nothing";

      fill(w.d, way);
      EXPECT_TRUE(w.d.app().tabs.fill_page);
      const Drawn f = drawn(w.d);
      if (on_timeline) {
        EXPECT_TRUE(same(f.timeline, ImRect(s.timeline.Min.x, body_top, s.timeline.Max.x, body_bottom)))
            << "the timeline at " << text(f.timeline) << ", the body " << body_top << " to " << body_bottom;
        EXPECT_EQ(f.page.GetWidth(), 0) << "the page is not drawn";
        EXPECT_FALSE(f.strip) << "nor its tab strip";
      } else {
        EXPECT_TRUE(same(f.page, ImRect(s.page.Min.x, body_top + strip_h, s.page.Max.x, body_bottom)))
            << "the page at " << text(f.page) << ", the body " << body_top << " to " << body_bottom;
        EXPECT_EQ(f.timeline.GetWidth(), 0) << "the timeline is not drawn";
        EXPECT_TRUE(f.strip) << "the page keeps its tab strip";
      }

      fill(w.d, way);
      EXPECT_FALSE(w.d.app().tabs.fill_page);
      const Drawn back = drawn(w.d);
      EXPECT_TRUE(same(back.timeline, s.timeline)) << text(back.timeline) << " was " << text(s.timeline);
      EXPECT_TRUE(same(back.page, s.page)) << text(back.page) << " was " << text(s.page);
      EXPECT_TRUE(back.strip);
    }
}

TEST_F(FillWindow, TheHiddenPartTakesNoClicks) {
  {
    SCOPED_TRACE("the timeline fills: the tab strip's place is the timeline's");
    Window w;
    const deckwork::PaintRecord* live = w.d.find("Live clips");
    ASSERT_TRUE(live);
    const ImVec2 tab((live->a.x + live->b.x) / 2, (live->a.y + live->b.y) / 2);
    w.click_timeline();
    fill(w.d, Way::Key);
    w.d.frames(2);
    w.d.click_at(tab);
    w.d.frames(2);
    EXPECT_EQ(w.d.app().tabs.left_tab, kTabInstrument) << "the hidden strip's Live clips tab is not clicked";
    EXPECT_EQ(w.d.app().tabs.focus_region, 0) << "the press is the timeline's";
    EXPECT_GT(drawn(w.d).timeline.Max.y, tab.y);
  }
  {
    SCOPED_TRACE("the page fills: the timeline's place is the page's");
    Window w;
    w.click_page();
    fill(w.d, Way::Key);
    w.d.frames(2);
    w.d.app().tabs.timeline_clicked = false;
    // Where the timeline's ruler was: now the page's empty room right of the lane buttons.
    w.d.click_at(ImVec2(w.split.timeline.Max.x - 410, w.split.timeline.Min.y + 105));
    w.d.frames(2);
    EXPECT_FALSE(w.d.app().tabs.timeline_clicked) << "the hidden timeline is not clicked";
    EXPECT_EQ(w.d.app().tabs.focus_region, kInstrumentFocus) << "the press is the page's";
  }
}

TEST_F(FillWindow, OtherTabsInFrontGiveTheRoomToThePageAndStoredPagesRecallIt) {
  Window w;
  const float body_top = w.split.timeline.Min.y, body_bottom = w.split.page.Max.y;
  w.click_timeline();
  // Tabs changed by no click in the panel (as the toolbar's switches and the page keys do)
  // forget that the timeline was clicked: the page under it fills.
  w.d.app().tabs.left_tab = kTabLive;
  w.d.frames(2);
  fill(w.d, Way::Key);
  Drawn f = drawn(w.d);
  EXPECT_EQ(f.timeline.GetWidth(), 0);
  EXPECT_EQ(f.page.Min.y, w.split.page.Min.y - w.split.timeline.GetHeight() - 2)
      << "the page from the body's top";
  fill(w.d, Way::Key);

  // Filled with the timeline, stored, and recalled after the tabs changed and Fill went off.
  w.d.app().tabs.left_tab = kTabInstrument;
  w.d.frames(2);
  w.click_timeline();
  fill(w.d, Way::Key);
  f = drawn(w.d);
  ASSERT_EQ(f.timeline.Max.y, body_bottom);
  const ViewState stored = w.d.app().capture_view();
  EXPECT_TRUE(stored.fill && stored.fill_timeline) << stored.to_page_text();
  fill(w.d, Way::Key);
  w.d.app().tabs.left_tab = kTabLive;
  w.d.frames(2);
  w.d.app().apply_view(stored);
  f = drawn(w.d);
  EXPECT_EQ(w.d.app().tabs.left_tab, kTabInstrument);
  EXPECT_TRUE(same(f.timeline, ImRect(w.split.timeline.Min.x, body_top, w.split.timeline.Max.x, body_bottom)))
      << text(f.timeline);
  EXPECT_EQ(f.page.GetWidth(), 0);
  EXPECT_TRUE(w.d.app().capture_view().fill_timeline) << "stored again, the timeline still fills";
}

TEST_F(FillWindow, TheTrackerViewKeepsItsLayoutAndTheSwitch) {
  Window w;
  w.click_timeline();
  fill(w.d, Way::Key);
  w.d.app().tabs.view = EditorMode::Tracker;
  w.d.frames(2);
  const Drawn tracker = drawn(w.d);
  EXPECT_TRUE(tracker.strip) << "the middle panel shows under the Tracker";
  fill(w.d, Way::Key);
  EXPECT_TRUE(w.d.app().tabs.fill_page) << "the key does nothing in the Tracker view";
  w.d.app().tabs.view = EditorMode::Daw;
  EXPECT_EQ(drawn(w.d).page.GetWidth(), 0) << "back in the DAW view the timeline fills again";
}

}  // namespace
}  // namespace app::fill_window_test
