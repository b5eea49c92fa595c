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
#include <vector>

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

// The first voice track's row in the timeline, as drawn.
ImRect first_voice_row(const timeline::TimelineState& s) {
  const std::vector<float> offsets = timeline::drawn_row_offsets(s);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  for (std::size_t i = 0; i < s.rows.size() && i + 1 < offsets.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == 0)
      return ImRect(s.timeline_rect.Min.x, top + offsets[i], s.timeline_rect.Max.x, top + offsets[i + 1]);
  return {};
}

// A text painted whole inside `box`.
bool painted_whole_in(const Driver& d, const char* text, const ImRect& box) {
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (r->a.y >= box.Min.y - 0.5f && r->b.y <= box.Max.y + 0.5f && r->a.x >= box.Min.x &&
        r->b.x <= box.Max.x)
      return true;
  return false;
}

// How many voice headers have their R, M, S and L buttons, laid out at the row height drawn, or
// `less` points shorter.
int voices_with_buttons(const timeline::TimelineState& s, float less = 0) {
  deckwork::ClipLane lane = s.lane;
  if (s.drawn_row_height > 0) lane.row_height = s.drawn_row_height;
  lane.row_height -= less;
  const auto buttons = lane.button_rects(s.timeline_rect, s.lane_rows);
  int n = 0;
  for (std::size_t i = 0; i < s.rows.size() && i < buttons.size(); ++i)
    n += s.rows[i].kind == 1 && buttons[i] && buttons[i]->m.GetArea() > 0;
  return n;
}

// The reviewer's short windows at 150 % and 200 % text, two taller ones, and the short ones at
// 100 %: the middle panel under the timeline keeps the room of its 140 points at the text size,
// or half the body when the two parts cannot both have theirs, and the Instrument page shows its
// list. The timeline gives up room first: its rows shrink, down to where the voice headers keep
// their buttons while that leaves the panel 140 points, else to their least, and then the rows
// under its first voice track, never its ruler or that track. At 100 % text the timeline keeps
// all three voice tracks and the panel its 140 points.
TEST_F(ShortWindowBody, TheTimelineGivesUpItsRowsBeforeThePageGivesUpItsRoom) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  struct Size {
    ImVec2 window;
    float text;
    bool buttons;  // the three voice headers keep their buttons
  };
  for (const Size& c :
       {Size{{1280, 720}, 1.5f, false}, Size{{1000, 700}, 1.5f, false}, Size{{1280, 720}, 2.0f, false},
        Size{{1000, 700}, 2.0f, false}, Size{{1280, 800}, 1.5f, true}, Size{{1600, 1000}, 2.0f, true},
        Size{{1920, 1440}, 1.0f, true}, Size{{1280, 720}, 1.0f, true}, Size{{1000, 700}, 1.0f, true}}) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
                 std::to_string(int(c.text * 100)) + " %");
    Driver d(std::nullopt, c.window);
    lib::new_song(*song);
    d.frames(2);
    deckwork::set_ui_scale(c.text);
    d.app().tabs.left_tab = kTabInstrument;
    d.frames(4);
    const timeline::TimelineState& s = *d.app().timeline;
    const ImRect timeline = s.timeline_rect;
    const ImRect page = d.app().tabs.side_rects[0];
    const float body = page.Max.y - timeline.Min.y, panel = page.Max.y - timeline.Max.y;
    ASSERT_GT(timeline.GetHeight(), 0) << "the timeline is laid out";
    // The panel has the room of its 140 points at the text size, or half the body; less only
    // while the voice rows are as short as their buttons let them be.
    if (panel < std::min(deckwork::scaled(140), body / 2) - 1) {
      EXPECT_TRUE(c.buttons) << "panel " << panel << " of the body's " << body;
      EXPECT_LT(voices_with_buttons(s, 1), 3)
          << "rows " << s.drawn_row_height << " keep their buttons 1 shorter";
    }
    EXPECT_GE(panel, 140 - 1) << "the panel keeps its 140 points";
    // The page shows the first instrument's row of its list, whole.
    EXPECT_TRUE(painted_whole_in(d, "BD+Bass", page)) << "page " << page.Min.y << " to " << page.Max.y;
    // The timeline keeps its ruler and its first voice track whole above the scroll bar.
    const ImRect v1 = first_voice_row(s);
    ASSERT_GT(v1.GetHeight(), 0);
    EXPECT_GE(v1.GetHeight(), deckwork::scaled(12) - 0.5f);
    EXPECT_LE(v1.Max.y, timeline.Max.y - s.lane.scrollbar_height + 0.5f) << "V1 whole in the timeline";
    EXPECT_GE(timeline.GetHeight(), 140 - 1) << "the timeline keeps its 140 points";
    if (c.buttons) {
      EXPECT_EQ(voices_with_buttons(s), 3) << "rows " << s.drawn_row_height;
    }
    if (c.text == 1.0f) {
      const float rows = timeline::drawn_row_offsets(s).back();
      EXPECT_LE(s.lane.strip_height + s.lane.ruler_height + rows + s.lane.scrollbar_height,
                timeline.GetHeight() + 0.5f)
          << "every row of the three voices on screen";
    }
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::short_window_body_test
