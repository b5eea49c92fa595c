// Edit > Copy, Cut and Paste reach the view in front as their keys do: the clip editor with a
// note picked, the Clip list with a row picked, the timeline with a clip picked and the Tracker
// with rows marked, each copy and paste one history step there and nowhere else.
#include "app/app_clip_testing.h"

#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace app {
namespace {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

// An Edit menu entry picked with the pointer, as a musician does, and a frame for it to act in.
// The system clipboard as the test's own string.
void own_clipboard(Driver& d, std::string& board) {
  d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&board] { return board; };
}

void edit_menu(Driver& d, const char* entry) {
  ASSERT_TRUE(d.click("Edit"));
  ASSERT_TRUE(d.click(entry)) << entry;
  d.frames(2);
  ASSERT_EQ(d.app().windows.menu.open, -1) << "the menu closed";
}

// Picks something in one view; `paste_at` then readies the place a paste lands (none: as is).
struct EditPlace {
  const char* view;
  std::function<void(Driver&)> pick;
  std::function<void(Driver&)> paste_at;
  const char* paste_step;  // the history step the paste makes
};

// The clip editor on the first clip, a C-3 on step 2 (ending on step 5) picked; a paste lands on
// the clicked cell of step 11.
void pick_a_note(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
    p[4 * 2] = 37, p[4 * 5] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  ImRect note;
  for (const auto& r : editor(d).roll.note_rects)
    if (r.id == 2) note = r.rect;
  ASSERT_GT(note.GetWidth(), 0) << "the roll drew the note";
  d.click_at(note.GetCenter());
  ASSERT_EQ(d.app().selection.picks[0], std::vector<uint64_t>{2});
}

// The Clip list with pattern 00's row picked.
void pick_a_list_row(Driver& d) {
  d.app().open_tab(kTabClipList, kNoTab);
  d.frames(2);
  const deckwork::PaintRecord* row = d.find("00");
  ASSERT_TRUE(row) << "the list shows pattern 00";
  d.click_at(ImRect(row->a, row->b).GetCenter());
  ASSERT_EQ(d.app().clip_list->picks, std::vector<uint8_t>{0});
}

// The timeline with the first clip picked; the paste lands at a playhead past the song.
void pick_a_clip(Driver& d) {
  d.frames(2);
  const ImRect c = testing::timeline_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 4.0f);
  d.click_at(ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y));
  ASSERT_EQ(d.app().timeline->picked_clips, std::vector<ClipRef>{clip_ref(0, 0)});
}

// The Tracker view with voice 1's first two rows marked, a note on the first; a paste lands on
// row 8, emptied.
void mark_tracker_rows(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    p[4 * c.offset] = 37;
    for (std::size_t i = 0; i < 4; ++i) p[4 * (c.offset + 8) + i] = 0;
  });
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  d.app().tracker->cursor = {0, 0, 0};
  d.app().transport.playhead = 0;
  d.frame();
  d.key(SDLK_DOWN, KMOD_SHIFT);
  ASSERT_TRUE(d.app().tracker->block) << "two rows marked";
}

TEST(EditMenuRoute, CopyThenPasteFromTheMenuIsOneStepOfTheViewInFront) {
  const std::vector<EditPlace> places{
      {"clip editor", pick_a_note, [](Driver& d) { d.click_at(testing::cell_point(d, 11, 37 + 2)); }, "Paste notes"},
      {"Clip list", pick_a_list_row, nullptr, "Paste clip"},
      {"timeline", pick_a_clip, [](Driver& d) { d.app().transport.playhead = 4096; d.frame(); }, "Paste clip"},
      {"Tracker", mark_tracker_rows,
       [](Driver& d) {
         d.app().tracker->cursor = {0, 0, 8};
         d.app().transport.playhead = 8;
         d.frame();
       },
       "Paste pattern"},
  };
  for (const EditPlace& p : places) {
    SCOPED_TRACE(p.view);
    Driver d;
    std::string board = "text copied in another program";
    own_clipboard(d, board);
    p.pick(d);
    if (HasFatalFailure()) return;
    const Song before = song_now();
    const std::size_t steps = history().size();
    edit_menu(d, "Copy");
    EXPECT_TRUE(song_now() == before) << "a copy changes nothing";
    EXPECT_EQ(history().size(), steps) << "and makes no step";
    if (p.paste_at) p.paste_at(d);
    edit_menu(d, "Paste");
    EXPECT_FALSE(song_now() == before) << "the paste adds what was copied";
    ASSERT_EQ(history().size(), steps + 1) << "in one step";
    EXPECT_EQ(history().back(), p.paste_step);
  }
}

