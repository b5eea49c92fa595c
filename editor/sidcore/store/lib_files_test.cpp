/*
 * Drives opening and saving through the store's public calls, on real files in a temporary folder,
 * on text handed over directly and on the built-in song. The store is shared state, so a test puts
 * a known song in with start, acts, then reads back the song name, the undo labels and the unsaved
 * flag. Refusals are checked twice: for the exact sentence, and for the open song being left as it
 * was. The last test needs no store and checks file name cleaning alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sidcore/base/temp_dir.h"
#include "sidcore/files/default_song.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"
#include "sidcore/store/recover_testing.h"

namespace {

namespace fs = std::filesystem;
using lib_testing::current_name;
using recover_testing::small_project;

using recover_testing::slurp;

class FilesTest : public lib_testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // An empty path means no folder was made. The fatal check then makes GoogleTest skip the test
    // body, so no test writes relative to an empty dir.
    dir = morvane_testing::make_temp_dir("morvane-files-");
    ASSERT_FALSE(dir.empty());
  }
  // Undoes SetUp in reverse: the folder goes first, then the base fixture's state.
  void TearDown() override {
    fs::remove_all(dir);
    StoreTest::TearDown();
  }
  fs::path dir;
};

TEST_F(FilesTest, TheProgramStartsOnTheDefaultSongWithOneStepOpen) {
  lib::start_with_default_song();
  EXPECT_EQ(lib::history_labels().first, std::vector<std::string>{"Open"});
  EXPECT_FALSE(lib::has_unsaved_changes());
  // Copies the song out, so the checks run after with_song has returned.
  Song s = lib::with_song([](const Song* x) { return *x; });
  EXPECT_EQ(s.names.size(), 1u);
  EXPECT_EQ(s.loop_b, 16u);
  // The fill table for origin holds only 0 to 3, so 5 cannot have come from fill_old_settings.
  EXPECT_EQ(s.params.origin, 5);
  EXPECT_EQ(s.pool.size(), 3u);
  EXPECT_NE(s.params.adsr_sf2, 0);  // filled as an older file's is
  EXPECT_EQ(s.params.arp_first, 1);
}

TEST_F(FilesTest, RefusedVersionsChangeNothing) {
  struct Case {
    uint32_t version;
    const char* sentence;
  };
  // 0 and 5 lie just outside the accepted range of 1 to 4. Each round starts afresh, so the second
  // refusal is not judged on what the first left.
  for (const Case& c :
       {Case{0, "project file version 0 predates this build and has no migration (known: [1, 2, "
                "3, 4])"},
        Case{5, "project file version 5 was written by a newer build (this one knows up to 4) -- "
                "it is refused rather than half-read"}}) {
    SCOPED_TRACE(c.version);
    start("kept");
    lib::edit_song("Rename", [](Song& s) { s.names[0] = "unsaved"; });
    auto r = lib::load_song_text(small_project("new", c.version), "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.sentence);
    EXPECT_EQ(current_name(), "unsaved");
    EXPECT_TRUE(lib::has_unsaved_changes());
    // The two steps are the one start made and Rename; an install would have left a single Load
    // step.
    EXPECT_EQ(lib::history_labels().first.size(), 2u);
  }
}

TEST_F(FilesTest, AFailedOpenChangesNothing) {
  start("kept");
  // load_song_text publishes the new name only once the text has been accepted, so this stem must
  // outlive the failures below.
  lib::PUBLISHED.song_name.put("old stem");
  fs::path bad = dir / "broken.morvane";
  std::ofstream(bad) << "{\"version\": 4, \"params\": ";
  auto r = lib::load_project_file(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the project is cut short at line 1");
  EXPECT_EQ(current_name(), "kept");
  EXPECT_EQ(lib::song_file_stem(), "old stem");
  auto missing = lib::load_project_file(dir / "missing.morvane");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  fs::path latin1 = dir / "latin1.morvane";
  // In UTF-8 the byte E9 opens a three-byte sequence and a quote cannot continue it, so the text
  // is refused before any JSON is parsed.
  std::ofstream(latin1) << "{\"names\": [\"\xe9\"]}";
  EXPECT_EQ(lib::load_project_file(latin1).error(),
            "the file is not text: a Morvane project holds its song as UTF-8 text");
  // Said in the musician's terms, never in the text reader's ("EOF while parsing a value").
  const std::pair<const char*, const char*> texts[] = {
      {"", "the project is cut short at line 1"},
      {"{\"version\": 4,\n\"params\": [1,\n", "the project is cut short at line 3"},
      {"{\"version\": 4,\n  x", "the project is damaged at line 2, column 3"},
      {"{\"names\": [\"\xe9\"]}", "the file is not text: a Morvane project holds its song as UTF-8 text"},
  };
  for (const auto& [text, says] : texts) {
    auto r2 = lib::load_song_text(text, "t");
    ASSERT_FALSE(r2) << text;
    EXPECT_EQ(r2.error(), says) << text;
  }
  EXPECT_EQ(current_name(), "kept");
}

TEST_F(FilesTest, OpeningInstallsWithOneLoadStepAndTheFileStem) {
  start("old");
  fs::path p = dir / "My Song";  // no extension: the whole name is the stem
  std::ofstream(p) << small_project("opened");
  ASSERT_TRUE(lib::load_project_file(p));
  EXPECT_EQ(current_name(), "opened");
  // Opening replaces the history: the step from start is gone and undo cannot lead back to the old
  // song.
  EXPECT_EQ(lib::history_labels().first, std::vector<std::string>{"Load"});
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_EQ(lib::song_file_stem(), "My Song");
}

TEST_F(FilesTest, OlderFilesGetTheirOriginAndSettingsFilled) {
  struct Case {
    const char* extra;  // params added to a text without origin
    uint8_t origin;
  };
  // An absent adsr_sf2 and a written 0 are different cases, told apart by ParamsSeen. The expected
  // origins 2, 1 and 3 are entries 0, 1 and 2 of the ORIGIN table.
  for (const Case& c : {Case{"", 2}, Case{",\"adsr_sf2\":0", 1}, Case{",\"adsr_sf2\":3", 3}}) {
    SCOPED_TRACE(c.extra);
    std::string text =
        "{\"version\":2,\"params\":{\"volume\":15,\"filter\":0,\"speed\":6,\"barlength\":4,"
        "\"filter_voice\":0,\"tunestart\":0,\"tunelength\":1,\"tunerestart\":0,\"constant\":0" +
        std::string(c.extra) +
        "},\"instruments\":[],\"pool\":[],\"cmds\":[],\"arrangement\":[[],[],[]]}";
    ASSERT_TRUE(lib::load_song_text(text, "old")) << text;
    Params p = *lib::song_transport_params();
    EXPECT_EQ(p.origin, c.origin);
    // The text has no filter_law; it becomes 1 only because origin was also 0.
    EXPECT_EQ(p.filter_law, 1);
  }
}

TEST_F(FilesTest, SaveWritesThroughATemporaryNameAndMarksSaved) {
  start("tune");
  lib::set_ui_state(Json{{"voice_mute", Json::array({true, false, false})}});
  lib::edit_song("Rename", [](Song& s) { s.names[0] = "saved tune"; });
  fs::path p = dir / "song.morvane";
  // The target already exists, so the save has to replace a file, not just create one.
  std::ofstream(p) << "the previous file";
  ASSERT_TRUE(lib::save_song(p));
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_FALSE(fs::exists(dir / "song.morvane.tmp"));
  // Open it again: the song and its ui value come back unchanged, and so does the text once an
  // open has filled what this build's own files leave at 0.
  start("other");
  ASSERT_TRUE(lib::load_project_file(p));
  EXPECT_EQ(current_name(), "saved tune");
  EXPECT_EQ(lib::ui_state(), (Json{{"voice_mute", Json::array({true, false, false})}}));
  ASSERT_TRUE(lib::save_song(p));
  std::string text = slurp(p);
  ASSERT_TRUE(lib::load_project_file(p));
  ASSERT_TRUE(lib::save_song(p));
  EXPECT_EQ(slurp(p), text);
}

TEST_F(FilesTest, AFailedSaveKeepsTheSongUnsaved) {
  // Must come before start, while the store still holds no song.
  EXPECT_EQ(lib::save_song(dir / "x.morvane").error(), "no song loaded");
  start("tune");
  lib::edit_song("Rename", [](Song& s) { s.names[0] = "x"; });
  auto r = lib::save_song(dir / "no-folder" / "x.morvane");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
  EXPECT_TRUE(lib::has_unsaved_changes());
  // The same edit then saves to a folder that exists, and only this success clears the unsaved
  // flag.
  EXPECT_TRUE(lib::save_song(dir / "x.morvane"));
  EXPECT_FALSE(lib::has_unsaved_changes());
}

TEST_F(FilesTest, InstrumentAndKeysFilesGetTheirExtensions) {
  start("tune");
  auto all = lib::instruments_to_save(std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  auto ins = lib::save_instruments(dir / "lead", all);
  ASSERT_TRUE(ins);
  EXPECT_EQ(*ins, dir / "lead.sidins");
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(slurp(*ins).rfind("{\n  \"sidins\": 2,\n", 0), 0u);
  // A name that already has an extension keeps it, even a foreign one.
  EXPECT_EQ(*lib::save_instruments(dir / "lead.txt", all), dir / "lead.txt");
  EXPECT_EQ(lib::save_instruments(dir / "none", {}).error(), "there is no instrument to save");
  EXPECT_FALSE(fs::exists(dir / "none.sidins"));

  auto keys = lib::save_keys(dir / "mine", "[keys]\nplay Space\n");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, dir / "mine.sidkeys");
  // The saved file gains a heading line in front of the text passed in.
  EXPECT_EQ(slurp(*keys), "Morvane keys\n[keys]\nplay Space\n");
  EXPECT_FALSE(fs::exists(dir / "mine.sidkeys.tmp"));
}

TEST_F(FilesTest, InstrumentsToSaveReadThePreAuditionSong) {
  start("tune");
  // An audition changes the song being heard, yet the instrument to save must still carry the name
  // from before it.
  lib::audition_song([](Song& s) { s.names[0] = "auditioned"; });
  auto one = lib::instruments_to_save(std::size_t{0});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "tune");
  // An index past the last instrument gives an empty list, which save_instruments refuses.
  EXPECT_TRUE(lib::instruments_to_save(std::size_t{5}).empty());
}

TEST(ExportFileStem, TrimsAndReplacesAsAFileNameNeeds) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Outer spaces go first, then trailing dots, with no second pass: "tune .." keeps its inner
  // space as "tune ". Tab and line break become underscores instead of being trimmed, while the
  // wide space U+3000 is trimmed like a plain one.
  for (const Case& c : {Case{"  My Song.. ", "My Song"}, Case{"...", ""},
                        Case{"tune ..", "tune "}, Case{"a:b?c", "a_b_c"},
                        Case{"\ttab\n", "_tab_"}, Case{"\xe3\x80\x80wide\xe3\x80\x80", "wide"},
                        Case{"", ""}}) {
    EXPECT_EQ(app::export_file_stem(c.in), c.out) << c.in;
  }
}

}  // namespace
