// The Export window's Choose... in the real App: the file window opens over the Export window,
// which stays; a folder picked there comes back into the Save as row and the export is written
// into it; Escape in the file window closes only the file window; and the main window takes
// clicks again once both are gone.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/pages/export_window.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace app {
namespace export_choose_in_app {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempFolder;

// File > Export... on the Audio page, the mix alone as FLAC, writing into `folder`.
pages::ExportWindow* open_audio_export(Driver& d, const fs::path& folder) {
  d.app().settings.save_dir = folder;
  d.app().settings.export_kind = 1;
  d.frame();
  if (!d.click("File")) return nullptr;
  d.frame();
  if (!d.click("Export...")) return nullptr;
  d.frames(2);
  pages::ExportWindow* w = d.app().files.export_window.get();
  if (w) {  // the mix alone: one file
    w->audio.flac = true;
    w->audio.mix = true;
    w->audio.voices = 0;
    w->audio.instruments = 0;
    w->audio.noise_file = false;
  }
  d.frames(2);
  return w;
}

// Choose... of the Save as row: the file window titled "Export to" is drawn, and the Export
// window under it is still drawn too.
void press_choose(Driver& d, pages::ExportWindow& w) {
  d.click_at(w.drawn.choose_button);
  d.frames(2);
  ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opened";
  ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
  d.frames(2);
  EXPECT_TRUE(d.find("Export to")) << "the file window is drawn";
  ASSERT_NE(d.app().files.export_window, nullptr) << "the Export window stays under it";
  EXPECT_FALSE(w.drawn.status_line.empty()) << "and is drawn";
}

// The main window takes a click: the File menu opens and closes again.
void expect_file_menu_opens(Driver& d) {
  d.frames(2);
  ASSERT_EQ(d.app().windows.menu.open, -1);
  ASSERT_TRUE(d.click("File"));
  d.frames(2);
  EXPECT_NE(d.app().windows.menu.open, -1) << "the File menu opened";
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

TEST(ExportChoose, APickedFolderComesBackAndTheExportIsWrittenThere) {
  TempFolder start("morvane_export_choose_"), picked("morvane_export_choose_");
  ASSERT_FALSE(start.path.empty());
  ASSERT_FALSE(picked.path.empty());
  Driver d;
  pages::ExportWindow* w = open_audio_export(d, start.path);
  ASSERT_NE(w, nullptr) << "the Export window opened";
  ASSERT_NO_FATAL_FAILURE(press_choose(d, *w));
  // A whole path typed in the location field (Ctrl+L) takes the window to its folder.
  d.key(SDLK_l, KMOD_LCTRL);
  d.frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type((picked.path / "tune.flac").string());
  d.frame();
  d.key(SDLK_RETURN);
  ASSERT_TRUE(d.frames_until([&] {
    return d.app().files.file_window && browser::same_path(d.app().files.file_window->folder, picked.path) &&
           !d.app().files.file_window->listing_rx;
  })) << (d.app().files.file_window
              ? d.app().files.file_window->folder.string() + " / " + d.app().files.file_window->name
              : "closed");
  d.frames(2);
  ASSERT_TRUE(d.click("Choose")) << "the file window's accept button";
  ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }));
  ASSERT_NE(d.app().files.export_window, nullptr) << "the Export window is still open";
  EXPECT_TRUE(browser::same_path(w->folder, picked.path)) << w->folder;
  EXPECT_EQ(w->name, "tune");
  d.frames(2);
  EXPECT_EQ(w->drawn.status_line, "Writes tune.flac");

  d.click_at(w->drawn.export_button);
  ASSERT_TRUE(d.frames_until([&] { return d.app().files.export_window == nullptr; }, 60000)) << "written";
  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(picked.path)) written.push_back(e.path());
  ASSERT_EQ(written, std::vector<fs::path>{picked.path / "tune.flac"});
  EXPECT_TRUE(fs::is_empty(start.path)) << "nothing in the folder it opened on";
  if (morvane_testing::have_tool("flac")) {
    int st = 0;
    const std::string said = morvane_testing::run_command("flac -t '" + written[0].string() + "' 2>&1", &st);
    EXPECT_EQ(st, 0) << said;
  }
  EXPECT_TRUE(browser::same_path(*d.app().settings.save_dir, picked.path)) << "the next export's folder";
  expect_file_menu_opens(d);
}

TEST(ExportChoose, EscapeInTheFileWindowClosesItAloneAndTheNextClosesTheExportWindow) {
  TempFolder start("morvane_export_choose_");
  ASSERT_FALSE(start.path.empty());
  Driver d;
  pages::ExportWindow* w = open_audio_export(d, start.path);
  ASSERT_NE(w, nullptr) << "the Export window opened";
  ASSERT_NO_FATAL_FAILURE(press_choose(d, *w));
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().files.file_window, nullptr) << "the file window closed";
  ASSERT_NE(d.app().files.export_window, nullptr) << "the Export window stays";
  EXPECT_TRUE(browser::same_path(w->folder, start.path)) << "its folder unchanged";
  EXPECT_FALSE(w->drawn.status_line.empty()) << "and drawn";
  // Choose... works again.
  ASSERT_NO_FATAL_FAILURE(press_choose(d, *w));
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_NE(d.app().files.export_window, nullptr);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().files.export_window, nullptr) << "the second Escape closes the Export window";
  expect_file_menu_opens(d);
}

}  // namespace export_choose_in_app
}  // namespace app
