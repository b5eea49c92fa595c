// Chord names of arpeggio notes.
#include "sidcore/song/chords.h"

#include <gtest/gtest.h>

// Checks chord naming against a table of offset runs, then the inversion arithmetic on a major
// triad. The table covers rising and falling runs, repeated or unordered offsets, runs that do not
// start at 0, and notes that fit two chords, where the expected name depends on the search order.
TEST(ChordName, Cases) {
  const std::vector<std::pair<std::vector<int8_t>, std::optional<std::string>>> cases{
      {{0, 4, 7}, "maj"},
      {{7, 4, 0}, "maj"},
      {{0, 3, 8}, "maj 1st inv"},
      {{0, 5, 9}, "maj 2nd inv"},
      {{0, 7}, "5"},
      {{0, 5}, std::nullopt},  // a two-note shape has no inversions
      {{0, 3, 6, 9}, "dim7"},
      {{0, 4, 4}, std::nullopt},
      {{0, 7, 4}, std::nullopt},
      {{2, 6, 9}, std::nullopt},
      {{0, 4, 7, 10, 14}, "dom9"},
      {{0, 4, 7, 14}, "add9"},
      {{0, 3, 7, 10}, "min7"},
      {{0, 4, 7, 10}, "dom7"},
      {{0, 2, 6, 9}, "dom7 3rd inv"},
      {{0, 2, 5, 8}, "min6 2nd inv"},  // tried before dom7 in the table
      {{0, 3, 6, 8}, "dom7 1st inv"},
      {{0, 4, 6}, std::nullopt},
      {{0}, std::nullopt},
      {{}, std::nullopt},
      {{-12, -8, -5}, std::nullopt},
  };
  for (const auto& [offsets, name] : cases) {
    std::string text;
    // Labels a failure with its offsets; std::to_string takes the int8_t as an int, so it prints
    // digits, not a character.
    for (int8_t o : offsets) text += std::to_string(o) + " ";
    EXPECT_EQ(song::chord_name(offsets), name) << text;
  }
}

// Inversion 2 is 7 - 7, 12 - 7 and 16 - 7, giving 0, 5, 9; k equal to the note count gives an
// empty list.
TEST(ChordName, InversionsWrapByAnOctave) {
  const std::vector<int> maj{0, 4, 7};
  EXPECT_EQ(song::chord_inversion(maj, 0), (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(song::chord_inversion(maj, 1), (std::vector<int>{0, 3, 8}));
  EXPECT_EQ(song::chord_inversion(maj, 2), (std::vector<int>{0, 5, 9}));
  EXPECT_TRUE(song::chord_inversion(maj, 3).empty());
}
