// Note moves and copies with the anchor, bend dots moving with notes, and operand changes of
// several picked commands.
#include <gtest/gtest.h>

#include "mapping/mapping_testing.h"
#include "mapping/note_moves.h"

namespace {

using namespace mapping_testing;

// Both readers dereference without a check, so the step must lie inside the pattern.
PatternStep at(const Song& s, uint8_t p, uint64_t i) { return *s.pattern_step(p, i); }
PatternCommand cell(const Song& s, uint8_t p, uint64_t i) { return *s.pattern_command(p, i); }

// A clip of 16 steps on voice 1 at tick 0, linked on voice 2 at tick 32.
struct Moves {
  Song s = empty_song();
  uint8_t p = 0;
  Moves() {
    p = add_clip(s, 0, 0, 16);
    // The copied clip keeps its pattern number, so both clips play one pattern: step 3 sounds at
    // tick 3 on voice 1 and at tick 35 on voice 2.
    ClipInst c = s.arrangement[0][0];
    c.start = 32;
    s.arrangement[1].push_back(c);
  }
  // A plain move over the whole 16-step window; the tests switch on anchor, copy and snap
  // themselves.
  app::NoteMove move(std::vector<uint64_t> notes, int64_t offset) const {
    app::NoteMove m;
    m.pattern = p;
    m.first = 0;
    m.length = 16;
    m.notes = std::move(notes);
    m.offset = offset;
    return m;
  }
};

// The note on step 2 ends with the gate off on step 4, so steps 2 to 4 shift by 2, commands
// included. Both linked places follow: tick 2 becomes 4 on voice 1's lane and 35 becomes 37 on
// voice 2's.
TEST(NoteMoves, TheAnchorCarriesCommandsAndLaneEventsEverywhere) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 0, 1, 0});
  set_step(t.s, t.p, 4, {96});
  set_cell(t.s, t.p, 3, {CMD_VOL, 5, 0});
  set_cell(t.s, t.p, 4, {CMD_AD, 0x11, 0});  // on the gate-off step
  t.s.automation[0] = {{2, CMD_MRK, 1, 0}};
  t.s.automation[1] = {{35, CMD_MRK, 2, 0}};
  t.s.automation[3] = {{3, CMD_VOL, 1, 0}};  // the Global lane stays
  auto m = t.move({2}, 2);
  m.anchor = true;
  const auto out = app::move_or_copy_notes(t.s, m);
  // The result lists dots, not notes, and none were picked.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(at(t.s, t.p, 2), PatternStep{});
  EXPECT_EQ(at(t.s, t.p, 4), (PatternStep{40, 0, 1, 0}));
  EXPECT_EQ(at(t.s, t.p, 6).note, 96);
  EXPECT_EQ(cell(t.s, t.p, 3), PatternCommand{});
  EXPECT_EQ(cell(t.s, t.p, 5), (PatternCommand{CMD_VOL, 5, 0}));
  EXPECT_EQ(cell(t.s, t.p, 6), (PatternCommand{CMD_AD, 0x11, 0}));
  EXPECT_EQ(t.s.automation[0], (std::vector<LaneEvent>{{4, CMD_MRK, 1, 0}}));
  EXPECT_EQ(t.s.automation[1], (std::vector<LaneEvent>{{37, CMD_MRK, 2, 0}}));
  EXPECT_EQ(t.s.automation[3], (std::vector<LaneEvent>{{3, CMD_VOL, 1, 0}}));
}

TEST(NoteMoves, WithoutTheAnchorOnlyNotesMove) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 0, 1, 0});
  set_cell(t.s, t.p, 2, {CMD_VOL, 5, 0});
  t.s.automation[0] = {{2, CMD_MRK, 1, 0}};
  // The whole song is kept, so that the lanes and all command cells can be compared with their
  // state before the move.
  const Song before = t.s;
  app::move_or_copy_notes(t.s, t.move({2}, 3));
  EXPECT_EQ(t.s.automation, before.automation);
  EXPECT_EQ(t.s.cmds, before.cmds);
  EXPECT_EQ(at(t.s, t.p, 5).note, 40);
}

