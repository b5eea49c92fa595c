// A finished take put into the song: Arp chords become the song's arpeggios (found or added,
// named by their chord), ARP cells point at them, Sticky ARP songs get the arpeggio stopped
// where the take stopped it, and each clip lands on a new pattern named "Take".
#include "live/take_land.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using live::TakeChord;
using live::TakeClip;

// A clip of `len` steps on V1 at `start` with (step, note, tie flag, command kind, p1) entries.
struct Put {
  std::size_t step;
  uint8_t note, flags, kind, p1;
};
TakeClip take_clip(uint32_t start, std::size_t len, const std::vector<Put>& puts) {
  TakeClip c{0, start, std::vector<uint8_t>(len * STEP_BYTES, 0), std::vector<uint8_t>(len * 3, 0), {}, 0};
  for (const Put& p : puts) {
    c.steps[p.step * STEP_BYTES] = p.note, c.steps[p.step * STEP_BYTES + 1] = p.flags;
    c.steps[p.step * STEP_BYTES + 2] = p.note == 96 ? 0 : 1;
    c.cells[p.step * 3] = p.kind, c.cells[p.step * 3 + 1] = p.p1;
  }
  return c;
}

// The commands of the voice's last clip, by step (empty cells left out).
std::map<std::size_t, PatternCommand> commands_of_last(const Song& s, std::size_t voice = 0) {
  std::map<std::size_t, PatternCommand> out;
  const ClipInst& c = s.arrangement[voice].back();
  for (std::size_t k = 0; k < s.pattern_step_count(c.seq); ++k)
    if (const auto cmd = s.pattern_command(c.seq, k); cmd && cmd->kind) out[k] = *cmd;
  return out;
}

Song empty_song() {
  Song s = Song::new_song();
  for (auto& voice : s.arrangement) voice.clear();
  return s;
}

TEST(TakeLand, ChordsPlayTheSongsArpeggiosFoundOrAddedAndNamedByTheirChord) {
  Song s = empty_song();
  // The song already has the minor chord, under a name of its own.
  const uint16_t minor = s.arpeggio_for_chord({0, 3, 7}, 1).value();
  s.name_arpeggio(minor, "Mine");
  const std::size_t lanes_before = s.lanes.size();
  const std::vector<TakeChord> chords = {{{0, 4, 7}, 1}, {{0, 3, 7}, 1}, {{0, -5, 4}, 2}};
  // Chord 1 twice, chord 2, chord 3, and an index no chord has.
  const TakeClip clip = take_clip(0, 16, {{0, 25, 0, 16, 1}, {4, 27, 0, 16, 2}, {6, 27, 0x80, 16, 3},
                                          {8, 25, 0, 16, 1}, {10, 30, 0, 16, 9}, {12, 96, 0, 0, 0}});
  const auto added = live::apply_take_to_song(s, {clip}, chords, true);
  ASSERT_EQ(added, (std::vector<live::AddedTakeClip>{{true, 0, 0}}));
  EXPECT_EQ(s.arrangement[0][0].name, "Take");
  EXPECT_EQ(s.arrangement[0][0].start, 0u);
  ASSERT_EQ(s.lanes.size(), lanes_before + 2) << "a lane for the major chord and one for the third; the minor was there";
  const uint8_t major = uint8_t(lanes_before), third = uint8_t(lanes_before + 1);
  const auto cmds = commands_of_last(s);
  const std::map<std::size_t, PatternCommand> want = {
      {0, {16, major, 0}}, {4, {16, uint8_t(minor), 0}}, {6, {16, third, 0}}, {8, {16, major, 0}}};
  EXPECT_EQ(cmds, want) << "the unknown index is cleared";
  ASSERT_TRUE(s.arpeggio(major));
  EXPECT_EQ(s.arpeggio(major)->steps, (std::vector<uint8_t>{0, 4, 7}));
  EXPECT_EQ(s.lanes[major].speed, 0x10) << "the Arp speed in the lane's speed nibble";
  EXPECT_EQ(s.arpeggio(third)->steps, (std::vector<uint8_t>{0, 0xFB, 4})) << "offsets below the base as signed bytes";
  EXPECT_EQ(s.lanes[major].name, "maj");
  EXPECT_EQ(s.lanes[minor].name, "Mine") << "a name the song gave stays";
  EXPECT_EQ(s.lanes[third].name, "") << "no chord name for these offsets";

  Song unnamed = empty_song();
  const std::size_t before = unnamed.lanes.size();
  (void)live::apply_take_to_song(unnamed, {clip}, chords, false);
  EXPECT_EQ(unnamed.lanes[before].name, "") << "Name recorded arps off";
}

