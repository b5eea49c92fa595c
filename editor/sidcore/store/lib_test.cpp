/*
 * Exercises the song store through its public calls and checks what each kind of change leaves
 * behind: the current song, the undo steps, the builds handed to the recording backend and the
 * transport marks. Tests mostly begin with start(), which installs a song with one history step
 * and then clears builds and marks, so later counts belong to the calls under test. Labelled
 * edits, quiet changes, auditions and history moves are told apart by which of these they touch.
 * The state lives in globals such as TRANSPORT_SHARED and PUBLISHED, which the fixture resets
 * around each test.
 */
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include "sidcore/store/lib_testing.h"

namespace {

using lib_testing::current_name;
using lib_testing::named_song;
using lib_testing::pending_name;
using lib_testing::StoreTest;

// The smallest labelled edit. It changes names[0] because the recorder copies that name into its
// builds and images, so one string can be followed from the song to the pending image.
void rename_to(const char* name) {
  lib::edit_song("Rename", [name](Song& s) { s.names[0] = name; });
}

// The step that installed the song counts too: right after start() this holds one label.
std::vector<std::string> labels() { return lib::history_labels().first; }

TEST_F(StoreTest, EditWithoutASongChangesNothingButSetsTheEditedFlag) {
  // The backup is put in its slot by hand, which gives the look of an audition although no song is
  // loaded.
  lib::AUDITION_BACKUP.put(named_song("backup"));
  rename_to("x");
  EXPECT_EQ(current_name(), "<none>");
  EXPECT_FALSE(lib::audition_active());  // the backup was dropped
  EXPECT_TRUE(recorder->builds.empty());
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 1);
  EXPECT_TRUE(labels().empty());
}

TEST_F(StoreTest, EditChangesRepublishesAndRecordsOneStep) {
  start("a");
  // An arbitrary position that can be recognised later: the edit must copy 77 into resume_pos.
  lib::TRANSPORT_SHARED.play_pos = 77;
  rename_to("b");
  EXPECT_EQ(current_name(), "b");
  ASSERT_EQ(recorder->builds.size(), 1u);
  EXPECT_EQ(recorder->builds[0].first_name, "b");
  EXPECT_EQ(recorder->builds[0].slots_held, 0);  // the republish runs with no store slot held
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Rename"}));
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos, 77u);
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_stale, 1);
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 1);
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 0);  // a labelled edit leaves the ready flag to others
  EXPECT_EQ(pending_name(), "b");
  EXPECT_TRUE(lib::has_unsaved_changes());
}

TEST_F(StoreTest, EditWithoutAHistoryChangesAndRepublishesButRecordsNothing) {
  // Putting the song straight into its slot skips install_new, which would have started a history.
  lib::SONG.put(named_song("a"));
  rename_to("b");
  EXPECT_EQ(current_name(), "b");
  EXPECT_EQ(recorder->builds.size(), 1u);
  EXPECT_TRUE(labels().empty());
}

// The edit appends to the name, so the result shows its starting point: "a+" comes from the
// original, where "variant+" would mean that the audition had leaked into the edit. Undo then
// lands on "a", since the variant never became a step.
TEST_F(StoreTest, EditDuringAnAuditionStartsFromThePreAuditionSong) {
  start("a");
  lib::audition_song([](Song& s) { s.names[0] = "variant"; });
  lib::edit_song("Add", [](Song& s) { s.names[0] += "+"; });
  EXPECT_EQ(current_name(), "a+");
  EXPECT_FALSE(lib::audition_active());
  lib::undo();
  EXPECT_EQ(current_name(), "a");
}

// Both changes append, so auditions that piled up would give "a12"; starting again from "a" each
// time gives "a2".
TEST_F(StoreTest, EachAuditionStartsAgainFromThePreAuditionSong) {
  start("a");
  lib::audition_song([](Song& s) { s.names[0] += "1"; });
  lib::audition_song([](Song& s) { s.names[0] += "2"; });
  EXPECT_EQ(current_name(), "a2");
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_EQ(lib::with_song_before_audition([](const Song* s) { return s->names[0]; }), "a");
  EXPECT_EQ(labels().size(), 1u);  // auditions record nothing
  // Cleared by hand so that the 1 expected after the cancel can only come from the cancel's own
  // republish.
  lib::TRANSPORT_SHARED.image_ready = 0;
  lib::cancel_audition();
  EXPECT_EQ(current_name(), "a");
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_EQ(pending_name(), "a");
  EXPECT_FALSE(lib::audition_active());
}

