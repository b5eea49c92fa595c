// Ctrl+Z and Ctrl+Y in a text field opened again after the program changed its text (a trimmed
// name, a clamped number, another item's text under the same field, a song undo): the toolkit's
// kept undo steps once pointed past the end of the shorter text and ended the program.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>

namespace app::field_undo_tests {
namespace {

using testing::ctrl_key;
using testing::double_click_at;
using testing::Driver;
using testing::type_keys;

// In the field opened again: one character typed, then three undos and three redos.
void undo_and_redo(Driver& d) {
  type_keys(d, "x");
  for (int i = 0; i < 3; ++i) ctrl_key(d, SDLK_z);
  for (int i = 0; i < 3; ++i) ctrl_key(d, SDLK_y);
}

// Long text typed, one character taken back, Enter: the field closes on the shorter text the
// program keeps.
void type_long_and_enter(Driver& d, const std::string& s) {
  type_keys(d, s);
  d.key(SDLK_BACKSPACE);
  d.key(SDLK_RETURN);
  d.frames(2);
}

float marker_x(Driver& d, double tick) {
  const timeline::TimelineState& s = *d.app().timeline;
  return s.lane.tick_to_x(s.timeline_rect.Min.x + s.lane.header_width, tick);
}

float markers_row_y(Driver& d) {
  const timeline::TimelineState& s = *d.app().timeline;
  const auto off = s.lane.row_offsets(s.lane_rows);
  return s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height + (off[0] + off[1]) / 2;
}

TEST(AppFieldUndo, TheMarkerNameFieldOpenedOnAnotherMarker) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Markers", [](Song& s) { s.markers.clear(); });
  d.frames(2);
  const float y = markers_row_y(d);
  double_click_at(d, ImVec2(marker_x(d, 32), y));
  d.frames(2);
  double_click_at(d, ImVec2(marker_x(d, 256), y));
  d.frames(2);
  ASSERT_EQ(testing::song_now().markers.size(), 2u);
  d.click_at(ImVec2(marker_x(d, 32) + 4, y), SDL_BUTTON_RIGHT);
  d.frames(2);
  ASSERT_TRUE(d.app().timeline->marker_edit.has_value());
  type_long_and_enter(d, "Long chorus name");
  ASSERT_EQ(testing::song_now().markers[0].name, "Long chorus nam");
  // Every marker's name is typed into one field: the second marker's is empty.
  d.click_at(ImVec2(marker_x(d, 256) + 4, y), SDL_BUTTON_RIGHT);
  d.frames(2);
  ASSERT_TRUE(d.app().timeline->marker_edit.has_value());
  undo_and_redo(d);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(testing::song_now().markers[0].name, "Long chorus nam");
}

TEST(AppFieldUndo, TheInstrumentNameFieldAfterASongUndo) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(3);
  lib::edit_song("Names", [](Song& s) {
    while (s.names.size() < 2) s.add_instrument();
    s.names[0] = "";
  });
  testing::open_page(d, 0);
  const ImRect row = *testing::instrument_row(d, 0);
  const ImVec2 at(row.Min.x + 80, row.GetCenter().y);
  double_click_at(d, at);
  d.frames(2);
  ASSERT_TRUE(d.app().instrument_page->rename_row.has_value());
  type_long_and_enter(d, "Padlongname");
  ASSERT_EQ(lib::instrument_names()[0], "Padlongnam");
  d.click_at(ImVec2(1000, 1400));
  ctrl_key(d, SDLK_z);  // the song's undo, outside the field: the name is empty again
  ASSERT_EQ(lib::instrument_names()[0], "");
  double_click_at(d, at);
  d.frames(2);
  ASSERT_TRUE(d.app().instrument_page->rename_row.has_value());
  undo_and_redo(d);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(lib::instrument_names()[0], "");
}

TEST(AppFieldUndo, TheToolbarPositionBoxAfterATimeItCouldNotTake) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(3);
  ASSERT_FALSE(d.app().toolbar->places.empty());
  d.click_at(d.app().toolbar->places.front().rect.GetCenter());
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar->place_edit);
  type_long_and_enter(d, "999999999999");
  d.frames(1);
  d.click_at(d.app().toolbar->places.front().rect.GetCenter());
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar->place_edit);
  undo_and_redo(d);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().transport.playhead, 0.0);
}

}  // namespace
}  // namespace app::field_undo_tests