// Step 10 plus 9 is 19, beyond the last step, 15: the move stops at 15, while the copy writes
// nothing and leaves its source.
TEST(NoteMoves, PastTheWindowsEndMovesClampAndCopiesDrop) {
  Moves t;
  set_step(t.s, t.p, 10, {40, 0, 1, 0});
  // Taken before the move, so both halves start from the same notes.
  Song copy = t.s;
  app::move_or_copy_notes(t.s, t.move({10}, 9));
  EXPECT_EQ(at(t.s, t.p, 15).note, 40);
  EXPECT_EQ(at(t.s, t.p, 10).note, 0);
  auto m = t.move({10}, 9);
  m.copy = true;
  app::move_or_copy_notes(copy, m);
  EXPECT_EQ(at(copy, t.p, 15).note, 0);
  EXPECT_EQ(at(copy, t.p, 10).note, 40);
}

// The delay sits in the flags from bit 1 up. Snap drops it just when the offset isn't 0: the
// second half changes the pitch alone and keeps it.
TEST(NoteMoves, SnapClearsTheDelayOfANoteMovedInTime) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 3 << 1, 1, 0});
  Song pitch_only = t.s;
  auto m = t.move({2}, 1);
  m.snap = true;
  app::move_or_copy_notes(t.s, m);
  EXPECT_EQ(at(t.s, t.p, 3).flags, 0);
  m.offset = 0;
  m.semitones = 2;
  app::move_or_copy_notes(pitch_only, m);
  EXPECT_EQ(at(pitch_only, t.p, 2), (PatternStep{42, 3 << 1, 1, 0}));
}

// Note and dot both rise by 12, so the target goes from 41.5 to 53.5 over a note now at 52, and
// the stored bend stays 1.5.
TEST(NoteMoves, DotsKeepThePitchTheyBendTo) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 0, 1, 0});
  set_cell(t.s, t.p, 3, {CMD_BND, 1, 0x80});  // 41.5
  auto m = t.move({2}, 0);
  m.semitones = 12;
  m.dots = {3};
  m.excluded = {3};
  auto out = app::move_or_copy_notes(t.s, m);
  EXPECT_EQ(at(t.s, t.p, 2).note, 52);
  EXPECT_EQ(cell(t.s, t.p, 3), (PatternCommand{CMD_BND, 1, 0x80}));
  EXPECT_EQ(out, (std::vector<uint64_t>{3}));
}

// The dot moves alone from step 2 to step 6, where note 45 is struck, so its bend of 3 is replaced
// by 0 and not recomputed from the old pitch.
TEST(NoteMoves, ADotLandingOnANotesFirstStepBecomesZero) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 0, 1, 0});
  set_step(t.s, t.p, 6, {45, 0, 1, 0});
  set_cell(t.s, t.p, 2, {CMD_BND, 3, 0});
  app::NoteMove m = t.move({}, 4);
  m.dots = {2};
  m.excluded = {2};
  const auto out = app::move_or_copy_notes(t.s, m);
  EXPECT_EQ(cell(t.s, t.p, 6), (PatternCommand{CMD_BND, 0, 0}));
  EXPECT_EQ(cell(t.s, t.p, 2), PatternCommand{});
  EXPECT_EQ(out, (std::vector<uint64_t>{6}));
}

// The dot would go from step 3 to step 5, but voice 1's lane has an FX at tick 5. It returns to
// step 3 with its operands, and the result names that old step.
TEST(NoteMoves, ADotThatWouldCompeteStaysPut) {
  Moves t;
  set_step(t.s, t.p, 2, {40, 0, 1, 0});
  set_cell(t.s, t.p, 3, {CMD_BND, 2, 0});
  t.s.automation[0] = {{5, CMD_FX, 1, 1}};
  app::NoteMove m = t.move({}, 2);
  m.dots = {3};
  m.excluded = {3};
  const auto out = app::move_or_copy_notes(t.s, m);
  EXPECT_EQ(cell(t.s, t.p, 3), (PatternCommand{CMD_BND, 2, 0}));
  EXPECT_EQ(cell(t.s, t.p, 5), PatternCommand{});
  EXPECT_EQ(out, (std::vector<uint64_t>{3}));
  EXPECT_EQ(app::bend_point_tooltip(t.s, t.p, 5),
            "No bend point here: voice 1's lane's FX. at tick 5 sets the voice's one effect too.");
}

