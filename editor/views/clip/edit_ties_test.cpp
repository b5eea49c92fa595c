// Ties, glides and disconnects on the real store: the flags and byte 3 each rule leaves, the glide
// rates and the speed-table entries they find, append and give up, and their undo steps.
#include "mapping/clip_notes.h"
#include "views/clip/edit_testing.h"

namespace {

using clip::Connection;
using edit_testing::bytes;
using edit_testing::EditTest;
using mapping_testing::set_step;

class TiesAndGlides : public EditTest {
 protected:
  // A clip of 16 steps: C-3 (instrument 2) on 0, the note under test on 4.
  Song song(PatternStep at4, std::vector<std::array<uint8_t, 2>> speeds = {}) {
    Song s = song_with_clip(16);
    set_step(s, p, 0, {37, 0, 2, 0});
    set_step(s, p, 4, {at4.note, at4.flags, at4.instr, at4.vel});
    s.instr_glide.fill(0);
    s.speeds = std::move(speeds);
    return s;
  }
  uint32_t rate_for(uint64_t steps_wanted) const {
    const Song s = current();
    return app::glide_rate_for_steps(s, 37, 44, steps_wanted, app::glide_moves_first_frame());
  }
  std::vector<std::array<uint8_t, 2>> speeds() const { return current().speeds; }
  // A glide's rate: byte 3 itself, or the speed-table entry it names.
  uint32_t stored_rate(const PatternStep& g) const {
    if (!(g.flags & 0x20)) return g.vel;
    const auto e = speeds().at(g.vel - 1);
    return uint32_t(e[0]) << 8 | e[1];
  }
  static std::array<uint8_t, 2> entry(uint32_t rate) { return {uint8_t(rate >> 8), uint8_t(rate)}; }
  const Connection after0{true, 0, 4};
};

TEST_F(TiesAndGlides, TieAndDisconnectRewriteTheFlagsAndByteThree) {
  struct Case {
    const char* what;
    PatternStep before;
    uint8_t flag;
    PatternStep after;
  };
  const std::vector<Case> cases{
      {"tie on a glide naming entry 3", {44, 0x30 | 0x04, 2, 3}, clip::kTie, {44, 0x80 | 0x04, 2, 0}},
      {"tie keeps the velocity's high nibble", {44, 0x41, 2, 0xA5}, clip::kTie, {44, 0xC1, 2, 0xA0}},
      {"disconnect of a tied glide", {44, 0x90, 2, 0x33}, clip::kDisconnect, {44, 0, 2, 0}},
      {"disconnect of a tie", {44, 0x80 | 0x0E, 2, 0x70}, clip::kDisconnect, {44, 0x0E, 2, 0x70}},
  };
  for (const Case& c : cases) {
    open(song(c.before));
    clip::connect_notes(p, {after0}, c.flag, std::nullopt, std::nullopt);
    EXPECT_EQ(bytes(step(4)), bytes(c.after)) << c.what;
    EXPECT_EQ(labels().back(), c.flag == clip::kTie ? "Tie notes" : "Disconnect notes") << c.what;
  }
}

TEST_F(TiesAndGlides, AGlideAtTheInstrumentsOwnRateLeavesTheSpeedTableAlone) {
  Song s = song({44, 0x06, 2, 0x70}, {{0x01, 0x00}});
  s.instr_glide[2] = 9;
  open(s);
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, std::nullopt);
  EXPECT_EQ(bytes(step(4)), (std::vector<uint8_t>{44, 0x16, 2, 0}));
  EXPECT_EQ(speeds().size(), 1u);
  EXPECT_EQ(labels().back(), "Glide to note");
}

TEST_F(TiesAndGlides, AGlideLandingByTheNotesEndFindsOrAppendsItsSpeedEntry) {
  Song s = song({44, 0, 2, 0});
  set_step(s, p, 7, {96});  // the note ends 3 steps on
  open(s);
  const uint32_t rate = rate_for(3);
  ASSERT_GT(rate, 0u);
  // Not in the table: appended as the new last entry.
  lib::edit_song("Table", [&](Song& x) { x.speeds = {{0xFF, 0xFF}}; });
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, std::nullopt);
  EXPECT_EQ(bytes(step(4)), (std::vector<uint8_t>{44, 0x30, 2, 2}));
  EXPECT_EQ(speeds(), (std::vector<std::array<uint8_t, 2>>{{0xFF, 0xFF}, entry(rate)}));
  // Equal to entry 2 of a table that holds it: that entry is named and nothing is appended.
  lib::edit_song("Table", [&](Song& x) {
    x.speeds = {{0xFF, 0xFF}, entry(rate), entry(rate)};
    x.pool[p][4 * 4 + 1] = 0;
  });
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, std::nullopt);
  EXPECT_EQ(bytes(step(4)), (std::vector<uint8_t>{44, 0x30, 2, 2}));
  EXPECT_EQ(speeds().size(), 3u);
  // A full table with no equal entry: a direct rate held to 255.
  lib::edit_song("Table", [&](Song& x) {
    x.speeds.assign(255, {0xFF, 0xFE});
    x.pool[p][4 * 4 + 1] = 0;
  });
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, std::nullopt);
  EXPECT_EQ(bytes(step(4)), (std::vector<uint8_t>{44, 0x10, 2, uint8_t(std::min<uint32_t>(rate, 255))}));
  EXPECT_EQ(speeds().size(), 255u);
}