// With no backup to put back there must be no rebuild, and the ready flag stays at the 0 that
// start() left.
TEST_F(StoreTest, EndingNoAuditionDoesNothing) {
  start("a");
  lib::end_audition();
  EXPECT_TRUE(recorder->builds.empty());
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 0);
}

TEST_F(StoreTest, AuditionWithoutASongAuditionsNothing) {
  lib::audition_song([](Song& s) { s.names[0] = "x"; });
  EXPECT_FALSE(lib::audition_active());
  EXPECT_TRUE(recorder->builds.empty());
}

// Models a drag: each quiet change is built and made ready at once, but history waits for the
// closing call. The step then holds the final state, so a single undo goes from "drag2" to "a"
// without stopping at "drag1".
TEST_F(StoreTest, QuietChangesRecordOneStepWhenTheGestureEnds) {
  start("a");
  lib::set_song_quietly([](Song& s) { s.names[0] = "drag1"; });
  lib::set_song_quietly([](Song& s) { s.names[0] = "drag2"; });
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_EQ(recorder->builds.size(), 2u);
  EXPECT_EQ(labels().size(), 1u);
  lib::record_undo_step("Drag");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Drag"}));
  EXPECT_EQ(recorder->builds.size(), 2u);  // nothing was deferred
  lib::undo();
  EXPECT_EQ(current_name(), "a");
}

// For settings that do not alter what is played: the change is undoable, yet there is no build and
// song_edited keeps its 0.
TEST_F(StoreTest, EditWithoutRebuildRecordsButDoesNotRepublish) {
  start("a");
  lib::edit_song_no_rebuild("export settings", [](Song& s) { s.export_.manifest = true; });
  EXPECT_TRUE(recorder->builds.empty());
  EXPECT_EQ(labels().back(), "export settings");
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 0);
  EXPECT_TRUE(lib::with_song([](const Song* s) { return s->export_.manifest; }));
}

TEST_F(StoreTest, WithSongSeesTheVariantAndBeforeAuditionTheOriginal) {
  start("a");
  lib::audition_song([](Song& s) { s.names[0] = "v"; });
  EXPECT_EQ(current_name(), "v");
  EXPECT_TRUE(lib::audition_active());
  EXPECT_EQ(lib::with_song_before_audition([](const Song* s) { return s->names[0]; }), "a");
  // Unlike the two readers above, this one ends the audition before it calls the function, so it
  // sees "a" and leaves no variant behind.
  std::string seen = lib::with_song_audition_ended([](Song* s) { return s->names[0]; });
  EXPECT_EQ(seen, "a");
  EXPECT_FALSE(lib::audition_active());
}

// The check and the change must look at the same song. With "v" on audition both get "a", so the
// result is "a!" and not "v!".
TEST_F(StoreTest, GuardedEditChecksThePreAuditionSong) {
  start("a");
  lib::audition_song([](Song& s) { s.names[0] = "v"; });
  std::string checked;
  auto refused = lib::guarded_edit(
      "Guarded",
      [&](const Song* s) -> std::optional<std::string> {
        checked = s->names[0];
        // An empty answer from the check lets the edit go ahead; a sentence would refuse it and
        // come back as the result.
        return std::nullopt;
      },
      [](Song& s) { s.names[0] += "!"; });
  EXPECT_FALSE(refused);
  EXPECT_EQ(checked, "a");
  EXPECT_EQ(current_name(), "a!");
  EXPECT_EQ(labels().back(), "Guarded");
}

TEST_F(StoreTest, RefusedGuardedEditRecordsNoStepAndKeepsTheSavedState) {
  // The "Load" label gives a start that counts as saved, as the next line makes sure; otherwise
  // the unsaved check at the end would prove nothing.
  start("a", "Load");
  ASSERT_FALSE(lib::has_unsaved_changes());
  // The move counter is compared as well as the labels, to catch a step that was recorded and then
  // taken back.
  uint64_t moves = lib::history_moves();
  auto refused = lib::guarded_edit(
      "Guarded", [](const Song*) { return std::optional<std::string>("it does not fit"); },
      [](Song& s) { s.names[0] = "changed"; });
  EXPECT_EQ(refused, "it does not fit");
  EXPECT_EQ(current_name(), "a");
  EXPECT_EQ(labels().size(), 1u);
  EXPECT_EQ(lib::history_moves(), moves);
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_TRUE(recorder->builds.empty());
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 0);
}

