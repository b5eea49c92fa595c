// The Tracker view in a short window at large text, on the real App with the default song: the
// page under the Tracker gives up room before the Tracker falls under a few rows, so that its
// row labels, its cursor and a typed note still show, beside the table column narrowed to let a
// voice column fit.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace app::tracker_small_window_test {
namespace {

using app::testing::Driver;

class TrackerSmallWindow : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

// The Tracker's row label of tick `t`, as a tracker prints it: four hex digits and a colon.
std::string row_label(uint32_t t) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X:", t);
  return b;
}

// How many whole rows the Tracker's rectangle holds under its head and header row.
int rows_shown(const tracker::Geometry& g) { return int(std::floor((g.area.Max.y - g.yr) / g.rh + 1e-3f)); }

TEST_F(TrackerSmallWindow, AShortWindowAtLargeTextKeepsAFewRowsOfTheTracker) {
  const struct {
    ImVec2 window;
    float text;
  } cases[] = {{{800, 600}, 2.0f}, {{1280, 720}, 2.0f}, {{800, 600}, 1.5f}, {{1000, 600}, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
                 std::to_string(int(c.text * 100)) + " %");
    Driver d(std::nullopt, c.window);
    d.frames(2);
    deckwork::set_ui_scale(c.text);
    d.app().tabs.view = EditorMode::Tracker;
    d.frames(4);
    ASSERT_TRUE(d.app().tracker);
    const tracker::Geometry g = d.app().tracker->geo;
    EXPECT_GE(rows_shown(g), 3) << "the Tracker from " << g.area.Min.y << " to " << g.area.Max.y;
    // The tab strip, where it still shows, lies under the Tracker, not over its rows.
    for (const deckwork::PaintRecord* r : d.find_all("Clip editor")) EXPECT_GE(r->a.y, g.area.Max.y);

    // The cursor's row is drawn with its label, and a note typed there goes in.
    d.app().tracker->cursor = {0, 0, 0};
    d.app().transport.playhead = 0;
    d.frames(2);
    const tracker::Geometry at = d.app().tracker->geo;
    const float cy = at.yf + float(0 - at.focus[0]) * at.rh;
    EXPECT_GE(cy, at.yr + at.rh / 2) << "the cursor row under the header";
    EXPECT_LE(cy, at.area.Max.y) << "the cursor row inside the Tracker";
    bool label = false;
    for (const deckwork::PaintRecord* r : d.find_all(row_label(0)))
      label = label || (r->a.y >= at.yr - 0.5f && r->b.y <= at.area.Max.y + 0.5f && r->a.x >= at.left &&
                        r->b.x <= at.area.Max.x + 0.5f);
    EXPECT_TRUE(label) << "row 0's label drawn in a voice column of the Tracker";
    // The cursor's note cell shows whole.
    const float note_x = at.x0 + 9 * at.ch + 6;
    EXPECT_GE(note_x, at.left);
    EXPECT_LE(note_x + 3 * at.ch, at.area.Max.x) << "the cursor's note cell inside the Tracker";
    const std::size_t steps = testing::history().size();
    d.key(SDLK_z);
    d.frames(2);
    ASSERT_EQ(testing::history().size(), steps + 1) << "one step";
    EXPECT_EQ(testing::history().back(), "Enter note");
    d.key(SDLK_z, KMOD_LCTRL);  // the next case's song is the default one again
    d.frames(2);
  }
}

}  // namespace
}  // namespace app::tracker_small_window_test
