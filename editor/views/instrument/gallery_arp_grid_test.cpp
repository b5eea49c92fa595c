#include "views/instrument/gallery_arp_grid.h"

#include <gtest/gtest.h>

namespace instrument {
namespace {

// The keyboard spans the octaves of every note the step's arpeggios play, two to four octaves.
TEST(ArpKeyboardSpan, FromTheOctaveOfTheLowestNoteToTheOneOfTheHighestWithinTwoToFourOctaves) {
  struct Case {
    int note;
    std::vector<std::vector<int8_t>> arps;
    int low, high;
  };
  const Case cases[] = {
      {48, {{0, 4, 7}, {0, 3, 7}}, 48, 71},        // one octave's notes: two octaves shown
      {48, {{0, 4, 7}, {0, -13}}, 24, 59},         // a note below the octave under it: three octaves
      {50, {}, 48, 71},                            // no arpeggio: the note's octave and the next
      {48, {{0, 12, 24, 36, 48, 60}}, 48, 95},     // five octaves up: held to four
      {5, {{0, -12}}, -12, 11},                    // below the lowest C
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto [low, high] = arp_keyboard_span(c.note, c.arps);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

}  // namespace
}  // namespace instrument
