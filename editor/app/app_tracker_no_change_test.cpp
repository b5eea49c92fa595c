// Tracker edits that would leave the song as it is, driven through the real App's keys: a paste
// over the same rows, a row shift over empty rows and a clear of empty cells record no history
// step, so the next Undo still gives something back; the same keys where they do change the
// song record one step.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace app::tracker_no_change_tests {
namespace {

using testing::Driver;
using testing::history;
using testing::put_cursor;
using testing::song_now;
using testing::tr;

// Voice 1 plays pattern 0 (32 steps) from tick 0 alone: a C-3 with a VOL command on step 4 and a
// C-4 on step 5; every other step and cell empty.
void one_clip() {
  lib::edit_song("Setup", testing::one_pattern_on_voice_1);
  lib::set_pattern_step(0, 4, 37, 0, 0, 0);
  lib::set_pattern_step(0, 5, 49, 0, 0, 0);
  lib::set_step_command(0, 4, CMD_VOL, 8, 0);
  lib::record_undo_step("Notes");
}

// The Tracker shown over the one clip.
void open_tracker(Driver& d) {
  one_clip();
  testing::show_tracker(d);
}

// Presses the key and checks what it recorded against the song and the history before it: no
// step and the song as it was when `label` is empty, else one step of that label, which Undo
// takes back.
void expect_key_records(Driver& d, SDL_Keycode key, uint16_t mod, std::string_view label) {
  const Song before = song_now();
  const auto [steps, cursor] = lib::history_labels();
  d.key(key, mod);
  if (label.empty()) {
    EXPECT_EQ(song_now(), before) << "the key changes nothing";
    EXPECT_EQ(history(), steps) << "and records no step";
    EXPECT_EQ(lib::history_labels().second, cursor);
  } else {
    EXPECT_NE(song_now(), before);
    ASSERT_EQ(history().size(), steps.size() + 1) << "one undo step";
    EXPECT_EQ(history().back(), label);
    ASSERT_TRUE(lib::undo());
    EXPECT_EQ(song_now(), before);
  }
}

TEST(AppTrackerNoChange, PastesAndRowShiftsThatChangeNothingRecordNoStep) {
  struct Case {
    std::string_view what;
    // A block of `rows` rows copied from `copy_from` on the given column (none when rows is 0).
    uint8_t copy_column;
    uint32_t copy_from, rows;
    // Then this key pressed with the cursor on `column`, `row`.
    SDL_Keycode key;
    uint16_t mod;
    uint8_t column;
    uint32_t row;
    std::string_view label;  // the one step the key records; none when empty
  };
  const std::vector<Case> cases = {
      {"empty rows pasted over empty rows", 0, 10, 3, SDLK_v, KMOD_CTRL, 0, 20, ""},
      {"empty command rows pasted over empty command rows", 2, 10, 3, SDLK_v, KMOD_CTRL, 2, 20, ""},
      {"a block pasted over itself", 0, 4, 2, SDLK_v, KMOD_CTRL, 0, 4, ""},
      {"a row inserted where it and every row after are empty", 0, 0, 0, SDLK_INSERT, 0, 0, 10, ""},
      {"a row deleted where it and every row after are empty", 0, 0, 0, SDLK_DELETE, 0, 0, 10, ""},
      {"a row of both lanes inserted past the last note", 0, 0, 0, SDLK_INSERT, KMOD_LSHIFT, 3, 6, ""},
      {"a command row deleted below the last command", 0, 0, 0, SDLK_DELETE, 0, 2, 5, ""},
      // The same keys where something moves or is overwritten.
      {"notes pasted over empty rows", 0, 4, 2, SDLK_v, KMOD_CTRL, 0, 20, "Paste pattern"},
      {"empty rows pasted over the notes", 0, 10, 2, SDLK_v, KMOD_CTRL, 0, 4, "Paste pattern"},
      {"a row inserted above the notes", 0, 0, 0, SDLK_INSERT, 0, 0, 2, "Shift rows"},
      {"a command row deleted above the command", 0, 0, 0, SDLK_DELETE, 0, 2, 3, "Shift rows"},
  };
  Driver d;
  d.frames(2);
  std::string clipboard;
  d.ui().kit().set_clipboard = [&](const std::string& t) { clipboard = t; };
  d.ui().kit().get_clipboard = [&] { return clipboard; };
  open_tracker(d);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    one_clip();
    tr(d).block.reset();
    if (c.rows > 0) {
      put_cursor(d, 0, c.copy_column, c.copy_from);
      for (uint32_t k = 1; k < c.rows; ++k) d.key(SDLK_DOWN, KMOD_LSHIFT);
      d.key(SDLK_c, KMOD_CTRL);
      ASSERT_EQ(clipboard.rfind("MORVANE-PAT;", 0), 0u) << "the block was copied";
      tr(d).block.reset();
    }
    put_cursor(d, 0, c.column, c.row);
    expect_key_records(d, c.key, c.mod, c.label);
  }
}

TEST(AppTrackerNoChange, ClearingEmptyCellsRecordsNoStep) {
  struct Case {
    std::string_view what;
    uint8_t column;
    uint32_t row;
    uint32_t block_rows;     // a block of this many rows from the cursor down (none when 0)
    std::string_view label;  // the one step Backspace records; none when empty
  };
  const std::vector<Case> cases = {
      {"an empty note cell", 0, 10, 0, ""},
      {"an empty command cell", 2, 5, 0, ""},
      {"a block of empty rows", 0, 10, 4, ""},
      {"a block of empty command rows", 2, 5, 3, ""},
      {"the note", 0, 4, 0, "Clear cell"},
      {"the command", 2, 4, 0, "Clear cell"},
      {"a block holding a note", 0, 3, 3, "Delete block"},
  };
  Driver d;
  d.frames(2);
  open_tracker(d);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    one_clip();
    tr(d).block.reset();
    put_cursor(d, 0, c.column, c.row);
    for (uint32_t k = 1; k < c.block_rows; ++k) d.key(SDLK_DOWN, KMOD_LSHIFT);
    ASSERT_EQ(tr(d).block.has_value(), c.block_rows > 1);
    expect_key_records(d, SDLK_BACKSPACE, 0, c.label);
  }
}

}  // namespace
}  // namespace app::tracker_no_change_tests
