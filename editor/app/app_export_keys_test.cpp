// The Export window in front of the song on the real App: while it is open every key goes to it
// alone (Ctrl+A, Delete and Backspace leave the song's clips and the history alone, Space does
// not start the transport, a note key gates no voice), its Save as field still takes typed text
// and Escape still closes it; with Choose...'s file window over it, that window has the keys.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/pages/export_window.h"

#include "sidcore/engine/callback.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::expect_song_keys_ignored;
using testing::history;
using testing::song_now;
using testing::TempFolder;

TEST(AppExportKeys, EveryKeyGoesToTheExportWindowAloneAndItsFieldStillTakesText) {
  TempFolder folder("morvane_export_keys_");
  ASSERT_FALSE(folder.path.empty());
  Driver d;
  d.app().settings.save_dir = folder.path;
  d.frames(2);
  ASSERT_GE(song_now().arrangement[0].size() + song_now().arrangement[1].size(), 1u)
      << "the start song has clips";
  // The timeline has the keys, then File > Export... opens the window over it.
  d.click_at(d.app().timeline->timeline_rect.GetCenter());
  ASSERT_TRUE(d.click("File"));
  d.frame();
  ASSERT_TRUE(d.click("Export..."));
  d.frames(2);
  pages::ExportWindow* w = d.app().files.export_window.get();
  ASSERT_NE(w, nullptr) << "the Export window opened";
  const Song before = song_now();

  expect_song_keys_ignored(d, true);
  ASSERT_EQ(d.app().files.export_window.get(), w) << "still open";

  // The Save as field takes what is typed, Ctrl+A and Backspace included; the song does not.
  d.click_at(w->drawn.name_field);
  d.key(SDLK_a, KMOD_LCTRL);
  d.type("take ones");
  d.frame();
  d.key(SDLK_BACKSPACE);
  d.frames(2);
  EXPECT_EQ(w->name, "take one");
  EXPECT_EQ(song_now().arrangement, before.arrangement);
  // A press on the window's Save as label, left of the field, ends the typing; the name stays.
  d.click_at(ImVec2(w->drawn.name_field.Min.x - 12, w->drawn.name_field.GetCenter().y));
  d.frames(2);
  EXPECT_EQ(w->name, "take one");

  // Choose...'s file window over it has the keys then: Escape closes it alone.
  d.click_at(w->drawn.choose_button);
  d.frames(2);
  ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opened";
  ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
  d.frames(2);
  expect_song_keys_ignored(d);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().files.file_window, nullptr) << "the file window closed";
  ASSERT_EQ(d.app().files.export_window.get(), w) << "the Export window stays";
  expect_song_keys_ignored(d);

  // Escape closes the Export window; then the same keys reach the timeline again.
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().files.export_window, nullptr) << "closed";
  EXPECT_EQ(song_now().arrangement, before.arrangement);
  testing::expect_timeline_keys_delete_clips(d);
}

}  // namespace
}  // namespace app
