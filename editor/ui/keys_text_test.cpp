/*
 * Checks the keys text in both directions, and then the history steps and the keys.txt file built
 * on it. The keys live in one store shared by the whole process, so the fixture puts the shipped
 * keys back before and after each case. Cases that write keys.txt first create a ConfigFolder to
 * stand in for the user's own, and those that record steps first open a song with start. Expected
 * texts are compared exactly, so line order and the wording of the notes are part of what is
 * tested.
 */
#include "ui/keys.h"

#include "sidcore/store/lib.h"
#include "sidcore/base/not_files_testing.h"
#include "sidcore/store/lib_testing.h"
#include "ui/config_folder_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using keys::Action;
using keys::KeyChord;
namespace key = keys::key;
namespace kind = keys::kind;
namespace fs = std::filesystem;

// The id must be in the action table: the lookup gives null for an unknown one and the result is
// used unchecked.
Action id(std::string_view s) { return keys::action_def_by_id(s)->action; }

// Does to the store what a binding line does to a list: drop the action's keys, add the new ones,
// sort. It records no step and writes no file, so a case decides itself when to save. An empty
// list leaves the action without keys.
void set_keys(Action a, std::vector<KeyChord> chords) {
  keys::with_bindings([&](keys::BindingList& l) {
    std::erase_if(l, [&](const keys::Binding& b) { return b.action == a; });
    for (KeyChord c : chords) l.push_back({a, c});
    keys::KeyBindings::sort_by_table(l);
  });
}

using ui_testing::ConfigFolder;
using ui_testing::read_file;
using ui_testing::write_file;

class KeysTextTest : public lib_testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    keys::reset_store();
  }
  void TearDown() override {
    // Runs before the base class is torn down, the reverse of SetUp.
    keys::reset_store();
    StoreTest::TearDown();
  }
};

// ---- Writing and reading the body ----------------------------------------------------------------

TEST_F(KeysTextTest, OnlyWhatDiffersFromTheShippedKeysIsWritten) {
  EXPECT_EQ(keys::write_keys_text(), "");
  set_keys(id("play"), {{key::F5, 0}});
  EXPECT_EQ(keys::write_keys_text(), "play F5\n");
  // The shipped pair in its shipped order counts as no change; the same two keys swapped, just
  // below, do get a line.
  set_keys(id("play"), {{key::Space, 0}, {key::F2, 0}});
  EXPECT_EQ(keys::write_keys_text(), "");
  set_keys(id("play"), {{key::F2, 0}, {key::Space, 0}});
  EXPECT_EQ(keys::write_keys_text(), "play F2 Space\n");
  set_keys(id("undo"), {});
  // Flags are joined as Place, Ctrl but written as Ctrl+Place: the text has its own fixed order of
  // modifiers.
  set_keys(id("note_12"), {{key::Comma, keys::kPlace | keys::kCtrl}});
  EXPECT_EQ(keys::write_keys_text(), "play F2 Space\nundo none\nnote_12 Ctrl+Place+Comma\n");
}

TEST_F(KeysTextTest, NotesOffAndMouseLinesFollowTheBindingLines) {
  keys::set_notes_off(7);
  keys::set_mouse_binding(7, {true, true, false});  // tl_copy Ctrl+Alt
  // Set last but written first, as the order of the text does not depend on the order of the
  // changes.
  set_keys(id("play"), {{key::F5, 0}});
  EXPECT_EQ(keys::write_keys_text(),
            "play F5\nnotes_off oct-1 oct oct+1\nmouse tl_copy Ctrl+Alt\n");
  // 5 is 1 + 4, so the middle word, oct, drops out.
  keys::set_notes_off(5);
  EXPECT_EQ(keys::write_keys_text(), "play F5\nnotes_off oct-1 oct+1\nmouse tl_copy Ctrl+Alt\n");
}