// The keys and the menu make the same song from the same start.
TEST(EditMenuRoute, TheMenusCopyAndPasteMakeWhatCtrlCAndCtrlVMake) {
  const std::vector<EditPlace> places{
      {"clip editor", pick_a_note, [](Driver& d) { d.click_at(testing::cell_point(d, 11, 37 + 2)); }, "Paste notes"},
      {"Clip list", pick_a_list_row, nullptr, "Paste clip"},
  };
  for (const EditPlace& p : places) {
    SCOPED_TRACE(p.view);
    Song made[2];
    for (int by_menu = 0; by_menu < 2; ++by_menu) {
      Driver d;
      std::string board = "text copied in another program";
      own_clipboard(d, board);
      p.pick(d);
      if (HasFatalFailure()) return;
      if (by_menu) edit_menu(d, "Copy");
      else d.key(SDLK_c, KMOD_LCTRL);
      if (p.paste_at) p.paste_at(d);
      if (by_menu) edit_menu(d, "Paste");
      else d.key(SDLK_v, KMOD_LCTRL);
      d.frames(2);
      made[by_menu] = song_now();
      EXPECT_EQ(history().back(), p.paste_step) << (by_menu ? "from the menu" : "by the keys");
    }
    EXPECT_TRUE(made[0] == made[1]) << "the same song";
  }
}

// While the Clip list was clicked last its keys are its own: a clip picked on the timeline before
// stays as it is, and each key makes the list's one step.
TEST(EditMenuRoute, TheClipListsKeysActOnTheListAloneWhileItHasThem) {
  struct KeyCase {
    SDL_Keycode key;
    uint16_t mods;
    const char* step;
  };
  const std::vector<KeyCase> cases{
      {SDLK_DELETE, 0, "Remove clip from the timeline"},
      {SDLK_d, KMOD_LCTRL, "Duplicate clip"},
      {SDLK_x, KMOD_LCTRL, "Remove clip from the timeline"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.step);
    Driver d;
    d.frames(2);
    const Song start = song_now();
    ASSERT_GE(start.arrangement[1].size(), 1u);
    ASSERT_NE(start.arrangement[1][0].seq, start.arrangement[0][0].seq) << "V2 plays a pattern of its own";
    // V2's first clip picked on the timeline, then pattern 00's row in the list.
    const ImRect v2 = testing::timeline_clip_rect(d, clip_ref(1, 0));
    d.click_at(ImVec2(v2.Min.x + std::min(12.0f, v2.GetWidth() / 3), v2.GetCenter().y));
    ASSERT_EQ(d.app().timeline->picked_clips, std::vector<ClipRef>{clip_ref(1, 0)});
    pick_a_list_row(d);
    if (HasFatalFailure()) return;
    const std::size_t steps = history().size();
    d.key(c.key, c.mods);
    d.frames(2);
    ASSERT_EQ(history().size(), steps + 1) << "one step";
    EXPECT_EQ(history().back(), c.step);
    EXPECT_TRUE(song_now().arrangement[1] == start.arrangement[1]) << "V2's clips stay";
  }
}

// The list's "Open in the clip editor" opens another clip as a double-click on the timeline does:
// the notes picked in the clip open before are no picks in the new one.
TEST(EditMenuRoute, TheClipListsOpenStartsTheNewClipWithNothingPicked) {
  Driver d;
  pick_a_note(d);
  if (HasFatalFailure()) return;
  const Song s = song_now();
  ASSERT_NE(s.arrangement[1][0].seq, s.arrangement[0][0].seq);
  char name[3];
  std::snprintf(name, sizeof name, "%02X", unsigned(s.arrangement[1][0].seq));
  d.app().open_tab(kTabClipList, kNoTab);
  d.frames(2);
  const deckwork::PaintRecord* row = d.find(name);
  ASSERT_TRUE(row) << "the list shows V2's pattern";
  d.click_at(ImRect(row->a, row->b).GetCenter(), SDL_BUTTON_RIGHT);
  d.frame();
  const std::optional<ImRect> open = d.clip_list_menu_entry("Open in the clip editor");
  ASSERT_TRUE(open);
  d.click_at(open->GetCenter());
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(1, 0)));
  EXPECT_TRUE(d.app().selection.picks[0].empty()) << "no note of the old clip stays picked";
  EXPECT_TRUE(editor(d).roll.picked_notes.empty());
}

}  // namespace
}  // namespace app
