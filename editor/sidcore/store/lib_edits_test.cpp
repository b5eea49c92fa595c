/*
 * Checks the ready-made edits through the real store: a test installs a song, runs one or more
 * edits, then compares the whole current song, the history labels and the republish marks. The
 * tables are grouped by the three kinds of edit, since these differ in what they leave behind: a
 * labelled step, a refusal without a trace, or a changed song without a step. Expected songs are
 * built on plain copies outside the store. The last test runs the edits on an empty store.
 */
#include "sidcore/store/lib_edits.h"

#include <gtest/gtest.h>

#include <functional>

#include "sidcore/store/lib_testing.h"

namespace {

using lib_testing::named_song;

std::vector<std::string> labels() { return lib::history_labels().first; }

// Copies the song out, because the reader runs under the song's lock and the pointer must not
// outlive it. An empty Song stands for no song.
Song current() {
  return lib::with_song([](const Song* s) { return s ? *s : Song{}; });
}

// A song whose instrument 0 plays a pulse curve, with a spare pulse curve, a four-step
// pulse program, a waveform program and an arpeggio lane in the pool.
struct Fixture {
  Song song = named_song("base");
  uint16_t slot_curve = 0, spare_curve = 0, vib_curve = 0, program = 0, wave = 0, arp = 0;

