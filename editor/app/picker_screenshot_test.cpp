// The arpeggio picker's list open from the LANES panel's strip on the instrument page, drawn by the real App in a real
// window under the X display, the button pressed with xdotool; shot to picker.png in the test
// program's picture folder (under TMPDIR) for a person to look at.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "views/instrument/instrument_page.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PickerScreenshot, TheArpeggioListOpenBesideItsButton) {
  if (const auto unmet = testing::ShellApp::unmet()) GTEST_SKIP() << *unmet;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Pickers", ImVec2(1260, 980));
  ASSERT_TRUE(app.error().empty()) << app.error();
  // Three named arpeggios on instruments 0 to 2; instrument 3 plays the first.
  lib::edit_song("Instruments", [](Song& s) {
    while (s.names.size() < 4) s.add_instrument();
    s.names = {"Lead", "Bass", "Chords", "Echo"};
  });
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> arps = {
      {"major", {0, 4, 7}}, {"minor", {0, 3, 7}}, {"", {0, 12, 7, 3, 0xF4}}};
  for (uint8_t i = 0; i < 3; ++i) {
    lib::new_arpeggio(i);
    lib::edit_song("Arpeggio", [&](Song& s) {
      Lane& l = s.lanes[s.instr_lanes[i][5]];
      l.data = arps[i].second;
      l.start = 0, l.repeat = 0, l.end = uint8_t(l.data.size() - 1), l.speed = 0x10;
      l.name = arps[i].first;
    });
  }
  // Instrument 1 on a triangle, 2 on a sawtooth program.
  lib::edit_song("Programs", [](Song& s) {
    for (uint8_t& b : s.lanes[s.instr_lanes[1][1]].data) b = (b & 0x0F) | 0x10;
    for (uint8_t& b : s.lanes[s.instr_lanes[2][1]].data) b = (b & 0x0F) | 0x20;
  });
  lib::pick_arpeggio(3, lib::with_song([](const Song* s) { return s->instr_lanes[0][5]; }));
  open_instrument_page(app.app(), 3);
  app.frames(6);
  const auto ids = window_testing::windows_named("Morvane - Pickers");
  ASSERT_FALSE(ids.empty());
  const std::string win = std::to_string(ids.front());
  // The LANES panel's tab of a slot clicked: its strip carries the slot's picker.
  auto open_tab = [&](const std::string& name) {
    std::optional<ImRect> tab;
    for (const auto& [n, r] : app->instrument_page->lanes.rects)
      if (n == "tab " + name) tab = r;
    if (!tab) return false;
    const ImVec2 at = tab->GetCenter();
    (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(at.x)) + " " +
                                std::to_string(int(at.y)) + " click 1");
    for (int i = 0; i < 60 && app->instrument_page->lanes.open_slot != (name == "Arp" ? 5 : 1); ++i) app.frames(1);
    app.frames(3);
    return true;
  };
  ASSERT_TRUE(open_tab("Arp"));
  ImRect button;
  for (const auto& [name, r] : app->instrument_page->pickers.rects)
    if (name == "arp picker") button = r;
  ASSERT_GT(button.GetWidth(), 0) << "the arpeggio picker is drawn in the Arp tab's strip";
  const ImVec2 c = button.GetCenter();
  (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(c.x)) + " " +
                              std::to_string(int(c.y)) + " click 1");
  bool open = false;
  for (int i = 0; i < 60 && !open; ++i) {
    app.frames(1);
    for (const auto& [name, r] : app->instrument_page->pickers.rects) open = open || name.starts_with("arp cell");
  }
  ASSERT_TRUE(open) << "the click opens the list";
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "picker.png"));
  for (const uint8_t view : {1, 2}) {
    app->settings.arp_view = view;
    app.frames(3);
    EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / ("picker-view" + std::to_string(view) + ".png")));
  }
  app->settings.arp_view = 0;
  // Escape closes the list; the waveform picker's list opens the same way.
  (void)window_testing::shell("xdotool key --window " + win + " Escape");
  auto part = [&](std::string_view name) {
    for (const auto& [n, r] : app->instrument_page->pickers.rects)
      if (n == name) return std::optional<ImRect>(r);
    return std::optional<ImRect>();
  };
  for (int i = 0; i < 60 && part("arp cell 0"); ++i) app.frames(1);
  EXPECT_FALSE(part("arp cell 0")) << "Escape closes the list";
  ASSERT_TRUE(open_tab("Waveform"));
  ASSERT_TRUE(part("wave picker")) << "the Waveform tab's strip carries the waveform picker";
  const ImVec2 w = part("wave picker")->GetCenter();
  (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(w.x)) + " " +
                              std::to_string(int(w.y)));
  app.frames(3);
  (void)window_testing::shell("xdotool click --window " + win + " 1");
  for (int i = 0; i < 60 && !part("wave cell 0"); ++i) app.frames(1);
  ASSERT_TRUE(part("wave cell 0")) << "the click opens the waveform programs";
  app.frames(3);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "picker-wave.png"));
}

}  // namespace
}  // namespace app
