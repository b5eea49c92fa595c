// The New song dialog, the About window (its About and License pages) and the bend-room
// warning drawn by the real App in a real window under the X display, each shot to a picture in
// a picture folder of the test program's own under TMPDIR (new_song.png, new_song_one_call.png, about.png, about_license.png, rec_room.png) for a person to
// look at.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "sidcore/base/temp_dir.h"

#include "app/windows/new_song_dialog.h"

#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace app {
namespace {

// The window's pixels as the X display shows them, written to `name`.png; whether something
// was drawn (not one flat colour).
bool shoot(const std::string& name, ImVec2 size) {
  const std::string root = morvane_testing::picture_path(name + "_root.png");
  const auto shot = deckwork::testing::shoot_window(int(size.x), int(size.y), root, morvane_testing::picture_path(name + ".png"));
  std::filesystem::remove(root);
  if (!shot) return false;
  for (size_t i = 4; i < shot->rgba.size(); i += 4)
    if (std::memcmp(&shot->rgba[i], &shot->rgba[0], 3) != 0) return true;
  return false;
}

TEST(DialogsScreenshot, NewSongAboutAndTheBendRoomWarning) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const ImVec2 size(1500, 950);
  testing::ShellApp app("Morvane - dialogs", size);
  ASSERT_TRUE(app.error().empty()) << app.error();
  auto frames = [&](int n) { app.frames(n); };
  frames(3);
  app->windows.new_song_dialog = new_song_dialog_defaults();
  app->windows.new_song_dialog->bpm = 120;
  frames(6);
  EXPECT_TRUE(shoot("new_song", size));
  app->windows.new_song_dialog->bpm = 300;
  app->windows.new_song_dialog->resolution = 2;
  app->windows.new_song_dialog->multispeed = false;
  frames(6);
  EXPECT_TRUE(shoot("new_song_one_call", size));
  app->windows.new_song_dialog.reset();
  app->windows.about_open = true;
  app->windows.about_page = 0;
  frames(6);
  EXPECT_TRUE(shoot("about", size));
  app->windows.about_page = 1;
  frames(6);
  EXPECT_TRUE(shoot("about_license", size));
  app->windows.about_open = false;
  app->windows.bend_room = 1;
  frames(6);
  EXPECT_TRUE(shoot("rec_room", size));
  app->windows.bend_room.reset();
  frames(1);
  if (app->windows.splash) app.host().destroy_texture(app->windows.splash);
  app->windows.splash = nullptr;
}

}  // namespace
}  // namespace app
