// The New song dialog, the About window (its About and License pages) and the bend-room
// warning drawn by the real App in a real window under the X display, each shot to a picture in
// a picture folder of the test program's own under TMPDIR (new_song.png, new_song_one_call.png, about.png, about_license.png, rec_room.png) for a person to
// look at.
#include "app/app_testing.h"
#include "sidcore/base/temp_dir.h"

#include "app/windows/new_song_dialog.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace app {
namespace {

// The shell's window as the App's host: titles ignored, textures made by the shell.
class ShellHost final : public WindowHost {
 public:
  explicit ShellHost(deckwork::Shell& s) : shell_(s) {}
  void set_title(const std::string&) override {}
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
  ImTextureID create_texture(const deckwork::Image& img, bool nearest) override {
    return shell_.create_texture(img, nearest);
  }
  void destroy_texture(ImTextureID t) override { shell_.destroy_texture(t); }

 private:
  deckwork::Shell& shell_;
};

// The window's pixels as the X display shows them, written to `name`.png.
bool shoot(const std::string& name, ImVec2 size) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  const std::string root = morvane_testing::picture_path(name + "_root.png");
  if (std::system(("import -window root png:" + root + " 2>/dev/null").c_str()) != 0) return false;
  std::ifstream in(root, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(root);
  auto img = deckwork::decode_png(bytes);
  if (!img) return false;
  deckwork::Image shot;
  shot.width = std::min(int(size.x), img->width - wx);
  shot.height = std::min(int(size.y), img->height - wy);
  shot.rgba.resize(std::size_t(shot.width * shot.height) * 4);
  for (int y = 0; y < shot.height; ++y)
    std::copy_n(&img->rgba[std::size_t((y + wy) * img->width + wx) * 4], shot.width * 4,
                &shot.rgba[std::size_t(y * shot.width) * 4]);
  const auto png = deckwork::encode_png(shot);
  if (!png) return false;
  std::ofstream(morvane_testing::picture_path(name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  // Not one flat colour: something was drawn.
  for (size_t i = 4; i < shot.rgba.size(); i += 4)
    if (std::memcmp(&shot.rgba[i], &shot.rgba[0], 3) != 0) return true;
  return false;
}

TEST(DialogsScreenshot, NewSongAboutAndTheBendRoomWarning) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const ImVec2 size(1500, 950);
  deckwork::ShellOptions o;
  o.title = "Morvane - dialogs";
  o.size = size;
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  App::Options ao;
  ao.splash = false;
  ao.start_engine = !testing::engine_started;
  if (!testing::engine_started) {
    lib::install_image_backend();
    lib::set_silent(true);
  }
  testing::engine_started = true;
  std::unique_ptr<App> app = App::create(ao);
  ShellHost host(**shell);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      (*shell)->pump_events();
      (*shell)->begin_frame();
      (*shell)->set_clear_color(deckwork::THEMES[0].theme.bg);
      app->frame((*shell)->ui(), host);
      (*shell)->force_present();
      (*shell)->end_frame();
    }
  };
  frames(3);
  app->new_song_dialog = new_song_dialog_defaults();
  app->new_song_dialog->bpm = 120;
  frames(6);
  EXPECT_TRUE(shoot("new_song", size));
  app->new_song_dialog->bpm = 300;
  app->new_song_dialog->resolution = 2;
  app->new_song_dialog->multispeed = false;
  frames(6);
  EXPECT_TRUE(shoot("new_song_one_call", size));
  app->new_song_dialog.reset();
  app->about_open = true;
  app->about_page = 0;
  frames(6);
  EXPECT_TRUE(shoot("about", size));
  app->about_page = 1;
  frames(6);
  EXPECT_TRUE(shoot("about_license", size));
  app->about_open = false;
  app->bend_room = 1;
  frames(6);
  EXPECT_TRUE(shoot("rec_room", size));
  app->bend_room.reset();
  frames(1);
  if (app->splash) host.destroy_texture(app->splash);
  app->splash = nullptr;
  app.reset();
}

}  // namespace
}  // namespace app
