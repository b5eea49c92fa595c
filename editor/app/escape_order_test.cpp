// Escape closes one thing a press on the real App, a menu or list of the toolkit before what
// waits under it: a Keys row listening for a key goes on listening while its menu closes, and the
// Tolerance window of picked bend dots stays while a menu closes, then closes itself, a changed
// tolerance being one undo step in all. The press that closed something is gone: the Tracker's
// block, the tab in front and the automation lane event popup under it stay for the next one. A
// clip drag or a lifted panel given up with Escape leaves the song and the layout as they were.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"
#include "app/windows/tolerance_window.h"

#include "views/instrument/instrument_page.h"
#include "views/pages/keys_page.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"
#include "views/tracker/tracker.h"

#include "mapping/refit.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// The song's automation: one volume event, 9 at step 4 of lane 3, and none elsewhere.
void one_volume_event(Driver& d) {
  d.frames(2);
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{4, CMD_VOL, 9, 0}};
  });
  d.frames(2);
}

// A toolkit list over the automation lane event popup: the add-track list, or a clip's menu
// opened beside the popup. The first Escape closes the list, the second the popup.
TEST(EscapeOrder, AListOverTheEventPopupClosesFirstThenThePopup) {
  struct Case {
    const char* name;
    std::function<void(Driver&)> open;
  };
  const Case cases[] = {
      {"the add-track list", [](Driver& d) { d.app().timeline->track_picker_lane = 3; }},
      {"a clip's menu",
       [](Driver& d) {
         const ImRect c = testing::timeline_clip_rect(d, clip_ref(0, 0));
         d.click_at(ImVec2(c.Min.x + c.GetWidth() / 4, c.GetCenter().y), SDL_BUTTON_RIGHT);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    one_volume_event(d);
    d.app().open_tab(kTabSettings);
    timeline::TimelineState& s = *d.app().timeline;
    s.event_popup = timeline::EventPopup{3, CMD_VOL, 4};
    d.frames(2);
    ASSERT_TRUE(s.event_popup) << "the event popup is open";
    c.open(d);
    d.frames(2);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "and a list over it";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the first Escape closes the list";
    EXPECT_FALSE(s.track_picker_lane);
    EXPECT_TRUE(s.event_popup) << "and only the list";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(s.event_popup) << "the second closes the event popup";
    EXPECT_FALSE(s.event_popup_anchor);
    EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "the tab in front stays";
    EXPECT_EQ(testing::song_now().automation[3].size(), 1u) << "the event stays";
  }
}

// The Tracker view with a block marked over voice 1's first four rows, the Settings tab in front.
void tracker_with_block(Driver& d) {
  d.frames(2);
  d.app().open_tab(kTabSettings);
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  d.app().tracker->cursor = {0, 0, 0};
  d.frame();
  for (int i = 0; i < 3; ++i) d.key(SDLK_DOWN, KMOD_LSHIFT);
  ASSERT_TRUE(d.app().tracker->block) << "a block is marked";
}

// One Escape with a menu open over the Tracker's marked block closes the menu and keeps the
// block; the next drops the block, and the tab in front stays throughout.
TEST(EscapeOrder, AMenuOverTheTrackersBlockClosesAndTheBlockStays) {
  struct Case {
    const char* name;
    std::function<void(Driver&)> open;
    std::function<bool(Driver&)> shown;
  };
  const Case cases[] = {
      {"the menu bar's Edit menu", [](Driver& d) { d.click_at(d.app().menu_buttons[1]); },
       [](Driver& d) { return d.app().windows.menu.open == 1; }},
      {"the toolbar's instrument list",
       [](Driver& d) {
         const std::optional<ImRect> field = d.app().toolbar->control("instr");
         ASSERT_TRUE(field);
         d.click_at(*field);
         ASSERT_TRUE(d.frames_until([&] { return d.app().toolbar->instr_list_open; }, 3000));
       },
       [](Driver& d) { return d.app().toolbar->instr_list_open; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    tracker_with_block(d);
    c.open(d);
    d.frame();
    ASSERT_TRUE(c.shown(d)) << "the menu is open";
    ASSERT_TRUE(d.app().tracker->block) << "over the block";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(c.shown(d)) << "the first Escape closes the menu";
    EXPECT_TRUE(d.app().tracker->block) << "and keeps the block";

    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(d.app().tracker->block) << "the second drops the block";
    EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "the tab in front stays";
  }
}

// The event popup left open in the DAW view is not on screen in the Tracker view: Escape there
// drops the block and leaves the popup for the DAW view.
TEST(EscapeOrder, InTheTrackerEscapeDropsTheBlockAndNotTheDawsEventPopup) {
  Driver d;
  one_volume_event(d);
  d.app().timeline->event_popup = timeline::EventPopup{3, CMD_VOL, 4};
  d.frames(2);
  ASSERT_TRUE(d.app().timeline->event_popup);
  tracker_with_block(d);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().tracker->block) << "Escape drops the block";
  EXPECT_TRUE(d.app().timeline->event_popup) << "the DAW view's popup waits there";
  EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "the tab in front stays";
}

// The start song with the Settings tab in front.
void settings_tab_in_front(Driver& d) {
  d.frames(2);
  d.app().open_tab(kTabSettings);
  d.frame();
}

// View > Shortcuts page over the Settings tab: Escape closes the popup, and the tab stays (the
// same press closed the tab as well before); the next Escape closes the tab.
TEST(EscapeOrder, EscapeOverThePageShortcutsClosesThemAndNotTheTab) {
  Driver d;
  settings_tab_in_front(d);
  d.click_at(d.app().menu_buttons[2]);
  d.frame();
  ASSERT_EQ(d.app().windows.menu.open, 2) << "the View menu is open";
  ASSERT_TRUE(d.click("Shortcuts page..."));
  d.frames(2);
  ASSERT_TRUE(d.app().windows.shortcuts_page) << "the page shortcuts show";
  ASSERT_NE(ImGui::FindWindowByName("Shortcuts"), nullptr);

  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.shortcuts_page) << "Escape closes the popup";
  EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "and not the tab";

  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_NE(d.app().tabs.left_tab, kTabSettings) << "the next Escape closes the tab";
}

// Escape while a clip is dragged gives the drag up: the clip goes back to where the song has it
// and stays there at the release, nothing is edited, and the tab in front stays.
TEST(EscapeOrder, EscapeGivesUpAClipDragWithoutAnEdit) {
  Driver d;
  settings_tab_in_front(d);
  const uint32_t start = testing::song_now().arrangement[0][0].start;
  const std::size_t steps = testing::history().size();
  const ImRect before = testing::timeline_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(before.GetWidth(), 40.0f) << "the clip is drawn";
  const ImVec2 from(before.Min.x + 20, before.GetCenter().y);
  d.move(from);
  d.frame();
  testing::press_at(d, from, true);
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(from.x + 20.0f * float(i), from.y));
    d.frame();
  }
  ASSERT_TRUE(d.app().timeline->drag) << "the clip is dragged";
  ASSERT_GT(testing::timeline_clip_rect(d, clip_ref(0, 0)).Min.x, before.Min.x + 60) << "its preview moved";

  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(d.app().timeline->drag) << "Escape gives the drag up";
  EXPECT_FALSE(d.app().timeline->lane.drag);
  EXPECT_FLOAT_EQ(testing::timeline_clip_rect(d, clip_ref(0, 0)).Min.x, before.Min.x)
      << "the clip shows in its place";
  d.move(ImVec2(from.x + 160, from.y));
  d.frame();
  testing::press_at(d, ImVec2(from.x + 160, from.y), false);
  d.frames(2);
  EXPECT_EQ(testing::song_now().arrangement[0][0].start, start) << "the release drops nothing";
  EXPECT_EQ(testing::history().size(), steps) << "no edit";
  EXPECT_FLOAT_EQ(testing::timeline_clip_rect(d, clip_ref(0, 0)).Min.x, before.Min.x);
  EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "the tab in front stays";
}

