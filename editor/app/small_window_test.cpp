// The main window at small sizes down to its least (700 x 420): every voice track of the
// timeline reaches the screen, the rows shrinking and the middle panel giving up its room first.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

namespace app::small_window_test {
namespace {

using app::testing::Driver;

TEST(SmallWindow, EveryVoiceTrackShowsDownToTheLeastWindow) {
  for (const ImVec2 size : {ImVec2(1366, 768), ImVec2(800, 600), ImVec2(700, 420)}) {
    SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
    Driver d(std::nullopt, size);
    d.frames(3);
    const timeline::TimelineState& s = *d.app().timeline;
    ASSERT_LE(s.timeline_rect.Max.y, size.y);
    // Each voice track's row, at the height it was drawn, inside the timeline and the screen.
    deckwork::ClipLane drawn = s.lane;
    drawn.row_height = timeline::fitted_row_height(s, s.timeline_rect.GetHeight());
    EXPECT_GE(drawn.row_height, 12.0f) << "the rows keep at least 12 points";
    const auto off = drawn.row_offsets(s.lane_rows);
    const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
    int rows = 0;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
      if (s.rows[i].kind != 1) continue;
      ++rows;
      EXPECT_LE(top + off[i + 1], std::min(s.timeline_rect.Max.y, size.y)) << "V" << s.rows[i].id + 1;
    }
    EXPECT_EQ(rows, 3);
    // Where the rows have room for their switches, each voice's M is drawn on the screen.
    if (drawn.row_height >= 42) {
      int shown = 0;
      for (const deckwork::PaintRecord* r : d.find_all("M"))
        if (r->a.x < s.timeline_rect.Min.x + s.lane.header_width && r->a.y >= s.timeline_rect.Min.y &&
            r->b.y <= std::min(s.timeline_rect.Max.y, size.y))
          ++shown;
      EXPECT_EQ(shown, 3) << "the three voices' M switches";
    }
  }
}

}  // namespace
}  // namespace app::small_window_test
