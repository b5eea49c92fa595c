// The Editor, Audio and MIDI pages of Preferences on the real App: with the help on and the page
// too narrow for its manual beside it, the page says so above its rows, and its link opens the
// page's manual in the help window. With room, or with the help off, no such line.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/view_state.h"

#include "views/help/help_pages.h"
#include "views/help/help_window.h"
#include "views/pages/editor_page.h"
#include "views/pages/settings_page.h"

#include "deckwork/kit.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace app {
namespace {

using testing::Driver;

constexpr const char* kLine = "The manual of this page stands beside it in a wider window.";

// A window size, text size and help switch, and whether the manual then stands beside the page.
struct Case {
  ImVec2 window;
  float text;
  bool help;
  bool beside;
};

std::string case_name(const char* page, const Case& c) {
  return std::string(page) + ", " + std::to_string(int(c.window.x)) + " x " +
         std::to_string(int(c.window.y)) + " at " + std::to_string(int(c.text * 100)) + " %" +
         (c.help ? ", help on" : ", help off");
}

// The manual beside the page, or the line in its place, whole and above the page's first row;
// a click on its link opens the help window on `manual`.
void expect_manual_or_line(Driver& d, const pages::SettingsPageState& st, const Case& c, unsigned manual) {
  const bool line = d.find(kLine) != nullptr;
  EXPECT_EQ(st.right_shown, c.help && c.beside) << "the manual beside the page";
  EXPECT_EQ(line, c.help && !c.beside) << "the line that says where it went";
  EXPECT_EQ(st.manual_link.GetWidth() > 0, line);
  if (!line) return;
  const deckwork::PaintRecord* text = d.find(kLine);
  EXPECT_GE(text->a.x, text->clip_min.x - 0.5f);
  EXPECT_LE(text->b.x, text->clip_max.x + 0.5f) << "the line whole in its page";
  ASSERT_FALSE(st.drawn_rows.rows.empty());
  EXPECT_LE(st.manual_link.Max.y, st.drawn_rows.rows.front().top) << "above the page's first row";
  ASSERT_FALSE(d.app().windows.help_shown);
  d.click_at(st.manual_link);
  d.frames(2);
  EXPECT_TRUE(d.app().windows.help_shown) << "the help window opened";
  ASSERT_TRUE(d.app().windows.help);
  EXPECT_EQ(d.app().windows.help->page, manual) << "on the page's manual";
}

class PrefsManualLine : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

TEST_F(PrefsManualLine, APreferencesPageTooNarrowForItsManualSaysWhereItWent) {
  struct Section {
    const char* label;
    uint8_t page;     // the Preferences window's section
    unsigned manual;  // the help window's page its link opens
  };
  const Section sections[] = {{"Editor", 0, help::kPreferencesPage},
                              {"Audio", 1, help::kPreferencesPage},
                              {"MIDI", 2, help::kMidiPage}};
  const Case cases[] = {
      {{1000, 600}, 2.0f, true, false},
      {{1000, 600}, 2.0f, false, false},
      {{1280, 720}, 1.5f, true, true},
      {{1920, 1440}, 1.0f, true, true},
  };
  for (const Section& s : sections)
    for (const Case& c : cases) {
      SCOPED_TRACE(case_name(s.label, c));
      Driver d(std::nullopt, c.window);
      d.frames(2);
      deckwork::set_ui_scale(c.text);
      d.app().settings.settings_help = c.help;
      d.key(SDLK_p, KMOD_LCTRL);
      d.frames(2);
      ASSERT_TRUE(d.click_leftmost(s.label));
      d.frames(3);
      ASSERT_EQ(d.app().windows.prefs_page, s.page);
      const pages::SettingsPageState& st =
          s.page == 2 ? d.app().editor_page.midi_frame : d.app().editor_page.frame;
      expect_manual_or_line(d, st, c, s.manual);
      deckwork::set_ui_scale(1.0f);
    }
}

// The middle panel's Song settings and Export tabs do the same, their links opening their own
// manual pages.
TEST_F(PrefsManualLine, ASongTabTooNarrowForItsManualSaysWhereItWent) {
  struct Tab {
    const char* label;
    uint8_t tab;
    unsigned manual;  // the help window's page its link opens
  };
  const Tab tabs[] = {{"Song settings", kTabSettings, help::kSettingsPage},
                      {"Export", kTabExport, help::kExportPage}};
  const Case cases[] = {
      {{640, 900}, 2.0f, true, false},
      {{640, 900}, 2.0f, false, false},
      {{640, 900}, 1.0f, true, false},
      {{1920, 1440}, 1.0f, true, true},
  };
  for (const Tab& tab : tabs)
    for (const Case& c : cases) {
      SCOPED_TRACE(case_name(tab.label, c));
      Driver d(std::nullopt, c.window);
      d.frames(2);
      deckwork::set_ui_scale(c.text);
      d.app().settings.settings_help = c.help;
      d.app().open_tab(tab.tab);
      d.frames(3);
      const std::unique_ptr<pages::SettingsPageState>& held =
          tab.tab == kTabExport ? d.app().files.export_page : d.app().song_settings;
      ASSERT_TRUE(held) << "the tab is drawn";
      const pages::SettingsPageState& st = *held;
      expect_manual_or_line(d, st, c, tab.manual);
      deckwork::set_ui_scale(1.0f);
    }
}

}  // namespace
}  // namespace app
