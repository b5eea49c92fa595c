/*
 * Runs each edit through the three functions that judge one, on a small song with tempo 6 and no
 * swing, and compares the refusal's kind and text or the edited song. Every case builds a fresh
 * song, prepares it with before, copies it and applies edit, so the two songs differ by that edit
 * alone. A second table feeds raw command bytes to timing_kind_in_cells.
 */
#include "sidcore/store/timing_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/song/song_testing.h"

namespace {

// Voice 1 plays pattern 0 from tick 0; tempo 6 with no swing; no commands.
Song plain_song() {
  Song s = song_testing::equal_patterns(2, 16);
  for (auto& lane : s.automation) lane.clear();
  // The single clip plays pattern 0, so commands written to s.cmds[1] are not heard.
  s.arrangement[0].push_back(song_testing::clip(0, 0));
  // The cases lean on these numbers: TMP 6 is no change, while TMP 8 or a swing of 0x2012 is one.
  s.params.speed = 6;
  s.params.swing = 0;
  s.params.multispeed = 1;
  s.params.multispeed_mode = 0;
  return s;
}

// Writes to pattern 0, three bytes a cell: step 2 fills bytes 6, 7 and 8 with kind, p1 and p2.
void put_cell(Song& s, std::size_t step, PatternCommand c) {
  s.cmds[0][step * 3] = c.kind, s.cmds[0][step * 3 + 1] = c.p1, s.cmds[0][step * 3 + 2] = c.p2;
}

// An edit is refused only where it breaks a song that played: the text names the rule it breaks
// and the command edited.
TEST(TimingEditRefusal, OnlyAnEditThatBreaksAPlayingSongIsRefused) {
  using Kind = pack3::TimingRefusal::Kind;
  // An empty refused means the edit must pass; text is then not compared.
  struct Case {
    const char* what;
    std::function<void(Song&)> before, edit;
    uint8_t kind;
    std::optional<Kind> refused;
    std::string text;
  };
  const auto swing_on_lane = [](Song& s) { s.automation[3].push_back({8, CMD_SWG, 0x12, 0x20}); };
  const auto tempo_on_lane = [](Song& s) { s.automation[3].push_back({8, CMD_TMP, 8, 0}); };
  const std::vector<Case> cases = {
      {"a TMP changed where a SWG changes the swing", swing_on_lane,
       [](Song& s) {
         put_cell(s, 2, {CMD_TMP, 8, 0});
       },
       CMD_TMP, Kind::both,
       "No TMP here: a song changes its tempo with TMP or its swing with SWG, not both, and this one already "
       "changes the swing."},
      {"a SWG changed where a TMP changes the tempo", tempo_on_lane,
       [](Song& s) {
         put_cell(s, 2, {CMD_SWG, 0x03, 0x10});
       },
       CMD_SWG, Kind::both,
       "No SWG here: a song changes its tempo with TMP or its swing with SWG, not both, and this one already "
       "changes the tempo."},
      {"TMP 01 with no swing", [](Song&) {},
       [](Song& s) {
         // With tempo 1 and no swing a tick lasts 1 frame, under the 2 the rule asks for, so this
         // is refused without any SWG in the song.
         put_cell(s, 2, {CMD_TMP, 1, 0});
       },
       CMD_TMP, Kind::tick,
       "No TMP here: a tick must last at least 2 frames, and TMP 01 in clip 00 (voice 1, tick 2) makes it 1 "
       "frame. Raise that TMP to 2."},
      {"a TMP of the song's own tempo beside a SWG", swing_on_lane,
       [](Song& s) {
         // TMP 6 equals params.speed, so the swing remains the only thing the song changes and the
         // edit passes.
         put_cell(s, 2, {CMD_TMP, 6, 0});
       },
       CMD_TMP, std::nullopt, ""},
      {"a song refused before the edit, still refused after it",
       [](Song& s) {
         // These two lane commands already clash, so the song is refused before the edit and a
         // further TMP is let through.
         s.automation[3].push_back({8, CMD_SWG, 0x12, 0x20});
         s.automation[3].push_back({9, CMD_TMP, 8, 0});
       },
       [](Song& s) {
         put_cell(s, 2, {CMD_TMP, 9, 0});
       },
       CMD_TMP, std::nullopt, ""},
      {"a TMP changed where only a pattern no clip plays holds a SWG",
       [](Song& s) { s.cmds[1][4 * 3] = CMD_SWG, s.cmds[1][4 * 3 + 1] = 0x12, s.cmds[1][4 * 3 + 2] = 0x20; },
       [](Song& s) {
         put_cell(s, 2, {CMD_TMP, 8, 0});
       },
       CMD_TMP, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song before = plain_song();
    c.before(before);
    Song after = before;
    c.edit(after);
    const auto r = lib::timing_edit_refusal(before, after, c.kind);
    // Must stop the test on a mismatch, since r is dereferenced below for refused cases.
    ASSERT_EQ(r.has_value(), c.refused.has_value()) << (r ? r->text : "");
    // The edit tried on a copy: the edited song, or the same refusal with the song untouched.
    const Song kept = before;
    const auto checked = lib::timing_checked_edit(before, c.kind, c.edit);
    EXPECT_EQ(before, kept);
    ASSERT_EQ(checked.has_value(), !c.refused.has_value());
    EXPECT_EQ(lib::timing_edit_refusal_on(before, c.kind, c.edit).has_value(), c.refused.has_value());
    if (checked) {
      EXPECT_EQ(*checked, after);
      // An allowed edit has no refusal to compare: r is empty here.
      continue;
    }
    EXPECT_EQ(r->kind, *c.refused);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(checked.error().kind, *c.refused);
    EXPECT_EQ(checked.error().text, c.text);
  }
}

// A paste is checked for the first TMP or SWG among its cells' kinds; a TMP's or SWG's code
// among the values of another command is no TMP or SWG.
TEST(TimingEditRefusal, APasteIsCheckedForTheFirstTmpOrSwgItsCellsHold) {
  // Cells lie end to end, kind first; in the last case the SWG at byte 3 comes before the TMP at
  // byte 6.
  struct Case {
    const char* what;
    std::vector<uint8_t> cells;
    std::optional<uint8_t> kind;
  };
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"a VOL whose values are the codes of TMP and SWG", {CMD_VOL, CMD_TMP, CMD_SWG}, std::nullopt},
      {"a SWG after a VOL, then a TMP", {CMD_VOL, 8, 0, CMD_SWG, 0x12, 0x20, CMD_TMP, 8, 0}, CMD_SWG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lib::timing_kind_in_cells(c.cells), c.kind);
  }
}

}  // namespace
