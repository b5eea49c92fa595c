// The note the Tracker sounds as it is typed is the note the song will play there: on a clip
// with a transpose, the typed note moved by the clip's transpose, as the clip editor sounds it.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app::tracker_entry_note_tests {
namespace {

using testing::Driver;
using testing::put_cursor;

// Voice 1's frequency register pair and its gate bit.
double frequency() {
  const auto r = lib::sid_registers_now();
  return double(r[0] | (r[1] << 8));
}
bool gate() { return (lib::sid_registers_now()[4] & 1) != 0; }

// The chip's frequency value of a note (1 is C-0, 58 is A-4 at 440 Hz) on the PAL clock.
double chip_frequency(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }

TEST(AppTrackerEntryNote, ATypedNoteSoundsAtThePitchItsClipsTransposeGivesIt) {
  struct Case {
    const char* what;
    uint8_t transpose;  // two's complement semitones
    int heard;          // the note the song plays for the C-3 typed (note 37)
  };
  const std::vector<Case> cases{
      {"no transpose", 0, 37},
      {"an octave up", 12, 49},
      {"two semitones down", 254, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    lib::edit_song("Setup", [&](Song& s) {
      testing::one_pattern_on_voice_1(s);
      s.arrangement[0][0].transpose = c.transpose;
    });
    testing::show_tracker(d);
    d.app().transport.entry_octave = 3;
    d.app().transport.entry_instrument = 0;
    put_cursor(d, 0, 0, 0);
    // Q held down: the piano's C of Oct (C-3).
    d.push_key_event(true, SDLK_q);
    d.frame();
    ASSERT_EQ(testing::song_now().pool[0][0], 37) << "the step holds the note as typed";
    const double want = chip_frequency(c.heard);
    EXPECT_TRUE(d.frames_until([&] { return gate() && std::abs(frequency() - want) < 3.0; }, 5000))
        << "heard " << frequency() << ", the song plays " << want;
    d.push_key_event(false, SDLK_q);
    d.frame();
    ASSERT_TRUE(d.frames_until([] { return !gate(); })) << "the entry note lets go with its key";
    // Played from its row, the song sounds the same pitch.
    put_cursor(d, 0, 0, 0);
    d.key(SDLK_SPACE);
    ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
    EXPECT_TRUE(d.frames_until([&] { return gate() && std::abs(frequency() - want) < 3.0; }, 5000))
        << "played " << frequency() << ", want " << want;
    lib::stop();
  }
}

}  // namespace
}  // namespace app::tracker_entry_note_tests
