// The note key labels at the toolbar's octave, on the shipped bindings.
#include "views/clip/note_keys.h"

#include "ui/keys.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(NoteKeyLabels, EachNoteKeyLabelsTheNoteItPlaysAtTheOctave) {
  keys::reset_store();
  ASSERT_TRUE(note_key_label(0, 4));
  EXPECT_EQ(note_key_label(0, 4)->first, 37) << "C-3";
  EXPECT_EQ(note_key_label(12, 4)->first, 49) << "C-4";
  // At octave 0 even param 11 gives 11 - 12 = -1, so none of these has a label.
  for (uint8_t p = 0; p < 12; ++p) EXPECT_FALSE(note_key_label(p, 0)) << "below C-0: " << int(p);
  ASSERT_TRUE(note_key_label(21, 7));
  EXPECT_EQ(note_key_label(21, 7)->first, 94) << "A-7";
  // Param 21 gives 93, the last index allowed, and param 22 gives 94, one too many.
  for (uint8_t p = 22; p < 29; ++p) EXPECT_FALSE(note_key_label(p, 7)) << int(p);
  // At octave 3 params 0 to 28 give 24 to 52, so the range check drops none.
  const auto all = note_key_labels(0, 29, 3);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().second, keys::key_text(keys::keys_of(keys::Action{134, 0}).front()));
}

}  // namespace
}  // namespace app
