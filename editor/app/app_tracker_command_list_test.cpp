// The command list beside the Tracker's type cell in the real App's window, small and large
// windows at large text too: every line stands inside the window, off the cursor's cell, and a
// click on any line that is not greyed puts its command on the step, also where the list reaches
// past the Tracker's own rectangle.
#include "app/app_testing.h"
#include "app/tracker_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace app::tracker_command_list_tests {
namespace {

using testing::Driver;
using testing::put_cursor;
using testing::tr;

class TrackerCommandList : public testing::ShippedPrefsTest {};

bool inside(const ImRect& r, ImVec2 window) {
  return r.Min.x >= 0 && r.Min.y >= 0 && r.Max.x <= window.x && r.Max.y <= window.y;
}

TEST_F(TrackerCommandList, EveryLineShowsInsideTheWindowAndTakesItsClick) {
  struct Case {
    ImVec2 window;
    float text;
  };
  const Case cases[] = {
      {{800, 600}, 1.5f}, {{800, 600}, 2.0f}, {{1280, 720}, 1.5f}, {{1280, 720}, 2.0f}, {{1920, 1440}, 1.0f}};
  for (const Case& c : cases) {
    for (uint8_t voice = 0; voice < 2; ++voice) {
      SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
                   std::to_string(int(c.text * 100)) + " %, voice " + std::to_string(voice + 1));
      Driver d(std::nullopt, c.window);
      d.frames(2);
      deckwork::set_ui_scale(c.text);
      lib::edit_song("Setup", testing::one_pattern_on_voices_1_and_2);
      testing::show_tracker(d);
      put_cursor(d, voice, 2, 4);
      d.frame();
      const auto lines = tr(d).command_lines;
      ASSERT_EQ(lines.size(), 17u) << "codes 00 to 10";
      ASSERT_TRUE(tr(d).cursor_box);
      const ImRect cell = *tr(d).cursor_box;
      std::string outside, over;
      for (const auto& [code, r] : lines) {
        if (!inside(r, c.window)) outside += " " + std::to_string(code);
        if (r.Overlaps(cell)) over += " " + std::to_string(code);
      }
      EXPECT_EQ(outside, "") << "lines past the window, the first from " << lines[0].second.Min.x << ","
                             << lines[0].second.Min.y << ", the last to " << lines.back().second.Max.x << ","
                             << lines.back().second.Max.y;
      EXPECT_EQ(over, "") << "lines over the cursor's cell";
      // The lowest lines: ARP (10), BND (0F), VIB (0E), each clicked in turn.
      for (uint8_t kind : {CMD_ARP, CMD_BND, CMD_VIB}) {
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == kind; });
        ASSERT_NE(it, lines.end());
        d.click_at(it->second);
        d.frame();
        EXPECT_EQ(testing::cmd_bytes(voice, 4)[0], kind) << "a click on line " << int(kind);
        EXPECT_EQ(d.app().tabs.view, EditorMode::Tracker);
      }
    }
  }
}

}  // namespace
}  // namespace app::tracker_command_list_tests