  // Lane numbers are positions in song.lanes, so each is taken straight after its lane is added.
  // The program and the arpeggio lane stay in the pool without a slot; only the slot curve and the
  // waveform program are given to instrument 0.
  Fixture() {
    slot_curve = song.add_slot_curve(0, 2).second;
    spare_curve = song.new_curve(2).second;
    vib_curve = song.new_curve(4).second;
    Lane p;
    p.data = {1, 2, 3, 4};
    p.len = 4;
    // `end` is the last step, not one past it: four steps end at 3.
    p.end = 3;
    song.lanes.push_back(p);
    program = static_cast<uint16_t>(song.lanes.size() - 1);
    Lane w;
    w.data = {0x41};
    w.len = 1;
    song.lanes.push_back(w);
    wave = static_cast<uint16_t>(song.lanes.size() - 1);
    song.instr_lanes[0][1] = wave;
    Lane a;
    a.data = {0, 4, 7};
    a.len = 3;
    a.end = 2;
    song.lanes.push_back(a);
    arp = static_cast<uint16_t>(song.lanes.size() - 1);
  }
};

class EditsTest : public lib_testing::StoreTest {
 protected:
  // Installing a song leaves marks of its own. Clearing them afterwards means that the builds and
  // flags a test reads come from its edit alone.
  void install(const Song& s) {
    lib::install_new(s, "Open");
    clear_marks();
  }
  // googletest makes a new test object for each test, so changes to this fixture never reach
  // another test.
  Fixture fx;
};

// Bytes at to at + n - 1; the caller must keep that range inside v, as nothing checks it.
std::vector<uint8_t> bytes(const std::vector<uint8_t>& v, std::size_t at, std::size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(at),
          v.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// Runs one edit per case on a freshly installed song and checks what the labelled edits share
// (label, one republish, exact undo) before the case checks its own change.
TEST_F(EditsTest, PlainEditsRecordTheirLabelAndMakeTheirChange) {
  struct Case {
    const char* label;
    std::function<void(const Fixture&)> run;
    // Gets the song as installed and the song after the edit, so a case can also state what must
    // stay the same.
    std::function<void(const Fixture&, const Song& before, const Song& after)> check;
  };
  const std::vector<Case> cases = {
      {"Clone curve",
       [](const Fixture&) { EXPECT_TRUE(lib::clone_slot_curve(0, 2)); },
       [](const Fixture& f, const Song& b, const Song& a) {
         // The copy is appended, so its number is the old lane count and the slot must now point
         // there.
         EXPECT_EQ(a.lanes.size(), b.lanes.size() + 1);
         EXPECT_EQ(a.instr_lanes[0][2], a.lanes.size() - 1);
         EXPECT_EQ(a.lanes.back().rows, a.lanes[f.slot_curve].rows);
         EXPECT_EQ(a.instr_sweepgen[0], b.instr_sweepgen[0]);
       }},
      {"Shift rows",
       [](const Fixture&) { lib::shift_rows(0, 0, 0, true, true, false); },
       [](const Fixture&, const Song& b, const Song& a) {
         // Inserting at step 0 pushes the first four bytes to 4 to 7, so the note 5 is found at
         // byte 4. With `cells` false the command cells must not move along.
         EXPECT_EQ(a.pool[0][0], 0);
         EXPECT_EQ(a.pool[0][4], 5);  // the note moved down one step
         EXPECT_EQ(a.cmds[0], b.cmds[0]);
       }},
      {"Resize lane",
       [](const Fixture&) { lib::resize_lane(0, 2, 2); },
       [](const Fixture& f, const Song&, const Song& a) {
         // The slot keeps its program; the length changes on that same lane.
         EXPECT_EQ(a.instr_lanes[0][2], f.program);
         EXPECT_EQ(a.lanes[f.program].len, 2);
       }},
      {"Assign curve",
       [](const Fixture& f) { lib::assign_curve(1, 2, f.spare_curve); },
       [](const Fixture& f, const Song&, const Song& a) {
         EXPECT_EQ(a.instr_lanes[1][2], f.spare_curve);
         EXPECT_EQ(a.instruments[1][15] & 0x10, 0x10);
       }},
      {"Rename curve",
       [](const Fixture& f) { lib::rename_curve(f.spare_curve, "  Soft pad "); },
       [](const Fixture& f, const Song&, const Song& a) {
         EXPECT_EQ(a.lanes[f.spare_curve].name, "  Soft pad ");  // kept as typed
       }},
      {"First frame",
       [](const Fixture&) { lib::set_first_frame(3, 255); },
       [](const Fixture&, const Song&, const Song& a) { EXPECT_EQ(a.instr_fw[3], 255); }},
      {"Paste pattern",
       [](const Fixture&) { lib::paste_pattern(1, 0, 2, {1, 2, 3, 4, 9, 0, 1, 0}, {5, 6, 7}); },
       [](const Fixture&, const Song&, const Song& a) {
         // Step 2 starts at byte 2 * 4 = 8 of the steps and two steps are 8 bytes; in the cells it
         // starts at 2 * 3 = 6 and one cell is 3 bytes.
         EXPECT_EQ(bytes(a.pool[1], 8, 8), (std::vector<uint8_t>{1, 2, 3, 4, 9, 0, 1, 0}));
         EXPECT_EQ(bytes(a.cmds[1], 6, 3), (std::vector<uint8_t>{5, 6, 7}));
       }},
      {"Set lane loop",
       [](const Fixture&) { lib::set_lane_loop(0, 2, 1, 2, 9); },
       [](const Fixture& f, const Song&, const Song& a) {
         const Lane& l = a.lanes[f.program];
         EXPECT_EQ(l.start, 1);
         EXPECT_EQ(l.repeat, 2);
         EXPECT_EQ(l.end, 3);  // clamped into the window
       }},
      {"Set lane rate",
       [](const Fixture&) { lib::set_lane_rate(0, 2, 0); },
       [](const Fixture&, const Song&, const Song& a) { EXPECT_EQ(a.instr_rate(0, 2), 0); }},
      {"Add curve jump",
       [](const Fixture&) { lib::curve_jump(0, 2, 3, true, 100, true); },
       [](const Fixture& f, const Song& b, const Song& a) {
         EXPECT_NE(a.lanes[f.slot_curve].rows, b.lanes[f.slot_curve].rows);
       }},
      {"Make curve jump",
       [](const Fixture&) { lib::curve_jump(0, 2, 3, false, 0, false); },
       [](const Fixture& f, const Song& b, const Song& a) {
         // The song model's jump at frame 3, and nothing else.
         Song want = b;
         (void)want.curve_add_jump(0, 2, 3, false, 0, false);
         EXPECT_EQ(a, want);
         // Guards against a jump that does nothing: then `want` would equal the song before, and
         // the comparison above would pass without proving anything.
         EXPECT_NE(a.lanes[f.slot_curve].rows, b.lanes[f.slot_curve].rows);
       }},
      {"Tie notes",
       [](const Fixture&) { lib::commit_step("Tie notes"); },
       [](const Fixture&, const Song& b, const Song& a) { EXPECT_EQ(a, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Song s = fx.song;
    // A note to follow: "Shift rows" must move this 5 from the first step to the second.
    s.pool[0][0] = 5;
    s.instr_rates[0][1] = 4;
    // These two edits work on a program, while slot 2 of instrument 0 holds a curve in the
    // fixture, which the curve cases need. The slot is therefore switched for these labels only.
    if (std::string(c.label) == "Resize lane" || std::string(c.label) == "Set lane loop")
      s.instr_lanes[0][2] = fx.program;
    install(s);
    // A position other than 0 shows that the edit hands the play position on: resume_pos must read
    // 40 afterwards.
    lib::TRANSPORT_SHARED.play_pos = 40;
    c.run(fx);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", c.label}));
    EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos, 40u);
    // A labelled edit marks the image stale, where a quiet change sets image_ready instead.
    EXPECT_EQ(lib::TRANSPORT_SHARED.image_stale, 1);
    EXPECT_EQ(recorder->builds.size(), 1u);
    c.check(fx, s, current());
    lib::undo();
    // Compares the whole song, so an undo that left any part of the edit behind would fail here.
    EXPECT_EQ(current(), s);
  }
}

TEST_F(EditsTest, PlainEditsOutOfRangeStillRecordTheirStep) {
  struct Case {
    const char* label;
    std::function<void()> run;
  };
  // The arguments lie just outside or far outside what exists: 64 is the first instrument number
  // too high, slot 5 follows the last curve slot, step 16 follows a pattern of 16 steps, and 60000
  // names no lane.
  const std::vector<Case> cases = {
      {"Clone curve", [] { EXPECT_FALSE(lib::clone_slot_curve(64, 2)); }},
      {"Clone curve", [] { EXPECT_FALSE(lib::clone_slot_curve(0, 5)); }},
      {"Shift rows", [] { lib::shift_rows(3, 0, 0, true, true, true); }},
      {"Shift rows", [] { lib::shift_rows(0, 0, 16, false, true, true); }},
      {"Resize lane", [] { lib::resize_lane(64, 2, 3); }},
      {"Assign curve", [] { lib::assign_curve(64, 2, 1); }},
      {"Rename curve", [] { lib::rename_curve(60000, "x"); }},
      {"First frame", [] { lib::set_first_frame(64, 1); }},
      {"Paste pattern", [] { lib::paste_pattern(0, 9, 0, {1, 2, 3, 4}, {}); }},
      {"Set lane loop", [] { lib::set_lane_loop(64, 2, 0, 0, 0); }},
      {"Set lane rate", [] { lib::set_lane_rate(0, 2, 17); }},
      {"Set lane rate", [] { lib::set_lane_rate(64, 2, 1); }},
      {"Make curve jump", [] { lib::curve_jump(64, 2, 0, false, 0, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Installing again for each case restarts the history, so the labels are exactly "Open" and
    // the one under test.
    install(fx.song);
    c.run();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", c.label}));
    EXPECT_EQ(current(), fx.song);
  }
}

TEST_F(EditsTest, AssignCurveRefusedByTheSongModelStillRecordsItsStep) {
  // Four different reasons to refuse: a lane without rows, a curve of another kind, a slot outside
  // 2 to 4, and a lane number that does not exist.
  const std::vector<std::pair<uint8_t, uint16_t>> cases = {
      {2, fx.program},    // a program lane, no rows
      {2, fx.vib_curve},  // a vibrato curve offered to the pulse slot
      {5, fx.spare_curve},
      {2, 60000},
  };
  for (auto [slot, lane] : cases) {
    SCOPED_TRACE(lane);
    install(fx.song);
    lib::assign_curve(1, slot, lane);
    EXPECT_EQ(labels().back(), "Assign curve");
    EXPECT_EQ(current(), fx.song);
  }
}

TEST_F(EditsTest, CommitStepKeepsItsOwnCopyOfTheLabel) {
  install(fx.song);
  std::string label = "Draw pulse line";
  // A quiet write before the commit, so the recorded step has a change to carry.
  lib::set_lane_byte(fx.program, 0, 9);
  lib::commit_step(label);
  // Changing the caller's string after the call would show in the history if only a view of it had
  // been kept.
  label = "changed";
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Draw pulse line"}));
  lib::undo();
  // The quiet write had no step of its own, so undoing the commit goes back past it to the
  // installed byte 1; redo brings 9 back.
  EXPECT_EQ(current().lanes[fx.program].data[0], 1);
  lib::redo();
  EXPECT_EQ(current().lanes[fx.program].data[0], 9);
}

// ---- Guarded edits --------------------------------------------------------------------------

TEST_F(EditsTest, GuardedEditsRefuseWithTheirSentenceAndChangeNothing) {
  struct Case {
    const char* name;
    // Alters the song before it is installed, so what blocks the edit is part of the song the
    // check reads.
    std::function<void(Song&)> setup;
    std::function<std::optional<std::string>(const Fixture&)> run;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"clear a waveform program a re-point jumps to",
       [&](Song& s) { s.automation[3].push_back({0, CMD_RPT, 1, static_cast<uint8_t>(fx.wave)}); },
       [](const Fixture&) { return lib::clear_lane_slot(0, 1); },
       "a wave re-point in the song jumps to this program, and this is the only instrument that "
       "has it"},
      {"delete an arpeggio a Global ARP plays",
       [&](Song& s) {
         // Two ARP commands are added, but only this one names the lane, hence the count of 1 in
         // the sentence.
         s.automation[3].push_back({0, CMD_ARP, static_cast<uint8_t>(fx.arp), 0});
         s.automation[3].push_back({4, CMD_ARP, 0, 0});  // p1 0 names no arpeggio
       },
       [](const Fixture& f) { return lib::delete_arpeggio({f.arp}); },
       "1 ARP command(s) in the song play this arpeggio; take them out to delete it"},
      {"delete an arpeggio two pattern cells play",
       [&](Song& s) {
         // Cells are three bytes with the kind first: bytes 0 and 1 belong to the first cell of
         // pattern 0, bytes 3 and 4 to the second cell of pattern 2. Both count, giving 2.
         s.cmds[0][0] = CMD_ARP;
         s.cmds[0][1] = static_cast<uint8_t>(fx.arp);
         s.cmds[2][3] = CMD_ARP;
         s.cmds[2][4] = static_cast<uint8_t>(fx.arp);
       },
       [](const Fixture& f) { return lib::delete_arpeggio({7, f.arp}); },
       "2 ARP command(s) in the song play this arpeggio; take them out to delete it"},
      {"delete what is not a curve", [](Song&) {},
       [](const Fixture& f) { return lib::delete_curve(f.program); }, "not a curve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song s = fx.song;
    c.setup(s);
    install(s);
    EXPECT_EQ(c.run(fx), c.refusal);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open"}));
    EXPECT_EQ(current(), s);
    // A refusal must come before any republish: no build is started and the song is not marked as
    // edited.
    EXPECT_TRUE(recorder->builds.empty());
    EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 0);
  }
}

TEST_F(EditsTest, GuardedEditsThatPassMakeTheirChange) {
  // The three edits run on one song in turn, so each works on the result of the one before and the
  // labels add up.
  install(fx.song);
  EXPECT_EQ(lib::clear_lane_slot(0, 1), std::nullopt);
  EXPECT_EQ(current().instr_lanes[0][1], 0);
  EXPECT_EQ(lib::delete_arpeggio({fx.arp}), std::nullopt);
  // The lane is emptied in place, so its number still leads to it.
  EXPECT_EQ(current().lanes[fx.arp], Lane{});
  // The spare curve is used because no slot plays it; the slot curve is still named by instrument
  // 0.
  EXPECT_EQ(lib::delete_curve(fx.spare_curve), std::nullopt);
  EXPECT_NE(current().lanes, fx.song.lanes);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Clear lane", "Delete arpeggio",
                                                "Delete curve"}));
}

TEST_F(EditsTest, GuardedCheckReadsThePreAuditionSongAndTheEditEndsTheAudition) {
  install(fx.song);
  // The auditioned variant plays the arpeggio; the song before it does not.
  lib::audition_song([&](Song& s) {
    // This command would refuse the deletion if the check read the auditioned variant.
    s.automation[3].push_back({0, CMD_ARP, static_cast<uint8_t>(fx.arp), 0});
  });
  EXPECT_EQ(lib::delete_arpeggio({fx.arp}), std::nullopt);
  EXPECT_FALSE(lib::audition_active());
  Song after = current();
  // The variant's command is gone, which shows that the edit was applied to the song before the
  // audition.
  EXPECT_TRUE(after.automation[3].empty());
  EXPECT_EQ(after.lanes[fx.arp], Lane{});
  EXPECT_EQ(labels().back(), "Delete arpeggio");
}

// A minimal instrument with a record of 19 bytes, the length put_instrument accepts; the refusal
// tests shorten it.
InstrData sound(std::string name) {
  InstrData d;
  d.name = std::move(name);
  d.record.assign(19, 0);
  d.record[0] = 0x09;
  return d;
}

TEST_F(EditsTest, PutInstrumentsPastesAllInOneStep) {
  install(fx.song);
  // The number of names is also the first free slot, so the two sounds land at count and count +
  // 1.
  const std::size_t count = fx.song.names.size();
  EXPECT_EQ(lib::put_instruments(count, {sound("Bass"), sound("Lead")}, "Duplicate instruments"),
            std::nullopt);
  Song after = current();
  ASSERT_EQ(after.names.size(), count + 2);
  EXPECT_EQ(after.names[count], "Bass");
  EXPECT_EQ(after.names[count + 1], "Lead");
  // Two instruments, one label: a single Undo would take back the whole paste.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Duplicate instruments"}));
}

TEST_F(EditsTest, PutInstrumentsTrialRefusesTheWholeList) {
  InstrData bad = sound("");
  bad.record.resize(5);
  InstrData bad_named = bad;
  bad_named.name = "Snare";
  struct Case {
    std::vector<InstrData> list;
    std::string refusal;
  };
  // Covers the three forms of the sentence: position for a nameless item, no prefix for a list of
  // one, and the name when there is one. The failing item also stands last, alone and in the
  // middle.
  const std::vector<Case> cases = {
      {{sound("Bass"), bad}, "instrument 2 of the 2: its record is 5 bytes, not 19"},
      {{bad}, "its record is 5 bytes, not 19"},
      {{sound("Bass"), bad_named, sound("Lead")}, "Snare: its record is 5 bytes, not 19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    install(fx.song);
    EXPECT_EQ(lib::put_instruments(fx.song.names.size(), c.list, "Paste instruments"), c.refusal);
    EXPECT_EQ(current(), fx.song);  // not even the first one was pasted
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open"}));
  }
  // Slots past the end of the list: the second of two lands on 65.
  Song full = fx.song;
  // With 63 names, slot 63 is the last free one: "a" fills it and "b" would need slot 64. The
  // trial takes a song directly, so nothing has to be installed.
  full.names.resize(63);
  EXPECT_EQ(lib::instruments_fit(full, 63, {sound("a"), sound("b")}),
            std::optional<std::string>("b: a song holds 64 instruments"));
}

// ---- Quiet changes --------------------------------------------------------------------------

TEST_F(EditsTest, QuietChangesRecordNoStepAndRepublishQuietly) {
  struct Case {
    const char* name;
    std::function<void(const Fixture&)> run;
    std::function<void(Song&)> expect;  // applied to the song before; none: unchanged
  };
  // The program has four data bytes, so position 3 is the last and 4 the first outside. Step 15 of
  // a 16-step pattern covers bytes 60 to 63, and step 16 would start at 64.
  const std::vector<Case> cases = {
      {"lane byte", [](const Fixture& f) { lib::set_lane_byte(f.program, 3, 0x77); },
       [&](Song& s) { s.lanes[fx.program].data[3] = 0x77; }},
      {"lane byte past the end", [](const Fixture& f) { lib::set_lane_byte(f.program, 4, 1); },
       nullptr},
      {"lane byte of no lane", [](const Fixture&) { lib::set_lane_byte(60000, 0, 1); }, nullptr},
      {"pattern step", [](const Fixture&) { lib::set_pattern_step(2, 15, 40, 0x10, 1, 0x80); },
       [](Song& s) {
         s.pool[2][60] = 40;
         s.pool[2][61] = 0x10;
         s.pool[2][62] = 1;
         s.pool[2][63] = 0x80;
       }},
      {"pattern step past the end", [](const Fixture&) { lib::set_pattern_step(2, 16, 1, 1, 1, 1); },
       nullptr},
      {"pattern step of no pattern", [](const Fixture&) { lib::set_pattern_step(255, 0, 1, 1, 1, 1); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install(fx.song);
    c.run(fx);
    Song want = fx.song;
    // An empty function means that the edit must leave the song equal to the installed one.
    if (c.expect) c.expect(want);
    EXPECT_EQ(current(), want);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open"}));
    EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
    EXPECT_EQ(recorder->builds.size(), 1u);  // republished also when nothing changed
  }
}

TEST_F(EditsTest, PatternStepReachingPastTheEndWritesNothing) {
  Song s = fx.song;
  // The 14 bytes hold steps 0 to 2 whole. Step 3 would need bytes 12 to 15, so not even the two
  // that exist may be written, while step 2 ends at byte 11 and is.
  s.pool[0].resize(4 * 3 + 2);  // a ragged pattern: the fourth step has only two bytes
  install(s);
  lib::set_pattern_step(0, 3, 9, 9, 9, 9);
  EXPECT_EQ(current(), s);
  lib::set_pattern_step(0, 2, 9, 9, 9, 9);
  EXPECT_EQ(bytes(current().pool[0], 8, 4), (std::vector<uint8_t>{9, 9, 9, 9}));
}

TEST_F(EditsTest, QuietCurveDotMoveEndsTheAuditionAndRecordsNothing) {
  install(fx.song);
  lib::audition_song([](Song& s) { s.names[0] = "variant"; });
  const Lane saved = fx.song.lanes[fx.slot_curve];
  // The expected song starts from the one before the audition, so the name "variant" must not
  // survive in the result.
  Song want = fx.song;
  (void)want.curve_move_dot(0, 2, saved.rows, want.instruments[0][13], 1, false, true, 8,
                            true, 1000);
  lib::move_curve_dot_quietly(0, 2, saved.rows, fx.song.instruments[0][13], 1, false, true, 8,
                              true, 1000);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(current(), want);  // the drag applied to the song without the audition
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open"}));
  // The drag left no step behind; this call is what puts it into the history.
  lib::commit_step("Move dot");
  EXPECT_EQ(labels().back(), "Move dot");
}

// ---- No song --------------------------------------------------------------------------------

TEST_F(EditsTest, WithNoSongNothingChangesAndNoStepIsRecorded) {
  // No song is installed first. The guarded edits answer none here, the same as after success, so
  // their answer alone does not tell whether anything ran.
  const std::vector<std::function<void()>> edits = {
      [] { EXPECT_FALSE(lib::clone_slot_curve(0, 2)); },
      [] { lib::shift_rows(0, 0, 0, true, true, true); },
      [] { lib::resize_lane(0, 2, 3); },
      [] { lib::assign_curve(0, 2, 1); },
      [] { lib::rename_curve(1, "x"); },
      [] { lib::set_first_frame(0, 1); },
      [] { lib::paste_pattern(0, 0, 0, {1, 2, 3, 4}, {}); },
      [] { lib::set_lane_loop(0, 2, 0, 0, 0); },
      [] { lib::set_lane_rate(0, 2, 1); },
      [] { lib::curve_jump(0, 2, 0, true, 1, true); },
      [] { lib::commit_step("Tie notes"); },
      [] { EXPECT_EQ(lib::clear_lane_slot(0, 1), std::nullopt); },
      [] { EXPECT_EQ(lib::delete_arpeggio({1}), std::nullopt); },
      [] { EXPECT_EQ(lib::delete_curve(1), std::nullopt); },
      [] { EXPECT_EQ(lib::put_instruments(0, {sound("a")}, "Paste instrument"), std::nullopt); },
      [] { lib::set_lane_byte(1, 0, 1); },
      [] { lib::set_pattern_step(0, 0, 1, 1, 1, 1); },
      [] { lib::move_curve_dot_quietly(0, 2, {}, 0, 0, false, true, 1, true, 1); },
  };
  for (std::size_t k = 0; k < edits.size(); ++k) {
    // The cases have no names, so a failure is traced by its position in the list.
    SCOPED_TRACE(k);
    edits[k]();
    EXPECT_EQ(lib_testing::current_name(), "<none>");
    EXPECT_TRUE(labels().empty());
    // Holds for the quiet changes too: without a song there is nothing to republish.
    EXPECT_TRUE(recorder->builds.empty());
  }
}

}  // namespace