TEST_F(StoreTest, GuardedEditWithoutASongRefusesNothingAndChangesNothing) {
  // The check would answer "no" for a real song, so an empty result shows that it never got one.
  auto refused = lib::guarded_edit(
      "Guarded", [](const Song* s) { return s ? std::optional<std::string>("no") : std::nullopt; },
      [](Song& s) { s.names[0] = "x"; });
  EXPECT_FALSE(refused);
  EXPECT_EQ(current_name(), "<none>");
}

// The trial runs on a copy of the song the next labelled edit changes: during an audition that
// is the song before it, so a change that only restores the pre-audition value changes nothing,
// and one that matches the auditioned variant does change it. The song and history stay.
TEST_F(StoreTest, WouldChangeTriesTheChangeOnACopyOfThePreAuditionSong) {
  EXPECT_FALSE(lib::would_change([](Song& s) { s.names[0] = "x"; }));  // no song
  start("a");
  struct Case {
    const char* name;
    bool audition;
    const char* new_name;
    bool changes;
  };
  // In the last two cases the store holds "v" while the trial copy starts from "a": writing "a"
  // changes nothing and writing "v" does.
  const Case cases[] = {
      {"renamed", false, "b", true},
      {"the same name", false, "a", false},
      {"the pre-audition name during an audition", true, "a", false},
      {"the auditioned name during an audition", true, "v", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.audition) lib::audition_song([](Song& s) { s.names[0] = "v"; });
    const uint64_t moves = lib::history_moves();
    EXPECT_EQ(lib::would_change([&](Song& s) { s.names[0] = c.new_name; }), c.changes);
    EXPECT_EQ(current_name(), c.audition ? "v" : "a");
    EXPECT_EQ(lib::audition_active(), c.audition);
    EXPECT_EQ(lib::history_moves(), moves);
    EXPECT_EQ(labels().size(), 1u);
    // Puts "a" back for the next case; after a case without an audition it does nothing.
    lib::end_audition();
  }
}

TEST_F(StoreTest, NoTwoStoreSlotsAreEverHeldTogether) {
  start("a");
  struct Entry {
    const char* name;
    std::function<void()> run;
  };
  // The entries share one store and run in order, each starting from what the one before left:
  // "audition again" meets a running audition, and the undo has steps to go back over. Reordering
  // them changes which paths are covered.
  std::vector<Entry> entries = {
      {"audition", [] { lib::audition_song([](Song& s) { s.names[0] = "v"; }); }},
      {"audition again", [] { lib::audition_song([](Song& s) { s.names[0] = "w"; }); }},
      {"before audition", [] { lib::with_song_before_audition([](const Song*) { return 0; }); }},
      {"edit", [] { rename_to("b"); }},
      {"audition 2", [] { lib::audition_song([](Song& s) { s.names[0] = "v"; }); }},
      {"quiet", [] { lib::set_song_quietly([](Song& s) { s.names[0] = "q"; }); }},
      {"record", [] { lib::record_undo_step("Drag"); }},
      {"keys", [] { lib::record_keys_step("Keys", "k"); }},
      {"no rebuild", [] { lib::edit_song_no_rebuild("x", [](Song&) {}); }},
      {"undo", [] { lib::undo(); }},
      {"redo", [] { lib::redo(); }},
      {"flip", [] { lib::flip(); }},
      {"go to", [] { lib::go_to_step(0); }},
      {"audition 3", [] { lib::audition_song([](Song& s) { s.names[0] = "v"; }); }},
      {"guarded", [] { lib::guarded_edit("g", [](const Song*) { return std::nullopt; }, [](Song&) {}); }},
      {"locators", [] { lib::set_locators(1, 2, 3, true); }},
      {"record range", [] { lib::set_record_range(std::array<uint32_t, 2>{1, 5}); }},
      {"install", [] { lib::install_song(named_song("i")); }},
      {"new", [] { lib::new_song(named_song("n")); }},
      {"unsaved", [] { lib::has_unsaved_changes(); }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    // The peak is measured for each entry alone, so a failure names the call that held two slots.
    slot_watch::reset();
    e.run();
    EXPECT_LE(slot_watch::most_held(), 1);
  }
  // The builds have piled up over all the entries, so this covers every republish they caused.
  for (const lib_testing::Build& b : recorder->builds) EXPECT_EQ(b.slots_held, 0);
}

TEST_F(StoreTest, ChangesRunOutsideTheStoreLocksAndMayReadTheStore) {
  start("a");
  lib::set_locators(1, 2, 8, true);
  std::vector<std::string> seen;
  // Records the store's song as seen from inside a change, then appends one "+", so the name's
  // length counts the changes applied.
  auto look = [&](Song& s) {
    // A read of the store from inside the change sees the song before it.
    seen.push_back(lib::with_song([](const Song* now) { return now->names[0]; }));
    EXPECT_EQ(lib::locators().loop_b, 8u);
    s.names[0] += "+";
  };
  lib::edit_song("Edit", look);
  lib::edit_song_no_rebuild("No rebuild", look);
  lib::set_song_quietly(look);
  lib::audition_song(look);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a+", "a++", "a+++"}));
  EXPECT_EQ(current_name(), "a++++");
  // Two different songs meet here: the store still holds the variant "a++++", which the read
  // finds, while the change is handed "a+++" and makes "a++++" of it. The names match, but this is
  // no second "+" on the variant.
  lib::edit_song("During audition", look);  // starts from the song before the audition
  EXPECT_EQ(seen.back(), "a++++");
  EXPECT_EQ(current_name(), "a++++");
  // The quiet change and the audition have no labels of their own.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Edit", "No rebuild", "During audition"}));
}

TEST_F(StoreTest, AReaderThatCallsBackIntoTheStoreIsStoppedNotLeftHanging) {
  start("a");
  // The threadsafe style runs the test again in a fresh child process for the dying statement, so
  // the parent's store is untouched by it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(lib::with_song([](const Song*) { return lib::locators(); }),
               "taken again by the thread that holds it");
  lib::audition_song([](Song& s) { s.names[0] = "v"; });
  EXPECT_DEATH(lib::with_song_before_audition([](const Song*) { return lib::audition_active(); }),
               "taken again by the thread that holds it");
}

