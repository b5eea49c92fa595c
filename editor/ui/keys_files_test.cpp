// Load keys and Save keys on real files in a config folder of the test's own.
#include "ui/keys_files.h"

#include "sidcore/base/not_files_testing.h"

#include "ui/config_folder_testing.h"
#include "ui/key_capture.h"
#include "ui/keys.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include <gtest/gtest.h>

namespace {

using keys::KeyChord;
namespace key = keys::key;
namespace fs = std::filesystem;
using ui_testing::read_file;
using ui_testing::write_file;

// The result is dereferenced unchecked, so the id must be one the action table holds.
keys::Action id(std::string_view s) { return keys::action_def_by_id(s)->action; }

class KeysFiles : public lib_testing::StoreTest {
 protected:
  ui_testing::ConfigFolder cfg;
  app::Status status;
  // The base class sets up its store first. The key bindings and the keyboard layout are shared by
  // the whole process, so both are reset before a test reads them.
  void SetUp() override {
    StoreTest::SetUp();
    keys::reset_store();
    keycaps::clear_layout();
    start("song");
    fs::create_directories(cfg.base() / "files");
  }
  void TearDown() override {
    keys::reset_store();
    StoreTest::TearDown();
  }
  fs::path file(std::string_view name) { return cfg.base() / "files" / name; }
};

TEST_F(KeysFiles, SaveAndLoadASidkeysFileRoundTrip) {
  // One change of each kind, a chord, a note section and a mouse key, so that the text compared
  // below covers all three.
  keys::add_action_key(id("play"), {key::F5, 0});
  keys::set_notes_off(1);
  keys::set_mouse_binding(7, {true, true, false});
  const std::string body = keys::write_keys_text();
  const app::SavedKeys saved = app::save_keys_file(file("mine"), status);
  EXPECT_TRUE(saved.written);
  EXPECT_EQ(saved.path, file("mine.sidkeys")) << "the extension is added";
  EXPECT_EQ(saved.save_dir, cfg.base() / "files");
  EXPECT_EQ(read_file(saved.path), "Morvane keys\n" + body);
  EXPECT_FALSE(fs::exists(file("mine.sidkeys.tmp")));

  // Back to the shipped keys, so that the match with body further down can only come from the file
  // and not from what was still in memory.
  keys::reset_store();
  status.set(app::StatusCode::F09, "an old failure");
  const auto skipped = app::load_keys_file(saved.path, status);
  EXPECT_TRUE(skipped.empty());
  EXPECT_FALSE(status) << "a file taken clears a standing F09";
  EXPECT_EQ(keys::write_keys_text(), body);
  EXPECT_EQ(lib::history_labels().first.back(), "Load keys mine.sidkeys");
  EXPECT_EQ(read_file(cfg.folder() / "keys.txt"), body) << "keys.txt holds the body alone";
  // Loading it again changes nothing and makes no step.
  const std::size_t steps = lib::history_labels().first.size();
  app::load_keys_file(saved.path, status);
  EXPECT_EQ(lib::history_labels().first.size(), steps);
}

TEST_F(KeysFiles, AFileWithBadLinesLoadsWhatItCanAndSkipsTheRestQuietly) {
  status.set(app::StatusCode::F09, "an old failure");
  write_file(file("odd.sidkeys"),
             "Morvane keys\nplay F5 Ctrl+ F6\nbanana F1\ncopy Ctrl+Q\nmouse tl_zoom\nundo F3\n");
  // The four skipped entries are the word "Ctrl+" in the play line and the banana, copy and mouse
  // lines. The good words around "Ctrl+" still count, and they replace what play held before: F5
  // and F6 are its whole list afterwards.
  const auto skipped = app::load_keys_file(file("odd.sidkeys"), status);
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F5, 0}, {key::F6, 0}}));
  EXPECT_EQ(keys::bound_keys(id("undo")), (std::vector<KeyChord>{{key::F3, 0}}));
  // Copy keeps its fixed Ctrl+C, since the file's Ctrl+Q for it was skipped.
  EXPECT_EQ(keys::fixed_chord_of(*keys::action_def_by_id("copy")), (KeyChord{key::C, keys::kCtrl}));
  EXPECT_EQ(skipped.size(), 4u);
  EXPECT_FALSE(status) << "the file loaded: no F09, and the standing one goes";
}

TEST_F(KeysFiles, RefusalsSayThePathAndWhyAndChangeNothing) {
  write_file(file("plain.sidkeys"), "play F5\n");
  // The header and the play line are good here and the bad bytes come last. The whole text is
  // checked before anything is installed, so not even F5 gets through.
  write_file(file("binary.sidkeys"), "Morvane keys\nplay F5\n\xff\xfe");
  struct Case {
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {file("plain.sidkeys"), "it is not a Morvane keys file: its first line is not \"Morvane keys\""},
      {file("binary.sidkeys"), "it is not UTF-8 text"},
      {file("absent.sidkeys"), "No such file or directory"},
  };
  // Copied into a vector because the loop below adds one more case for each kind of thing that is
  // not a file.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A folder, a FIFO or a device named as a keys file is named so, never read.
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const fs::path p = file(std::string("odd") + std::to_string(int(k)) + ".sidkeys");
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    all.push_back({p, morvane_testing::not_a_file_reason(k)});
  }
  for (const Case& c : all) {
    // Cleared on each round, so the F09 checked next has to come from this load and not from the
    // case before.
    status.clear();
    app::load_keys_file(c.path, status);
    ASSERT_TRUE(status.has(app::StatusCode::F09)) << c.path;
    EXPECT_EQ(status.message()->text, c.path.string() + ": " + c.reason);
    // Keys that are all as shipped write an empty text, so "" means that no binding changed.
    EXPECT_EQ(keys::write_keys_text(), "");
  }
  // The single label was there before the first load, so none of the refusals made a history step.
  EXPECT_EQ(lib::history_labels().first.size(), 1u);
}

TEST_F(KeysFiles, ASaveThatCannotWriteSaysF10) {
  fs::create_directories(file("taken.sidkeys.tmp"));  // the temporary name is a folder
  const app::SavedKeys s = app::save_keys_file(file("taken.sidkeys"), status);
  EXPECT_FALSE(s.written);
  ASSERT_TRUE(status.has(app::StatusCode::F10));
  // Just the path and the colon are compared, because the reason after them is worded by the store
  // library.
  EXPECT_TRUE(status.message()->text.starts_with(file("taken.sidkeys").string() + ": "));
  fs::remove_all(file("taken.sidkeys.tmp"));
  app::save_keys_file(file("taken.sidkeys"), status);
  EXPECT_FALSE(status) << "a save that works clears F10";
  // The parent folder is missing, so save_dir stays empty whatever becomes of the write.
  const app::SavedKeys gone = app::save_keys_file(cfg.base() / "nowhere" / "k.sidkeys", status);
  EXPECT_FALSE(gone.save_dir) << "a folder that does not exist is not remembered";
}

}  // namespace