TEST_F(TiesAndGlides, ARememberedLengthCountsToTheNextStruckNotePastGateOffs) {
  Song s = song({44, 0, 2, 0x70});
  set_step(s, p, 6, {96});
  set_step(s, p, 8, {50});
  open(s);
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, uint64_t{8});
  ASSERT_NE(rate_for(4), rate_for(2));
  EXPECT_EQ(step(4).flags & 0x10, 0x10);
  EXPECT_EQ(stored_rate(step(4)), rate_for(4));
  // A remembered length shorter than the distance wins.
  clip::connect_notes(p, {after0}, clip::kGlide, std::nullopt, uint64_t{1});
  EXPECT_EQ(stored_rate(step(4)), rate_for(1));
}

TEST_F(TiesAndGlides, AGlideWithNothingToComeFromChangesNothing) {
  open(song({44, 0, 2, 0x70}));
  const auto before = steps();
  clip::connect_note(p, {false, 0, 0}, clip::kGlide);  // the clip's first note, nothing sounding in
  EXPECT_EQ(steps(), before);
  // With a note sounding into the clip it glides from that note.
  clip::connect_notes(p, {{false, 0, 0}}, clip::kGlide, uint8_t{30}, std::nullopt);
  EXPECT_EQ(step(0).flags & 0x10, 0x10);
}

TEST_F(TiesAndGlides, SetGlideRateStoresDirectRatesAndSpeedEntries) {
  struct Case {
    const char* what;
    PatternStep before;
    std::vector<std::array<uint8_t, 2>> speeds;
    uint16_t rate;
    PatternStep after;
    std::vector<std::array<uint8_t, 2>> speeds_after;
  };
  const std::vector<std::array<uint8_t, 2>> full(255, {0x10, 0x00});
  std::vector<std::array<uint8_t, 2>> full_after = full;
  const std::vector<Case> cases{
      {"the last entry, named here only, goes",
       {44, 0xB0, 2, 2},
       {{0x02, 0x00}, {0x03, 0x00}},
       200,
       {44, 0x90, 2, 200},
       {{0x02, 0x00}}},
      {"a direct rate even when an entry equals it",
       {44, 0x10, 2, 9},
       {{0x00, 0x64}},
       100,
       {44, 0x10, 2, 100},
       {{0x00, 0x64}}},
      {"an equal entry is named",
       {44, 0x02, 2, 0x70},
       {{0x01, 0x00}, {0x03, 0xE8}},
       1000,
       {44, 0x32, 2, 2},
       {{0x01, 0x00}, {0x03, 0xE8}}},
      {"a new entry is appended",
       {44, 0x10, 2, 0},
       {{0x01, 0x00}},
       1000,
       {44, 0x30, 2, 2},
       {{0x01, 0x00}, {0x03, 0xE8}}},
      {"a full table gives a direct 255", {44, 0x30, 2, 1}, full, 1000, {44, 0x10, 2, 255}, full_after},
  };
  for (const Case& c : cases) {
    open(song(c.before, c.speeds));
    lib::edit_song("Rate", [&](Song& s) { clip::set_glide_rate(s, p, 4, c.rate); });
    EXPECT_EQ(bytes(step(4)), bytes(c.after)) << c.what;
    EXPECT_EQ(speeds(), c.speeds_after) << c.what;
  }
}

TEST_F(TiesAndGlides, ASocketDropTogglesTheTieAsOneUndoStep) {
  open(song({44, 0, 2, 0x70}));
  const auto before = steps();
  clip::tie_glide_edit(p, 0, 4, clip::kTie);
  EXPECT_EQ(step(4).flags, 0x80);
  clip::tie_glide_edit(p, 0, 4, clip::kDisconnect);
  EXPECT_EQ(step(4).flags, 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Tie notes", "Disconnect notes"}));
  ASSERT_TRUE(lib::undo());
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(steps(), before);
  // A step past the pattern is passed over and the step still records.
  clip::connect_note(p, {true, 0, 99}, clip::kTie);
  EXPECT_EQ(steps(), before);
}

}  // namespace
