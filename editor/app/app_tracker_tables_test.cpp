// The tables column marks the rows of the instrument each voice plays at its focus row: the
// instrument of the last note struck there, instrument 00 as any other.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/table_map.h"

#include <gtest/gtest.h>

namespace app::tracker_tables_column_tests {
namespace {

using testing::Driver;
using testing::put_cursor;
using testing::tr;

TEST(AppTrackerTablesColumn, TheTablesColumnTakesTheInstrumentOfTheLastNoteStruckAndInstrument00Too) {
  Driver d;
  d.frames(2);
  // Voice 1: a C-3 of instrument 01 on step 0, a C-3 of instrument 00 on step 8, a gate off on
  // step 16; voice 2: a C-3 of instrument 00 on step 0 alone.
  lib::edit_song("Setup", [](Song& s) {
    testing::one_pattern_on_voices_1_and_2(s);
    auto put = [&](uint8_t p, uint32_t k, uint8_t note, uint8_t instr) {
      s.pool[p][k * STEP_BYTES] = note;
      s.pool[p][k * STEP_BYTES + 2] = instr;
    };
    put(0, 0, 37, 1);
    put(0, 8, 37, 0);
    put(0, 16, 96, 0);
    put(1, 0, 37, 0);
  });
  const auto first = lib::with_song([](const Song* s) { return s->instrument_data(0); });
  ASSERT_TRUE(first);
  ASSERT_FALSE(lib::put_instruments(1, {*first}, "Setup instrument"));
  testing::show_tracker(d);
  tr(d).show_tables = true;
  ASSERT_TRUE(d.frames_until([] { return lib::player_table_map_now().has_value(); })) << "no table map";
  struct Case {
    uint32_t row;
    std::optional<uint8_t> voice_1, voice_2;
  };
  const std::vector<Case> cases{
      {0, 1, 0}, {4, 1, 0}, {8, 0, 0}, {12, 0, 0}, {20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    put_cursor(d, 0, 0, c.row);
    d.frame();
    EXPECT_EQ(tr(d).tables_instrument[0], c.voice_1);
    EXPECT_EQ(tr(d).tables_instrument[1], c.voice_2);
  }
}

}  // namespace
}  // namespace app::tracker_tables_column_tests
