// The New song dialog, the About window (its About and License pages) and the bend-room
// warning drawn by the real App in a real window under the X display, each shot to a picture in
// a picture folder of the test program's own under TMPDIR (new_song.png, new_song_one_call.png, about.png, about_license.png, rec_room.png) for a person to
// look at.
#include "app/app_testing.h"
#include "app/shot_app_testing.h"

#include "app/windows/new_song_dialog.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DialogsScreenshot, NewSongAboutAndTheBendRoomWarning) {
  testing::ShotApp app("Morvane - dialogs", ImVec2(1500, 950), 3);
  ASSERT_TRUE(app.error().empty()) << app.error();
  auto frames = [&](int n) { app.frames(n); };
  app->windows.new_song_dialog = new_song_dialog_defaults();
  app->windows.new_song_dialog->bpm = 120;
  frames(6);
  EXPECT_TRUE(app.shoot("new_song"));
  app->windows.new_song_dialog->bpm = 300;
  app->windows.new_song_dialog->resolution = 2;
  app->windows.new_song_dialog->multispeed = false;
  frames(6);
  EXPECT_TRUE(app.shoot("new_song_one_call"));
  app->windows.new_song_dialog.reset();
  app->windows.about_open = true;
  app->windows.about_page = 0;
  frames(6);
  EXPECT_TRUE(app.shoot("about"));
  app->windows.about_page = 1;
  frames(6);
  EXPECT_TRUE(app.shoot("about_license"));
  app->windows.about_open = false;
  app->windows.bend_room = 1;
  frames(6);
  EXPECT_TRUE(app.shoot("rec_room"));
  app->windows.bend_room.reset();
  frames(1);
}

}  // namespace
}  // namespace app