TEST(TakeLand, StickyArpsStopWhereTheTakePlayedASingleNote) {
  struct Case {
    const char* what;
    std::vector<Put> puts;
    std::map<std::size_t, PatternCommand> want;
  };
  const std::vector<Case> cases = {
      {"a single note after a chord gets an ARP 0",
       {{0, 25, 0, 16, 1}, {4, 27, 0, 0, 0}, {8, 96, 0, 0, 0}}, {{0, {16, 1, 0}}, {4, {16, 0, 0}}}},
      {"the chord's gate off stops it",
       {{0, 25, 0, 16, 1}, {4, 96, 0, 0, 0}, {8, 27, 0, 0, 0}}, {{0, {16, 1, 0}}, {4, {16, 0, 0}}}},
      {"a busy cell passes it to the next free one before the next note",
       {{0, 25, 0, 16, 1}, {4, 27, 0, 3, 5}, {6, 30, 0, 0, 0}}, {{0, {16, 1, 0}}, {4, {3, 5, 0}}, {5, {16, 0, 0}}}},
      {"a tie under the chord is no single note",
       {{0, 25, 0, 16, 1}, {2, 25, 0x80, 0, 0}, {4, 27, 0, 0, 0}}, {{0, {16, 1, 0}}, {4, {16, 0, 0}}}},
      {"no chord, nothing added", {{0, 25, 0, 0, 0}, {4, 96, 0, 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<TakeClip> clips = {take_clip(0, 12, c.puts)};
    live::stop_take_arps(clips);
    std::map<std::size_t, PatternCommand> got;
    for (std::size_t k = 0; k < 12; ++k)
      if (clips[0].cells[k * 3]) got[k] = {clips[0].cells[k * 3], clips[0].cells[k * 3 + 1], clips[0].cells[k * 3 + 2]};
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Across clips of one voice, taken in order of their start: the later clip's first note stops
  // the arpeggio the earlier clip's chord began; the song applies it only with Sticky ARP on.
  const TakeClip later = take_clip(16, 4, {{0, 27, 0, 0, 0}});
  const TakeClip earlier = take_clip(0, 16, {{0, 25, 0, 16, 1}});
  for (const uint8_t sticky : {0, 1}) {
    Song s = empty_song();
    s.params.arp_sticky = sticky;
    (void)live::apply_take_to_song(s, {later, earlier}, {{{0, 4, 7}, 0}}, false);
    ASSERT_EQ(s.arrangement[0].size(), 2u);
    EXPECT_EQ(s.arrangement[0][0].start, 16u);
    const auto cmds = commands_of_last(s, 0);  // the clip at 0, added second
    EXPECT_EQ(cmds.size(), 1u);
    std::map<std::size_t, PatternCommand> first_cmds;
    const ClipInst& c = s.arrangement[0][0];
    if (const auto cmd = s.pattern_command(c.seq, 0); cmd && cmd->kind) first_cmds[0] = *cmd;
    EXPECT_EQ(first_cmds.size(), sticky ? 1u : 0u) << "sticky " << int(sticky);
  }
}

TEST(TakeLand, ASongWithEveryPatternTakenAddsNothing) {
  Song s = empty_song();
  while (s.pattern_count() < MAX_PATTERNS) (void)s.add_clip(2, 0, std::vector<uint8_t>(4, 0), std::vector<uint8_t>(3, 0), 0, "Kept");
  const auto added = live::apply_take_to_song(s, {take_clip(0, 4, {{0, 25, 0, 0, 0}})}, {}, false);
  EXPECT_EQ(added, (std::vector<live::AddedTakeClip>{{false, 0, 0}}));
  EXPECT_TRUE(s.arrangement[0].empty());
}

// A note on step 0 of a 24-step clip at step 16, an ARP on step 20, bent by a wheel that goes a
// semitone up and swings around it by 30 cents every other step before coming back to rest.
TakeClip swinging_take() {
  TakeClip c = take_clip(16, 24, {{0, 40, 0, 0, 0}, {20, 0, 0, 16, 1}});
  std::vector<std::pair<double, float>> line = {{16.0, 0.0f}, {17.0, 1.0f}};
  for (int k = 0; k < 8; ++k) line.emplace_back(18.0 + 2 * k, k % 2 ? 0.85f : 1.15f);
  line.emplace_back(36.0, 0.0f);
  std::vector<TakeClip> one{c};
  live::add_take_bends(one, line, 10.0f);
  return one.front();
}

std::size_t bnd_cells_of(const TakeClip& c) {
  std::size_t n = 0;
  for (std::size_t k = 0; k * 3 < c.cells.size(); ++k) n += c.cells[k * 3] == CMD_BND;
  return n;
}

TEST(TakeBendRoom, RefittingFromTheKeptWheelFollowsTheTolerance) {
  const TakeClip recorded = swinging_take();
  ASSERT_GE(bnd_cells_of(recorded), 8u) << "at 10 cents each 30-cent swing has its dot";
  // At the tolerance it was recorded with, the same dots again.
  TakeClip again = recorded;
  live::refit_take_bends(again, 10.0f);
  EXPECT_EQ(again, recorded);
  // At 40 cents the swings lie within the line: fewer dots, the ARP and the notes as they were.
  TakeClip wide = recorded;
  live::refit_take_bends(wide, 40.0f);
  EXPECT_LT(bnd_cells_of(wide), 8u);
  EXPECT_GT(bnd_cells_of(wide), 0u) << "the semitone up and the way back keep their dots";
  EXPECT_EQ(wide.cells[20 * 3], 16) << "the ARP keeps its cell";
  EXPECT_EQ(wide.steps, recorded.steps);
  EXPECT_EQ(wide.wheel, recorded.wheel);
  EXPECT_EQ(wide.tolerance, 40.0f);
  // A clip with no wheel kept is left alone.
  TakeClip drawn = take_clip(0, 8, {{0, 40, 0, CMD_BND, 1}});
  const TakeClip was = drawn;
  live::refit_take_bends(drawn, 40.0f);
  EXPECT_EQ(drawn, was);
}

TEST(TakeBendRoom, RefittingANoteRaisedByTheHeldWheelKeepsItsPitch) {
  // A note struck with the wheel held a whole tone up, which comes back to rest on step 4.
  TakeClip c = take_clip(0, 8, {{0, 40, 0, 0, 0}});
  std::vector<TakeClip> one{c};
  live::add_take_bends(one, {{0.0, 2.0f}, {4.0, 0.0f}}, 10.0f);
  const TakeClip recorded = one.front();
  ASSERT_EQ(recorded.steps[0], 42) << "the note as heard";
  // Fitted again from the kept wheel, at any tolerance, the note is not raised a second time.
  for (const float cents : {10.0f, 40.0f}) {
    TakeClip again = recorded;
    live::refit_take_bends(again, cents);
    EXPECT_EQ(again.steps, recorded.steps) << cents << " cents";
    EXPECT_EQ(again.cells, recorded.cells) << cents << " cents";
  }
}

// The song's answer stood in for by the tolerance the bends were fitted to (or none once they
// are left out): which tolerance the ladder stops at, its message and what the clips keep.
TEST(TakeBendRoom, TheLadderStopsAtTheFirstToleranceThatBuildsElseLeavesTheBendsOut) {
  const std::string why = "the song's pitch bends make 256 different lines";
  struct Case {
    float builds_from;        // the smallest tolerance the song takes; 0: any; 1000: none
    bool builds_without;      // the song takes the take without its bends
    float tolerance;          // the clips' tolerance afterwards; 0 when left out
    std::optional<std::string> message;
    std::size_t tries;        // builds asked for: as recorded, 20, 40, 80 cents, without bends
  };
  const std::vector<Case> cases = {
      {0.0f, true, 10.0f, std::nullopt, 1},
      {20.0f, true, 20.0f,
       "the take's bends got fewer dots, each line within 20 cents of what you played instead of 10, since the song's "
       "tables had no room for more: " + why, 2},
      {40.0f, true, 40.0f,
       "the take's bends got fewer dots, each line within 40 cents of what you played instead of 10, since the song's "
       "tables had no room for more: " + why, 3},
      {80.0f, true, 80.0f,
       "the take's bends got fewer dots, each line within 80 cents of what you played instead of 10, since the song's "
       "tables had no room for more: " + why, 4},
      {1000.0f, true, 0.0f, "the take's bends were left out, since the song's tables had no room for them: " + why, 5},
      {1000.0f, false, 10.0f, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    const TakeClip recorded = swinging_take();
    std::vector<TakeClip> clips{recorded, take_clip(64, 8, {{0, 50, 0, 0, 0}})};
    std::vector<float> tried;
    const live::TakeBuildRefusal refusal = [&](const std::vector<TakeClip>& now) -> std::optional<std::string> {
      EXPECT_EQ(now[1], clips[1]) << "a clip without bends is left as it is";
      const bool bends = bnd_cells_of(now[0]) > 0;
      tried.push_back(bends ? now[0].tolerance : 0.0f);
      if (bends ? now[0].tolerance >= c.builds_from : c.builds_without) return std::nullopt;
      return why;
    };
    const std::optional<std::string> said = live::fit_take_bends_to_room(clips, 10.0f, refusal);
    EXPECT_EQ(said, c.message) << c.builds_from;
    EXPECT_EQ(clips[0].tolerance, c.tolerance) << c.builds_from;
    if (c.tolerance == 10.0f) {
      EXPECT_EQ(clips[0], recorded) << "as recorded";
    }
    if (c.tolerance == 0.0f) {
      EXPECT_EQ(bnd_cells_of(clips[0]), 0u);
      EXPECT_EQ(clips[0].steps, recorded.steps) << "the notes stay";
      EXPECT_TRUE(clips[0].wheel.empty());
    }
    // Tried in order up to the first that builds.
    const std::vector<float> ladder = {10.0f, 20.0f, 40.0f, 80.0f, 0.0f};
    EXPECT_EQ(tried, std::vector<float>(ladder.begin(), ladder.begin() + std::ptrdiff_t(c.tries))) << c.builds_from;
  }
  // A take with no bend points builds nothing.
  std::vector<TakeClip> plain{take_clip(0, 8, {{0, 50, 0, 0, 0}})};
  bool asked = false;
  EXPECT_EQ(live::fit_take_bends_to_room(plain, 10.0f, [&](const std::vector<TakeClip>&) {
              asked = true;
              return std::optional<std::string>(why);
            }),
            std::nullopt);
  EXPECT_FALSE(asked);
}

}  // namespace
