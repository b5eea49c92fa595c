// Drum-note rows, the longest note of an instrument in frames, and program reach.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"

namespace {

Song song_with_patterns(std::size_t count, uint32_t steps = 16) {
  Song s = Song::new_song();
  s.pool.assign(count, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(count, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  for (auto& v : s.arrangement) v.clear();
  return s;
}

void note(Song& s, std::size_t p, std::size_t k, uint8_t n, uint8_t instr, uint8_t flags = 0) {
  s.pool[p][k * 4] = n;
  s.pool[p][k * 4 + 1] = flags;
  s.pool[p][k * 4 + 2] = instr;
}

void cmd(Song& s, std::size_t p, std::size_t k, uint8_t kind, uint8_t p1, uint8_t p2 = 0) {
  s.cmds[p][k * 3] = kind;
  s.cmds[p][k * 3 + 1] = p1;
  s.cmds[p][k * 3 + 2] = p2;
}

ClipInst clip(uint32_t start, uint8_t seq, uint32_t len = 0) { return {start, 0, seq, "", 0, len}; }

}  // namespace

TEST(DrumNoteRows, MostPlayedNoteAndRowNotes) {
  Song s = song_with_patterns(1);
  const uint8_t C2 = 25, D2 = 27;
  for (int k = 0; k < 4; ++k) note(s, 0, k, D2, 1);
  for (int k = 4; k < 8; ++k) note(s, 0, k, C2, 1);
  note(s, 0, 8, 60, 3);
  note(s, 0, 9, 62, 2, PatternStep::GLIDE);  // counts for instrument 3, the note before it
  s.arrangement[0] = {clip(0, 0)};
  s.kept = {clip(0, 0)};  // kept clips do not count
  s.instr_drum[1] = {1, 50, 1};
  s.instr_drum[2] = {1, 0, 1};   // never played: its row note, 0 reads as 1
  s.instr_drum[3] = {1, 40, 1};
  s.instr_drum[4] = {1, 99, 0};  // no Auto: its row note, at most 95
  s.instr_drum[5] = {0, 30, 1};
  auto rows = s.drum_note_rows();
  EXPECT_EQ(rows[1], (Song::DrumRow{true, C2}));
  EXPECT_EQ(rows[2], (Song::DrumRow{true, 1}));
  EXPECT_TRUE(rows[3].drum);
  EXPECT_EQ(rows[3].note, 60);  // 60 and 62 once each: the lower wins
  EXPECT_EQ(rows[4], (Song::DrumRow{true, 95}));
  EXPECT_FALSE(rows[5].drum);
  EXPECT_FALSE(rows[0].drum);

  // With every Auto off nothing is counted: each drum gets its row note.
  for (auto& d : s.instr_drum) d[2] = 0;
  rows = s.drum_note_rows();
  EXPECT_EQ(rows[1], (Song::DrumRow{true, 50}));
  EXPECT_EQ(rows[3], (Song::DrumRow{true, 40}));
}

TEST(LongestNote, TempoSwingAndTheLeadIn) {
  struct Case {
    const char* what;
    uint16_t swing;
    std::function<void(Song&)> setup;
    uint32_t frames;
  };
  const std::vector<Case> cases{
      {"four ticks at speed 6", 0, [](Song&) {}, 24},
      {"a TMP on the next note's tick does not shorten it", 0,
       [](Song& s) { cmd(s, 0, 4, CMD_TMP, 3); }, 24},
      {"a TMP on the note's own tick times it", 0, [](Song& s) { cmd(s, 0, 0, CMD_TMP, 3); }, 12},
      {"a swing of two entries (1, 0)", 0x2001, [](Song&) {}, 26},
      {"an SWG restarts the cycle on its tick", 0,
       [](Song& s) { cmd(s, 0, 0, CMD_SWG, 0x02, 0x20); }, 28},
  };
  for (const Case& c : cases) {
    Song s = song_with_patterns(1, 8);
    s.params.swing = c.swing;
    note(s, 0, 0, 30, 2);
    note(s, 0, 4, 31, 5);
    s.arrangement[0] = {clip(0, 0)};
    c.setup(s);
    EXPECT_EQ(s.longest_note_frames(2), (Song::NoteFrames{true, c.frames})) << c.what;
  }
  // The voice's last note lasts one tick and its lead-in: 6 + 12.
  Song s = song_with_patterns(1, 8);
  note(s, 0, 2, 30, 2);
  note(s, 0, 5, 31, 5);
  s.arrangement[0] = {clip(0, 0)};
  EXPECT_EQ(s.longest_note_frames(5), (Song::NoteFrames{true, 18}));
  EXPECT_EQ(s.longest_note_frames(9), (Song::NoteFrames{false, 0}));
  // Tied and glided notes start nothing.
  note(s, 0, 3, 32, 7, PatternStep::TIE);
  note(s, 0, 4, 32, 7, PatternStep::GLIDE);
  EXPECT_FALSE(s.longest_note_frames(7).plays);
}

TEST(LongestNote, FarOffClipsAreWalkedInClosedForm) {
  Song s = song_with_patterns(1, 4);
  note(s, 0, 0, 30, 1);
  s.params.swing = 0x3000 | 1 | 2 << 3 | 3 << 6;
  s.arrangement[0] = {clip(0, 0), clip(4000000000u, 0)};
  const auto f = s.longest_note_frames(1);
  EXPECT_TRUE(f.plays);
  EXPECT_EQ(f.frames, 4294967295u);  // saturates
}

TEST(LaneReach, TablesCurvesAndHolders) {
  Song s = song_with_patterns(1, 8);
  note(s, 0, 0, 30, 1);
  s.params.speed = 5;
  s.arrangement[0] = {clip(0, 0, 1)};  // one tick: the note lasts 5 + 0 frames
  s.lanes.resize(10);
  s.lanes[7].data.assign(8, 1);
  s.lanes[7].len = 8;
  s.lanes[7].speed = 0x10;
  s.lanes[8].rows = {CurveSet{1}, CurveRamp{1, 0}, CurveRamp{2, 3}, CurveSet{2}};
  s.lanes[9].data = {1};  // a table of length 0
  s.instr_lanes[1] = {0, 9, 7, 8, 0, 60};
  s.instr_lanes[2] = {0, 0, 7, 0, 0, 0};
  auto r = s.lane_reach(1);
  EXPECT_EQ(r[2], (Song::Reach{true, 3}));
  EXPECT_EQ(r[3], (Song::Reach{true, 3}));  // rows start at frames 0, -, 1, 4
  EXPECT_EQ(r[1], (Song::Reach{false, 0}));
  EXPECT_EQ(r[0], (Song::Reach{false, 0}));  // lane 0: a table of length 0 counts nothing
  EXPECT_EQ(r[5], (Song::Reach{false, 0}));
  s.params.speed = 100;
  EXPECT_EQ(s.lane_reach(1)[2], (Song::Reach{true, 8}));
  EXPECT_EQ(s.lane_reach(2)[2], (Song::Reach{false, 0}));  // no notes
  EXPECT_EQ(s.lane_reach_for(7, 2), (Song::Reach{true, 8}));
  EXPECT_EQ(s.lane_reach_for(7, 3), (Song::Reach{false, 0}));
}
