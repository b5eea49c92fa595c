// The note menu's Select rows in the real App: the notes a row picks take their bend dots with
// them (the dots of other notes go), so a drag of one of those dots moves them all; and the
// gutter's command head opens its list on the step alone, leaving the picked notes picked.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app {
namespace clip_select_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};

// Voice 1's first clip with C-3 on clip step 0 bent +1 on step 2 and E-3 on step 4 bent +2 on
// step 6 (instrument 1), opened from the timeline with the bend dots shown and the CMD row on.
Opened open_bent_notes(Driver& d) {
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::vector<uint8_t>& m = s.cmds[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(m.begin(), m.end(), 0);
    for (auto& lane : s.automation) lane.clear();
    const std::pair<uint32_t, uint8_t> notes[] = {{0, 37}, {4, 41}};
    for (const auto& [k, n] : notes) p[4 * (c.offset + k)] = n, p[4 * (c.offset + k) + 2] = 1;
    const std::pair<uint32_t, uint8_t> bends[] = {{2, 1}, {6, 2}};
    for (const auto& [k, up] : bends) m[3 * (c.offset + k)] = CMD_BND, m[3 * (c.offset + k) + 1] = up;
  });
  d.app().settings.clip_rows = {true, false, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  editor(d).pitch_bends = true;
  d.frames(3);
  const ClipInst c = song_now().arrangement[0][0];
  return {c.seq, c.offset};
}

std::optional<ImRect> menu_entry(Driver& d, std::string_view label) {
  for (const auto& [l, r] : editor(d).menu_rects)
    if (l == label) return r;
  return std::nullopt;
}

ImVec2 note_centre(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect.GetCenter();
  ADD_FAILURE() << "note " << id << " is drawn";
  return {};
}

std::vector<uint64_t> sorted(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A right-click on the note, then the Select row with this label.
void select_row(Driver& d, uint64_t note, std::string_view label) {
  d.click_at(note_centre(d, note), SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto select = menu_entry(d, "Select");
  ASSERT_TRUE(select) << "the note menu is open";
  d.move(select->GetCenter());
  d.frames(3);
  const auto row = menu_entry(d, label);
  ASSERT_TRUE(row) << label;
  d.click_at(row->GetCenter());
  d.frames(2);
}

TEST(AppClipSelect, ASelectRowPicksItsNotesWithTheirBendDotsAndDropsTheOthers) {
  struct Case {
    const char* row;
    std::vector<uint64_t> picked_before, dots_before;  // the picks the row replaces
    std::vector<uint64_t> notes, dots;
  } cases[] = {
      {"All notes", {}, {}, {0, 4}, {2, 6}},
      // The E-3 picked with the C-3's dot: Same pitch picks the E-3 alone, with its own dot.
      {"Same pitch", {4}, {2}, {4}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Driver d;
    open_bent_notes(d);
    editor(d).roll.picked_notes = c.picked_before;
    editor(d).roll.picked_points = c.dots_before;
    select_row(d, 4, c.row);
    EXPECT_EQ(sorted(editor(d).roll.picked_notes), c.notes);
    EXPECT_EQ(sorted(editor(d).roll.picked_points), c.dots) << "the notes' bend dots are picked with them";
  }
}

// All notes picked through the menu, then one of their bend dots dragged a row up: the picked
// dots rise together, each by a semitone from its own bend.
TEST(AppClipSelect, TheDotsPickedWithSelectAllNotesAreDraggedTogether) {
  Driver d;
  const Opened o = open_bent_notes(d);
  select_row(d, 0, "All notes");
  const std::size_t steps = history().size();
  const ImVec2 dot = testing::bend_dot_centre(d, 2);
  testing::drag(d, dot, ImVec2(dot.x, dot.y - editor(d).roll.row_height));
  d.frames(2);
  const Song s = song_now();
  const auto cell = [&](uint32_t k) { return s.pattern_command(o.pattern, o.offset + k).value_or(PatternCommand{}); };
  EXPECT_EQ(cell(2), (PatternCommand{CMD_BND, 2, 0})) << "the dragged dot: +1 to +2";
  EXPECT_EQ(cell(6), (PatternCommand{CMD_BND, 3, 0})) << "the E-3's dot with it: +2 to +3";
  ASSERT_EQ(history().size(), steps + 1) << "one step for the drag";
}

// The CMD head's list acts on its step alone, and the picked notes stay picked.
TEST(AppClipSelect, TheCommandHeadOpensItsListOnTheStepAndKeepsThePickedNotes) {
  Driver d;
  const Opened o = open_bent_notes(d);
  lib::set_step_command(o.pattern, o.offset + 9, CMD_VOL, 8, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  select_row(d, 0, "All notes");
  ASSERT_EQ(sorted(editor(d).roll.picked_notes), (std::vector<uint64_t>{0, 4}));
  // The VOL's mark on the CMD row clicked, then the gutter's head.
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const ImVec2 mark(roll.grid_rect.Min.x + float((9.5 - roll.scroll_tick) * roll.px_per_tick),
                    roll.lane_rect.GetCenter().y);
  d.click_at(mark);
  d.frames(2);
  const auto head = testing::header_button(d, "gutter head");
  ASSERT_TRUE(head) << "the gutter shows the VOL's head";
  d.click_at(head->GetCenter());
  d.frames(2);
  ASSERT_TRUE(editor(d).lane.entry);
  EXPECT_TRUE(editor(d).lane.entry->notes.empty()) << "the list acts on the step alone";
  EXPECT_EQ(sorted(editor(d).roll.picked_notes), (std::vector<uint64_t>{0, 4})) << "the notes stay picked";
  const auto tmp = menu_entry(d, "TMP  Tempo");
  ASSERT_TRUE(tmp);
  d.click_at(tmp->GetCenter());
  d.frames(2);
  EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + 9).value_or(PatternCommand{}).kind, CMD_TMP);
  EXPECT_EQ(history().back(), "Add command");
  EXPECT_EQ(sorted(editor(d).roll.picked_notes), (std::vector<uint64_t>{0, 4}));
}

}  // namespace clip_select_in_app
}  // namespace app
