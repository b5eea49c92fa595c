// Where Space starts playback in the Tracker view of the real App: from the cursor's row, also
// when a click put the cursor there and when the wheel has scrolled the playhead away from it.
#include "app/instrument_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace app::tracker_play_row_tests {
namespace {

using testing::Driver;

// Voice 1 plays one 32-step pattern from tick 0: C-3 on row 0, E-3 on row 8, and G-3 on every
// row from 12 on; voices 2 and 3 are silent.
void three_notes() {
  lib::edit_song("Setup", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool[0][0] = 37;
    s.pool[0][8 * STEP_BYTES] = 41;
    for (std::size_t row = 12; row < 32; ++row) s.pool[0][row * STEP_BYTES] = 44;
  });
}

// The frequency register of a note (1 is C-0) on the PAL clock of 985248 Hz, A-4 being 440 Hz.
double pal_freq(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }

// The Down key pressed `n` times: the cursor and the playhead go down together.
void rows_down(Driver& d, int n) {
  for (int i = 0; i < n; ++i) d.key(SDLK_DOWN);
}

// The centre of voice 1's note cell on `row`, as the last frame placed the rows.
ImVec2 note_cell(Driver& d, uint32_t row) {
  const tracker::Geometry g = d.app().tracker->geo;
  return ImVec2(g.x0 + 9 * g.ch + 8, g.yf + float(int64_t(row) - g.focus[0]) * g.rh);
}

// Wheel notches down over the view until the playhead reaches `row`.
void wheel_down_to(Driver& d, double row) {
  d.move(note_cell(d, uint32_t(d.app().transport.playhead) + 1));
  d.frame();
  for (int i = 0; i < 16 && d.app().transport.playhead < row; ++i) {
    d.wheel(-1);
    d.frames(2);
  }
}

TEST(TrackerPlayRow, SpacePlaysFromTheCursorsRowWhereverThePlayheadStands) {
  struct Case {
    const char* what;
    std::function<void(Driver&)> put_cursor_on_row_8;
  };
  const Case cases[] = {
      {"a click on row 8 after the keys moved to row 14",
       [](Driver& d) {
         rows_down(d, 14);
         d.click_at(note_cell(d, 8));
       }},
      {"the keys on row 8, then the wheel down past row 12",
       [](Driver& d) {
         rows_down(d, 8);
         wheel_down_to(d, 12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    three_notes();
    d.frame();
    ASSERT_TRUE(d.click("Tracker"));
    d.frames(2);
    ASSERT_TRUE(d.app().tracker);
    c.put_cursor_on_row_8(d);
    ASSERT_EQ(d.app().tracker->cursor.row, 8u);
    ASSERT_GE(d.app().transport.playhead, 12.0) << "the playhead stands in the G-3 rows";

    testing::FrameTap tap;
    // The frequencies voice 1 sounds with its gate on (a note's first frame may come before its
    // frequency is written).
    auto heard = [&tap] {
      std::vector<int> f = testing::gated_voice1_freqs(tap);
      std::erase(f, 0);
      return f;
    };
    d.key(SDLK_SPACE);
    ASSERT_TRUE(d.frames_until([&] { return !heard().empty(); }));
    lib::stop();
    EXPECT_NEAR(heard().front(), pal_freq(41), 3.0) << "E-3, row 8's note, is the first heard (C-3 is "
                                                    << pal_freq(37) << ", G-3 " << pal_freq(44) << ")";
    d.frame();
  }
}

}  // namespace
}  // namespace app::tracker_play_row_tests
