// The main window's body in a small window at large text, on the real App with a real song: the
// timeline gives up room before the middle panel does, the tab strip keeps its row with every
// label readable, and the page keeps room above the band along the foot.
#include "app/app_testing.h"
#include "app/fixture_song_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/view_state.h"
#include "ui/status.h"

#include "views/timeline/timeline.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace app::short_window_body_test {
namespace {

using app::testing::Driver;

class ShortWindowBody : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

struct Case {
  ImVec2 window;
  float text;
  uint8_t tab;
  float wave_h;  // the output box's stored height, points
};

std::string name_of(const Case& c) {
  return std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
         std::to_string(int(c.text * 100)) + " %, tab " + std::to_string(c.tab) + ", wave " +
         std::to_string(int(c.wave_h));
}

// The sizes the reviewer's runs had: the Instrument page over the piano band, and the Import page
// over the output box, at its default height and dragged to its tallest.
const std::array kCases{
    Case{{1280, 720}, 1.5f, kTabInstrument, 88}, Case{{1000, 600}, 1.5f, kTabInstrument, 88},
    Case{{1000, 600}, 1.5f, kTabImport, 88},     Case{{1000, 600}, 2.0f, kTabImport, 88},
    Case{{1000, 600}, 1.5f, kTabImport, 400},    Case{{1000, 600}, 2.0f, kTabInstrument, 88},
};

constexpr const char* kTabLabels[] = {"Clip editor",   "Instrument", "Live clips", "Clip list",
                                      "Song settings", "Capacity",   "Export",     "Import"};

TEST_F(ShortWindowBody, TheMiddlePanelKeepsItsTabStripAndRoomForThePage) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  for (const Case& c : kCases) {
    SCOPED_TRACE(name_of(c));
    Driver d(std::nullopt, c.window);
    lib::new_song(*song);
    d.frames(2);
    deckwork::set_ui_scale(c.text);
    d.app().settings.wave_h = c.wave_h;
    d.app().tabs.left_tab = c.tab;
    d.frames(4);
    const float strip_h = deckwork::scaled(26), least = 140;
    const ImRect timeline = d.app().timeline->timeline_rect;
    const ImRect page = d.app().tabs.side_rects[0];
    const float panel_top = page.Min.y - strip_h;
    ASSERT_GT(timeline.GetHeight(), 0) << "the timeline is laid out";
    EXPECT_GE(panel_top, timeline.Max.y) << "the tab strip under the timeline";
    // Each label of the strip is painted whole inside its row.
    for (const char* label : kTabLabels) {
      SCOPED_TRACE(label);
      const deckwork::PaintRecord* r = nullptr;
      for (const deckwork::PaintRecord* p : d.find_all(label))
        if (p->a.y >= panel_top - 0.5f && p->b.y <= page.Min.y + 0.5f) r = p;
      EXPECT_TRUE(r) << "painted in the strip's row, " << panel_top << " to " << page.Min.y;
    }
    // The page has room for a row of its own at least, and the timeline keeps its voice tracks.
    EXPECT_GE(page.GetHeight(), deckwork::scaled(24)) << "page " << page.Min.y << " to " << page.Max.y;
    EXPECT_GE(timeline.GetHeight(), std::min(least, page.Max.y - panel_top))
        << "the timeline is not squeezed out";
    // The band along the foot starts at the page's foot and keeps its own room.
    const float status_top = c.window.y - std::round(status_bar_height());
    EXPECT_LE(page.Max.y, status_top) << "the page ends above the status bar";
  }
}

}  // namespace
}  // namespace app::short_window_body_test