// Escape while a panel of the instrument page is lifted by its header drops it back in its place:
// let go over the gap below INSTRUMENT, it stays first, its fold as it was, the tab open.
TEST(EscapeOrder, EscapePutsALiftedPanelBackInItsPlace) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("An instrument", [](Song& s) {
    if (s.names.empty()) s.add_instrument();
  });
  testing::open_page(d, 0);
  instrument::PageState& st = *d.app().instrument_page;
  for (const char* fold : {"ENVELOPE", "VIBRATO", "PULSE", "FILTER"}) {
    ASSERT_TRUE(d.click(fold));
    d.frame();
  }
  const uint8_t folds = d.app().tabs.layout.folds;
  const auto panels = d.app().tabs.layout.panels;
  const uint8_t tab = d.app().tabs.left_tab;
  const std::optional<ImVec2> head = testing::text_at(d, "ENVELOPE");
  ASSERT_TRUE(head);
  // Carried to the gap below INSTRUMENT, where a release would move it.
  const ImVec2 to(head->x, st.panel_rects[instrument::kFlags].Max.y + 2);
  d.move(*head);
  d.frame();
  d.button(true, *head);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(head->x, head->y + (to.y - head->y) * float(i) / 6));
    d.frame();
  }
  ASSERT_TRUE(st.lifted) << "lifted while dragged";

  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(st.lifted) << "Escape drops the lift";
  d.button(false, to);
  d.frames(2);
  EXPECT_FALSE(st.lifted);
  EXPECT_EQ(d.app().tabs.layout.panels, panels) << "the panel stays where it was";
  EXPECT_EQ(d.app().tabs.layout.folds, folds) << "the release folds nothing";
  EXPECT_EQ(d.app().tabs.left_tab, tab) << "the tab stays";
}

}  // namespace escape_order_test
}  // namespace app
