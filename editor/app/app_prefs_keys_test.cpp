// The Preferences window in front of the song on the real App: while it is open every key goes
// to it alone, whichever of its pages shows (Ctrl+A and Delete leave the song's clips and the
// history alone, a note key gates no voice, Space does not start the transport), Escape and the
// Preferences key still close it; and a page behind it, or behind the Shortcuts popup, shows no
// hover text through them, nor does the toolbar's voice readout or position box (which takes no
// click through it either) or the curve editor's switches; nor does the timeline's Markers row
// behind the Metronome options popup.
#include "app/app_testing.h"
#include "app/curve_testing.h"
#include "app/instrument_testing.h"
#include "app/transport_testing.h"

#include "views/curve/curve_editor.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/callback.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

// Whether the main window's context shows a tooltip in its last frame.
bool tooltip_shown(Driver& d) {
  for (ImGuiWindow* w : d.ui().context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return true;
  return false;
}

// The Shortcuts popup's window as last drawn; none while it is closed.
const ImGuiWindow* shortcuts_window(Driver& d) {
  for (const ImGuiWindow* w : d.ui().context()->Windows)
    if (std::string_view(w->Name) == "Shortcuts" && w->Active) return w;
  return nullptr;
}

// A spot inside the Preferences window with nothing on it: below the section column's rows.
ImVec2 empty_spot(Driver& d) {
  const deckwork::PaintRecord* keys = nullptr;
  for (const deckwork::PaintRecord* r : d.find_all("Keys"))
    if (!keys || r->a.x < keys->a.x) keys = r;
  EXPECT_NE(keys, nullptr);
  return keys ? ImVec2(keys->a.x + 10, keys->b.y + 200) : ImVec2();
}

// Preferences open on its Editor page, moved (as a drag on its empty area moves it) so that the
// empty spot under its section column lies on `target`.
void preferences_over(Driver& d, ImVec2 target) {
  testing::open_preferences_section(d, "Editor");
  d.frames(2);
  const ImVec2 spot = empty_spot(d);
  ImGui::SetCurrentContext(d.ui().context());
  ImGuiWindow* w = ImGui::FindWindowByName("Preferences");
  ASSERT_NE(w, nullptr);
  ImGui::SetWindowPos(w, ImVec2(w->Pos.x + target.x - spot.x, w->Pos.y + target.y - spot.y));
  d.frames(2);
  ASSERT_LE(d.app().windows.prefs_page, 3) << "open";
  ASSERT_TRUE(w->Rect().Contains(target)) << "the window lies over the spot";
}

// Whether the pointer resting on `at` for a few frames brings up a hover text.
bool tip_at(Driver& d, ImVec2 at) {
  d.move(at);
  d.frames(3);
  const bool shown = tooltip_shown(d);
  d.move(ImVec2(at.x, at.y + 400));
  d.frames(2);
  return shown;
}

// The place shows a hover text with nothing in front of it and none with Preferences moved over
// it; Preferences is closed again after.
void expect_tip_hidden_by_preferences(Driver& d, ImVec2 at) {
  ASSERT_TRUE(tip_at(d, at)) << "its hover text, with nothing in front of it";
  ASSERT_NO_FATAL_FAILURE(preferences_over(d, at));
  EXPECT_FALSE(tip_at(d, at)) << "no hover text through Preferences";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_GT(d.app().windows.prefs_page, 3);
}

// The voice readout and the position box have hover texts; with Preferences in front of them
// they show none, and a click on a place of the position box through it opens no typing there.
TEST(AppPrefsKeys, TheToolbarShowsNoHoverTextAndTakesNoClickThroughPreferences) {
  Driver d;
  d.frames(2);
  const auto control = [&d](const char* id) {
    const std::optional<ImRect> r = d.app().toolbar->control(id);
    EXPECT_TRUE(r) << id;
    return r ? r->GetCenter() : ImVec2();
  };
  for (const char* id : {"voice_1", "position"}) {
    SCOPED_TRACE(id);
    const ImVec2 at = control(id);
    ASSERT_NO_FATAL_FAILURE(expect_tip_hidden_by_preferences(d, at));
  }
  ASSERT_FALSE(d.app().toolbar->places.empty());
  const ImVec2 place = d.app().toolbar->places.front().rect.GetCenter();
  ASSERT_NO_FATAL_FAILURE(preferences_over(d, place));
  const double playhead = d.app().transport.playhead;
  const std::vector<std::string> steps = history();
  d.click_at(place);
  d.frames(2);
  EXPECT_FALSE(d.app().toolbar->place_edit) << "no place opened for typing behind the window";
  EXPECT_EQ(d.app().transport.playhead, playhead);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  EXPECT_EQ(history(), steps);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  // With the window gone the same click opens the place for typing.
  d.click_at(place);
  d.frames(2);
  EXPECT_TRUE(d.app().toolbar->place_edit);
}

// The curve editor's Fit/Full and Absolute/Relative switches have hover texts; with Preferences
// in front of them they show none.
TEST(AppPrefsKeys, TheCurveEditorsSwitchesShowNoHoverTextThroughPreferences) {
  Driver d(std::nullopt, {1920, 1440});
  testing::curve_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  testing::open_page(d, 0);
  for (const auto& [name, r] : d.app().instrument_page->lanes.rects)
    if (name == "tab Pulse") d.click_at(r);
  d.frames(3);
  const auto part = [&d](std::string_view name) {
    for (const auto& [n, r] : d.app().instrument_page->lanes.curve.rects)
      if (n == name) return r.GetCenter();
    ADD_FAILURE() << name << " is not drawn";
    return ImVec2();
  };
  for (const char* name : {"Full", "Relative"}) {
    SCOPED_TRACE(name);
    const ImVec2 at = part(name);
    ASSERT_NO_FATAL_FAILURE(expect_tip_hidden_by_preferences(d, at));
  }
}

// The Markers row's hover text shows on the row's empty part, and not where the Metronome
// options popup lies over the row.
TEST(AppPrefsKeys, TheMarkersRowShowsNoHoverTextThroughTheMetronomePopup) {
  Driver d;
  d.frames(2);
  lib::edit_song("Marker", [](Song& s) { s.markers = {Marker{0, ""}}; });
  d.frames(2);
  ASSERT_TRUE(d.app().timeline);
  ASSERT_FALSE(d.app().timeline->marker_hits.empty()) << "the marker is drawn";
  const ImRect hit = d.app().timeline->marker_hits.front().rect;  // the row's height
  const float row_y = hit.GetCenter().y;
  ASSERT_TRUE(testing::double_click_metronome(d)) << "the Metronome button is drawn";
  ASSERT_EQ(d.app().transport.transport_popup, App::TransportPopup::MetronomeOptions);
  ImGuiContext& g = *d.ui().context();
  ImGui::SetCurrentContext(&g);
  const ImGuiWindow* popup = ImGui::FindWindowByName("metro_options");
  ASSERT_NE(popup, nullptr);
  const ImRect box = popup->Rect();
  ASSERT_TRUE(box.Min.y < row_y && row_y < box.Max.y) << "the popup lies over the Markers row";
  // Along the row inside the popup: where none of the popup's own parts is under the pointer,
  // no hover text at all.
  int quiet = 0;
  for (float x = std::max(box.Min.x, hit.Max.x) + 4; x < box.Max.x - 4; x += 12) {
    d.move(ImVec2(x, row_y));
    d.frames(3);
    if (g.HoveredId == 0 && g.HoveredIdPreviousFrame == 0) {
      ++quiet;
      EXPECT_FALSE(tooltip_shown(d)) << "at " << x;
    }
  }
  EXPECT_GT(quiet, 0) << "some of the row under the popup has none of its parts";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_EQ(d.app().transport.transport_popup, App::TransportPopup::None);
  // With the popup gone the same stretch of the row shows its hover text.
  EXPECT_TRUE(tip_at(d, ImVec2(std::max(box.Min.x, hit.Max.x) + 16, row_y)));
}

TEST(AppPrefsKeys, EveryKeyGoesToPreferencesAloneOnEachOfItsPages) {
  Driver d;
  d.frames(2);
  ASSERT_GE(song_now().arrangement[0].size() + song_now().arrangement[1].size(), 1u)
      << "the start song has clips";
  for (const char* page : {"Editor", "Audio", "MIDI", "Keys"}) {
    SCOPED_TRACE(page);
    testing::open_preferences_section(d, page);
    d.frames(2);
    d.click_at(empty_spot(d));
    d.frames(2);
    const Song before = song_now();
    testing::expect_song_keys_ignored(d, true);
    ASSERT_LE(d.app().windows.prefs_page, 3) << "still open";
    // Its own keys still close it: Escape, or the Preferences key again.
    if (std::string_view(page) == "Editor" || std::string_view(page) == "MIDI")
      d.key(SDLK_ESCAPE);
    else
      d.key(SDLK_p, KMOD_LCTRL);
    d.frame();
    EXPECT_GT(d.app().windows.prefs_page, 3) << "closed";
    EXPECT_EQ(song_now().arrangement, before.arrangement);
  }
  // Closed, the same keys reach the timeline again.
  testing::expect_timeline_keys_delete_clips(d);
}

// The lane button "Clear" of the Instrument page has a hover text. With the Preferences window or
// the Shortcuts popup in front of it, the pointer resting there shows none.
TEST(AppPrefsKeys, APageBehindPreferencesOrTheShortcutsPopupShowsNoHoverText) {
  Driver d;
  d.frames(2);
  testing::open_page(d);
  const std::optional<ImVec2> clear = testing::text_at(d, "Clear");
  ASSERT_TRUE(clear) << "the lane's Clear button shows";
  d.move(*clear);
  d.frames(3);
  ASSERT_TRUE(tooltip_shown(d)) << "the button's hover text, with nothing in front of it";
  d.move(ImVec2(clear->x, clear->y + 300));
  d.frames(3);

  // Preferences on its Editor page: the button lies under the window.
  d.key(SDLK_p, KMOD_LCTRL);
  d.frames(2);
  ASSERT_LE(d.app().windows.prefs_page, 3);
  d.move(*clear);
  d.frames(3);
  EXPECT_FALSE(tooltip_shown(d)) << "no hover text through Preferences";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_GT(d.app().windows.prefs_page, 3);

  // The Shortcuts popup opens at the pointer. Opened once to learn its size, then again so that
  // the margin under its last row (where it has no hover text of its own) lies on the button.
  const auto open_shortcuts = [&d](ImVec2 at) {
    d.move(at);
    d.frame();
    run_action(d.app(), keys::kind::Pages, 0, 0);
    d.frames(2);
  };
  open_shortcuts(ImVec2(clear->x - 200, clear->y - 200));
  const ImGuiWindow* popup = shortcuts_window(d);
  ASSERT_NE(popup, nullptr);
  const ImVec2 margin(popup->Size.x / 2, popup->Size.y - 3);
  d.click_at(ImVec2(400, 996));  // a press outside it, on the status bar, closes it
  d.frames(2);
  ASSERT_FALSE(d.app().windows.shortcuts_page);
  ASSERT_TRUE(testing::text_at(d, "Clear")) << "the page still shows";
  open_shortcuts(ImVec2(clear->x - margin.x, clear->y - margin.y));
  popup = shortcuts_window(d);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Rect().Contains(*clear)) << "the popup lies over the button";
  d.move(*clear);
  d.frames(3);
  ASSERT_TRUE(d.app().windows.shortcuts_page) << "still open";
  EXPECT_FALSE(tooltip_shown(d)) << "no hover text through the Shortcuts popup";
}

}  // namespace
}  // namespace app
