// An import that arrives as a song request (the Import page's Open) on the real App: the song
// comes in as the Import tab's Import brings it, with the record of where it came from, the
// file's name as the song's, one "Load" step and no file path; behind the unsaved-changes
// question when the open song has changes. A song picked in the file window waits on the tab.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/pages/import_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/republish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace app {
namespace import_request_test {

namespace fs = std::filesystem;
using testing::Driver;

struct Case {
  const char* file;
  const char* format;  // the name the record and the Import tab give the format
  const char* stem;    // the file's name without its extension
};

// A fresh program's start: no import record, no song name left by an earlier test's import.
void as_at_start() {
  lib::IMPORT_RECORD.put(std::nullopt);
  lib::PUBLISHED.song_name.reset();
}

const Case kCases[] = {
    {"goattracker/consultant.sng", "GoatTracker", "consultant"},
    {"sf2/Driver_11_Test_-_Tie_Notes.sf2", "SID Factory II", "Driver_11_Test_-_Tie_Notes"},
    {"midi/BWV_775.mid", "MIDI", "BWV_775"},
};

// What the imported song must carry, whichever way the import was asked for.
void expect_imported(Driver& d, const fs::path& path, const Case& c) {
  EXPECT_EQ(testing::history(), std::vector<std::string>{"Load"});
  EXPECT_FALSE(d.app().files.song_path) << "an imported song has no file of its own";
  EXPECT_EQ(lib::song_file_stem(), c.stem) << "the song is named after the imported file";
  const std::optional<Record> rec = lib::import_record();
  ASSERT_TRUE(rec) << "the song remembers where it came from";
  EXPECT_EQ(rec->file, path.string());
  EXPECT_EQ(rec->format, c.format);
  EXPECT_EQ(rec->subtune, 0u);
  EXPECT_FALSE(rec->imported.empty()) << "the moment of the import";
  ASSERT_TRUE(d.app().files.import_page);
  EXPECT_FALSE(d.app().files.import_page->pending) << "nothing waits on the Import tab any more";
}

TEST(ImportByRequest, TheSongComesInAsTheImportTabsImportBringsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const fs::path path = fs::path(MORVANE_FIXTURES) / c.file;
    MORVANE_NEED_FIXTURE_PATH(path, "an import fixture");
    Driver d;
    as_at_start();
    d.frame();
    d.drop(path.string());
    const pages::PendingImport* waiting = testing::waiting_import(d);
    ASSERT_TRUE(waiting && waiting->info);
    const std::string title = waiting->info->title;
    d.app().requests.song = SongRequest::OpenImport;
    d.frames(2);
    expect_imported(d, path, c);
    if (std::string(c.format) == "GoatTracker") {
      // The song's name and author from the file, as a PSID header holds them.
      const std::optional<ExportSettings> ex = lib::export_settings();
      ASSERT_TRUE(ex);
      EXPECT_FALSE(title.empty());
      EXPECT_EQ(ex->title, title.substr(0, 31));
    }
    d.frames(2);
    EXPECT_EQ(d.find("Choose a song..."), nullptr) << "the Import tab shows the import's report";
  }
}

TEST(ImportByRequest, WithUnsavedChangesItWaitsForTheQuestion) {
  const Case& c = kCases[0];
  const fs::path path = fs::path(MORVANE_FIXTURES) / c.file;
  MORVANE_NEED_FIXTURE_PATH(path, "a GoatTracker song");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Don't save" : "Cancel");
    Driver d;
    as_at_start();
    d.frame();
    lib::edit_song("Move clip", [](Song& s) { s.arrangement[0][0].start += 16; });
    ASSERT_TRUE(lib::has_unsaved_changes());
    d.drop(path.string());
    d.app().requests.song = SongRequest::OpenImport;
    d.frames(2);
    ASSERT_TRUE(d.app().files.pending_request) << "the question comes first";
    EXPECT_NE(d.find("The song has changes that are not saved. The import replaces it."), nullptr);
    EXPECT_EQ(testing::history().back(), "Move clip") << "nothing replaced yet";
    ASSERT_TRUE(d.click(replace ? "Don't save" : "Cancel"));
    d.frames(2);
    EXPECT_FALSE(d.app().files.pending_request);
    if (replace) {
      expect_imported(d, path, c);
    } else {
      EXPECT_EQ(testing::history().back(), "Move clip") << "Cancel keeps the song";
      EXPECT_FALSE(lib::import_record());
      d.frames(3);
      EXPECT_FALSE(d.app().files.pending_request) << "the import does not ask again by itself";
    }
  }
}

// A song picked in the Import file window, from the Tracker view: the file waits on the Import
// tab in front, in the DAW view, and nothing is imported before Import is pressed. Once imported
// the song has no file, so Save As offers a new name.
TEST(ImportByRequest, ASongPickedInTheFileWindowWaitsOnTheImportTabUntilImport) {
  const Case& c = kCases[0];
  const fs::path path = fs::path(MORVANE_FIXTURES) / c.file;
  MORVANE_NEED_FIXTURE_PATH(path, "a GoatTracker song");
  Driver d;
  as_at_start();
  d.frames(2);
  ASSERT_TRUE(d.click("Tracker"));
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  const std::vector<std::string> before = testing::history();
  d.app().requests.open_file_window(FileRequest::Import);
  d.frame();
  ASSERT_NE(d.app().files.file_window, nullptr);
  ASSERT_EQ(d.app().files.file_window_for.kind, FileRequest::Import);
  // Ctrl+L, the fixture's folder typed over the path shown, Enter; then the song and Choose.
  d.key(SDLK_l, KMOD_LCTRL);
  d.frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type(path.parent_path().string());
  d.frame();
  d.key(SDLK_RETURN);
  ASSERT_TRUE(d.frames_until([&] { return d.find(path.filename().string()) != nullptr; }));
  ASSERT_TRUE(d.click(path.filename().string()));
  ASSERT_TRUE(d.click("Choose"));
  ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }));
  d.frames(2);
  EXPECT_EQ(d.app().tabs.view, EditorMode::Daw) << "the Import tab is shown in the DAW view";
  EXPECT_EQ(d.app().tabs.left_tab, kTabImport);
  ASSERT_TRUE(d.app().files.import_page && d.app().files.import_page->pending);
  EXPECT_EQ(d.app().files.import_page->pending->path, path);
  EXPECT_EQ(testing::history(), before) << "nothing imported before Import";
  EXPECT_FALSE(lib::import_record());
  std::optional<ImRect> import;
  for (const auto& [label, r] : d.app().files.import_page->controls)
    if (label == "Import") import = r;
  ASSERT_TRUE(import);
  d.click_at(*import);
  d.frames(2);
  expect_imported(d, path, c);
  d.key(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
  d.frame();
  ASSERT_NE(d.app().files.file_window, nullptr);
  EXPECT_EQ(d.app().files.file_window_for.kind, FileRequest::SaveAs);
  EXPECT_EQ(d.app().files.file_window->name, "untitled.morvane") << "a song without a file of its own";
}

}  // namespace import_request_test
}  // namespace app
