// The Keys page in a real window under the X display, shot to a picture (keys_page.png in the
// test program's picture folder under TMPDIR): a row listening, a key added, a section switched off, a mouse collision.
#include "keys_page.h"
#include "sidcore/base/temp_dir.h"

#include "ui/config_folder_testing.h"

#include "sidcore/store/lib_testing.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace pages {
namespace {

class KeysPageScreenshot : public lib_testing::StoreTest {};

TEST_F(KeysPageScreenshot, ThePageWithAListeningRow) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  ui_testing::ConfigFolder cfg;
  start("song");
  keys::reset_store();
  keycaps::clear_layout();
  keys::add_action_key(keys::action_def_by_id("play")->action, {keys::key::K, keys::kCtrl});
  keys::set_notes_off(2);
  keys::set_mouse_binding(10, {false, false, true});
  deckwork::ShellOptions o;
  o.title = "Morvane - Keys";
  o.size = ImVec2(1600, 1000);
  o.min_size = ImVec2(480, 320);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  KeysPageState st;
  keys::ListenState listen;
  keys::start_listening(listen, keys::action_def_by_id("loop")->action);
  app::Status status;
  app::Requests requests;
  keys::MidiBindingsView midi;
  midi.controllers.push_back({"KK S49", {{0, 0, 21, keys::action_def_by_id("play")->action}}});
  for (int i = 0; i < 8; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    (*shell)->set_clear_color(theme.bg);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 1000));
    ImGui::Begin("prefs", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    KeysPageEnv env{listen, status, requests, theme, &midi, true, {}};
    draw_input_page(st, env, ImRect(ImVec2(0, 0), ImVec2(1600, 1000)));
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  const std::string root = morvane_testing::picture_path("keys_page_root.png");
  ASSERT_EQ(std::system(("import -window root png:" + root + " 2>/dev/null").c_str()), 0);
  std::ifstream in(root, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  deckwork::Image shot;
  shot.width = std::min(1600, img->width - wx);
  shot.height = std::min(1000, img->height - wy);
  ASSERT_GT(shot.width, 0);
  ASSERT_GT(shot.height, 0);
  shot.rgba.resize(std::size_t(shot.width * shot.height) * 4);
  for (int y = 0; y < shot.height; ++y)
    std::copy_n(&img->rgba[std::size_t((y + wy) * img->width + wx) * 4], shot.width * 4,
                &shot.rgba[std::size_t(y * shot.width) * 4]);
  const auto png = deckwork::encode_png(shot);
  ASSERT_TRUE(png);
  std::ofstream(morvane_testing::picture_path("keys_page.png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  // The listening row's amber reaches the screen.
  const KeysRowLayout* loop = st.row_of("loop");
  ASSERT_TRUE(loop);
  const ImVec2 c = loop->row.GetCenter();
  const uint8_t* p = &shot.rgba[std::size_t(int(c.y) * shot.width + int(loop->row.Min.x + 1)) * 4];
  EXPECT_GT(p[0], p[2] + 20) << "the listening row is lit amber";
  keys::reset_store();
}

}  // namespace
}  // namespace pages
