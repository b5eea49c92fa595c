// "Paste notes" on the real store: where entries land, how their lengths are cut and stopped,
// the pitch shift, and the one undo step that gives the pattern back byte for byte.
#include "views/clip/edit_testing.h"

namespace {

using clip::NoteClipboardEntry;
using edit_testing::bytes;
using edit_testing::EditTest;
using edit_testing::Step;
using mapping_testing::set_step;

class PasteNotes : public EditTest {};

NoteClipboardEntry entry(int64_t rel, uint8_t note, bool end = false, uint64_t length = 0,
                         uint8_t flags = 0) {
  return {rel, note, flags, 2, 0x70, end, length};
}

TEST_F(PasteNotes, EntriesPastTheClipAreLeftOutAndOneUndoGivesThePatternBack) {
  open(song_with_clip(12));
  const auto before = steps();
  clip::paste_notes_edit(window(12), {entry(0, 37), entry(4, 41), entry(8, 44)}, 6, 0);
  EXPECT_EQ(bytes(step(6)), (std::vector<uint8_t>{37, 0, 2, 0x70}));
  EXPECT_EQ(bytes(step(10)), (std::vector<uint8_t>{41, 0, 2, 0x70}));
  for (uint64_t k : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11}) EXPECT_EQ(step(k).note, 0) << "step " << k;
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Paste notes"}));
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(steps(), before);
}

TEST_F(PasteNotes, LengthsAreCutAtTheClipEndAndStopAtAStruckNote) {
  struct Case {
    const char* what;
    int64_t target;
    std::vector<std::pair<uint64_t, Step>> before;    // steps set first
    std::vector<std::pair<uint64_t, uint8_t>> notes;  // note bytes after the paste
  };
  const std::vector<Case> cases{
      {"cut to the clip's end, no gate off", 10, {{11, {96}}}, {{10, 37}, {11, 0}}},
      {"a gate off after a free length",
       2,
       {{3, {96}}, {4, {0, 0x80}}},
       {{2, 37}, {3, 0}, {4, 0}, {5, 0}, {6, 96}}},
      {"stopped by a struck note", 2, {{3, {0, 0, 5, 9}}, {4, {50}}}, {{2, 37}, {3, 0}, {4, 50}, {6, 0}}},
      {"a struck note at the end stays", 2, {{6, {50}}}, {{2, 37}, {6, 50}}},
      {"a pasted note replaces another's head and clears its held steps",
       2,
       {{2, {50}}, {4, {96}}},
       {{2, 37}, {3, 0}, {4, 0}, {6, 96}}},
  };
  for (const Case& c : cases) {
    Song s = song_with_clip(12);
    for (const auto& [k, v] : c.before) set_step(s, p, k, v);
    open(s);
    clip::paste_notes_edit(window(12), {entry(0, 37, true, 4)}, c.target, 0);
    for (const auto& [k, note] : c.notes) EXPECT_EQ(step(k).note, note) << c.what << ", step " << k;
    EXPECT_EQ(step(3).instr, 0) << c.what;  // cleared steps lose every byte
  }
}

TEST_F(PasteNotes, WithoutAnEndOnlyTheWordIsWrittenAndFlagsTravel) {
  Song s = song_with_clip(12);
  set_step(s, p, 0, {50});
  set_step(s, p, 2, {96});
  open(s);
  clip::paste_notes_edit(window(12), {entry(0, 37, false, 0, 0x80 | 0x06)}, 0, 0);
  EXPECT_EQ(bytes(step(0)), (std::vector<uint8_t>{37, 0x86, 2, 0x70}));
  EXPECT_EQ(step(2).note, 96);  // the old note's end stays: nothing after the word changes
}

TEST_F(PasteNotes, PitchShiftMovesEveryNoteAndHoldsItInTheTable) {
  open(song_with_clip(12));
  // C-3 and E-3 on a cell of D-3: D-3 and F#-3.
  clip::paste_notes_edit(window(12), {entry(0, 37), entry(1, 41)}, 0, 2);
  EXPECT_EQ(step(0).note, 39);
  EXPECT_EQ(step(1).note, 43);
  clip::paste_notes_edit(window(12), {entry(0, 90)}, 4, 12);
  EXPECT_EQ(step(4).note, 95);
  clip::paste_notes_edit(window(12), {entry(0, 3)}, 5, -12);
  EXPECT_EQ(step(5).note, 1);
}

TEST_F(PasteNotes, AWindowOffsetAndAShortPatternBoundTheWrites) {
  open(song_with_clip(12));
  // The clip shows steps 4..11: clip step 0 is pattern step 4; a window longer than the pattern
  // writes nothing past the pattern's last step.
  clip::paste_notes_edit(window(20, 4), {entry(0, 37), entry(7, 38), entry(9, 39)}, 0, 0);
  EXPECT_EQ(step(4).note, 37);
  EXPECT_EQ(step(11).note, 38);
  EXPECT_EQ(steps().size(), 12u * 4);
  EXPECT_EQ(step(3).note, 0);
}

}  // namespace
