// The real App refusing files on the first hour's routes: File > Open (and a dropped project)
// of a file that does not open says why and asks nothing, the song untouched; the Import tab's
// own Import of a refused song says so on the status line; a Save As that fails leaves the next
// save's folder where it was.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/pages/import_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace app::file_refusals_test {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

// The project writer's text of the song as the store holds it now.
std::string project_text_now() {
  return lib::with_song([](const Song* s) {
    return s ? lib::song_json(*s, lib::ui_state(), lib::import_record()) : std::string();
  });
}

bool asks_to_save(Driver& d) {
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.text.starts_with("Save the changes to")) return true;
  return false;
}

// Picks `path` in the open file window: Ctrl+L, the whole path typed over the one shown, Enter.
void pick_in_file_window(Driver& d, const fs::path& path) {
  d.key(SDLK_l, KMOD_LCTRL);
  d.frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type(path.string());
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(3);
}

// A file that cannot be opened, picked with File > Open or dropped while the song has unsaved
// changes: the status line names it and says why, no question is asked, and the song, its
// history and its unsaved state are as they were.
TEST(FileRefusals, AFileThatDoesNotOpenIsRefusedBeforeTheSaveQuestion) {
  TempConfig cfg;
  struct File {
    const char* name;
    std::string bytes;
    const char* says;  // the refusal's words after the path
  } files[] = {
      {"empty.morvane", "", "the file is empty, where a Morvane project holds its song as text"},
      {"notes.morvane", "hello, this is not a song\n", "it is not a Morvane project"},
      {"other.morvane", "{\"greeting\": \"hello\"}", "it is not a Morvane project"},
  };
  for (const File& f : files) {
    const fs::path path = cfg.root() / f.name;
    std::ofstream(path, std::ios::binary) << f.bytes;
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (dropped ? " dropped" : " from File > Open"));
      Driver d;
      d.frames(2);
      lib::edit_song("Rename", [](Song& s) { s.export_.title = "Work in hand"; });
      d.frame();
      ASSERT_TRUE(lib::has_unsaved_changes());
      const std::string before = project_text_now();
      const std::vector<std::string> steps = testing::history();
      if (dropped) {
        d.drop(path.string());
      } else {
        ASSERT_TRUE(d.click("File"));
        ASSERT_TRUE(d.click("Open"));
        d.frames(2);
        EXPECT_FALSE(asks_to_save(d)) << "nothing is asked before a file is picked";
        ASSERT_NE(d.app().files.file_window, nullptr);
        pick_in_file_window(d, path);
        ASSERT_EQ(d.app().files.file_window, nullptr) << "the pick closes the window";
        ASSERT_TRUE(d.frames_until_song_read());
      }
      d.frames(2);
      EXPECT_FALSE(asks_to_save(d)) << "a file that does not open asks nothing";
      EXPECT_FALSE(d.app().files.pending_request);
      ASSERT_TRUE(d.app().status.has(StatusCode::F06));
      const std::string text = d.app().status.message()->text;
      EXPECT_TRUE(text.starts_with(path.string() + ": " + f.says)) << text;
      EXPECT_TRUE(project_text_now() == before) << "the song is untouched";
      EXPECT_EQ(testing::history(), steps);
      EXPECT_TRUE(lib::has_unsaved_changes());
      EXPECT_EQ(d.app().files.song_path, std::nullopt);
    }
  }
}

// The Import tab's own Import on a song the import refuses (the file cut short since it was
// picked): the status line says so with the file's path, as the App's other import route does.
TEST(FileRefusals, TheImportTabsImportOfARefusedSongShowsTheStatusLine) {
  const fs::path fixture = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(fixture, "a GoatTracker song");
  TempConfig cfg;
  const fs::path song = cfg.root() / "song.sng";
  fs::copy_file(fixture, song);
  Driver d;
  d.frames(2);
  d.drop(song.string());
  d.frames(2);
  const pages::PendingImport* waiting = testing::waiting_import(d);
  ASSERT_TRUE(waiting && waiting->info) << "the tab shows the song";
  ASSERT_FALSE(d.app().status.has(StatusCode::F06));
  const std::vector<std::string> steps = testing::history();
  // Cut short after it was picked.
  std::string bytes;
  {
    std::ifstream in(song, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(song, std::ios::binary | std::ios::trunc) << bytes.substr(0, 500);
  std::optional<ImRect> import;
  for (const auto& [label, r] : d.app().files.import_page->controls)
    if (label == "Import") import = r;
  ASSERT_TRUE(import);
  d.click_at(*import);
  d.frames(2);
  EXPECT_EQ(testing::history(), steps) << "nothing came in";
  ASSERT_TRUE(d.app().status.has(StatusCode::F06)) << "the refusal on the status line";
  const std::string text = d.app().status.message()->text;
  EXPECT_TRUE(text.starts_with(song.string() + ": the song file has changed since it was chosen")) << text;
}

// Save As to a place it cannot write (a folder stands where the file would go): F07, and the
// next save's folder stays the one before; a Save As that writes makes its folder the next one.
TEST(FileRefusals, AFailedSaveAsLeavesTheNextSaveFolderAsItWas) {
  TempConfig cfg;
  const fs::path kept = cfg.root() / "kept", blocked = cfg.root() / "blocked", good = cfg.root() / "good";
  for (const fs::path& p : {kept, blocked, good}) fs::create_directories(p);
  fs::create_directories(blocked / "tune.morvane");  // a folder where the file would go
  Driver d;
  d.frames(2);
  d.app().settings.save_dir = kept;
  d.app().save_as(blocked / "tune.morvane");
  d.frame();
  ASSERT_TRUE(d.app().status.has(StatusCode::F07));
  EXPECT_EQ(d.app().settings.save_dir, kept) << "a failed save is no save folder";
  EXPECT_EQ(d.app().files.song_path, std::nullopt);
  d.app().save_as(good / "tune.morvane");
  d.frame();
  EXPECT_FALSE(d.app().status.has(StatusCode::F07));
  EXPECT_TRUE(fs::is_regular_file(good / "tune.morvane"));
  EXPECT_EQ(d.app().settings.save_dir, good);
  EXPECT_EQ(d.app().files.song_path, good / "tune.morvane");
}

}  // namespace
}  // namespace app::file_refusals_test
