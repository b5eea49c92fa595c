/*
 * Checks that notes with equal text share one entry whose counts add up modulo 2^32, and that the
 * shown text carries the count only when it is not zero.
 */
#include "sidcore/import/report.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportReport, TallyAddsToOneNoteAndKeepsFirstOrder) {
  std::vector<Note> notes;
  import::tally(notes, "b", 3);
  import::tally(notes, "a", 0);
  import::tally(notes, "b", 2);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (Note{"b", 5}));
  EXPECT_EQ(notes[1], (Note{"a", 0}));
  import::tally(notes, "a", 1);
  EXPECT_EQ(notes[1].count, 1u);
}

TEST(ImportReport, TallyWrapsAt32Bits) {
  std::vector<Note> notes;
  import::tally(notes, "x", 0xFFFFFFFFu);
  import::tally(notes, "x", 2);
  // 0xFFFFFFFF + 2 is 2^32 + 1, which leaves 1.
  EXPECT_EQ(notes[0].count, 1u);
}

TEST(ImportReport, DisplayTextShowsTheCountOnlyWhenNotZero) {
  EXPECT_EQ(import::display_text(Note{"rows lost", 3}), "3 x rows lost");
  EXPECT_EQ(import::display_text(Note{"the song loops to its start", 0}), "the song loops to its start");
}

}  // namespace