TEST_F(StoreTest, RecordUndoStepCatchesUpADeferredBackgroundPack) {
  // Makes the recorder's images report data_pass_material. A quiet change then only marks the
  // background job as deferred, and ending the gesture builds once more and starts it. The
  // recorder keeps the job without running it.
  recorder->material = true;
  start("a");
  lib::set_song_quietly([](Song& s) { s.names[0] = "q"; });
  EXPECT_TRUE(recorder->jobs.empty());
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 1);
  // Cleared so that the 1 below must come from the catch-up and not from the quiet change.
  lib::TRANSPORT_SHARED.image_ready = 0;
  lib::record_undo_step("Drag");
  EXPECT_EQ(recorder->builds.size(), 2u);  // the quiet one and the catch-up
  EXPECT_EQ(recorder->jobs.size(), 1u);
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 0);
}

// The flag is set by hand. It must be consumed even with nothing to record, or it would linger
// until a later gesture.
TEST_F(StoreTest, RecordUndoStepWithoutASongStillTakesTheDeferredFlag) {
  lib::PUBLISHED.pack_job_deferred = 1;
  lib::record_undo_step("Drag");
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 0);
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_TRUE(labels().empty());
}

TEST_F(StoreTest, RecordRangeAndLocators) {
  EXPECT_EQ(lib::locators(), (lib::Locators{0, 0, 16, false}));
  start("a");
  // A range whose ends are equal is empty and reads back as none.
  lib::set_record_range(std::array<uint32_t, 2>{4, 4});
  EXPECT_FALSE(lib::record_range());
  lib::set_record_range(std::array<uint32_t, 2>{4, 9});
  EXPECT_EQ(lib::record_range(), (std::array<uint32_t, 2>{4, 9}));
  lib::set_record_range(std::nullopt);
  EXPECT_FALSE(lib::record_range());
  lib::set_locators(2, 3, 40, true);
  EXPECT_EQ(lib::locators(), (lib::Locators{2, 3, 40, true}));
}

// A recording is pending at 5 with the position at 10. A range from 32 lies ahead, so the start
// moves to 32. At position 40 the same 32 has passed and the start becomes 0. The range from 48
// lies ahead again, but a start of 0 is not revived.
TEST_F(StoreTest, RecordRangeRecomputesAPendingRecordStart) {
  start("a");
  lib::TRANSPORT_SHARED.transport_state = 1;
  lib::TRANSPORT_SHARED.play_pos = 10;
  lib::TRANSPORT_SHARED.record_start = 5;
  lib::set_record_range(std::array<uint32_t, 2>{32, 64});
  EXPECT_EQ(lib::TRANSPORT_SHARED.record_start, 32u);
  lib::TRANSPORT_SHARED.play_pos = 40;
  lib::set_record_range(std::array<uint32_t, 2>{32, 64});
  EXPECT_EQ(lib::TRANSPORT_SHARED.record_start, 0u);  // the candidate lies behind the position
  lib::set_record_range(std::array<uint32_t, 2>{48, 64});
  EXPECT_EQ(lib::TRANSPORT_SHARED.record_start, 0u);  // 0 means none: nothing to recompute
}