TEST_F(KeysTextTest, TheBodyReadsBackToTheSameStore) {
  // Already in the exact form the writer gives, with bindings in table order and then notes_off
  // and mouse, so that it can be compared as a string.
  const std::string body = "play F5\nundo none\nnotes_off oct-1 oct+1\nmouse tl_copy Ctrl+Alt\n";
  const keys::KeysText k = keys::read_keys_text(body);
  EXPECT_TRUE(k.skipped.empty());
  EXPECT_EQ(k.notes_off, 5);
  EXPECT_EQ(k.mouse[7].to_text(), "Ctrl+Alt");
  // This first round trip goes by the values alone; the one after install goes through the store
  // as well.
  EXPECT_EQ(keys::keys_text_of(k.bindings, k.notes_off, k.mouse), body);
  keys::install(k);
  EXPECT_EQ(keys::write_keys_text(), body);
  EXPECT_TRUE(keys::store_equals(keys::read_keys_text(keys::write_keys_text())));
}

TEST_F(KeysTextTest, AnEmptyTextGivesTheShippedKeys) {
  // The writer gives an empty text for the shipped keys, so the reader has to take it back as just
  // those.
  const keys::KeysText k = keys::read_keys_text("");
  EXPECT_EQ(k.bindings, keys::shipped_bindings());
  EXPECT_EQ(k.notes_off, 0);
  EXPECT_EQ(k.mouse, keys::shipped_mouse_keys());
  EXPECT_TRUE(k.skipped.empty());
}

// One text to read, the action whose keys are then looked at, the keys it should have in order,
// and the full list of notes expected.
struct LineCase {
  const char* what;
  std::string text;
  std::string_view action;
  std::vector<KeyChord> keys;
  std::vector<std::string> skipped;
};

TEST_F(KeysTextTest, BindingLinesAndWhatTheySkip) {
  // Ids are matched with their case, so "Play" names no action and play keeps its shipped Space
  // and F2. In "play F5 Ctrl+ F6" the bad word is noted and the keys on both sides of it still
  // count.
  const std::vector<LineCase> cases = {
      {"a none line", "undo none\n", "undo", {}, {}},
      {"an id alone", "undo\n", "undo", {}, {}},
      {"words that cannot be read", "play F5 Ctrl+ F6\n", "play", {{key::F5, 0}, {key::F6, 0}},
       {"line 1: \"Ctrl+\" is no key"}},
      {"a later line wins", "play F5\nplay F6\n", "play", {{key::F6, 0}}, {}},
      {"carriage returns", "play F5\r\nredo F7 Ctrl+Y\r\n", "redo",
       {{key::F7, 0}, {key::Y, keys::kCtrl}}, {}},
      {"a fixed row", "copy Ctrl+Q\n", "copy", {}, {"line 1: \"copy\" takes no keys"}},
      {"a value knob", "octave F5\n", "octave", {}, {"line 1: \"octave\" takes no keys"}},
      {"no such id", "banana F5\nPlay F5\n", "play", {{key::Space, 0}, {key::F2, 0}},
       {"line 1: \"banana\" names no action", "line 2: \"Play\" names no action"}},
      {"the header and blank lines", "Morvane keys\n\n  \nplay F5\n", "play", {{key::F5, 0}}, {}},
      {"note keys too", "note_0 Place+Z\n", "note_0", {{key::Z, keys::kPlace}}, {}},
  };
  for (const LineCase& c : cases) {
    // Each text is read on top of a fresh shipped list and nothing is installed, so no case
    // affects the next.
    const keys::KeysText k = keys::read_keys_text(c.text);
    std::vector<KeyChord> got;
    for (const keys::Binding& b : k.bindings)
      if (b.action == id(c.action)) got.push_back(b.chord);
    EXPECT_EQ(got, c.keys) << c.what;
    EXPECT_EQ(k.skipped, c.skipped) << c.what;
    // parse_bindings agrees with the full reader.
    EXPECT_EQ(keys::parse_bindings(c.text), k.bindings) << c.what;
  }
  // The fixed row keeps its own keys (none) and copy's shortcut stays Ctrl+C.
  keys::install(keys::read_keys_text("copy Ctrl+Q\n"));
  EXPECT_EQ(keys::shortcut_text(id("copy")), "Ctrl+C");
}

