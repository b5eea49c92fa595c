// The computer keyboard's note keys at the ends of the toolbar's octaves, on the real App: the
// notes the keys play reach from C-0 to A-7, so a key past either end sounds that end on the chip.
#include "app/app_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace app {
namespace note_key_range_test {
namespace {

using testing::Driver;

bool gate() { return (lib::sid_registers_now()[4] & 1) != 0; }

// Voice 1's frequency in Hz on the PAL chip clock (985248 Hz): register value x clock / 2^24.
double voice1_hz() {
  const auto r = lib::sid_registers_now();
  return double(r[0] | r[1] << 8) * 985248.0 / 16777216.0;
}

TEST(NoteKeyRange, KeysPastTheEndsPlayA7OrC0) {
  struct Case {
    uint8_t octave;
    SDL_Keycode key;
    const char* what;
    uint32_t note;
    double hz;  // equal temperament from A-4 = 440 Hz
  };
  const Case cases[] = {
      {7, SDLK_y, "A of Oct 7", 94, 3520.0},     {7, SDLK_u, "B of Oct 7", 94, 3520.0},
      {7, SDLK_p, "E of Oct 7 + 1", 94, 3520.0}, {0, SDLK_z, "C of Oct 0 - 1", 1, 16.352},
      {0, SDLK_m, "B of Oct 0 - 1", 1, 16.352},  {0, SDLK_q, "C of Oct 0", 1, 16.352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    d.app().transport.entry_octave = c.octave;
    d.frames(2);
    d.push_key_event(true, c.key);
    ASSERT_TRUE(d.frames_until([&] { return gate() && (lib::voice_notes() & 0xFF) == c.note; }, 5000))
        << "voice 1 sounds note " << c.note << ", not " << (lib::voice_notes() & 0xFF);
    EXPECT_NEAR(voice1_hz(), c.hz, c.hz * 0.01);
    d.push_key_event(false, c.key);
    EXPECT_TRUE(d.frames_until([] { return !gate(); }, 5000)) << "and lets go";
  }
}

}  // namespace
}  // namespace note_key_range_test
}  // namespace app
