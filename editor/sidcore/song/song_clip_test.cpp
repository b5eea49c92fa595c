// New clips, clip windows and pattern edits, each carrying its take wheel along.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sidcore/song/song.h"
#include "sidcore/song/song_testing.h"
#include "sidcore/song/song_clip.h"

namespace {

// Checks clip and pattern edits by building a small song, running an edit on it and comparing the
// raw bytes, clip fields and wheel points that come out. Expected bytes are addressed as step
// number times 4 in a pattern's steps and times 3 in its command cells. Where an edit must be
// refused or ignored, the song is compared with a copy taken just before. The last two tests run
// tables of edits against the limits on pattern count and song length, and there the exact refusal
// sentence is part of what is checked.
constexpr double kInf = std::numeric_limits<double>::infinity();


using song_testing::clip;
using song_testing::song_with_patterns;

// Sets the note and flag bytes of a step and leaves its other two bytes alone. Nothing checks the
// index, so the pattern must already hold the step: step 3 writes bytes 12 and 13.
void put_note(Song& s, std::size_t p, std::size_t step, uint8_t note, uint8_t flags = 0) {
  s.pool[p][step * 4] = note;
  s.pool[p][step * 4 + 1] = flags;
}

// A command cell has three bytes, so step 3 puts its kind on byte 9 and its first operand on byte
// 10. The second operand keeps its old value.
void put_cmd(Song& s, std::size_t p, std::size_t step, uint8_t kind, uint8_t p1 = 0) {
  s.cmds[p][step * 3] = kind;
  s.cmds[p][step * 3 + 1] = p1;
}

// Positions are in steps from the pattern's start. The points are stored in the order given, so
// list them by rising position, which the scans in wheel_range rely on.
std::shared_ptr<const TakeWheel> wheel(std::vector<std::pair<double, float>> points,
                                       float tolerance = 0.25f) {
  return std::make_shared<TakeWheel>(TakeWheel{std::move(points), tolerance});
}

// A pattern beyond the wheel list and one with a null entry both read as no points, so a test can
// compare contents without first asking whether there is a wheel.
std::vector<std::pair<double, float>> points_of(const Song& s, std::size_t p) {
  if (p >= s.wheels.size() || !s.wheels[p]) return {};
  return s.wheels[p]->points;
}

// A song holding exactly 256 patterns, pattern 0 shared by clips on voices 0 and 1.
Song full_song() {
  Song s = song_with_patterns({16});
  // Fills the lists up to 256 with empty patterns of 16 steps: 64 step bytes and 48 cell bytes.
  // With two placed clips on pattern 0, an edit that needs a private copy of it would have to add
  // a 257th.
  s.pool.resize(256, std::vector<uint8_t>(64, 0));
  s.cmds.resize(256, std::vector<uint8_t>(48, 0));
  s.arrangement[0] = {clip(0, 0, 8)};
  s.arrangement[1] = {clip(0, 0, 8)};
  put_note(s, 0, 3, 40);
  return s;
}

}  // namespace

// A length of 0 becomes one step and 300 is cut to 255, with steps and cells sized alike and
// zeroed. The clip itself is stored with length 0, so it takes its length from the new pattern.
TEST(NewClip, StepCountsAndLimits) {
  struct Case {
    uint32_t asked, made;
  };
  for (const Case c : {Case{0, 1}, Case{16, 16}, Case{255, 255}, Case{300, 255}}) {
    Song s = song_with_patterns({4});
    s.new_clip(1, 32, c.asked);
    ASSERT_EQ(s.pool.size(), 2u);
    EXPECT_EQ(s.pool[1], std::vector<uint8_t>(c.made * 4, 0)) << c.asked;
    EXPECT_EQ(s.cmds[1], std::vector<uint8_t>(c.made * 3, 0)) << c.asked;
    ASSERT_EQ(s.arrangement[1].size(), 1u);
    EXPECT_EQ(s.arrangement[1][0], clip(32, 1));
  }
  // No pattern number is free here, so both calls must leave the song as it was. The second also
  // names voice index 3, one past the last voice.
  Song full = full_song();
  const Song before = full;
  full.new_clip(0, 0, 16);
  full.new_clip(3, 0, 16);
  EXPECT_EQ(full, before);
}