TEST_F(KeysTextTest, AChordReadForOneActionStaysOnOthers) {
  // Space ships on play. Reading it for stop clears only stop's old keys, so both actions then
  // hold it and no clash is noted.
  const keys::KeysText k = keys::read_keys_text("stop Space\n");
  keys::install(k);
  EXPECT_EQ(keys::bound_keys(id("stop")), (std::vector<KeyChord>{{key::Space, 0}}));
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::Space, 0}, {key::F2, 0}}));
}

TEST_F(KeysTextTest, NotesOffLines) {
  EXPECT_EQ(keys::read_notes_off("notes_off oct\n"), 2);
  // 4 for oct+1 and 1 for oct-1 make 5; the unknown word between them is passed over.
  EXPECT_EQ(keys::read_notes_off("notes_off oct+1 banana oct-1\n"), 5);
  EXPECT_EQ(keys::read_notes_off(" notes_off oct\n"), 0);  // must start the line
  // The reader looks for the word with a space after it, so the bare word sets nothing.
  EXPECT_EQ(keys::read_notes_off("notes_off\n"), 0);
  // The two lines are joined, 2 | 1 = 3; the second does not replace the first.
  EXPECT_EQ(keys::read_notes_off("notes_off oct\nnotes_off oct-1\n"), 3);
}

TEST_F(KeysTextTest, MouseLines) {
  const auto shipped = keys::shipped_mouse_keys();
  struct Case {
    const char* text;
    bool changes;
    std::size_t skipped;
  };
  // "none" is a word for key lines only: on a mouse line it is noted as unreadable and the gesture
  // keeps its shipped keys. Modifier names need their capitals, so "ctrl" fails too.
  const Case cases[] = {
      {"mouse tl_copy Ctrl+Alt\n", true, 0},
      {"mouse tl_copy none\n", false, 1},
      {"mouse tl_zoom\n", false, 1},
      {"mouse banana Ctrl\n", false, 1},
      {"mouse tl_copy ctrl\n", false, 1},
      {" mouse tl_copy Ctrl\n", false, 0},  // not a mouse line at all
  };
  for (const Case& c : cases) {
    const keys::KeysText k = keys::read_keys_text(c.text);
    EXPECT_EQ(k.mouse != shipped, c.changes) << c.text;
    EXPECT_EQ(k.skipped.size(), c.skipped) << c.text;
    EXPECT_EQ(keys::parse_mouse_lines(c.text), k.mouse) << c.text;
  }
  // The later line wins, and Alt+Ctrl comes back as Ctrl+Alt, since the parsed value does not keep
  // the order of the words. Index 10 is the place of tl_zoom among the gestures.
  const auto k = keys::parse_mouse_lines("mouse tl_zoom Shift\nmouse tl_zoom Alt+Ctrl\n");
  EXPECT_EQ(k[10].to_text(), "Ctrl+Alt");
}

// ---- .sidkeys files and the history ----------------------------------------------------------------

TEST_F(KeysTextTest, ASidkeysFileNeedsItsHeader) {
  ConfigFolder cfg;  // the file taken rewrites keys.txt: never the user's own
  start("song");
  auto r = keys::read_keys_file("play F5\n", "Load keys a.sidkeys");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "it is not a Morvane keys file: its first line is not \"Morvane keys\"");
  // With no line that holds text there is no header to find, so these are refused as well.
  EXPECT_FALSE(keys::read_keys_file("", "x"));
  EXPECT_FALSE(keys::read_keys_file("\n\n", "x"));
  // A refused file must leave the keys as they were.
  EXPECT_EQ(keys::write_keys_text(), "");

  // Blank lines before the header and spaces around it are allowed.
  auto ok = keys::read_keys_file("\n\n  Morvane keys\nplay F5\n", "Load keys a.sidkeys");
  ASSERT_TRUE(ok);
  // The result itself says the file was accepted; the value in it says the keys changed.
  EXPECT_TRUE(*ok);
  EXPECT_EQ(keys::write_keys_text(), "play F5\n");
  auto [labels, cursor] = lib::history_labels();
  // One entry from opening the song and one from the load.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1], "Load keys a.sidkeys");
  EXPECT_FALSE(lib::has_unsaved_changes());  // a keys step is no song change
}

