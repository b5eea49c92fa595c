// A finished take put into the song: Arp chords become the song's arpeggios (found or added,
// named by their chord), ARP cells point at them, Sticky ARP songs get the arpeggio stopped
// where the take stopped it, and each clip lands on a new pattern named "Take".
#include "live/take_land.h"

#include <gtest/gtest.h>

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

}  // namespace
