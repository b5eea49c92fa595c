// The Tracker's note and hex keys at their ends, through the real App: at Oct 0 and Oct 7 the
// keys past C-0 and A#7 type those end notes, as the keys play the end notes; an instrument digit
// that would name an instrument the song does not hold is refused with the song's range; and the
// keypad's digits are hex digits as the digit row's are.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::tracker_key_ends_tests {
namespace {

using testing::Driver;
using testing::history;
using testing::put_cursor;
using testing::song_now;

uint8_t note_at(uint32_t step) { return song_now().pattern_step(0, step)->note; }
uint8_t instrument_at(uint32_t step) { return song_now().pattern_step(0, step)->instr; }

TEST(AppTrackerKeyEnds, KeysPastTheEndNotesTypeTheEndNotes) {
  struct Case {
    const char* what;
    uint8_t octave;
    SDL_Keycode key;
    uint8_t note;  // the step's note byte: 1 is C-0, 95 A#7
  };
  const std::vector<Case> cases = {
      {"Oct 0, the lowest key of Oct - 1", 0, SDLK_z, 1},
      {"Oct 0, the B of Oct - 1", 0, SDLK_m, 1},
      {"Oct 0, the C of Oct", 0, SDLK_q, 1},
      {"Oct 0, the C# of Oct", 0, SDLK_2, 2},
      {"Oct 7, the A of Oct", 7, SDLK_y, 94},
      {"Oct 7, the A# of Oct", 7, SDLK_7, 95},
      {"Oct 7, the B of Oct", 7, SDLK_u, 95},
      {"Oct 7, the highest key of Oct + 1", 7, SDLK_p, 95},
  };
  Driver d;
  d.frames(2);
  lib::edit_song("Setup", testing::one_pattern_on_voice_1);
  testing::show_tracker(d);
  if (HasFatalFailure()) return;
  d.app().transport.entry_instrument = 0;
  uint32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.app().transport.entry_octave = c.octave;
    put_cursor(d, 0, 0, row);
    const std::size_t steps = history().size();
    d.key(c.key);
    d.frames(2);
    EXPECT_EQ(note_at(row), c.note);
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Enter note");
    ++row;
  }
}

TEST(AppTrackerKeyEnds, InstrumentDigitsNameOnlyTheSongsInstrumentsAndTheKeypadTypesHex) {
  Driver d;
  d.frames(2);
  lib::edit_song("Setup", testing::one_pattern_on_voice_1);
  // Instruments 00 to 12: instrument 00 and 18 copies of it.
  const auto first = lib::with_song([](const Song* s) { return s->instrument_data(0); });
  ASSERT_TRUE(first);
  ASSERT_FALSE(lib::put_instruments(1, std::vector<InstrData>(0x12, *first), "Setup instruments"));
  ASSERT_EQ(song_now().names.size(), 0x13u);
  lib::set_pattern_step(0, 2, 49, 0, 0, 0);
  lib::record_undo_step("Note");
  testing::show_tracker(d);
  if (HasFatalFailure()) return;
  put_cursor(d, 0, 1, 2);
  struct Step {
    const char* what;
    SDL_Keycode key;
    uint8_t instrument;  // in the cell after the key
    bool recorded;       // one "Set instrument" step; else none and the refusal below
    std::string status;
  };
  const std::vector<Step> keys = {
      {"keypad 1 on 00", SDLK_KP_1, 0x01, true, ""},
      {"keypad 2 after 01", SDLK_KP_2, 0x12, true, ""},
      {"5 after 12, above 3: the digit alone", SDLK_5, 0x05, true, ""},
      {"keypad 1 after 05", SDLK_KP_1, 0x01, true, ""},
      {"9 after 01 would be 19", SDLK_9, 0x01, false, "No instrument 19 here: the song's instruments are 00 to 12."},
      {"keypad 0 after 01", SDLK_KP_0, 0x10, true, ""},
      {"keypad 9 after 10", SDLK_KP_9, 0x09, true, ""},
  };
  for (const Step& k : keys) {
    SCOPED_TRACE(k.what);
    d.app().status.clear();
    const std::size_t steps = history().size();
    d.key(k.key);
    d.frames(2);
    EXPECT_EQ(instrument_at(2), k.instrument);
    if (k.recorded) {
      ASSERT_EQ(history().size(), steps + 1);
      EXPECT_EQ(history().back(), "Set instrument");
      continue;
    }
    EXPECT_EQ(history().size(), steps) << "no step";
    ASSERT_TRUE(d.app().status.message());
    EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
    EXPECT_EQ(d.app().status.message()->text, k.status);
  }
  // The keypad on the command columns: 2 puts a VOL, 0 then 9 make its volume 09.
  put_cursor(d, 0, 2, 2);
  d.key(SDLK_KP_2);
  d.frames(2);
  EXPECT_EQ(testing::cmd_bytes(0, 2)[0], CMD_VOL);
  put_cursor(d, 0, 3, 2);
  d.key(SDLK_KP_0);
  d.frames(2);
  d.key(SDLK_KP_9);
  d.frames(2);
  EXPECT_EQ(testing::cmd_bytes(0, 2), (testing::Cmd{CMD_VOL, 0x09, 0}));
  EXPECT_EQ(history().back(), "Set command value");
}

}  // namespace
}  // namespace app::tracker_key_ends_tests