TEST_F(KeysTextTest, LoadingTheKeysInForceMakesNoStep) {
  ConfigFolder cfg;
  start("song");
  // A header alone stands for the shipped keys, which are in force here, so the call succeeds with
  // false and makes neither a step nor a file.
  auto ok = keys::read_keys_file("Morvane keys\n", "Load keys same.sidkeys");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_EQ(lib::history_labels().first.size(), 1u);
  EXPECT_FALSE(fs::exists(cfg.folder() / "keys.txt"));
}

TEST_F(KeysTextTest, UndoAndRedoMoveTheKeysWithTheHistory) {
  ConfigFolder cfg;
  start("song");
  ASSERT_TRUE(keys::read_keys_file("Morvane keys\nplay F5\n", "Load keys one.sidkeys"));
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "play F5\n");
  {
    auto [notes, cur] = lib::history_notes();
    ASSERT_EQ(notes.size(), 2u);
    // The keys were as shipped before, so the before part is empty and the note starts with its
    // separator.
    EXPECT_EQ(notes[1], std::string("\x1fplay F5\n"));
  }
  ASSERT_TRUE(lib::undo());
  // lib::undo moves the place in the history; the keys follow when this is called.
  keys::sync_from_history();
  // The entry now current has no keys note, so the text comes from the before part of the step
  // after it.
  EXPECT_EQ(keys::write_keys_text(), "");
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "");
  ASSERT_TRUE(lib::redo());
  keys::sync_from_history();
  EXPECT_EQ(keys::write_keys_text(), "play F5\n");
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "play F5\n");
  EXPECT_EQ(lib::history_labels().first.size(), 2u);  // no step of their own

  // A song step after it leaves the keys as the nearest keys step says.
  lib::edit_song("Rename", [](Song& s) { s.names[0] = "other"; });
  // The rename carries no keys note, so the search goes back one entry and takes the after part
  // found there.
  keys::sync_from_history();
  EXPECT_EQ(keys::write_keys_text(), "play F5\n");
  // Undo past the first keys step installs its before part.
  ASSERT_TRUE(lib::undo());
  // The first undo takes back the rename, this one the keys step.
  ASSERT_TRUE(lib::undo());
  keys::sync_from_history();
  EXPECT_EQ(keys::write_keys_text(), "");
}

TEST_F(KeysTextTest, RecordKeysChangeNotesBeforeAndAfter) {
  ConfigFolder cfg;
  start("song");
  // Taken ahead of the change, and record_keys_change called behind it, because the after part is
  // read from the store at that moment.
  const std::string before = keys::write_keys_text();
  set_keys(id("stop"), {{key::K, keys::kCtrl}});
  keys::record_keys_change("Key Ctrl+K: Stop", before);
  auto [notes, cur] = lib::history_notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1], std::string("\x1fstop Ctrl+K\n"));
  EXPECT_EQ(lib::history_labels().first[1], "Key Ctrl+K: Stop");
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "stop Ctrl+K\n");
}

// ---- keys.txt --------------------------------------------------------------------------------------

TEST_F(KeysTextTest, KeysTxtIsWrittenThroughATemporaryFileAndReadBack) {
  ConfigFolder cfg;
  set_keys(id("play"), {{key::F5, 0}});
  keys::set_notes_off(2);
  ASSERT_TRUE(keys::save_keys_txt());
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "play F5\nnotes_off oct\n");
  EXPECT_FALSE(fs::exists(cfg.folder() / "keys.txt.tmp"));

  // Clears the keys in memory, so what is found below can only have come from the file.
  keys::reset_store();
  EXPECT_TRUE(keys::load_keys_txt().empty());
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F5, 0}}));
  EXPECT_EQ(keys::notes_off(), 2);
}

TEST_F(KeysTextTest, KeysTxtAtStartTakesWhatItCanAndSaysWhatItSkipped) {
  ConfigFolder cfg;
  fs::create_directories(cfg.folder());
  // Three lines each have something to skip, and the last is good, which shows that reading goes
  // on past them.
  write_file(cfg.folder() / "keys.txt", "play F5 Hyper+Q\nbanana F1\nmouse tl_zoom\nundo F3\n");
  const auto skipped = keys::load_keys_txt();
  EXPECT_EQ(skipped,
            (std::vector<std::string>{"line 1: \"Hyper+Q\" is no key", "line 2: \"banana\" names no action",
                                      "line 3: \"\" are no mouse keys",
                                      "keys.txt is set aside as keys.txt.bad before the "
                                      "keys are next written"}));
  // The unknown Hyper+Q is dropped, but the F5 on the same line is kept.
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F5, 0}}));
  EXPECT_EQ(keys::bound_keys(id("undo")), (std::vector<KeyChord>{{key::F3, 0}}));
  // Loading at the start is not a change the user can undo.
  EXPECT_EQ(lib::history_moves(), 0u);
}

