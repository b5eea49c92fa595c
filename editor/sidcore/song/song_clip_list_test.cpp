// Placing, keeping and listing clips; the name and time orders; the natural order of names.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"
#include "sidcore/song/song_data.h"
#include "sidcore/song/song_testing.h"

namespace {

Song song_with_patterns(std::size_t count, uint32_t steps = 4) {
  return song_testing::equal_patterns(count, steps);
}

// With len and offset both 0 the clip covers its whole pattern.
ClipInst clip(uint32_t start, uint8_t seq, const char* name = "", uint32_t len = 0,
              uint32_t offset = 0) {
  ClipInst c;
  c.start = start;
  c.seq = seq;
  c.name = name;
  c.len = len;
  c.offset = offset;
  return c;
}

// Turns the ordering into a number that the case table can hold and a failure can print.
int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

}  // namespace

TEST(NaturalCmp, Cases) {
  struct Case {
    const char *a, *b;
    int expect;
  };
  // Digit runs compare by value, so 2 comes before 10 and 7 equals 007. Letter case is ignored,
  // also outside ASCII, and a text that is the start of another comes first.
  for (const Case c : {Case{"Verse 2", "Verse 10", -1}, Case{"Verse 10", "Verse 2", 1},
                       Case{"take 7", "take 007", 0}, Case{"Bass", "bass", 0},
                       Case{"", "", 0}, Case{"", "a", -1}, Case{"a", "", 1},
                       Case{"a1b", "a01c", -1}, Case{"x9", "x10", -1}, Case{"10", "9a", 1},
                       Case{"Ärger", "ärger", 0}, Case{"ÅB", "åc", -1}, Case{"Ωmega", "ωmega", 0},
                       Case{"a", "B", -1}, Case{"lead", "Lead 1", -1}}) {
    EXPECT_EQ(sign(song::natural_cmp(c.a, c.b)), c.expect) << c.a << " vs " << c.b;
  }
  // The run skips its leading zeros but moves pos past all digits: from 2, over 0070, to 6. A run
  // of zeros gives an empty text, yet pos still moves.
  std::size_t pos = 2;
  EXPECT_EQ(song::digit_run("ab0070x", pos), "70");
  EXPECT_EQ(pos, 6u);
  pos = 0;
  EXPECT_EQ(song::digit_run("000", pos), "");
  EXPECT_EQ(pos, 3u);
}

TEST(AddClip, NeedsStepsAVoiceAndRoom) {
  Song s = song_with_patterns(1);
  // One step of four bytes and one cell of three. The transpose of -2 is read back as 254.
  s.add_clip(2, 16, {40, 0, 1, 0}, {CMD_VOL, 3, 0}, -2, "Take");
  ASSERT_EQ(s.pool.size(), 2u);
  EXPECT_EQ(s.arrangement[2].back(), (ClipInst{16, 254, 1, "Take", 0, 0}));
  const Song before = s;
  // Without steps the call succeeds and changes nothing, while a voice out of range is an error;
  // voice 3 is the first one past the end.
  EXPECT_TRUE(s.add_clip(2, 0, {}, {CMD_VOL, 3, 0}, 0, ""));
  const Result<void> no_voice = s.add_clip(3, 0, {1, 0, 0, 0}, {}, 0, "");
  ASSERT_FALSE(no_voice);
  EXPECT_EQ(no_voice.error(), "no such voice");
  EXPECT_EQ(s, before);
  // A full pattern list is refused, not reported as added.
  Song full = song_with_patterns(MAX_PATTERNS);
  const Song full_before = full;
  const Result<void> added = full.add_clip(0, 0, {1, 0, 0, 0}, {}, 0, "Take");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "a song holds 256 clip patterns");
  EXPECT_EQ(full, full_before);
}

