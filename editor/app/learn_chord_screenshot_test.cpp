// Learn chord in a real window under the X display: the Arp lane's Learn chord pressed with
// xdotool, a chord held on the computer keys writes the lane; shot to learn-chord.png, and the
// arpeggio list with its once-played steps dim to learn-chord-list.png, for a person to look at.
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

// Input goes through the X server with xdotool, so its effect comes some frames later. Each wait
// therefore runs frames up to a bound and then falls through, and the check after it is what fails
// on a timeout. Slot 5 of an instrument's lanes is the arpeggio slot here.
TEST(LearnChordScreenshot, AChordHeldOnTheKeysWritesTheArpLane) {
  if (const auto unmet = testing::ShellApp::unmet()) GTEST_SKIP() << *unmet;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // Declared before the app, so it is destroyed after it and its scope spans the window's whole
  // life.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Learn chord", ImVec2(1260, 980));
  ASSERT_TRUE(app.error().empty()) << app.error();
  // Instrument 1 plays a named arpeggio whose first two steps play once.
  lib::edit_song("Instruments", [](Song& s) {
    while (s.names.size() < 2) s.add_instrument();
    s.names = {"Lead", "Bass"};
  });
  // Has to come before the next edit, which finds the lane to fill through instrument 1's slot 5.
  lib::new_arpeggio(1);
  lib::edit_song("Arpeggio", [](Song& s) {
    Lane& l = s.lanes[s.instr_lanes[1][5]];
    l.data = {0, 12, 0, 4, 7};
    // The bounds are step indices: 0 and 12 play once, then steps 2 to 4 (0, 4, 7) go round.
    l.start = 0, l.repeat = 2, l.end = 4, l.speed = 0x10;
    l.name = "rise";
  });
  // The chord is learned on instrument 0, so "rise" on instrument 1 stays as it is for the list
  // shot at the end.
  open_instrument_page(app.app(), 0);
  app.frames(6);
  const auto ids = window_testing::windows_named("Morvane - Learn chord");
  ASSERT_FALSE(ids.empty());
  const std::string win = std::to_string(ids.front());
  // Looks the part up anew at each call and returns a copy of its rectangle, or none when no part
  // has that name.
  auto lanes_part = [&](std::string_view name) {
    for (const auto& [n, r] : app->instrument_page->lanes.rects)
      if (n == name) return std::optional<ImRect>(r);
    return std::optional<ImRect>();
  };
  // Only sends the click, at whole points within the window; the caller must run frames afterwards
  // for the app to act on it.
  auto click = [&](const ImRect& r) {
    const ImVec2 at = r.GetCenter();
    (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(at.x)) + " " +
                                std::to_string(int(at.y)) + " click 1");
  };
  ASSERT_TRUE(lanes_part("tab Arp"));
  click(*lanes_part("tab Arp"));
  for (int i = 0; i < 60 && app->instrument_page->lanes.open_slot != 5; ++i) app.frames(1);
  app.frames(3);
  ASSERT_TRUE(lanes_part("learn chord")) << "the Arp lane's speed row carries Learn chord";
  click(*lanes_part("learn chord"));
  for (int i = 0; i < 60 && app->instrument_page->lanes.learn.state == instrument::ChordLearn::Off; ++i) app.frames(1);
  ASSERT_NE(app->instrument_page->lanes.learn.state, instrument::ChordLearn::Off);
  // Lane number 0 counts as no lane and gives an empty list, so the wait below goes on until a
  // lane is written.
  auto steps = [] {
    return lib::with_song([](const Song* s) {
      const Lane& l = s->lanes[s->instr_lanes[0][5]];
      return s->instr_lanes[0][5] == 0 ? std::vector<uint8_t>{} : l.data;
    });
  };
  // Keys go down one by one with frames between them and stay down until after the picture, so the
  // three notes sound as one chord.
  for (const char* k : {"z", "c", "b"}) {
    (void)window_testing::shell(std::string("xdotool keydown --window ") + win + " " + k);
    app.frames(4);
  }
  for (int i = 0; i < 120 && steps() != std::vector<uint8_t>{0, 4, 7}; ++i) app.frames(1);
  EXPECT_EQ(steps(), (std::vector<uint8_t>{0, 4, 7})) << "C, E, G held write 0 +4 +7";
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "learn-chord.png"));
  for (const char* k : {"z", "c", "b"}) (void)window_testing::shell(std::string("xdotool keyup --window ") + win + " " + k);
  // The undo label is checked only once the keys are up, since the chord ends with their release.
  for (int i = 0; i < 120 && lib::history_labels().first.back() != "Learn chord"; ++i) app.frames(1);
  EXPECT_EQ(lib::history_labels().first.back(), "Learn chord");
  click(*lanes_part("learn chord"));
  app.frames(4);
  // The list of arpeggios: "rise" with its first two steps dim.
  std::optional<ImRect> picker;
  for (const auto& [n, r] : app->instrument_page->pickers.rects)
    if (n == "arp picker") picker = r;
  ASSERT_TRUE(picker);
  click(*picker);
  bool open = false;
  // Cells named "arp cell" are present only once the list is open, so finding one ends the wait.
  for (int i = 0; i < 60 && !open; ++i) {
    app.frames(1);
    for (const auto& [name, r] : app->instrument_page->pickers.rects) open = open || name.starts_with("arp cell");
  }
  ASSERT_TRUE(open);
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "learn-chord-list.png"));
}

}  // namespace
}  // namespace app
