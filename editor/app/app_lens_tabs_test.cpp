// The help lens over the middle panel's tabs on the real App: a click on each tab opens the
// manual at that tab's own page or section, and leaves the tab in front as it was.
#include "app/app_testing.h"
#include "app/view_state.h"

#include "views/help/help_pages.h"
#include "views/help/help_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace app {
namespace {

using testing::Driver;

TEST(AppLensTabs, AClickOnEachMiddlePanelTabOpensItsOwnPage) {
  struct Case {
    const char* tab;
    const char* target;  // the manual's link for it
  } cases[] = {
      {"Clip editor", "clips.md"},
      {"Instrument", "instrument.md"},
      {"Live clips", "follow.md#the-views"},
      {"Clip list", "daw.md#the-clip-list"},
      {"Song settings", "settings.md"},
      {"Capacity", "caps.md"},
      {"Export", "export.md"},
      {"Import", "import.md"},
  };
  Driver d;
  d.frames(2);
  d.key(SDLK_F12, KMOD_LSHIFT);
  ASSERT_TRUE(d.app().windows.lens_on);
  d.frames(2);
  const uint8_t in_front = d.app().tabs.left_tab;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    std::optional<ImRect> at;
    for (const LensLabel& l : d.app().windows.lens_labels)
      if (l.text == c.tab) at = l.rect;
    ASSERT_TRUE(at) << "a lens label on the tab";
    d.move(at->GetCenter());
    d.frames(2);
    d.button(true, at->GetCenter());
    d.frame();
    d.button(false, at->GetCenter());
    d.frames(2);
    ASSERT_TRUE(d.app().windows.help_shown);
    const help::HelpState& s = *d.app().windows.help;
    const auto want = help::resolve_help_link(c.target);
    ASSERT_TRUE(want);
    EXPECT_EQ(help::pages()[s.page].file_name,
              std::string(c.target).substr(0, std::string(c.target).find('#')));
    EXPECT_EQ(s.page, want->page);
    if (want->section) {
      EXPECT_EQ(s.jump.page, want->page);
      EXPECT_EQ(s.jump.section, *want->section) << "at the tab's section";
    }
    EXPECT_EQ(d.app().tabs.left_tab, in_front) << "the lens takes the click";
  }
}

}  // namespace
}  // namespace app