TEST(PlaceClip, LinkedCopiesCopiesAndRefusals) {
  Song s = song_with_patterns(2, 8);
  // Byte 8 is the first byte of step 2, where the two-step window of the clip below begins.
  s.pool[0][8] = 30;
  s.arrangement[0] = {clip(0, 0, "Verse", 2, 2)};
  s.kept = {clip(0, 1, "Spare")};
  // The linked clip keeps pattern 0 and the window.
  ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 1, 64, false));
  EXPECT_EQ(s.arrangement[1].back(), (ClipInst{64, 0, 0, "Verse", 2, 2}));
  ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 2, 8, true));
  // The copy gets the new pattern 2, which holds just the two steps of the window, so its own
  // window fields are 0.
  EXPECT_EQ(s.arrangement[2].back(), (ClipInst{8, 0, 2, "Verse", 0, 0}));
  EXPECT_EQ(s.pool[2], (std::vector<uint8_t>{30, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(s.place_clip(Song::ClipPlace::kept_at(0), 0, 32, false));
  EXPECT_EQ(s.kept.size(), 1u);  // placing from the list keeps the kept clip
  EXPECT_EQ(s.place_clip(Song::ClipPlace::kept_at(3), 0, 0, false).error(), "no such clip");
  // Both the place and the voice are bad here; the place is checked first and decides the message.
  EXPECT_EQ(s.place_clip(Song::ClipPlace::placed(5, 0), 9, 0, false).error(), "no such clip");
  EXPECT_EQ(s.place_clip(Song::ClipPlace::placed(0, 0), 3, 0, false).error(), "no such voice");

  Song full = song_with_patterns(256);
  full.arrangement[0] = {clip(0, 7)};
  // A linked clip needs no new pattern, so it still fits when the pool is full, while the two
  // calls that copy are refused.
  EXPECT_TRUE(full.place_clip(Song::ClipPlace::placed(0, 0), 1, 0, false));
  const Song before = full;
  EXPECT_EQ(full.place_clip(Song::ClipPlace::placed(0, 0), 1, 0, true).error(),
            "a song holds 256 clip patterns");
  EXPECT_EQ(full.duplicate_clip(Song::ClipPlace::placed(0, 0)).error(),
            "a song holds 256 clip patterns");
  EXPECT_EQ(full, before);
}

TEST(KeepClips, DuplicateKeepAndUnplace) {
  Song s = song_with_patterns(2);
  s.arrangement[0] = {clip(16, 0, "A", 2, 1)};
  s.arrangement[0][0].transpose = 3;
  EXPECT_EQ(s.duplicate_clip(Song::ClipPlace::placed(0, 0)).value(), 2);
  // The duplicate starts at 0 and keeps name and transpose. Its pattern holds the window's two
  // steps, hence 8 bytes.
  EXPECT_EQ(s.kept.back(), (ClipInst{0, 3, 2, "A", 0, 0}));
  EXPECT_EQ(s.pool[2].size(), 8u);
  EXPECT_EQ(s.duplicate_clip(Song::ClipPlace::kept_at(9)).error(), "no such clip");

  // keep_clip does nothing while another clip still plays the pattern.
  s.kept.clear();
  s.keep_clip(clip(5, 0));
  EXPECT_TRUE(s.kept.empty());
  // Clearing kept and placing nothing on pattern 1 leaves it without a clip, so this one is kept;
  // its start of 5 becomes 0 and its length of 3 stays.
  s.keep_clip(clip(5, 1, "B", 3));
  EXPECT_EQ(s.kept, (std::vector<ClipInst>{clip(0, 1, "B", 3)}));
}

TEST(UnplacePattern, KeepsTheEarliestPlaceThenRemovesIt) {
  Song s = song_with_patterns(2);
  // Pattern 1 is placed at 40 on voice 0 and at 8 on voices 1 and 2. The earliest start wins, then
  // the lower voice, so the clip on voice 1 is the one kept, with its window and transpose.
  s.arrangement[0] = {clip(40, 1, "Late"), clip(0, 0, "Other")};
  s.arrangement[1] = {clip(8, 1, "Early", 2, 1)};
  s.arrangement[2] = {clip(8, 1, "Same tick, higher voice")};
  s.arrangement[1][0].transpose = 5;
  s.unplace_pattern(1);
  EXPECT_EQ(s.arrangement[0], (std::vector<ClipInst>{clip(0, 0, "Other")}));
  EXPECT_TRUE(s.arrangement[1].empty());
  EXPECT_TRUE(s.arrangement[2].empty());
  ClipInst kept = clip(0, 1, "Early", 2, 1);
  kept.transpose = 5;
  EXPECT_EQ(s.kept, std::vector<ClipInst>{kept});
  // Now only the kept clip is left, so the second call removes it, and a third finds no row and
  // changes nothing.
  s.unplace_pattern(1);
  EXPECT_TRUE(s.kept.empty());
  EXPECT_EQ(s.pool.size(), 2u);  // the steps stay until the clean-up
  const Song before = s;
  s.unplace_pattern(1);
  EXPECT_EQ(s, before);
}

TEST(ClipEdits, RemoveRenameAndCopyOut) {
  Song s = song_with_patterns(1);
  s.arrangement[0] = {clip(0, 0, "a"), clip(8, 0, "b")};
  s.kept = {clip(0, 0, "c")};
  s.rename_pattern(0, "Chorus");
  EXPECT_EQ(s.arrangement[0][1].name, "Chorus");
  EXPECT_EQ(s.kept[0].name, "Chorus");
  // Byte 4 of the steps and byte 3 of the cells both belong to step 1, as a step takes four bytes
  // and a cell three.
  s.pool[0][4] = 60;
  s.cmds[0][3] = CMD_TMP;
  auto copy = s.clip_copy(0, 1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->steps.size(), 16u);
  EXPECT_EQ(copy->steps[4], 60);
  EXPECT_EQ(copy->cells[3], CMD_TMP);
  EXPECT_EQ(copy->name, "Chorus");
  EXPECT_FALSE(s.clip_copy(0, 2));
  EXPECT_FALSE(s.clip_copy(3, 0));
  s.remove_clip(0, 0);
  // Only one clip is left, so index 5 is ignored.
  s.remove_clip(0, 5);
  EXPECT_EQ(s.arrangement[0].size(), 1u);
  EXPECT_EQ(s.arrangement[0][0].start, 8u);
}

TEST(PatternOrder, RowsPlacesAndVoices) {
  Song s = song_with_patterns(4);
  s.arrangement[2] = {clip(32, 1)};
  s.arrangement[1] = {clip(32, 1), clip(0, 2)};
  s.kept = {clip(0, 2), clip(0, 3), clip(0, 3)};
  const auto rows = s.pattern_order();
  ASSERT_EQ(rows.size(), 3u);
  // Pattern 0 has no clip and so no row; the first row is pattern 1.
  EXPECT_EQ(rows[0], (Song::ClipListRow{Song::ClipPlace::placed(1, 0), 2, 1, 0b110}));
  EXPECT_EQ(rows[1], (Song::ClipListRow{Song::ClipPlace::placed(1, 1), 1, 2, 0b010}));
  // Of the two kept clips on pattern 3 the first one, at index 1, is shown. The kept clip on
  // pattern 2 adds nothing, because that pattern is also placed.
  EXPECT_EQ(rows[2], (Song::ClipListRow{Song::ClipPlace::kept_at(1), 0, 3, 0}));
}

TEST(PatternSorts, ByNameAndByTime) {
  Song s = song_with_patterns(7);
  // By name, patterns 1 and 6 tie because case is ignored, so the lower number goes first. The
  // blank name of 4 puts it beside the unnamed 5, after all real names.
  s.arrangement[0] = {clip(16, 0, "Verse 10"), clip(0, 4, "  "), clip(64, 6, "verse 2")};
  s.arrangement[2] = {clip(0, 1, "Verse 2")};
  s.kept = {clip(0, 2, "Bridge"), clip(0, 5, "")};
  // 3 has no clip.
  EXPECT_EQ(s.patterns_by_name(), (std::vector<uint8_t>{2, 1, 6, 0, 4, 5, 3}));
  // Patterns 4 and 1 both start at 0, and voice 0 goes before voice 2. The kept patterns 2 and 5
  // follow the placed ones.
  EXPECT_EQ(s.patterns_by_time(), (std::vector<uint8_t>{4, 1, 0, 6, 2, 5, 3}));
}

TEST(ReorderPatterns, RenumbersEverythingAndMovesWheels) {
  Song s = song_with_patterns(3);
  s.pool[0][0] = 10;
  s.pool[2][0] = 12;
  s.arrangement[0] = {clip(0, 0), clip(4, 2)};
  s.kept = {clip(0, 1)};
  const auto w = std::make_shared<TakeWheel>(TakeWheel{{{1.0, 2.0f}}, 0.1f});
  // One wheel for three patterns: the list may be shorter than the pool.
  s.wheels = {w};
  const std::vector<uint8_t> order{2, 1, 0};
  // This order is its own inverse, so the returned map looks the same.
  EXPECT_EQ(s.reorder_patterns(order), (std::vector<uint8_t>{2, 1, 0}));
  EXPECT_EQ(s.pool[0][0], 12);
  EXPECT_EQ(s.pool[2][0], 10);
  EXPECT_EQ(s.arrangement[0][0].seq, 2);
  EXPECT_EQ(s.arrangement[0][1].seq, 0);
  EXPECT_EQ(s.kept[0].seq, 1);
  // The wheel moved with its pattern to index 2, so two empty entries now stand before it.
  ASSERT_EQ(s.wheels.size(), 3u);
  EXPECT_EQ(s.wheels[2], w);

  // Sorting keeps every clip on its notes.
  Song t = song_with_patterns(3);
  t.arrangement[1] = {clip(0, 2, "b"), clip(8, 0, "c"), clip(16, 1, "a")};
  // The first byte tags each pattern with 20 plus its old number, so the checks can tell which
  // steps a clip still reaches.
  for (uint8_t p = 0; p < 3; ++p) t.pool[p][0] = static_cast<uint8_t>(20 + p);
  t.reorder_patterns(t.patterns_by_name());
  EXPECT_EQ(t.pool[t.arrangement[1][0].seq][0], 22);
  EXPECT_EQ(t.pool[t.arrangement[1][2].seq][0], 21);
  EXPECT_EQ(t.arrangement[1][2].seq, 0);

  // A list that is not a whole permutation changes nothing.
  const Song before = t;
  // The length is right but 0 occurs twice and 2 is missing.
  const std::vector<uint8_t> bad{0, 0, 1};
  EXPECT_TRUE(t.reorder_patterns(bad).empty());
  EXPECT_EQ(t, before);
}
