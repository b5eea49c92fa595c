// The Tracker's pure parts: the cell texts, the block text reader and writer, and the row reads
// on a small song (the step a voice plays, the order list, the gate-off spans, the clip reads).
#include "views/tracker/tracker_rows.h"
#include "views/tracker/tracker_text.h"

#include <gtest/gtest.h>

namespace tracker {
namespace {

// The middle dot as its two UTF-8 bytes. The copy in tracker_text.cpp sits in an unnamed
// namespace, so a new sign for empty cells has to be entered in both places or the cell tests
// fail.
const std::string kDot = "\xC2\xB7";
std::string dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDot;
  return s;
}

TEST(TrackerCells, StepTextsReadAsTheTrackerPrintsThem) {
  struct Case {
    uint8_t note, flags, instr, kind;
    std::string note_text, sup, instr_text, command;
    bool mark;
  };
  // Note 0 with flag 0x80 is a gate on and note 96 a gate off. An instrument of 0 is dotted beside
  // those but printed as "00" beside a pitched note. Kind 17 is the first past the mnemonic table.
  const Case cases[] = {
      {0, 0, 0, 0, dots(3), "", dots(2), dots(3), false},
      {96, 0, 0, 0, "---", "", dots(2), dots(3), true},
      {96, 0, 3, 0, "---", "", "03", dots(3), true},
      {0, 0x80, 0, 0, "+++", "", dots(2), dots(3), true},
      {1, 0, 0, 1, "C-0", "", "00", "TMP", true},
      {49, 0x90, 1, 16, "C-4", "TG", "01", "ARP", true},
      {95, 0x86, 2, 17, "A#7", "T3", "02", "???", true},
  };
  for (const Case& c : cases) {
    const StepCellText t = step_cell_text(c.note, c.flags, c.instr, c.kind, 0x12, 0xAB);
    EXPECT_EQ(t.note, c.note_text) << int(c.note);
    EXPECT_EQ(t.superscript, c.sup) << int(c.note);
    EXPECT_EQ(t.instr, c.instr_text) << int(c.note);
    EXPECT_EQ(t.command, c.command) << int(c.note);
    EXPECT_EQ(t.note_mark, c.mark) << int(c.note);
    EXPECT_EQ(t.p1, c.kind ? "12" : dots(2));
    EXPECT_EQ(t.p2, c.kind ? "AB" : dots(2));
  }
}

TEST(TrackerBlockText, ReadsTheFormatsAndRefusesWhatIsNotABlockText) {
  // The seven values run note, flags, instrument, one value these texts leave at 0, then the
  // command's kind and its two parameters.
  const BlockRow one{0x3C, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(read_block_text("MORVANE-PAT;V=4;N=1;C=0;3C,00,01,00,00,00,00"), (BlockText{{one}, true, false}));
  // Without its V field a text is version 1: kind 5 becomes 4, kind 4 is removed with its values.
  EXPECT_EQ(read_block_text("MORVANE-PAT;N=1;C=1;3C,00,01,00,05,07,08")->rows[0], (BlockRow{0x3C, 0, 1, 0, 4, 7, 8}));
  EXPECT_EQ(read_block_text("MORVANE-PAT;N=1;C=1;3C,00,01,00,04,07,08")->rows[0], (BlockRow{0x3C, 0, 1, 0, 0, 0, 0}));
  // A sign before the version number is accepted, while N counts as set for "1" and not for
  // "true".
  EXPECT_EQ(read_block_text("MORVANE-PAT;V=+4;N=true;C=1;3C,00,01,00,00,00,00")->notes, false);
  EXPECT_EQ(read_block_text("MORVANE-PAT;V=4;N=1;C=0;3C,00,01,00,00,00,00,zz")->rows.size(), 1u) << "a piece that does not read is skipped";
  // Values are read as hex numbers, not as fixed two-digit fields: a plus sign, lower case, extra
  // leading zeros and single digits all pass.
  EXPECT_EQ(read_block_text("MORVANE-PAT;V=4;N=1;C=0;+3c,00ff,1,0,0,0,0")->rows[0], (BlockRow{0x3C, 0xFF, 1, 0, 0, 0, 0}));
  // One change each from a text that reads: a version out of range, six values instead of seven,
  // an empty last row, a header in lower case, no rows, and C ahead of N.
  for (const char* bad : {"MORVANE-PAT;V=5;N=1;C=0;3C,00,01,00,00,00,00", "MORVANE-PAT;V=-1;N=1;C=0;3C,00,01,00,00,00,00",
                          "MORVANE-PAT;V=4;N=1;C=0;3C,00,01,00,00,00", "MORVANE-PAT;V=4;N=1;C=0;3C,00,01,00,00,00,00;",
                          "morvane-pat;V=4;N=1;C=0;3C,00,01,00,00,00,00", "MORVANE-PAT;V=4;N=1;C=0", "MORVANE-PAT;V=4",
                          "MORVANE-PAT;V=4;C=0;N=1;3C,00,01,00,00,00,00", "hello", ""})
    EXPECT_FALSE(read_block_text(bad)) << bad;
  // What the copy writes reads back to the same rows and flags.
  const BlockText b{{{37, 0, 1, 0, 2, 8, 0}, {96, 0, 0, 0, 0, 0, 0}}, false, true};
  // Rows are written in hex, so note 37 becomes 25 and the gate off, 96, becomes 60.
  EXPECT_EQ(write_block_text(b), "MORVANE-PAT;V=4;N=0;C=1;25,00,01,00,02,08,00;60,00,00,00,00,00,00");
  EXPECT_EQ(read_block_text(write_block_text(b)), b);
}

TEST(TrackerBlockText, RenumbersOldCommandKinds) {
  struct Case {
    uint8_t kind;
    std::optional<uint8_t> v1, v4;
  };
  // Version 1 numbers close up over removed kinds: 12 becomes 7 because five kinds up to there are
  // gone, and 20 becomes 15 by the same shift. Kind 21 lies past the renumbered range and stays.
  for (const Case& c : {Case{3, 3, 3}, Case{4, std::nullopt, 4}, Case{6, 5, 6}, Case{9, std::nullopt, 9}, Case{10, 6, 10},
                        Case{11, std::nullopt, 11}, Case{12, 7, 12}, Case{20, 15, 20}, Case{21, 21, 21}}) {
    EXPECT_EQ(migrate_command_kind(c.kind, 1), c.v1) << int(c.kind);
    EXPECT_EQ(migrate_command_kind(c.kind, 0), c.v1) << int(c.kind);
    EXPECT_EQ(migrate_command_kind(c.kind, 4), c.v4) << int(c.kind);
    EXPECT_EQ(migrate_command_kind(c.kind, 2), c.v4) << "2 to 4 changes nothing";
  }
}

// A song with pattern 0 (8 steps) on voice 1 at 0, and on voice 2 pattern 1 (4 steps) at 2
// under a later-placed clip of pattern 0 from 3 to 5.
Song small_song() {
  Song s;
  s.pool.assign(2, {});
  // Four bytes a step in the pool, three bytes a cell in cmds. Pattern 1 gets no command cells at
  // all.
  s.pool[0].assign(8 * 4, 0);
  s.pool[1].assign(4 * 4, 0);
  s.cmds.assign(2, {});
  s.cmds[0].assign(2 * 3, 0);  // fewer cells than steps
  s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 0});
  s.arrangement[1].push_back(ClipInst{2, 0, 1, "", 0, 0});
  s.arrangement[1].push_back(ClipInst{3, 0, 0, "", 0, 3});
  return s;
}
// Overwrites one step's four bytes in place. The step must lie inside the pattern, since nothing
// here checks it.
void put(Song& s, uint8_t p, uint32_t step, std::array<uint8_t, 4> b) {
  std::copy(b.begin(), b.end(), s.pool[p].begin() + step * 4);
}

