// The DAW view of the real App in small windows at large text, and in 1920 x 1440 at 100 %: the
// timeline keeps its ruler and a voice track whose clip a click picks, with the other voices in
// reach of the wheel; the pages below keep their tabs, which a click switches; and the clip
// editor's piano roll keeps a few note rows with all four lane rows switched on.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"

#include "mapping/clip_ref.h"
#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include "deckwork/painter.h"
#include "deckwork/piano_roll/piano_roll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace app::small_window_daw_test {
namespace {

using testing::box;
using testing::Driver;

struct Size {
  ImVec2 window;
  float text;  // the text size, 1 for 100 %
  // Whether the clip editor has room for its bands and three note rows over the lanes' switches
  // under the timeline's ruler and first track: 800 x 600 at 200 % has not.
  bool roll_room = true;
};

std::string name_of(const Size& s) { return testing::size_name(s.window, s.text); }

const Size kSizes[] = {{{800, 600}, 1.5f},
                       {{800, 600}, 2.0f, false},
                       {{1280, 720}, 1.5f},
                       {{1280, 720}, 2.0f},
                       {{1920, 1440}, 1.0f}};

class SmallWindowDaw : public testing::ShippedPrefsTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    testing::ShippedPrefsTest::SetUp();
    deckwork::set_ui_scale(GetParam().text);
  }
};

// A placed clip's screen rectangle on the timeline, on the rows as drawn (shrunk to the room).
ImRect drawn_clip_rect(Driver& d, uint64_t key) {
  const timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 origin(s.timeline_rect.Min.x + s.lane.header_width,
                      s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  for (const auto& c : s.shown_clips)
    if (c.key == key) return s.lane.clip_rect(timeline::drawn_row_offsets(s), origin, c);
  return {};
}

// Voice 1's first clip lies on a track inside the timeline, above its scrollbar, tall enough to
// hit, and a click on it picks it.
TEST_P(SmallWindowDaw, AVoiceTracksClipLiesInTheTimelineAndAClickPicksIt) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  const timeline::TimelineState& s = *d.app().timeline;
  const ImRect c = drawn_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 4.0f) << "voice 1's clip is on the timeline";
  const ImRect lanes(
      ImVec2(s.timeline_rect.Min.x + s.lane.header_width,
             s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height),
      ImVec2(s.timeline_rect.Max.x - s.lane.side_width, s.timeline_rect.Max.y - s.lane.scrollbar_height));
  EXPECT_TRUE(lanes.Contains(ImVec2(c.Min.x + 2, c.Max.y)))
      << "the clip " << box(c) << " lies in the timeline's lanes " << box(lanes);
  EXPECT_GE(c.GetHeight(), deckwork::scaled(12) - 4 - 0.5f) << "a track of the least row height";
  d.click_at(ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y));
  d.frames(2);
  EXPECT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(0, 0)}));
}

// Under the timeline the tab strip lies inside the window and above the page, which keeps three
// rows of fields (24 points at the text size); a click on a tab shows its page.
TEST_P(SmallWindowDaw, ThePagesTabsTakeAClickAndThePageKeepsAFewRows) {
  Driver d(std::nullopt, GetParam().window);
  d.app().tabs.left_tab = kTabInstrument;
  d.frames(4);
  const ImRect screen(ImVec2(0, 0), GetParam().window);
  for (const auto& [label, tab] :
       {std::pair{"Clip list", kTabClipList}, std::pair{"Instrument", kTabInstrument}}) {
    SCOPED_TRACE(label);
    // The tab's label: the one drawn in the strip right above the page (a page may name it too).
    const float strip_top = d.app().tabs.side_rects[0].Min.y - deckwork::scaled(26);
    const deckwork::PaintRecord* r = nullptr;
    for (const deckwork::PaintRecord* p : d.find_all(label))
      if (p->a.y >= strip_top - 0.5f && p->b.y <= d.app().tabs.side_rects[0].Min.y + 0.5f) r = p;
    ASSERT_NE(r, nullptr) << "the tab is drawn in the strip over the page";
    const ImRect at(r->a, r->b);
    EXPECT_TRUE(screen.Contains(at)) << box(at);
    EXPECT_LE(r->b.x, r->clip_max.x + 0.5f) << "shown whole in the strip";
    EXPECT_GE(at.Min.y, d.app().timeline->timeline_rect.Max.y) << "under the timeline";
    d.click_at(at);
    d.frames(2);
    EXPECT_EQ(d.app().tabs.left_tab, tab);
    const ImRect page = d.app().tabs.side_rects[0];
    EXPECT_LE(at.Max.y, page.Min.y + 0.5f);
    EXPECT_GE(page.GetHeight(), 3 * deckwork::scaled(24) - 0.5f) << "the page " << box(page);
  }
}

// With the clip editor open on voice 1's clip, a click on the lanes' Velocity and Global lane
// switches shows all four lane rows, and the roll still keeps three note rows of 11 points (at
// the text size) above them, with the switches whole in the lanes' gutter.
TEST_P(SmallWindowDaw, ThePianoRollKeepsNoteRowsWithEveryLaneRowShown) {
  if (!GetParam().roll_room) GTEST_SKIP() << "no room for the roll at " << name_of(GetParam());
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  const ImRect c = drawn_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 4.0f) << "voice 1's clip is on the timeline";
  testing::double_click_at(d, ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y));
  d.frames(4);
  ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0)));
  ASSERT_NE(d.app().clip_editor, nullptr);
  for (const char* row : {"gutter Velocity", "gutter Global lane"}) {
    const std::optional<ImRect> button = testing::header_button(d, row);
    ASSERT_TRUE(button) << row;
    d.click_at(*button);
    d.frames(2);
  }
  EXPECT_EQ(d.app().settings.clip_rows, (std::array<bool, 4>{true, true, true, true}));
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  EXPECT_GE(roll.grid_rect.GetHeight(), deckwork::scaled(33) - 0.5f)
      << "the notes " << box(roll.grid_rect) << " over the lanes " << box(roll.lane_rect);
  const ImRect gutter = roll.lane_gutter_rect;
  for (const char* row : {"gutter CMD", "gutter Voice lane", "gutter Velocity", "gutter Global lane"}) {
    const std::optional<ImRect> button = testing::header_button(d, row);
    ASSERT_TRUE(button) << row;
    EXPECT_TRUE(gutter.Contains(*button)) << row << " " << box(*button) << " in the gutter " << box(gutter);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindowDaw, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) { return name_of(i.param); });

}  // namespace
}  // namespace app::small_window_daw_test
