/*
 * Pins the wording of the timing and Vibrato refusals and checks that main_pass refuses the same
 * songs in the same words. The song tests start from base_song and add commands as lane events or
 * through put_cell, whose cells count once a clip shows them. Sentences are nearly all compared in
 * full, so rewording one in timing.cpp means changing it here. The table of cases near the end
 * runs timing_refusal and main_pass on one song and holds both to one expected answer.
 */
#include "sidcore/pack3/pass/timing.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "sidcore/pack3/pass/pass.h"

#include "sidcore/song/song_testing.h"

namespace {

using song_testing::clip;

// Fixes the settings the sentences depend on. At Tempo 6 without swing a tick lasts 6 frames, well
// inside 2 to 255, so a refusal comes from what a test adds. The lanes are emptied so that no
// other TMP or SWG is found first, and a multispeed of 1 makes the unit a frame.
Song base_song() {
  Song s = song_testing::equal_patterns(16, 64);
  for (auto& lane : s.automation) lane.clear();
  s.params.speed = 6;
  s.params.swing = 0;
  s.params.multispeed = 1;
  s.params.multispeed_mode = 0;
  return s;
}

// A step takes three bytes in a row, so step 16 starts at byte 48. The pattern and step must
// already exist in the song. No clip is placed here: the cell stays unheard until the test adds
// one that shows it.
void put_cell(Song& s, std::size_t pattern, std::size_t step, PatternCommand c) {
  s.cmds[pattern][step * 3] = c.kind;
  s.cmds[pattern][step * 3 + 1] = c.p1;
  s.cmds[pattern][step * 3 + 2] = c.p2;
}

TEST(CommandPlace, ClipsFirstThenLanesLowestTickWins) {
  Song s = base_song();
  put_cell(s, 10, 16, {CMD_TMP, 1, 0});
  // The clip starts at tick 32 and the cell is on its step 16, hence tick 48; pattern 10 is
  // printed in hex as 0A.
  s.arrangement[1].push_back(clip(32, 10));
  EXPECT_EQ(pack3::command_place(s, {CMD_TMP, 1, 0}), " in clip 0A (voice 2, tick 48)");
  // The parameter has to match as well as the kind, so TMP 02 is not found where TMP 01 stands.
  EXPECT_EQ(pack3::command_place(s, {CMD_TMP, 2, 0}), "");

  Song g = base_song();
  g.automation[3].push_back({12, CMD_TMP, 1, 0});
  EXPECT_EQ(pack3::command_place(g, {CMD_TMP, 1, 0}), " at tick 12 on the global automation lane");
  // Tick 5 now beats tick 12. Lane index 1 is named as voice 2's, while index 3 is the global
  // lane.
  g.automation[1].push_back({5, CMD_TMP, 1, 0});
  EXPECT_EQ(pack3::command_place(g, {CMD_TMP, 1, 0}), " at tick 5 on voice 2's automation lane");

  // Equal ticks: the clip on voice 3 is found before voice 1's lane.
  Song e = base_song();
  put_cell(e, 2, 4, {CMD_TMP, 1, 0});
  e.arrangement[2].push_back(clip(0, 2));
  e.automation[0].push_back({4, CMD_TMP, 1, 0});
  EXPECT_EQ(pack3::command_place(e, {CMD_TMP, 1, 0}), " in clip 02 (voice 3, tick 4)");

  // A clip naming a pattern the song lacks is passed over.
  Song m = base_song();
  // The song has 16 patterns, so 200 yields no cells; the search has to come back empty instead of
  // failing.
  m.arrangement[0].push_back(clip(0, 200, 8));
  EXPECT_EQ(pack3::command_place(m, {CMD_TMP, 1, 0}), "");
}

TEST(TickPlace, InAClipOrOnTheVoice) {
  Song s = base_song();
  s.arrangement[0].push_back(clip(64, 3));
  // Tick 70 is six steps into the clip that starts at 64. Tick 10 comes before it and voice 3 has
  // no clip, so both of those get the plain voice phrase.
  EXPECT_EQ(pack3::tick_place(s, 0, 70), " in clip 03 (voice 1, tick 70)");
  EXPECT_EQ(pack3::tick_place(s, 0, 10), " on voice 1 at tick 10");
  EXPECT_EQ(pack3::tick_place(s, 2, 70), " on voice 3 at tick 70");
}

TEST(ShortTick, SentencesByWhereTheTempoCameFrom) {
  Song s = base_song();
  s.params.speed = 1;
  EXPECT_EQ(pack3::short_tick_refusal(s, 1, 0, 0),
            "a tick must last at least 2 frames, and the song's Tempo of 1 makes it 1 frame. "
            "Raise the Tempo in Song settings to 2.");
  s.params.swing = 0x2000 | (1 << 0);  // two steps, the first adds 1, the second nothing
  // The step argument counts from 0, so 1 is printed as step 2. The smallest field is 0, so the
  // Tempo must rise to 2, and since it is exactly 1 now the sentence also offers the change of
  // swing.
  EXPECT_EQ(pack3::short_tick_refusal(s, 1, s.params.swing, 1),
            "a tick must last at least 2 frames, and the song's Tempo of 1 makes it 1 frame on "
            "step 2 of its Swing, which adds nothing. Raise the Tempo in Song settings to 2, or "
            "have every step of its Swing add at least 1 frame.");

  Song m = base_song();
  m.params.speed = 1;
  m.params.multispeed = 2;
  // rfind with a start of 0 can match at the very beginning alone, so this checks how the sentence
  // opens. Multispeed 2 with mode 0 turns frames into calls.
  EXPECT_EQ(pack3::short_tick_refusal(m, 1, 0, 0).rfind("a tick must last at least 2 calls, and", 0), 0u);

  Song t = base_song();
  put_cell(t, 10, 16, {CMD_TMP, 1, 0});
  t.arrangement[1].push_back(clip(32, 10));
  // The song's own Tempo is still 6, so a tempo of 1 is put down to a TMP and the cell in the clip
  // is looked up.
  EXPECT_EQ(pack3::short_tick_refusal(t, 1, 0, 0),
            "a tick must last at least 2 frames, and TMP 01 in clip 0A (voice 2, tick 48) makes it "
            "1 frame. Raise that TMP to 2.");

  Song w = base_song();
  w.params.speed = 1;
  w.automation[3].push_back({8, CMD_SWG, 0x00, 0x20});  // $2000: two steps adding nothing
  // The song's swing is 0, so $2000 is put down to the SWG. It has two steps, so the step is named
  // even though both add nothing; each is 1 frame short at Tempo 1.
  EXPECT_EQ(pack3::short_tick_refusal(w, 1, 0x2000, 0),
            "a tick must last at least 2 frames, and at the song's Tempo of 1 the SWG at tick 8 on "
            "the global automation lane makes it 1 frame on its step 1, which adds nothing. Have "
            "every step of that SWG add at least 1 frame, or raise the Tempo in Song settings to 2.");
}

TEST(TickLength, NeverWrapsAtTheByte) {
  Song s = base_song();
  // A Tempo of 0 is a tick of 0 frames, not of 256.
  s.params.speed = 0;
  auto zero = pack3::tick_refusal(s, 0, 0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, "a tick must last at least 2 frames, and the song's Tempo of 0 makes it 0 "
                   "frames. Raise the Tempo in Song settings to 2.");
  // 255 + 7 is a tick of 262 frames, not of 6.
  s.params.speed = 255;
  s.params.swing = 0x2000 | (7 << 3);
  // The swing is $2038: step 1 lasts 255 and passes, step 2 lasts 255 + 7 = 262. The advice is 255
  // - 7 = 248.
  auto over = pack3::tick_refusal(s, 255, s.params.swing);
  ASSERT_TRUE(over);
  EXPECT_EQ(*over, "a tick can last at most 255 frames, and the song's Tempo of 255 makes it 262 "
                   "frames on step 2 of its Swing, which adds 7 frames. Lower the Tempo in Song "
                   "settings to 248.");
  s.params.swing = 0;
  EXPECT_FALSE(pack3::tick_refusal(s, 255, 0));  // 255 frames: the player's longest tick
  // The shortest tick allowed; together with the 255 above it shows that both limits are
  // inclusive.
  EXPECT_FALSE(pack3::tick_refusal(s, 2, 0));
  Song t = base_song();
  t.automation[0].push_back({3, CMD_TMP, 250, 0});
  // $1006 is a single step adding 6, so 250 + 6 = 256, one too many, and 255 - 6 = 249 is the
  // advice. With one step the sentence doesn't mention the swing.
  EXPECT_EQ(*pack3::tick_refusal(t, 250, 0x1006),
            "a tick can last at most 255 frames, and TMP FA at tick 3 on voice 1's automation lane "
            "makes it 256 frames. Lower that TMP to 249.");
}

TEST(TempoAndSwing, BothChangedNamesTheFirstOfEach) {
  Song s = base_song();
  s.automation[2].push_back({20, CMD_TMP, 3, 0});
  s.automation[3].push_back({40, CMD_SWG, 0x08, 0x20});
  // TMP 03 differs from the song's 6 and the SWG's $2008 from its swing of 0, so both searches
  // find a place.
  EXPECT_EQ(pack3::tempo_swing_refusal(s),
            "a song can change its tempo with TMP or its swing with SWG, not both, and this one "
            "has TMP 03 at tick 20 on voice 3's automation lane and a SWG at tick 40 on the global "
            "automation lane. Remove the TMPs or the SWGs.");
  Song n = base_song();
  // Called directly on a song with neither command, which shows the general wording used when the
  // searches find nothing.
  EXPECT_EQ(pack3::tempo_swing_refusal(n),
            "a song can change its tempo with TMP or its swing with SWG, not both, and this one "
            "has a TMP and a SWG. Remove the TMPs or the SWGs.");
}

// The song-wide check gives what the main pass refuses the same song with: the kind of rule and
// the pass's own sentence.
TEST(TimingRefusal, AnswersAsTheMainPassDoes) {
  using Kind = pack3::TimingRefusal::Kind;
  // An empty `kind` means the song must be accepted and also pack; `sentence` is then unused.
  // Otherwise the sentence must come word for word from both functions.
  struct Case {
    const char* what;
    std::function<void(Song&)> edit;
    std::optional<Kind> kind;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"no TMP or SWG", [](Song&) {}, std::nullopt, ""},
      {"a TMP and a SWG that change the tempo and the swing",
       [](Song& s) {
         put_cell(s, 0, 2, {CMD_TMP, 3, 0});
         s.automation[3].push_back({40, CMD_SWG, 0x08, 0x20});
       },
       Kind::both,
       "a song can change its tempo with TMP or its swing with SWG, not both, and this one has TMP 03 in "
       "clip 00 (voice 1, tick 2) and a SWG at tick 40 on the global automation lane. Remove the TMPs or "
       "the SWGs."},
      {"a SWG beside a TMP of the song's own tempo",
       [](Song& s) {
         // TMP 06 repeats the base Tempo, so the swing alone changes. $2008 then gives ticks of 6
         // and 7 frames, both in range.
         put_cell(s, 0, 2, {CMD_TMP, 6, 0});
         s.automation[3].push_back({40, CMD_SWG, 0x08, 0x20});
       },
       std::nullopt, ""},
      {"TMP 01 without swing: a tick of one frame",
       [](Song& s) {
         put_cell(s, 0, 2, {CMD_TMP, 1, 0});
       },
       Kind::tick,
       "a tick must last at least 2 frames, and TMP 01 in clip 00 (voice 1, tick 2) makes it 1 frame. Raise "
       "that TMP to 2."},
      {"TMP 01 where every step of the song's swing adds a frame",
       [](Song& s) {
         // $2009 has two steps that each add 1, so TMP 01 gives 1 + 1 = 2 frames on both, just
         // long enough.
         s.params.swing = 0x2009;
         put_cell(s, 0, 2, {CMD_TMP, 1, 0});
       },
       std::nullopt, ""},
      {"a SWG whose step adds nothing at the song's Tempo of 1",
       [](Song& s) {
         s.params.speed = 1;
         s.params.swing = 0x2009;
         // The song's own $2009 makes every tick 2 frames, but this SWG's $2008 has 0 in its first
         // field, so step 1 falls to 1 frame.
         s.automation[3].push_back({4, CMD_SWG, 0x08, 0x20});
       },
       Kind::tick,
       "a tick must last at least 2 frames, and at the song's Tempo of 1 the SWG at tick 4 on the global "
       "automation lane makes it 1 frame on its step 1, which adds nothing. Have every step of that SWG add "
       "at least 1 frame, or raise the Tempo in Song settings to 2."},
      {"TMP FA on a voice's lane with a swing adding 6: a tick of 256 frames",
       [](Song& s) {
         s.params.swing = 0x1006;
         s.automation[0].push_back({3, CMD_TMP, 250, 0});
       },
       Kind::tick,
       "a tick can last at most 255 frames, and TMP FA at tick 3 on voice 1's automation lane makes it 256 "
       "frames. Lower that TMP to 249."},
      // Only the cells a clip plays count: a pattern no clip shows, a step past a clip's end or
      // one a later clip covers sets no tempo.
      {"TMP 01 in a pattern no clip plays",
       [](Song& s) {
         put_cell(s, 5, 2, {CMD_TMP, 1, 0});
       },
       std::nullopt, ""},
      {"a SWG in a pattern no clip plays beside a TMP that changes the tempo",
       [](Song& s) {
         put_cell(s, 0, 2, {CMD_TMP, 3, 0});
         // Pattern 5 is in no clip, so its SWG isn't counted and the tempo is the one thing that
         // changes; 3 frames is in range.
         put_cell(s, 5, 4, {CMD_SWG, 0x08, 0x20});
       },
       std::nullopt, ""},
      {"TMP 01 past the end of the clip that plays its pattern",
       [](Song& s) {
         // Replaces the clip placed by the loop below with one of 8 steps, so the cell on step 20
         // is never reached.
         s.arrangement[0][0] = clip(0, 0, 8);
         put_cell(s, 0, 20, {CMD_TMP, 1, 0});
       },
       std::nullopt, ""},
      {"TMP 01 under a later clip that covers it",
       [](Song& s) {
         put_cell(s, 0, 2, {CMD_TMP, 1, 0});
         // The second clip covers ticks 0 to 15 with pattern 1, hiding the TMP on step 2 of the
         // first.
         s.arrangement[0].push_back(clip(0, 1, 16));
       },
       std::nullopt, ""},
      {"TMP 01 in a pattern voice 3 plays",
       [](Song& s) {
         put_cell(s, 7, 2, {CMD_TMP, 1, 0});
         // The clip starts at tick 16 and the cell is on step 2, so the sentence names tick 18.
         s.arrangement[2].push_back(clip(16, 7));
       },
       Kind::tick,
       "a tick must last at least 2 frames, and TMP 01 in clip 07 (voice 3, tick 18) makes it 1 frame. Raise "
       "that TMP to 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song s = base_song();
    // Puts pattern 0 on voice 1 at tick 0 before the edit runs, so a case that writes to pattern 0
    // is heard without placing a clip, and arrangement[0][0] exists for a case to replace.
    s.arrangement[0].push_back(clip(0, 0));
    c.edit(s);
    const auto why = pack3::timing_refusal(s);
    const auto packed = pack3::main_pass(s, pack3::PackOptions::for_song(s), nullptr);
    // Ends the test on a mismatch, because the checks below dereference both optionals.
    ASSERT_EQ(why.has_value(), c.kind.has_value()) << (why ? why->sentence : "");
    if (!c.kind) {
      EXPECT_TRUE(packed) << packed.error();
      continue;
    }
    EXPECT_EQ(why->kind, *c.kind);
    EXPECT_EQ(why->sentence, c.sentence);
    // The error may be read only when the pass has failed, so this has to stop the test first.
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error(), c.sentence);
  }
}

TEST(VibratoChecks, RangesInOrder) {
  // The count of 1 takes the singular, the 0 in the next check the plural.
  EXPECT_EQ(pack3::vibrato_refusal(1, false, 0, 0), "a leg of 1 frame (the Vibrato takes 2 to 127)");
  EXPECT_EQ(pack3::vibrato_refusal(0, false, 0, 0), "a leg of 0 frames (the Vibrato takes 2 to 127)");
  EXPECT_EQ(pack3::vibrato_refusal(5, true, 130, 0),
            "a following depth of 130 (the Vibrato takes 0 to 127)");
  // A depth of 200 is accepted here because the Vibrato does not follow; the check above refuses
  // 130 when it does.
  EXPECT_FALSE(pack3::vibrato_refusal(5, false, 200, 0));
  EXPECT_EQ(pack3::vibrato_refusal(5, false, 0, 200), "a delay of 200 frames (the Vibrato takes 0 to 127)");
  // 127 is the highest value accepted for a following depth and for the delay.
  EXPECT_FALSE(pack3::vibrato_refusal(127, true, 127, 127));
}

}  // namespace
