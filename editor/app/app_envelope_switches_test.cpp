// The ENVELOPE panel's Hard restart and Re-attack switches in the real App: each flip sets its
// bit of the instrument's flags byte in one step; the Hard restart row is dimmed and takes no
// click while the instrument does not re-attack or the song has no hard restart, and says why.
#include "app/instrument_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

uint8_t envelope_flags_byte() {
  return lib::with_song([](const Song* s) { return s ? s->instruments[0][15] : uint8_t(0); });
}

TEST(EnvelopeSwitches, HardRestartAndReattackSetTheirFlagBitsAndTheDimmedRowSaysWhy) {
  Driver d(std::nullopt, {1920, 1440});
  const bool song_hr = testing::song_now().params.hard_restart;
  lib::edit_song("An instrument", [](Song& s) {
    if (s.names.empty()) s.add_instrument();
    s.instruments[0][15] = 0;
    s.params.hard_restart = true;
  });
  testing::open_page(d, 0);
  d.frames(2);
  struct Case {
    const char* what;
    bool song_hard_restart;
    uint8_t before;
    const char* clicked;
    uint8_t after;        // byte 15: bit 6 no hard restart, bit 1 no re-attack
    const char* step;     // the new step's label; none when nothing changes
    const char* because;  // the dim text beside the Hard restart row before the click
  };
  const Case cases[] = {
      {"hard restart off", true, 0x00, "Hard restart", 0x40, "Hard restart", nullptr},
      {"hard restart on again", true, 0x40, "Hard restart", 0x00, "Hard restart", nullptr},
      {"re-attack off", true, 0x00, "Re-attack", 0x02, "Re-attack", nullptr},
      {"no re-attack: the row takes no click", true, 0x02, "Hard restart", 0x02, nullptr, "(Re-attack off)"},
      {"re-attack on again", true, 0x02, "Re-attack", 0x00, "Re-attack", "(Re-attack off)"},
      {"no song hard restart: the row takes no click", false, 0x00, "Hard restart", 0x00, nullptr, "(song HR off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib::edit_song("Flags", [&](Song& s) {
      s.instruments[0][15] = c.before;
      s.params.hard_restart = c.song_hard_restart;
    });
    d.frames(3);
    EXPECT_EQ(d.find("(Re-attack off)") != nullptr, c.because && std::string_view(c.because) == "(Re-attack off)");
    EXPECT_EQ(d.find("(song HR off)") != nullptr, c.because && std::string_view(c.because) == "(song HR off)");
    const std::size_t steps = history().size();
    ASSERT_TRUE(d.click(c.clicked));
    d.frames(3);
    EXPECT_EQ(envelope_flags_byte(), c.after);
    EXPECT_EQ(history().size(), steps + (c.step ? 1 : 0));
    if (c.step) {
      EXPECT_EQ(last_step(), c.step);
    }
  }
  lib::edit_song("Song hard restart back", [&](Song& s) { s.params.hard_restart = song_hr; });
  d.frames(2);
}

}  // namespace
}  // namespace app