TEST(TrackerRows, StepsClipsAndTheOrderList) {
  Song s = small_song();
  put(s, 1, 1, {49, 0, 2, 0});
  put(s, 0, 0, {50, 0, 3, 0});
  s.cmds[0][0] = 2, s.cmds[0][1] = 8;
  // Both clips of voice 1 cover tick 3: pattern 1 would give its step 1 (note 49), pattern 0 its
  // step 0 (note 50). The expected 50 shows which one wins.
  EXPECT_EQ(step_at_tick(s, 1, 3), (StepAtTick{true, 50, 0, 3, 2, 8, 0})) << "the later-placed clip plays";
  EXPECT_EQ(step_at_tick(s, 1, 6), (StepAtTick{})) << "past both clips";
  EXPECT_EQ(step_at_tick(s, 0, 5).kind, 0) << "past the command cells";
  // Tick 4 is step 4 - 3 = 1 of pattern 0, in clip 1 of the voice.
  EXPECT_EQ(clip_at_row_of(s, 1, 4), (ClipAtRow{1, 0, 1}));
  EXPECT_EQ(clip_span_at_row_of(s, 1, 4)->first, 3u) << "the span of the clip that plays there";
  EXPECT_EQ(clip_span_at_row_of(s, 1, 4)->last, 5u);
  EXPECT_EQ(clip_span_at_row_of(s, 1, 2)->first, 2u) << "the earlier clip's whole span";
  // The last tick of a span is inclusive: four steps from tick 2 end at 5. The span ignores
  // overlap, whereas the run below is cut by it.
  EXPECT_EQ(clip_span_at_row_of(s, 1, 2)->last, 5u);
  EXPECT_EQ(clip_run_at_row_of(s, 1, 2)->last, 2u) << "its run ends where the later clip plays";
  EXPECT_EQ(clip_run_at_row_of(s, 1, 4)->first, 3u);
  EXPECT_FALSE(clip_run_at_row_of(s, 1, 6)) << "past both clips";
  const OrderList o = order_list_of(s);
  // The end is exclusive and set by voice 1's eight steps, the longest reach. Rows appear at the
  // clip starts 0, 2 and 3.
  EXPECT_EQ(o.end, 8u);
  ASSERT_EQ(o.rows.size(), 3u);
  EXPECT_EQ(o.rows[0].tick, 0u);
  EXPECT_TRUE(o.rows[0].has_clip[0]);
  EXPECT_EQ(o.rows[1].tick, 2u);
  EXPECT_EQ(o.rows[2].tick, 3u);
  EXPECT_EQ(o.rows[2].pattern[1], 0);
  EXPECT_EQ(order_list_of(Song{}).rows.size(), 1u) << "an empty song: one row at 0";
  // The end is at least 1 even without clips; the view relies on this when it takes end - 1 as the
  // last tick.
  EXPECT_EQ(order_list_of(Song{}).end, 1u);
}