TEST(NoteMoves, StepWrites) {
  Moves t;
  set_step(t.s, t.p, 1, {40, 0, 1, 0});
  set_step(t.s, t.p, 2, {0, 0x80});
  set_step(t.s, t.p, 3, {96});
  set_step(t.s, t.p, 4, {44, 0, 1, 0});
  // Clearing stops at the gate off on step 3 and takes it along. The flags on step 2 go too, as
  // its note is 0; the note on step 4 stays.
  app::clear_note(t.s, t.p, 1, 16);
  for (uint64_t i = 1; i < 4; ++i) EXPECT_EQ(at(t.s, t.p, i), PatternStep{}) << i;
  EXPECT_EQ(at(t.s, t.p, 4).note, 44);
  // Three steps from 8 put the gate off on step 11.
  app::write_note(t.s, t.p, 8, {50, 0, 2, 0}, 3, 16);
  EXPECT_EQ(at(t.s, t.p, 11).note, 96);
  app::write_note(t.s, t.p, 14, {50, 0, 2, 0}, 3, 16);  // the gate off would fall past the window
  EXPECT_EQ(at(t.s, t.p, 15).note, 0);
  EXPECT_EQ(app::bnd_operands(-0.5), (std::pair<uint8_t, uint8_t>{0xFF, 0x80}));
  // 200 is cut to 127.99, which is 32765 in 256ths after rounding: 127 whole and 253 over.
  EXPECT_EQ(app::bnd_operands(200), (std::pair<uint8_t, uint8_t>{127, 253}));
}

TEST(OperandChanges, RelativeDragsMoveEachFromItsOwnValue) {
  const Song s = empty_song();
  using O = app::Operands;
  // The edited value rises by 3; 14 + 3 would be 17, and the command's range stops it at 15.
  EXPECT_EQ(app::relative_operand_change(CMD_TMP, O{6, 0}, O{9, 0}, O{14, 0}, s), (O{15, 0}));
  EXPECT_EQ(app::relative_operand_change(CMD_TMP, O{6, 0}, O{6, 0}, O{20, 0}, s), (O{20, 0}));  // unchanged stays
  // SWG lengths 2 and 4: the edited one goes from 2 to 3, the other stays at 4.
  EXPECT_EQ(app::relative_operand_change(CMD_SWG, O{0x12, 0x20}, O{0x12, 0x30}, O{0x49, 0x42}, s), (O{0x49, 0x42}));
  // Its first offset goes up by 1: the other's from 1 to 2.
  EXPECT_EQ(app::relative_operand_change(CMD_SWG, O{0x12, 0x20}, O{0x13, 0x20}, O{0x01, 0x20}, s), (O{0x02, 0x20}));
  // The single field drops from 1 to 0, which turns the whole word into 0, length bits included.
  EXPECT_EQ(app::relative_operand_change(CMD_SWG, O{0x01, 0x10}, O{0x00, 0x10}, O{0x01, 0x10}, s), (O{0, 0}));
  // The flag goes on, so the depth change of 10 is ignored and 200 is capped to 127.
  EXPECT_EQ(app::relative_operand_change(CMD_VIB, O{0x10, 50}, O{0x90, 60}, O{0x20, 200}, s), (O{0xA0, 127}));
  // Without a flip both operands move and stop at their limits: 127 + 2 stays 127, and 250 + 10
  // becomes 255.
  EXPECT_EQ(app::relative_operand_change(CMD_VIB, O{0x10, 50}, O{0x12, 60}, O{0x7F, 250}, s), (O{0x7F, 255}));
  // The whole part is signed: 0xFF to 0x01 is -1 to 1, a rise of 2, and 126 + 2 stops at 127.
  EXPECT_EQ(app::relative_operand_change(CMD_BND, O{0xFF, 0x10}, O{0x01, 0x10}, O{0x7E, 0x00}, s), (O{0x7F, 0x00}));
  // RPT takes the edited pair whole, though just its second operand changed.
  EXPECT_EQ(app::relative_operand_change(CMD_RPT, O{1, 2}, O{1, 3}, O{2, 9}, s), (O{1, 3}));
  // ARP takes the new 4 itself where adding the change would give 5, and keeps its own 9.
  EXPECT_EQ(app::relative_operand_change(CMD_ARP, O{1, 2}, O{4, 2}, O{2, 9}, s), (O{4, 9}));
  EXPECT_EQ(app::absolute_operand_change(CMD_VOL, O{1, 2}, O{4, 2}, O{2, 9}), (O{4, 9}));
}

}  // namespace
