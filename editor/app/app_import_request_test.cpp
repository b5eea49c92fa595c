// An import that arrives as a song request (the Import page's Open) on the real App: the song
// comes in as the Import tab's Import brings it, with the record of where it came from, the
// file's name as the song's, one "Load" step and no file path; behind the unsaved-changes
// question when the open song has changes. A song picked in the file window waits on the tab.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/pages/import_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/republish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A song file saved again between the pick and Import (another tracker writing it): what comes in
// is the file as it is at Import, and the report's "not changed since" holds for those bytes; where
// the new file is not the song the tab showed (another song, cut short, or now another format),
// nothing comes in and the tab shows the file anew and says why; a second Import brings it in.
TEST(ImportByRequest, AFileSavedAgainAfterThePickComesInAsItIsAtImport) {
  const fs::path fixtures = fs::path(MORVANE_FIXTURES);
  const fs::path first = fixtures / "goattracker/consultant.sng";
  const fs::path other = fixtures / "goattracker/everlasting.sng";
  const fs::path midi = fixtures / "midi/waltz-3-4.mid";
  MORVANE_NEED_FIXTURE_PATH(first, "a GoatTracker song");
  MORVANE_NEED_FIXTURE_PATH(other, "another GoatTracker song");
  MORVANE_NEED_FIXTURE_PATH(midi, "a MIDI file");
  auto bytes_of = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A GoatTracker song's name: the 32 bytes after its four-byte mark, padded with zeros.
  auto gt_title = [](const std::string& b) {
    std::string t = b.substr(4, 32);
    t = t.substr(0, t.find('\0'));
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  struct Case {
    const char* what;
    std::string saved;   // the file's bytes at Import
    bool refused;        // the first Import brings in nothing and the tab shows the file anew
    const char*
        format;  // what comes in at last (the second Import where the first was refused); none: nothing
    std::string shown;  // a line the tab shows of the new file after a refusal
    std::string title;  // the export's title of what came in; empty: not checked
  };
  const std::string consultant = bytes_of(first), everlasting = bytes_of(other);
  ASSERT_NE(gt_title(consultant), gt_title(everlasting));
  // The copyright field (the third 32 bytes of text) is not on the tab: a new one still imports.
  std::string recopyrighted = consultant;
  const std::string released = "2027 Saved Again";
  recopyrighted.replace(68, 32, released + std::string(32 - released.size(), '\0'));
  const Case cases[] = {
      {"saved again unchanged", consultant, false, "GoatTracker", "", gt_title(consultant)},
      {"saved again with another copyright line", recopyrighted, false, "GoatTracker", "",
       gt_title(consultant)},
      {"saved again as another song", everlasting, true, "GoatTracker", "Title: " + gt_title(everlasting),
       gt_title(everlasting)},
      {"cut short", consultant.substr(0, 500), true, nullptr, "", ""},
      {"now a MIDI file", bytes_of(midi), true, "MIDI", "A MIDI song.", ""},
  };
  const fs::path dir = morvane_testing::make_temp_dir("morvane-import-saved-");
  ASSERT_FALSE(dir.empty());
  const fs::path path = dir / "song.sng";
  const auto picked_at =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - std::chrono::hours(2);
  const auto saved_at = picked_at + std::chrono::minutes(10);
  const std::string saved_text = pages::format_import_time(fs::file_time_type::clock::to_sys(saved_at));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << consultant;
    fs::last_write_time(path, picked_at);
    Driver d;
    as_at_start();
    d.frame();
    d.drop(path.string());
    d.frames(2);
    ASSERT_TRUE(d.app().files.import_page && d.app().files.import_page->pending);
    // The lines the Import tab drew in the last frame.
    auto shows = [&](const std::string& text) {
      const std::vector<std::string>& lines = d.app().files.import_page->lines;
      return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    ASSERT_TRUE(shows("Title: " + gt_title(consultant)));
    const std::vector<std::string> before = testing::history();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.saved;
    fs::last_write_time(path, saved_at);
    auto press_import = [&] {
      std::optional<ImRect> import;
      for (const auto& [label, r] : d.app().files.import_page->controls)
        if (label == "Import") import = r;
      ASSERT_TRUE(import);
      d.click_at(*import);
      d.frames(2);
    };
    press_import();
    if (c.refused) {
      EXPECT_EQ(testing::history(), before) << "nothing came in";
      EXPECT_FALSE(lib::import_record());
      ASSERT_TRUE(d.app().files.import_page->pending) << "the file still waits on the tab";
      EXPECT_TRUE(
          shows("The import was refused: the song file has changed since it was chosen" +
                std::string(d.app().files.import_page->pending->info
                                ? "; the page shows it as it is now: check the choices and press Import again"
                                : "")));
      if (!c.format) continue;
      // The tab shows the file as it is now; a second Import brings it in with the choices shown.
      EXPECT_TRUE(shows(c.shown));
      EXPECT_FALSE(shows("Title: " + gt_title(consultant)));
      press_import();
    }
    const std::optional<Record> rec = lib::import_record();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->format, c.format);
    if (!c.title.empty()) {
      const std::optional<ExportSettings> ex = lib::export_settings();
      ASSERT_TRUE(ex);
      EXPECT_EQ(ex->title, c.title) << "the song the file holds at Import";
      if (c.saved == recopyrighted) {
        EXPECT_EQ(ex->released, released) << "the bytes at Import came in";
      }
    }
    // The record holds the time of the bytes that came in, and the report says they are the file's.
    EXPECT_EQ(lib::import_record()->file_changed, saved_text);
    d.frames(2);
    EXPECT_TRUE(shows("The song has not changed since."));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A MIDI file saved again at another tempo between the pick and Import: the tab showed the old
// tempo, so nothing comes in; the tab shows the new tempo, and a second Import brings it in.
TEST(ImportByRequest, AMidiFileSavedAgainAtAnotherTempoIsShownAnewBeforeItComesIn) {
  const fs::path midi = fs::path(MORVANE_FIXTURES) / "midi/waltz-3-4.mid";
  MORVANE_NEED_FIXTURE_PATH(midi, "a MIDI file");
  std::ifstream in(midi, std::ios::binary);
  const std::string picked(std::istreambuf_iterator<char>(in), {});
  // Its one tempo (a set-tempo event: FF 51 03 and three bytes of microseconds a quarter note)
  // from 600000 (100 BPM) to 500000 (120 BPM).
  const size_t tempo = picked.find("\xFF\x51\x03");
  ASSERT_NE(tempo, std::string::npos);
  ASSERT_EQ(picked.find("\xFF\x51\x03", tempo + 1), std::string::npos) << "one tempo";
  std::string saved = picked;
  saved.replace(tempo + 3, 3, "\x07\xA1\x20");
  const fs::path dir = morvane_testing::make_temp_dir("morvane-import-tempo-");
  ASSERT_FALSE(dir.empty());
  const fs::path path = dir / "waltz.mid";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << picked;
  Driver d;
  as_at_start();
  d.frame();
  d.drop(path.string());
  d.frames(2);
  ASSERT_TRUE(d.app().files.import_page && d.app().files.import_page->pending);
  auto shows_bpm = [&](const std::string& bpm) {
    for (const std::string& l : d.app().files.import_page->lines)
      if (l.find(" part") != std::string::npos && l.find("at " + bpm + " BPM in 3/4.") != std::string::npos)
        return true;
    return false;
  };
  auto press_import = [&] {
    std::optional<ImRect> import;
    for (const auto& [label, r] : d.app().files.import_page->controls)
      if (label == "Import") import = r;
    ASSERT_TRUE(import);
    d.click_at(*import);
    d.frames(2);
  };
  ASSERT_TRUE(shows_bpm("100.00"));
  const std::vector<std::string> before = testing::history();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << saved;
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::minutes(1));
  press_import();
  EXPECT_EQ(testing::history(), before) << "nothing came in";
  EXPECT_FALSE(lib::import_record());
  EXPECT_TRUE(shows_bpm("120.00")) << "the tab shows the file as it is now";
  press_import();
  ASSERT_TRUE(lib::import_record());
  EXPECT_EQ(lib::import_record()->format, "MIDI");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace import_request_test
}  // namespace app