// No clip plays patterns 1 and 3, so old numbers 0, 2 and 4 become 0, 1 and 2. Pattern 2 survives
// through a kept clip alone: kept clips count as use here, although sharing_count leaves them out.
TEST(CleanPatterns, RenumbersClipsAndKeepsWheelsInStep) {
  Song s = song_with_patterns({1, 2, 3, 4, 5});
  s.arrangement[0] = {clip(0, 0), clip(10, 4)};
  s.kept = {clip(0, 2)};
  s.arrangement[2] = {clip(5, 4)};
  s.wheels = {nullptr, wheel({{0, 1}}), wheel({{0, 2}})};  // shorter than the pattern list
  const auto map = s.clean_patterns({});
  // Indexed by old pattern number. An entry holds the new number, or nothing where the pattern was
  // dropped.
  const std::vector<std::optional<uint8_t>> expect{0, std::nullopt, 1, std::nullopt, 2};
  EXPECT_EQ(map, expect);
  ASSERT_EQ(s.pool.size(), 3u);
  // The sizes show which pattern went where: 20 bytes are the five steps of old pattern 4, and 9
  // bytes are the three cells of old pattern 2.
  EXPECT_EQ(s.pool[2].size(), 20u);
  EXPECT_EQ(s.cmds[1].size(), 9u);
  EXPECT_EQ(s.arrangement[0][1].seq, 2);
  EXPECT_EQ(s.arrangement[2][0].seq, 2);
  EXPECT_EQ(s.kept[0].seq, 1);
  // Old pattern 1 takes its wheel with it, and the wheel of old pattern 2 comes down to entry 1.
  // Old pattern 4 had no entry, so the list ends after two.
  ASSERT_EQ(s.wheels.size(), 2u);
  EXPECT_EQ(s.wheels[0], nullptr);
  EXPECT_EQ(points_of(s, 1), (std::vector<std::pair<double, float>>{{0, 2}}));

  Song k = song_with_patterns({1, 2, 3});
  k.arrangement[0] = {clip(0, 0)};
  // Pattern 1 has no clip but is named in the keep list, so pattern 2 is the one that goes.
  const std::vector<uint8_t> keep{1};
  EXPECT_EQ(k.clean_patterns(keep), (std::vector<std::optional<uint8_t>>{0, 1, std::nullopt}));
  EXPECT_EQ(k.pool.size(), 2u);
}