// The steps are 0 "a", 1 "b" and 2 "c". Two undos reach step 0 and a third is refused; the flip
// returns to step 1, where the last undo began. At step 2 there is nothing to redo, and going to
// the current step or to 3, past the end, is refused too.
TEST_F(StoreTest, UndoRedoAndFlipInstallTheStepsSong) {
  start("a");
  rename_to("b");
  rename_to("c");
  lib::TRANSPORT_SHARED.play_pos = 5;
  recorder->builds.clear();
  EXPECT_TRUE(lib::undo());
  EXPECT_EQ(current_name(), "b");
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos, 5u);
  EXPECT_EQ(recorder->builds.size(), 1u);
  EXPECT_TRUE(lib::undo());
  EXPECT_FALSE(lib::undo());
  EXPECT_EQ(current_name(), "a");
  EXPECT_TRUE(lib::flip());  // back to where the last move started
  EXPECT_EQ(current_name(), "b");
  EXPECT_TRUE(lib::go_to_step(2));
  EXPECT_EQ(current_name(), "c");
  EXPECT_FALSE(lib::redo());
  EXPECT_FALSE(lib::go_to_step(2));
  EXPECT_FALSE(lib::go_to_step(3));
}

// A keys step carries a note and no song change, so it leaves a saved song saved, and undoing it
// moves the cursor from 1 to 0 without a build.
TEST_F(StoreTest, KeyStepsMoveWithoutReinstallingTheSong) {
  start("a", "Load");
  lib::record_keys_step("Keys", "bindings");
  EXPECT_FALSE(lib::has_unsaved_changes());
  recorder->builds.clear();
  lib::TRANSPORT_SHARED.song_edited = 0;
  EXPECT_TRUE(lib::undo());
  EXPECT_TRUE(recorder->builds.empty());
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 0);
  auto [notes, cursor] = lib::history_notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1], "bindings");
  EXPECT_EQ(cursor, 0u);
}

TEST_F(StoreTest, ReadersWithoutAHistoryGiveNeutralValues) {
  EXPECT_EQ(lib::history_step_id(), 0u);
  EXPECT_EQ(lib::history_moves(), 0u);
  EXPECT_FALSE(lib::history_previous());
  EXPECT_TRUE(lib::history_notes().first.empty());
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_FALSE(lib::undo());
  EXPECT_FALSE(lib::flip());
  EXPECT_FALSE(lib::song_transport_params());
}

TEST_F(StoreTest, NewSongStartsAFreshSavedHistoryWithIdsThatKeepCounting) {
  // Everything up to the new song is there to be swept away: an extra step, UI state, an import
  // record and a running audition. Only the step ids must carry on, so that an id from the old
  // history cannot match a step in the new one.
  start("a");
  rename_to("b");
  uint64_t id = lib::history_step_id();
  lib::set_ui_state(Json{{"voice_mute", 1}});
  lib::IMPORT_RECORD.put(Record{});
  lib::audition_song([](Song& s) { s.names[0] = "v"; });
  Song next = named_song("new");
  // The model must reach chip_model, and the backend is told of a chip change (true) for a song
  // that can play (false).
  next.params.sid_model = 1;
  lib::new_song(next);
  EXPECT_EQ(labels(), std::vector<std::string>{"New"});
  EXPECT_GT(lib::history_step_id(), id);
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_FALSE(lib::audition_active());
  EXPECT_FALSE(lib::ui_state());
  EXPECT_FALSE(lib::import_record());
  EXPECT_EQ(current_name(), "new");
  EXPECT_EQ(lib::TRANSPORT_SHARED.chip_model, 1);
  ASSERT_FALSE(recorder->replaced.empty());
  EXPECT_EQ(recorder->replaced.back(), std::make_pair(true, false));
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited, 1);
}

// The mark belongs to a step, not to the moment of saving: undo moves off it and redo comes back
// to it. Forgetting it makes the very same step count as unsaved.
TEST_F(StoreTest, SavedMarkThroughTheStore) {
  start("a", "Load");
  rename_to("b");
  lib::mark_saved();
  EXPECT_FALSE(lib::has_unsaved_changes());
  lib::undo();
  EXPECT_TRUE(lib::has_unsaved_changes());
  lib::redo();
  EXPECT_FALSE(lib::has_unsaved_changes());
  lib::forget_saved();
  EXPECT_TRUE(lib::has_unsaved_changes());
}

}  // namespace
