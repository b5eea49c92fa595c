// The main window at small sizes down to its least (700 x 420): every voice track of the
// timeline reaches the screen, the rows shrinking and the middle panel giving up its room first.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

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
    EXPECT_GE(s.drawn_row_height, 12.0f) << "the rows keep at least 12 points";
    const auto off = timeline::drawn_row_offsets(s);
    const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
    int rows = 0;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
      if (s.rows[i].kind != 1) continue;
      ++rows;
      EXPECT_LE(top + off[i + 1], std::min(s.timeline_rect.Max.y, size.y)) << "V" << s.rows[i].id + 1;
    }
    EXPECT_EQ(rows, 3);
    // Where the rows have room for their switches, each voice's M is drawn on the screen.
    if (s.drawn_row_height >= 42) {
      int shown = 0;
      for (const deckwork::PaintRecord* r : d.find_all("M"))
        if (r->a.x < s.timeline_rect.Min.x + s.lane.header_width && r->a.y >= s.timeline_rect.Min.y &&
            r->b.y <= std::min(s.timeline_rect.Max.y, size.y))
          ++shown;
      EXPECT_EQ(shown, 3) << "the three voices' M switches";
    }
  }
}

// At the least window the rows are shrunk: a clip dragged from V1 onto V3's row lands there,
// the drop judged on the rows as drawn.
TEST(SmallWindow, AClipDraggedOntoAShrunkRowLandsOnIt) {
  Driver d(std::nullopt, ImVec2(700, 420));
  d.frames(3);
  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_LT(s.drawn_row_height, s.lane.row_height) << "the rows are shrunk to the room";
  const auto off = timeline::drawn_row_offsets(s);
  const float left = s.timeline_rect.Min.x + s.lane.header_width;
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  auto row_mid = [&](std::size_t voice) {
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i].kind == 1 && s.rows[i].id == voice) return top + (off[i] + off[i + 1]) / 2;
    return 0.0f;
  };
  const auto before = lib::with_song([](const Song* x) { return x->arrangement; });
  ASSERT_FALSE(before[0].empty());
  ImRect clip;
  for (const auto& c : s.shown_clips)
    if (c.key == app::clip_ref(0, 0)) clip = s.lane.clip_rect(off, ImVec2(left, top), c);
  ASSERT_GT(clip.GetWidth(), 8.0f);
  const ImVec2 from = clip.GetCenter(), to(from.x, row_mid(2));
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int k = 1; k <= 4; ++k) {
    d.move(ImVec2(from.x + (to.x - from.x) * float(k) / 4, from.y + (to.y - from.y) * float(k) / 4));
    d.frame();
  }
  d.button(false, to);
  d.frames(2);
  const auto after = lib::with_song([](const Song* x) { return x->arrangement; });
  EXPECT_EQ(after[0].size() + 1, before[0].size()) << "the clip left V1";
  EXPECT_EQ(after[2].size(), before[2].size() + 1) << "and landed on V3";
}

}  // namespace
}  // namespace app::small_window_test
