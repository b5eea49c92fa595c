// A page's scopes on the real App are the toolbar's Scopes switch: recalling a page turns the
// switch, the timeline's scope column, the output wave along the window's foot and the engine's
// scope feed on or off together, and a page stored from the screen keeps the switch as it is lit.
#include "app/app_testing.h"
#include "app/bars/foot_band.h"
#include "app/hosts/prefs_host.h"

#include "views/pages/shortcuts_page.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"

#include <gtest/gtest.h>

namespace app::page_scopes_test {
namespace {

using app::testing::Driver;
using app::testing::page_key;
using app::testing::store_page;

// What a musician sees of the scopes, and what the engine is told.
struct Scopes {
  bool lit;     // the toolbar's Scopes switch
  bool column;  // the timeline's scope column has width
  bool foot;    // the band along the foot shows the output wave
  bool fed;     // the engine feeds the scopes
};

Scopes scopes_now(Driver& d) {
  return {d.app().toolbar->scopes_on, d.app().timeline->lane.side_width > 0, foot_band_height(d.app()) > 0,
          lib::CONTROL.scopes_shown.load() != 0};
}

void expect_scopes(Driver& d, bool on, const char* when) {
  const Scopes s = scopes_now(d);
  EXPECT_EQ(s.lit, on) << when << ": the Scopes switch";
  EXPECT_EQ(s.column, on) << when << ": the scope column";
  EXPECT_EQ(s.foot, on) << when << ": the output wave";
  EXPECT_EQ(s.fed, on) << when << ": the engine's scope feed";
}

void click_scopes_switch(Driver& d) {
  for (const auto& [id, r] : d.app().toolbar->controls)
    if (id == "tb_scopes") {
      d.click_at(r.GetCenter());
      d.frames(2);
      return;
    }
  ADD_FAILURE() << "no Scopes switch in the toolbar";
}

TEST(AppPageScopes, ARecalledPageTurnsTheScopesSwitchColumnAndOutputWaveOnOrOffTogether) {
  Driver d;
  d.frames(2);
  expect_scopes(d, true, "at start");
  // Pages 5 and 6: the timeline with no tab, scopes off and on.
  ViewState off = default_view();
  off.scopes = false;
  d.app().tabs.pages[4] = off;
  d.app().tabs.pages[5] = default_view();
  page_key(d, 4);
  ASSERT_EQ(d.app().tabs.current_page, 4);
  expect_scopes(d, false, "page 5, scopes=0");
  page_key(d, 5);
  ASSERT_EQ(d.app().tabs.current_page, 5);
  expect_scopes(d, true, "page 6, scopes=1");
  // The switch turned off by hand on page 6, then page 6 recalled: its scopes come back on.
  click_scopes_switch(d);
  expect_scopes(d, false, "the switch clicked off");
  page_key(d, 4);
  page_key(d, 5);
  expect_scopes(d, true, "page 6 recalled again");
}

TEST(AppPageScopes, AStoredPageKeepsTheScopesSwitchAsItIsOnScreen) {
  struct Case {
    bool clicked_off;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    Driver d;
    d.frames(2);
    if (c.clicked_off) click_scopes_switch(d);
    const bool on = !c.clicked_off;
    expect_scopes(d, on, "before storing");
    store_page(d, 4);
    ASSERT_TRUE(d.app().tabs.pages[4].has_value());
    EXPECT_EQ(d.app().tabs.pages[4]->scopes, on) << "the stored page's scopes";
    EXPECT_NE(d.app().tabs.pages[4]->to_page_text().find(on ? " scopes=1" : " scopes=0"), std::string::npos);
    // The switch flipped, then the page recalled: the switch is back as it was stored.
    click_scopes_switch(d);
    expect_scopes(d, !on, "the switch flipped");
    page_key(d, 4);
    expect_scopes(d, on, "the stored page recalled");
  }
}

}  // namespace
}  // namespace app::page_scopes_test