TEST(ClipWindow, EachPartTestedOnItsOwn) {
  Song s = song_with_patterns({8});
  put_note(s, 0, 2, 30);
  put_cmd(s, 0, 3, CMD_VOL, 5);
  // Length 2 at offset 2 shows steps 2 and 3, so the note opens the window and the command falls
  // in its second cell.
  auto w = s.clip_window(clip(0, 0, 2, 2));
  EXPECT_EQ(w.steps, (std::vector<uint8_t>{30, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(w.cells, (std::vector<uint8_t>{0, 0, 0, CMD_VOL, 5, 0}));
  // The window ends at step 4 and needs 12 bytes of cells. With 9 there the cells come back empty,
  // although cell 2 still exists, while the steps are measured against their own list and come
  // back whole.
  s.cmds[0].resize(9);  // three cells only
  w = s.clip_window(clip(0, 0, 2, 2));
  EXPECT_EQ(w.steps.size(), 8u);
  EXPECT_TRUE(w.cells.empty());
  // Nine steps asked of a pattern of eight give nothing, not a shortened window.
  EXPECT_TRUE(s.clip_window(clip(0, 0, 9)).steps.empty());
  EXPECT_TRUE(s.clip_window(clip(0, 5)).steps.empty());  // missing pattern
}

// A pattern with one placed clip is handed back under its own number and nothing is copied. Once
// voice 1 plays it too, the clip that asks moves to new pattern 1 and the other stays on 0.
TEST(OwnPattern, CopiesOnlyASharedPatternWithItsWheel) {
  Song s = song_with_patterns({4});
  s.arrangement[0] = {clip(0, 0)};
  s.wheels = {wheel({{1, 0.5f}})};
  EXPECT_EQ(s.own_pattern(0, 0).value(), 0);
  s.arrangement[1] = {clip(8, 0)};
  s.kept = {clip(0, 0)};
  EXPECT_EQ(s.own_pattern(1, 0).value(), 1);
  EXPECT_EQ(s.arrangement[1][0].seq, 1);
  EXPECT_EQ(s.arrangement[0][0].seq, 0);
  EXPECT_EQ(s.pool[1], s.pool[0]);
  EXPECT_EQ(points_of(s, 1), points_of(s, 0));
  EXPECT_NE(s.wheels[1], s.wheels[0]);  // a copy of its own, not the shared one
}

// A length of 0 is raised to 1, because a stored 0 would mean the rest of the pattern. A length of
// 300 is cut to 255, and the pattern, played by one clip, is widened in place.
TEST(ResizeClip, LengthsWidenAndTrims) {
  Song s = song_with_patterns({8});
  s.arrangement[0] = {clip(0, 0, 4)};
  put_note(s, 0, 7, 50);  // a note past the window keeps the pattern's end
  ASSERT_TRUE(s.resize_clip(0, 0, 0, 0));
  EXPECT_EQ(s.arrangement[0][0].len, 1u);
  ASSERT_TRUE(s.resize_clip(0, 0, 0, 300));
  EXPECT_EQ(s.arrangement[0][0].len, 255u);
  EXPECT_EQ(s.pool[0].size(), 255u * 4);

  // The end grows past a shared pattern: the clip gets a widened copy.
  Song t = song_with_patterns({8});
  t.arrangement[0] = {clip(0, 0, 8)};
  t.arrangement[1] = {clip(0, 0, 8)};
  ASSERT_TRUE(t.resize_clip(1, 0, 0, 12));
  EXPECT_EQ(t.arrangement[1][0].seq, 1);
  // Twelve steps take 48 step bytes and 36 cell bytes. The pattern still played by voice 0 keeps
  // its 32.
  EXPECT_EQ(t.pool[1].size(), 48u);
  EXPECT_EQ(t.cmds[1].size(), 36u);
  EXPECT_EQ(t.pool[0].size(), 32u);
}

TEST(ResizeClip, StartDraggedBeforeASharedPatternsFirstStep) {
  Song s = song_with_patterns({4});
  put_note(s, 0, 0, 20);
  s.arrangement[0] = {clip(10, 0)};
  s.arrangement[1] = {clip(10, 0)};
  s.wheels = {wheel({{0.5, 1.0f}})};
  // The new offset would be 0 + 8 - 10 = -2, so two empty steps go in front of a private copy and
  // the offset is set to 0. The wheel point moves from 0.5 to 2.5 with the notes, and the clip on
  // voice 1 must not notice.
  ASSERT_TRUE(s.resize_clip(0, 0, 8, 6));
  const ClipInst& c = s.arrangement[0][0];
  EXPECT_EQ(c.seq, 1);
  EXPECT_EQ(c.start, 8u);
  EXPECT_EQ(c.offset, 0u);
  EXPECT_EQ(c.len, 6u);
  EXPECT_EQ(s.pool[1].size(), 24u);
  EXPECT_EQ(s.pool[1][8], 20);  // the old first step now sits two steps in
  EXPECT_EQ(points_of(s, 1), (std::vector<std::pair<double, float>>{{2.5, 1.0f}}));
  EXPECT_EQ(s.pool[0].size(), 16u);
  EXPECT_EQ(s.arrangement[1][0], clip(10, 0));
}

TEST(ResizeClip, HiddenEmptyStepsGoOnlyWhenOneClipPlaysThePattern) {
  // Four hidden steps before the window: a gate-on and a velocity count as empty.
  Song s = song_with_patterns({12});
  // The trim looks at the note byte and the command kind alone, so a flag in byte 1 or a value in
  // byte 3 does not save a step.
  s.pool[0][1] = PatternStep::TIE;
  s.pool[0][2 * 4 + 3] = 0x80;
  put_note(s, 0, 6, 33);
  s.arrangement[0] = {clip(0, 0, 4, 4)};
  s.wheels = {wheel({{1.0, 0.1f}, {5.0, 0.2f}})};
  ASSERT_TRUE(s.resize_clip(0, 0, 0, 4));
  EXPECT_EQ(s.arrangement[0][0].offset, 0u);
  // Cutting four steps in front leaves eight. The window then ends at step 4, and the four empty
  // steps behind it go as well, so the note from step 6 ends up on step 2.
  EXPECT_EQ(s.pool[0].size(), 16u);  // front trim 4, back trim to the window
  EXPECT_EQ(s.pool[0][2 * 4], 33);
  // The point at 1.0 lay in the part cut off, but its bend still holds where the window begins, so
  // it returns at 0.0. The point at 5.0 moves back by four steps.
  EXPECT_EQ(points_of(s, 0), (std::vector<std::pair<double, float>>{{0.0, 0.1f}, {1.0, 0.2f}}));

  // A note hidden before the window stays.
  Song n = song_with_patterns({12});
  put_note(n, 0, 1, 33);
  n.arrangement[0] = {clip(0, 0, 4, 4)};
  ASSERT_TRUE(n.resize_clip(0, 0, 0, 4));
  EXPECT_EQ(n.arrangement[0][0].offset, 4u);
  // The two trims are decided separately: the note on step 1 keeps the front, while empty steps 8
  // to 11 behind the window are cut and eight remain.
  EXPECT_EQ(n.pool[0].size(), 32u);

  // A command hidden after the window stays; a second placed clip stops both trims.
  Song c = song_with_patterns({12});
  put_cmd(c, 0, 10, CMD_VOL, 3);
  c.arrangement[0] = {clip(0, 0, 4)};
  ASSERT_TRUE(c.resize_clip(0, 0, 0, 4));
  // One filled step is enough to keep the whole tail, so steps 4 to 9 stay as well, although they
  // are empty.
  EXPECT_EQ(c.pool[0].size(), 48u);
  Song two = song_with_patterns({12});
  two.arrangement[0] = {clip(0, 0, 4, 4)};
  two.arrangement[1] = {clip(0, 0, 2)};
  // Cutting the front would change which steps the clip on voice 1 shows, so neither the pattern
  // nor the offset may move.
  ASSERT_TRUE(two.resize_clip(0, 0, 0, 4));
  EXPECT_EQ(two.pool[0].size(), 48u);
  EXPECT_EQ(two.arrangement[0][0].offset, 4u);
}

TEST(ResizeClip, StartAtOrPastThePatternsEndIsHeldOnItsLastStep) {
  // A 16-step pattern; V1's clip plays it from tick 0. The start asked for lies on the clip's end
  // or past it: the window keeps the last step, so a reopened song still has the clip.
  struct Case {
    const char* name;
    bool shared;
    int note_at;  // a note on this step of the pattern, or -1
    uint32_t start;
    ClipInst want;
    std::size_t want_steps;
  };
  // A start of 16 gives offset 16, one past step 15, so start and offset both go back by 1; a
  // start of 40 takes both back by 25. If the clip is alone and the steps in front are empty, the
  // front trim then cuts 15 steps and the offset becomes 0. A note on step 3 or a second clip
  // stops that trim, which leaves offset 15 and 16 steps.
  const Case cases[] = {
      {"alone, onto the end", false, -1, 16, clip(15, 0, 1), 1},
      {"alone, past the end", false, -1, 40, clip(15, 0, 1), 1},
      {"alone, the last step's note kept", false, 15, 16, clip(15, 0, 1), 1},
      {"alone, a note hidden in front", false, 3, 16, clip(15, 0, 1, 15), 16},
      {"shared, onto the end", true, -1, 16, clip(15, 0, 1, 15), 16},
      {"shared, past the end", true, -1, 20, clip(15, 0, 1, 15), 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Song s = song_with_patterns({16});
    if (k.note_at >= 0) put_note(s, 0, std::size_t(k.note_at), 40);
    s.arrangement[0] = {clip(0, 0)};
    if (k.shared) s.arrangement[1] = {clip(32, 0)};
    ASSERT_TRUE(s.resize_clip(0, 0, k.start, 1));
    ASSERT_EQ(s.arrangement[0].size(), 1u);
    EXPECT_EQ(s.arrangement[0][0], k.want);
    EXPECT_EQ(s.pool[0].size(), k.want_steps * STEP_BYTES);
    EXPECT_EQ(s.cmds[0].size(), k.want_steps * CMD_BYTES);
    // The trim leaves the old last step as the pattern's single step, so its note is now on byte
    // 0.
    if (k.note_at == 15) {
      EXPECT_EQ(s.pool[0][0], 40);
    }
    if (k.shared) {
      EXPECT_EQ(s.arrangement[1][0], clip(32, 0));
    }
    // The clip has to come through a save and reload with nothing mended. The message calls
    // mended.front(), which is evaluated only if the check fails, and then the list has an entry.
    std::vector<std::string> mended;
    const Song back = Song::from_save(s.to_save(), mended);
    EXPECT_TRUE(mended.empty()) << mended.front();
    EXPECT_EQ(back.arrangement[0], s.arrangement[0]);
  }

  // A clip showing steps 4 on, from tick 10: a start far past its end is held on step 15.
  Song o = song_with_patterns({16});
  o.arrangement[0] = {clip(10, 0, 0, 4)};
  o.arrangement[1] = {clip(0, 0)};
  // The offset works out as 4 + 30 - 10 = 24, nine past step 15, so the start comes back from 30
  // to 21. The second clip prevents the front trim, so the offset of 15 stays visible.
  ASSERT_TRUE(o.resize_clip(0, 0, 30, 1));
  EXPECT_EQ(o.arrangement[0][0], clip(21, 0, 1, 15));

  // A window that already lies past its pattern's end (a stored song) is left as it is.
  Song past = song_with_patterns({16});
  past.arrangement[0] = {clip(8, 0, 1, 16)};
  const Song before = past;
  // The offset equals the step count, so the window holds no step that could be kept. The call
  // reports success and does nothing.
  ASSERT_TRUE(past.resize_clip(0, 0, 12, 1));
  EXPECT_EQ(past, before);
}

TEST(SplitClip, TwoNewPatternsAndWheelHalves) {
  Song s = song_with_patterns({8});
  for (uint8_t k = 0; k < 8; ++k) put_note(s, 0, k, static_cast<uint8_t>(10 + k));
  s.arrangement[0] = {clip(100, 0, 6, 1, 3)};
  s.arrangement[0][0].name = "Riff";
  s.arrangement[1] = {clip(0, 0)};
  s.wheels = {wheel({{0.0, 0.1f}, {2.0, 0.2f}, {4.5, 0.3f}})};
  const Song before = s;
  // A cut must lie strictly inside the clip, or one part would have no steps. The clip covers
  // ticks 100 to 105, so cuts at its start, 100, and at its end, 106, succeed without effect.
  ASSERT_TRUE(s.split_clip(0, 0, 100));
  ASSERT_TRUE(s.split_clip(0, 0, 106));
  EXPECT_EQ(s, before);
  // At offset 1 the clip plays steps 1 to 6. Two ticks in, the first part gets steps 1 and 2 with
  // notes 11 and 12, and the second gets steps 3 to 6, opening with note 13.
  ASSERT_TRUE(s.split_clip(0, 0, 102));
  ASSERT_EQ(s.arrangement[0].size(), 2u);
  EXPECT_EQ(s.arrangement[0][0].seq, 1);
  // With length 0 the first part takes its length from its new pattern, which holds exactly its
  // two steps.
  EXPECT_EQ(s.arrangement[0][0].len, 0u);
  EXPECT_EQ(s.arrangement[0][1].start, 102u);
  EXPECT_EQ(s.arrangement[0][1].seq, 2);
  EXPECT_EQ(s.arrangement[0][1].name, "Riff");
  EXPECT_EQ(s.arrangement[0][1].transpose, 3);
  EXPECT_EQ(s.pool[1], (std::vector<uint8_t>{11, 0, 0, 0, 12, 0, 0, 0}));
  EXPECT_EQ(s.pool[2].size(), 16u);
  EXPECT_EQ(s.pool[2][0], 13);
  EXPECT_EQ(s.arrangement[1][0].seq, 0);  // the linked copy keeps the old pattern
  // The first part covers positions 1 up to 3 and opens with the bend 0.1 set earlier at 0.0. The
  // second covers 3 up to 7, opens with 0.2, and its point at 4.5 becomes 1.5.
  EXPECT_EQ(points_of(s, 1), (std::vector<std::pair<double, float>>{{0.0, 0.1f}, {1.0, 0.2f}}));
  EXPECT_EQ(points_of(s, 2), (std::vector<std::pair<double, float>>{{0.0, 0.2f}, {1.5, 0.3f}}));
}

// The clip lasts 8 steps over a pattern of 4, so the window is filled up with empty steps before
// it is cut. A cut at 6 gives parts of 6 and 2 steps, and the note on step 1 is kept.
TEST(SplitClip, AClipRunningPastItsPatternKeepsItsNotes) {
  Song s = song_with_patterns({4});
  put_note(s, 0, 1, 40);
  s.arrangement[0] = {clip(0, 0, 8)};
  ASSERT_TRUE(s.split_clip(0, 0, 6));
  EXPECT_EQ(s.pool[1].size(), 24u);
  EXPECT_EQ(s.pool[1][4], 40);
  EXPECT_EQ(s.cmds[1].size(), 18u);
  EXPECT_EQ(s.pool[2].size(), 8u);
}

TEST(MergeClips, GapBakeAndWheels) {
  Song s = song_with_patterns({2, 2});
  put_note(s, 0, 0, 1);                                // C-0 transposed down stays
  put_note(s, 0, 1, 93);
  put_note(s, 1, 0, 96);                               // gate off never moves
  put_note(s, 1, 1, 50, PatternStep::NO_TRANSPOSE);
  s.arrangement[0] = {clip(10, 1, 0, 0, 5), clip(4, 0, 0, 0, 0xFF)};
  s.wheels = {wheel({{0.5, 0.4f}}, 0.5f)};
  // The clip at index 1 starts earlier, so it becomes the first part whatever order the indices
  // have. Its transpose 0xFF is read as -1: 93 becomes 92, but 1 would become 0, the value of an
  // empty step, and is left alone.
  ASSERT_TRUE(s.merge_clips(0, 0, 1, true));
  ASSERT_EQ(s.arrangement[0].size(), 1u);
  const ClipInst& c = s.arrangement[0][0];
  EXPECT_EQ(c.start, 4u);
  EXPECT_EQ(c.seq, 2);
  // The transposes are now in the notes, so the clip's own must be 0 or they would count twice.
  EXPECT_EQ(c.transpose, 0);
  ASSERT_EQ(s.pool[2].size(), 32u);  // two steps, a four-step gap, two steps
  EXPECT_EQ(s.pool[2][0], 1);
  EXPECT_EQ(s.pool[2][4], 92);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(s.pool[2][k * 4], 0);
  EXPECT_EQ(s.pool[2][24], 96);
  EXPECT_EQ(s.pool[2][28], 50);
  // The second part has no wheel, so a bend of 0 is placed where it starts, 10 - 4 = 6 steps in.
  // Without it the bend of the first part would run on through it.
  EXPECT_EQ(points_of(s, 2), (std::vector<std::pair<double, float>>{{0.5, 0.4f}, {6.0, 0.0f}}));
  EXPECT_FLOAT_EQ(s.wheels[2]->tolerance, 0.5f);

  // Only the second part had a wheel: a bend of 0 opens the merged wheel.
  Song t = song_with_patterns({2, 2});
  t.arrangement[0] = {clip(0, 0), clip(2, 1)};
  t.wheels = {nullptr, wheel({{1.0, 0.7f}})};
  ASSERT_TRUE(t.merge_clips(0, 1, 0, false));
  // The second part starts two steps in, so its point moves from 1.0 to 3.0.
  EXPECT_EQ(points_of(t, 2), (std::vector<std::pair<double, float>>{{0.0, 0.0f}, {3.0, 0.7f}}));

  Song o = song_with_patterns({4, 4});
  o.arrangement[0] = {clip(0, 0), clip(3, 1)};
  const Song before = o;
  // The second clip starts at tick 3 while the first plays up to tick 4. Overlapping clips are
  // left alone, as is a clip merged with itself, and both calls report success.
  ASSERT_TRUE(o.merge_clips(0, 0, 1, true));
  ASSERT_TRUE(o.merge_clips(0, 1, 1, true));
  EXPECT_EQ(o, before);
}

// Each case copies one step and one cell into slot 1 of a two-slot target. A note that would leave
// the range keeps its value, as with 1 - 1 = 0 and 93 + 5 = 98, and so do flagged notes, gate offs
// and empty steps.
TEST(CopyWindowInto, BakeRules) {
  struct Case {
    uint8_t note, flags;
    int8_t transpose;
    uint8_t expect;
  };
  for (const Case c : {Case{1, 0, -1, 1}, Case{93, 0, 5, 93}, Case{40, 0, 5, 45},
                       Case{40, PatternStep::NO_TRANSPOSE, 5, 40}, Case{96, 0, -2, 96},
                       Case{0, 0, 3, 0}}) {
    std::vector<uint8_t> steps(8, 0), cells(6, 0);
    const std::vector<uint8_t> src{c.note, c.flags, 2, 0x70};
    const std::vector<uint8_t> cell{CMD_VOL, 1, 2};
    song::copy_window_into(true, steps, cells, src, cell, 1, c.transpose);
    EXPECT_EQ(steps[4], c.expect) << int(c.note) << " " << int(c.transpose);
    EXPECT_EQ(steps[7], 0x70);
    EXPECT_EQ(cells[3], CMD_VOL);
    // Without bake the transpose plays no part, and the note arrives as it was.
    song::copy_window_into(false, steps, cells, src, cell, 0, c.transpose);
    EXPECT_EQ(steps[0], c.note);
  }
}

TEST(ShiftSteps, InsertAndDeleteKeepTheStepCount) {
  Song s = song_with_patterns({4});
  for (uint8_t k = 0; k < 4; ++k) put_note(s, 0, k, static_cast<uint8_t>(10 + k));
  s.arrangement[0] = {clip(0, 0)};
  // The pattern does not grow: the insert at step 1 pushes note 13 off the end and leaves 10, an
  // empty step, 11, 12.
  s.shift_steps(0, 0, 1, true, true, false);
  EXPECT_EQ(s.pool[0], (std::vector<uint8_t>{10, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0}));
  // On the last step an insert just clears it, because there is no later step to take the old
  // note.
  s.shift_steps(0, 0, 3, true, true, false);
  EXPECT_EQ(s.pool[0][12], 0);
  s.shift_steps(0, 0, 0, false, true, false);
  EXPECT_EQ(s.pool[0], (std::vector<uint8_t>{0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Song before = s;
  // Step 4 is past the last step and there is no clip 1, so neither call may change anything.
  s.shift_steps(0, 0, 4, true, true, true);
  s.shift_steps(0, 1, 0, true, true, true);
  EXPECT_EQ(s, before);
}

TEST(ShiftSteps, WheelFollowsTheCells) {
  Song s = song_with_patterns({8});
  s.arrangement[0] = {clip(0, 0)};
  s.wheels = {wheel({{2.5, 0.1f}, {3.4, 0.2f}, {5.0, 0.3f}})};
  s.shift_steps(0, 0, 3, false, true, false);  // steps only: the wheel stays
  EXPECT_EQ(points_of(s, 0).size(), 3u);
  // Removing cell 3 takes out positions 3 up to 4. The bend reached in there, 0.2 at 3.4, is the
  // one the following step starts with, so it is placed on 3.0, and the point at 5.0 moves to 4.0.
  s.shift_steps(0, 0, 3, false, false, true);
  EXPECT_EQ(points_of(s, 0),
            (std::vector<std::pair<double, float>>{{2.5, 0.1f}, {3.0, 0.2f}, {4.0, 0.3f}}));
  // The insert moves points at 3 or later by one step and leaves 2.5 alone. It adds no point for
  // the new cell.
  s.shift_steps(0, 0, 3, true, false, true);
  EXPECT_EQ(points_of(s, 0),
            (std::vector<std::pair<double, float>>{{2.5, 0.1f}, {4.0, 0.2f}, {5.0, 0.3f}}));
}

TEST(WriteSteps, WidensToAtMost255AndLeavesLinkedCopies) {
  Song s = song_with_patterns({250});
  s.arrangement[0] = {clip(0, 0)};
  s.arrangement[1] = {clip(0, 0)};
  std::vector<uint8_t> block;
  for (uint8_t k = 0; k < 10; ++k) block.insert(block.end(), {static_cast<uint8_t>(k + 1), 0, 0, 0});
  // Ten steps from 250 would reach 260, so the first five are written and step 254 gets the fifth
  // note. The pattern has to grow and is shared, so the clip gets a copy first.
  ASSERT_TRUE(s.write_steps(0, 0, 250, block, {}));
  const ClipInst& c = s.arrangement[0][0];
  EXPECT_EQ(c.seq, 1);
  EXPECT_EQ(c.len, 250u);  // fixed before the copy: it still shows what it showed
  EXPECT_EQ(s.pool[1].size(), 255u * 4);
  EXPECT_EQ(s.cmds[1].size(), 255u * 3);
  EXPECT_EQ(s.pool[1][254 * 4], 5);
  EXPECT_EQ(s.pool[0].size(), 250u * 4);

  // Long enough: the block goes into the shared pattern; a shorter cell block leaves the rest.
  Song t = song_with_patterns({8});
  t.arrangement[0] = {clip(0, 0)};
  t.arrangement[1] = {clip(0, 0)};
  put_cmd(t, 0, 3, CMD_VOL, 9);
  const std::vector<uint8_t> steps{7, 0, 0, 0, 8, 0, 0, 0};
  const std::vector<uint8_t> cells{CMD_TMP, 4, 0};
  // Steps 2 and 3 are bytes 8 and 12. The single cell lands on byte 6 of the cells, and the
  // command on step 3, at byte 9, is not touched.
  ASSERT_TRUE(t.write_steps(1, 0, 2, steps, cells));
  EXPECT_EQ(t.pool.size(), 1u);
  EXPECT_EQ(t.pool[0][8], 7);
  EXPECT_EQ(t.pool[0][12], 8);
  EXPECT_EQ(t.cmds[0][6], CMD_TMP);
  EXPECT_EQ(t.cmds[0][9], CMD_VOL);
  const Song before = t;
  // A write from step 255 has no room and an empty block has nothing to write, so both succeed
  // without effect.
  ASSERT_TRUE(t.write_steps(1, 0, 255, steps, cells));
  ASSERT_TRUE(t.write_steps(1, 0, 0, {}, {}));
  EXPECT_EQ(t, before);
}

TEST(SetTakeWheel, FillsTheListUpAndReplaces) {
  Song s = song_with_patterns({4, 4, 4});
  const auto w = wheel({{1, 1}});
  // The wheel list is still empty, so entries 0 and 1 are filled with null to reach entry 2.
  s.set_take_wheel(2, w);
  ASSERT_EQ(s.wheels.size(), 3u);
  EXPECT_EQ(s.wheels[0], nullptr);
  EXPECT_EQ(s.wheels[2], w);
  const Song copy = s;
  s.set_take_wheel(2, nullptr);
  EXPECT_EQ(copy.wheels[2], w);  // the copy keeps the wheel it shared
}

TEST(WheelRange, OpensWithTheBendInForce) {
  const song::Wheels wheels{wheel({{1.0, 0.1f}, {3.0, 0.2f}, {5.0, 0.3f}})};
  // The range runs from 2.0 up to but not including 5.0, so the point at 5.0 is left out. The bend
  // set at 1.0 still holds at 2.0 and becomes the opening point, and the shift of -2 puts the
  // start of the range at 0.
  auto w = song::wheel_range(wheels, 0, 2.0, 5.0, -2.0);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->points, (std::vector<std::pair<double, float>>{{0.0, 0.1f}, {1.0, 0.2f}}));
  EXPECT_FLOAT_EQ(w->tolerance, 0.25f);
  // With no lower bound there is no point before the range, so no opening point is added and the
  // list comes through unchanged.
  EXPECT_EQ(song::wheel_range(wheels, 0, -kInf, kInf, 0)->points, wheels[0]->points);
  // No bend is in force before 0.5. A result without points is given as null, the same answer as
  // for a pattern beyond the list.
  EXPECT_EQ(song::wheel_range(wheels, 0, -kInf, 0.5, 0), nullptr);
  EXPECT_EQ(song::wheel_range(wheels, 1, -kInf, kInf, 0), nullptr);
}

TEST(PatternLimit, EditsThatNeedA257thPatternRefuseAndChangeNothing) {
  const std::string sentence = "a song holds 256 clip patterns";
  const std::vector<uint8_t> block(20 * 4, 1);
  struct Case {
    const char* what;
    std::function<Result<void>(Song&)> edit;
  };
  const std::vector<Case> cases{
      {"own pattern", [](Song& s) -> Result<void> {
         // own_pattern returns a number, so its result is turned into one without a value to fit
         // the table.
         auto r = s.own_pattern(1, 0);
         if (!r) return morvane::unexpected(r.error());
         return {};
       }},
      {"resize past the end", [](Song& s) { return s.resize_clip(1, 0, 0, 20); }},
      {"resize the start earlier", [](Song& s) { return s.resize_clip(1, 0, 0, 4); }},
      {"split", [](Song& s) { return s.split_clip(1, 0, 4); }},
      {"merge", [](Song& s) { return s.merge_clips(1, 0, 1, true); }},
      {"write past the end", [&](Song& s) { return s.write_steps(1, 0, 0, block, {}); }},
  };
  for (const Case& c : cases) {
    Song s = full_song();
    // From start 2 to start 0 the offset becomes -2, which needs new steps in front and therefore
    // a copy.
    if (std::string(c.what) == "resize the start earlier") s.arrangement[1][0].start = 2;
    // A merge needs a second clip that starts no earlier than tick 8, where the first one ends.
    if (std::string(c.what) == "merge") s.arrangement[1].push_back(clip(40, 5));
    const Song before = s;
    const auto r = c.edit(s);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), sentence) << c.what;
    EXPECT_EQ(s, before) << c.what;
  }
  // Split needs two patterns: at 255 it refuses too.
  Song s = full_song();
  s.pool.pop_back();
  s.cmds.pop_back();
  const Song before = s;
  // One number is still free here. Taking it for the first half and then failing on the second
  // would leave the clip half split, so room for both is checked first.
  EXPECT_EQ(s.split_clip(0, 0, 4).error(), sentence);
  EXPECT_EQ(s, before);
  // An edit that needs no new pattern still runs in a full song.
  Song full = full_song();
  // With voice 1 cleared the pattern is no longer shared, so the shorter length and the trim of
  // the empty tail are done in place.
  full.arrangement[1].clear();
  EXPECT_TRUE(full.resize_clip(0, 0, 0, 4));
  EXPECT_EQ(full.arrangement[0][0].len, 4u);
}

// The player's order lists reach tick 255 x 255 = 65,025 at most: every edit that places, copies,
// moves, resizes or splits a clip refuses one that would start there or later, or play past it,
// with a sentence naming the clip and the limit, and changes nothing.
TEST(SongLength, ClipEditsPastThePlayersLastTickRefuseAndChangeNothing) {
  const std::string ends = ": the longest song the player holds ends at tick 65,025";
  struct Case {
    const char* what;
    std::function<Result<void>(Song&)> edit;
    std::string refusal;  // empty: the edit is taken
  };
  // The limit may be an end but not a start: 65,009 + 16 = 65,025 is taken, and 65,010 + 16 =
  // 65,026 is refused. A start already at the limit or later gets the sentence about the start,
  // whatever the length. Voices are counted from 1 in the text, and a name appears if the clip has
  // one.
  const std::vector<Case> cases{
      {"new clip at the limit", [](Song& s) { return s.new_clip(1, 65025, 16); },
       "voice 2's clip at tick 65,025 would start where no song plays" + ends},
      {"new clip ending on the limit", [](Song& s) { return s.new_clip(1, 65009, 16); }, ""},
      {"new clip one step past", [](Song& s) { return s.new_clip(1, 65010, 16); },
       "voice 2's clip at tick 65,010 would play to tick 65,026" + ends},
      {"added take far past", [](Song& s) {
         return s.add_clip(0, 70000, std::vector<uint8_t>(4 * 4, 0), {}, 0, "Take");
       },
       "voice 1's clip \"Take\" at tick 70,000 would start where no song plays" + ends},
      {"added take ending on the limit", [](Song& s) {
         return s.add_clip(0, 65021, std::vector<uint8_t>(4 * 4, 0), {}, 0, "Take");
       },
       ""},
      {"added take running past", [](Song& s) {
         return s.add_clip(2, 65022, std::vector<uint8_t>(4 * 4, 0), {}, 0, "");
       },
       "voice 3's clip at tick 65,022 would play to tick 65,026" + ends},
      {"linked copy placed past", [](Song& s) {
         return s.place_clip(Song::ClipPlace::placed(0, 0), 2, 65022, false);
       },
       "voice 3's clip \"Lead\" at tick 65,022 would play to tick 65,026" + ends},
      {"copy placed past", [](Song& s) {
         return s.place_clip(Song::ClipPlace::placed(0, 0), 1, 65025, true);
       },
       "voice 2's clip \"Lead\" at tick 65,025 would start where no song plays" + ends},
      {"kept clip placed past", [](Song& s) {
         return s.place_clip(Song::ClipPlace::kept_at(0), 0, 66000, false);
       },
       "voice 1's clip \"Aside\" at tick 66,000 would start where no song plays" + ends},
      {"copy placed on the last ticks", [](Song& s) {
         return s.place_clip(Song::ClipPlace::placed(0, 0), 1, 65021, true);
       },
       ""},
      {"start dragged to the limit", [](Song& s) { return s.resize_clip(1, 0, 65025, 4); },
       "voice 2's clip at tick 65,025 would start where no song plays" + ends},
      {"start dragged to run past", [](Song& s) { return s.resize_clip(1, 0, 65010, 16); },
       "voice 2's clip at tick 65,010 would play to tick 65,026" + ends},
      {"start dragged to end on the limit", [](Song& s) { return s.resize_clip(1, 0, 65009, 16); }, ""},
      {"lengthened past", [](Song& s) { return s.resize_clip(1, 0, 65000, 26); },
       "voice 2's clip at tick 65,000 would play to tick 65,026" + ends},
      {"lengthened to the limit", [](Song& s) { return s.resize_clip(1, 0, 65000, 25); }, ""},
      {"split past the limit", [](Song& s) { return s.split_clip(2, 0, 65025); },
       "voice 3's clip at tick 65,025 would start where no song plays" + ends},
      {"split before the limit", [](Song& s) { return s.split_clip(2, 0, 65024); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song s = song_with_patterns({4, 16, 32, 4});
    s.arrangement[0] = {clip(0, 0)};
    s.arrangement[0][0].name = "Lead";
    // This clip ends at tick 65,016, so it can still grow: from 65,000 a length of 25 ends on the
    // limit and 26 passes it.
    s.arrangement[1] = {clip(65000, 1, 16)};
    // A clip built straight into the song that runs past the limit, as only a split can meet.
    s.arrangement[2] = {clip(65020, 2, 16)};
    s.kept = {clip(0, 3)};
    s.kept[0].name = "Aside";
    const Song before = s;
    const auto r = c.edit(s);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r) << r.error();
      // An accepted edit must also change the song, so a call that quietly does nothing fails the
      // row.
      EXPECT_NE(s, before);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.refusal);
      EXPECT_EQ(s, before);
    }
  }
}
