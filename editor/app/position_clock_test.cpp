// The position readout's clock in the real App against the time the engine has played, on a
// song imported from GoatTracker whose tempo comes from its own tempo commands.
#include "app/app_testing.h"

#include "views/pages/settings_page.h"

#include "mapping/texts.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace app::position_clock_test {
namespace {

namespace fs = std::filesystem;
using app::testing::Driver;

// consultant.sng plays at 10 frames a tick (0.2 s) from its tempo commands, the start song at
// another tempo: the clock must follow the song that plays, not the one before it.
TEST(PositionClock, TheClockOfAnImportedSongReadsTheTimeItHasPlayed) {
  const fs::path file = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(file, "a GoatTracker song");
  Driver d;
  d.frames(2);
  ASSERT_TRUE(lib::tick_time(8, false)) << "the start song's clock works";
  d.drop(file.string());
  ASSERT_TRUE(testing::waiting_import(d) && testing::waiting_import(d)->info);
  d.app().open_import();
  d.frames_for(200);
  d.key(SDLK_SPACE);
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  const auto t0 = std::chrono::steady_clock::now();
  const uint32_t tick0 = lib::position_readout_tick();
  const std::optional<double> clock0 = lib::tick_time(tick0, false);
  d.frames_for(3000);
  const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::optional<double> clock = lib::tick_time(lib::position_readout_tick(), false);
  lib::stop();
  d.frames(3);
  ASSERT_TRUE(clock0 && clock);
  // Within a tick or so and a loaded machine's lag of the heard position.
  EXPECT_NEAR(*clock - *clock0, played, 0.15 * played + 0.4);
}

// Song settings shows the song's tempo and, beside it, the tempo its first tick's command sets,
// at which the imported song plays (10 frames a tick, 0.2 s); with music data in hex both read
// in hex, as the tempo field does.
TEST(PositionClock, SongSettingsShowsTheTempoTheStartsCommandSets) {
  const fs::path file = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(file, "a GoatTracker song");
  Driver d;
  d.frames(2);
  d.drop(file.string());
  ASSERT_TRUE(testing::waiting_import(d) && testing::waiting_import(d)->info);
  d.app().open_import();
  d.app().open_tab(kTabSettings);
  d.frames(3);
  ASSERT_NE(d.app().song_settings, nullptr);
  const auto& lines = d.app().song_settings->lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "= 10 from the start: a tempo command there sets it"), lines.end())
      << "the song plays at 10 frames a tick";
  EXPECT_EQ(lib::tick_frames_at(0), 10.0) << "as the player times it";
  d.app().settings.hex_data = true;
  set_hex_data(true);
  d.frames(2);
  const auto& hex_lines = d.app().song_settings->lines;
  const bool hex_shown = std::find(hex_lines.begin(), hex_lines.end(),
                                   "= 0A from the start: a tempo command there sets it") != hex_lines.end();
  d.app().settings.hex_data = false;
  set_hex_data(false);
  EXPECT_TRUE(hex_shown) << "10 frames a tick in hex";
}

}  // namespace
}  // namespace app::position_clock_test