TEST_F(KeysTextTest, AnUnreadableKeysTxtLeavesTheShippedKeys) {
  {
    ConfigFolder cfg;
    EXPECT_TRUE(keys::load_keys_txt().empty());  // no file
    EXPECT_TRUE(keys::keys_are_shipped());
    fs::create_directories(cfg.folder());
    write_file(cfg.folder() / "keys.txt", "play F5\n\xff\xfe\n");
    // The first line would read well by itself, yet the bad bytes after it refuse the whole file.
    EXPECT_EQ(keys::load_keys_txt().size(), 2u) << "not UTF-8, and it is set aside";
    EXPECT_TRUE(keys::keys_are_shipped());
  }
  // A folder, a FIFO or a device in keys.txt's place: one sentence, and the shipped keys.
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    ConfigFolder cfg;
    fs::create_directories(cfg.folder());
    ASSERT_TRUE(morvane_testing::make_not_a_file(cfg.folder() / "keys.txt", k));
    // One sentence and no word of setting aside, because only a regular file is ever moved.
    EXPECT_EQ(keys::load_keys_txt(),
              std::vector<std::string>{"keys.txt: " + morvane_testing::not_a_file_reason(k) + "; the shipped keys stay"});
    EXPECT_TRUE(keys::keys_are_shipped());
  }
  // No config folder at all: nothing is read or written.
  ConfigFolder cfg;
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("APPDATA");
  ::unsetenv("HOME");
  EXPECT_FALSE(keys::keys_txt_path());
  // Without a folder, saving does nothing and still reports success.
  EXPECT_TRUE(keys::save_keys_txt());
  EXPECT_TRUE(keys::load_keys_txt().empty());
}

// A keys.txt the start could not take whole: what loads, what the log says, and, after the next
// change of the keys, what keys.txt and the copy set aside beside it hold.
TEST_F(KeysTextTest, ADamagedKeysTxtIsSetAsideBeforeTheNextWrite) {
  const std::string aside = "keys.txt is set aside as keys.txt.bad before the keys are next written";
  struct Case {
    const char* what;
    std::string text;
    // Actions with the keys they should hold straight after the load, before the case makes its
    // own change.
    std::vector<std::pair<const char*, std::vector<KeyChord>>> loads;
    std::vector<std::string> log;
    std::string written;  // keys.txt after To start is given F10
    bool set_aside;
  };
  // In the first case nothing is taken, so stop has no keys, flash keeps its shipped F9, and the
  // next write holds just the new to_start line. In the second, undo loses its keys because its
  // only word is unreadable, and that is written as "undo none". In the last, F11 ships on
  // full_screen and is now on record too; nothing was skipped, so nothing is set aside.
  const std::vector<Case> cases = {
      {"bad bytes on one line",
       "stop F9\nflash none\n\x01\xff\n",
       {{"stop", {}}, {"flash", {{key::F9, 0}}}},
       {"keys.txt is not UTF-8 text: the shipped keys stay", aside},
       "to_start F10\n",
       true},
      {"an unknown key word",
       "stop F9\nundo Ctrl+Banana\n",
       {{"stop", {{key::F9, 0}}}, {"undo", {}}},
       {"line 2: \"Ctrl+Banana\" is no key", aside},
       "stop F9\nto_start F10\nundo none\n",
       true},
      {"an unknown action",
       "frobnicate F3\nstop F9\n",
       {{"stop", {{key::F9, 0}}}},
       {"line 1: \"frobnicate\" names no action", aside},
       "stop F9\nto_start F10\n",
       true},
      {"one key on two actions",
       "record F11\n",
       {{"record", {{key::F11, 0}}}, {"full_screen", {{key::F11, 0}}}},
       {},
       "to_start F10\nrecord F11\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture resets the store once for the whole test, so each turn of the loop has to do it
    // again.
    keys::reset_store();
    ConfigFolder cfg;
    fs::create_directories(cfg.folder());
    write_file(cfg.folder() / "keys.txt", c.text);
    EXPECT_EQ(keys::load_keys_txt(), c.log);
    for (const auto& [action, chords] : c.loads) EXPECT_EQ(keys::bound_keys(id(action)), chords) << action;

    // The first write after the load, and so the one that has to move the old file away.
    set_keys(id("to_start"), {{key::F10, 0}});
    ASSERT_TRUE(keys::save_keys_txt());
    EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), c.written);
    EXPECT_EQ(fs::exists(cfg.folder() / "keys.txt.bad"), c.set_aside);
    if (c.set_aside) {
      EXPECT_EQ(read_file(cfg.folder() / "keys.txt.bad"), c.text) << "byte for byte";
    }
    // The new keys.txt reads whole: the next write replaces it and sets nothing more aside.
    set_keys(id("to_start"), {{key::F8, 0}});
    ASSERT_TRUE(keys::save_keys_txt());
    EXPECT_FALSE(fs::exists(cfg.folder() / "keys.txt.bad.2"));
    EXPECT_EQ(fs::exists(cfg.folder() / "keys.txt.bad"), c.set_aside);
  }
}

