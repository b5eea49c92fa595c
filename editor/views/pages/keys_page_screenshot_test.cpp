// The Keys page in a real window under the X display, shot to a picture (keys_page.png in the
// test program's picture folder under TMPDIR): a row listening, a key added, a section switched off, a mouse collision.
#include "keys_page.h"
#include "sidcore/base/temp_dir.h"

#include "ui/config_folder_testing.h"

#include "sidcore/store/lib_testing.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
  const auto taken = deckwork::testing::shoot_window(1600, 1000, morvane_testing::picture_path("keys_page_root.png"),
                                                     morvane_testing::picture_path("keys_page.png"));
  ASSERT_TRUE(taken) << taken.error();
  const deckwork::Image& shot = *taken;
  // The listening row's amber outline reaches the screen: its top edge, where the screen holds
  // it (a window wider than the screen stands partly off it, and reads 0 there).
  const KeysRowLayout* loop = st.row_of("loop");
  ASSERT_TRUE(loop);
  bool lit = false;
  for (int y = int(loop->row.Min.y); y <= int(loop->row.Min.y) + 1; ++y)
    for (int x = std::max(0, int(loop->row.Min.x)); x < std::min(shot.width, int(loop->row.Max.x)); ++x) {
      const uint8_t* p = &shot.rgba[(std::size_t(y) * std::size_t(shot.width) + std::size_t(x)) * 4];
      lit = lit || (p[0] > 200 && p[0] > p[2] + 60);
    }
  EXPECT_TRUE(lit) << "the listening row is lit amber";
  keys::reset_store();
}

}  // namespace
}  // namespace pages
