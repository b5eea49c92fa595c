// The Open window's preview on the real App: a song played from the window without opening it
// stops when the window closes, by Cancel, by Escape or by opening a song, so that no song but
// the open one sounds once the window is gone.
#include "app/app_testing.h"

#include "views/files/file_window.h"

#include "sidcore/engine/callback.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <filesystem>
#include <functional>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempFolder;

bool previewing() { return lib::file_preview_state().path.has_value(); }

TEST(AppFilesPreview, ASongPlayedInTheOpenWindowStopsWhenTheWindowCloses) {
  TempFolder tmp("files-preview");
  ASSERT_FALSE(tmp.path.empty());
  const fs::path folder = tmp.path / "songs";
  fs::create_directories(folder);
  // Two copies of the start song: the one heard and another to open.
  const std::string song = lib::song_json(lib::default_song(), std::nullopt, std::nullopt);
  ASSERT_TRUE(lib::write_via_tmp(folder / "heard.morvane", song));
  ASSERT_TRUE(lib::write_via_tmp(folder / "other.morvane", song));
  struct Case {
    const char* how;
    std::function<void(Driver&)> close;
    const char* opened;  // the song the App holds afterwards, if one is opened
  };
  const Case cases[] = {
      {"Cancel", [](Driver& d) { ASSERT_TRUE(d.click("Cancel")); }, nullptr},
      {"Escape", [](Driver& d) { d.key(SDLK_ESCAPE); }, nullptr},
      {"Open of the song heard", [](Driver& d) { ASSERT_TRUE(d.click("Open")); }, "heard.morvane"},
      {"a double click on another song",
       [](Driver& d) {
         const deckwork::PaintRecord* row = d.find("other.morvane");
         ASSERT_NE(row, nullptr);
         const ImVec2 at((row->a.x + row->b.x) / 2, (row->a.y + row->b.y) / 2);
         d.frames(30);
         d.click_at(at);
         d.button(true, at);
         d.frame();
         d.button(false, at);
       },
       "other.morvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Driver d;
    d.app().settings.load_dir = folder;  // where File > Open starts
    d.frames(2);
    d.key(SDLK_o, KMOD_LCTRL);
    ASSERT_TRUE(d.frames_until([&] {
      const auto& w = d.app().files.file_window;
      return w && !w->listing_rx && d.find("other.morvane");
    })) << "Ctrl+O opens the file window on the songs";
    ASSERT_TRUE(d.click("heard.morvane"));
    ASSERT_TRUE(d.frames_until([&] { return d.find("Play") != nullptr; }, 5000)) << "the preview shows Play";
    ASSERT_TRUE(d.click("Play"));
    d.frame();
    ASSERT_TRUE(previewing()) << "the window's Play plays the song";
    ASSERT_TRUE(d.find("Stop")) << "and offers Stop";
    c.close(d);
    ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }, 3000))
        << "the window closed";
    ASSERT_TRUE(d.frames_until_song_read());
    d.frames(2);
    EXPECT_FALSE(previewing()) << "the preview ends with the window: no Stop is left to end it";
    EXPECT_TRUE(d.frames_until([] { return engine::CALLBACK_REQUESTS.file_preview.load() != 1; }, 3000))
        << "the output is the open song's again";
    if (c.opened) {
      ASSERT_TRUE(d.app().files.song_path);
      EXPECT_EQ(d.app().files.song_path->filename(), c.opened);
    }
  }
}

}  // namespace
}  // namespace app