// The copy goes to the first of keys.txt.bad, keys.txt.bad.2 ... that is free, however many are
// taken, and the log names that one.
TEST_F(KeysTextTest, ACopySetAsideNeverReplacesAnEarlierOne) {
  struct Case {
    const char* what;
    std::vector<std::string> taken;
    std::string name;
  };
  // 99 names in all: the plain one, then .2 to .99. There is no .1.
  std::vector<std::string> up_to_99{"keys.txt.bad"};
  for (int n = 2; n <= 99; ++n) up_to_99.push_back("keys.txt.bad." + std::to_string(n));
  const std::vector<Case> cases = {
      {"keys.txt.bad taken", {"keys.txt.bad"}, "keys.txt.bad.2"},
      {"only keys.txt.bad.2 taken", {"keys.txt.bad.2"}, "keys.txt.bad"},
      {"keys.txt.bad to keys.txt.bad.99 taken", up_to_99, "keys.txt.bad.100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFolder cfg;
    fs::create_directories(cfg.folder());
    // Each file holds its own name, so one overwritten or swapped with another would show.
    for (const std::string& t : c.taken) write_file(cfg.folder() / t, t + "\n\xff\n");
    write_file(cfg.folder() / "keys.txt", "undo F3\n\xfe\n");
    EXPECT_EQ(keys::load_keys_txt(),
              (std::vector<std::string>{
                  "keys.txt is not UTF-8 text: the shipped keys stay",
                  "keys.txt is set aside as " + c.name + " before the keys are next written"}));
    ASSERT_TRUE(keys::save_keys_txt());
    for (const std::string& t : c.taken) EXPECT_EQ(read_file(cfg.folder() / t), t + "\n\xff\n") << t;
    EXPECT_EQ(read_file(cfg.folder() / c.name), "undo F3\n\xfe\n");
    // The file was refused and no key was changed, so the text written is that of the shipped
    // keys: empty.
    EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "");
  }
}

TEST_F(KeysTextTest, AKeysTxtThatCannotBeWrittenKeepsTheOldFileAndTheKeys) {
  ConfigFolder cfg;
  fs::create_directories(cfg.folder());
  // Every line here can be read, so nothing is set aside and the failure comes from the write
  // itself.
  write_file(cfg.folder() / "keys.txt", "undo F3\n");
  // A folder under that name cannot be opened for writing, which stops the save before keys.txt is
  // touched.
  fs::create_directories(cfg.folder() / "keys.txt.tmp");  // the temporary name is taken
  set_keys(id("play"), {{key::F5, 0}});
  EXPECT_FALSE(keys::save_keys_txt());
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), "undo F3\n");
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F5, 0}}));
}

}  // namespace