TEST(TrackerRows, GateOffSpansRunFromTheLastNoteOrGateOnToTheGateOff) {
  Song s = small_song();
  s.arrangement[1].clear();
  // Note, note, gate off: one span from the second note; then gate on, gate off: a second.
  put(s, 0, 0, {40, 0, 0, 0});
  put(s, 0, 2, {41, 0, 0, 0});
  put(s, 0, 4, {96, 0, 0, 0});
  put(s, 0, 5, {0, 0x80, 0, 0});
  put(s, 0, 7, {96, 0, 0, 0});
  const auto spans = gate_off_spans_of(s, 8);
  EXPECT_EQ(spans[0], (std::vector<GateOffSpan>{{2, 4}, {5, 7}}));
  // A gate on after a plain note whose instrument keeps the gate up opens nothing.
  Song t = small_song();
  t.arrangement[1].clear();
  put(t, 0, 0, {40, 0, 0, 0});
  put(t, 0, 1, {0, 0x80, 0, 0});
  put(t, 0, 3, {96, 0, 0, 0});
  // The span still starts at the note on 0, not at the gate on at 1, because the gate had not
  // dropped in between.
  EXPECT_EQ(gate_off_spans_of(t, 8)[0], (std::vector<GateOffSpan>{{0, 3}}));
  // Five rows above focus tick 3 would begin at -2, so the list is cut at 0; two rows below end at
  // 5.
  const auto rows = voice_rows_of(s, {3, 3, 3}, 5, 2, 8);
  ASSERT_FALSE(rows[0].empty());
  EXPECT_EQ(rows[0].front().tick, 0) << "no rows before tick 0";
  EXPECT_EQ(rows[0].back().tick, 5);
  EXPECT_TRUE(rows[0].front().clip_start);
}

}  // namespace
}  // namespace tracker
