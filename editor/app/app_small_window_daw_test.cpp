// The DAW view of the real App in small windows at large text, and in 1920 x 1440 at 100 %: the
// timeline keeps its ruler and a voice track whose clip a click picks, with the other voices in
// reach of the wheel; the pages below keep their tabs, which a click switches; and the clip
// editor's piano roll keeps a few note rows with all four lane rows switched on. On a laptop's
// 1366 x 768 the open clip editor and the instrument page get their room first, the timeline's
// tracks scrolling in what is left; at 1920 x 1440 the timeline keeps the room it had.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"

#include "mapping/clip_ref.h"
#include "views/clip/clip_editor.h"
#include "views/instrument/instrument_page.h"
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
// rows of fields (24 points at the text size); a click on a tab shows its page under the strip.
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
    // The page under the strip (the Instrument page takes its room first: the strip moves up).
    const ImRect page = d.app().tabs.side_rects[0];
    EXPECT_GE(page.Min.y, d.app().timeline->timeline_rect.Max.y + deckwork::scaled(26)) << "the page " << box(page);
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

class LaptopScreen : public testing::ShippedPrefsTest {};

const ImVec2 kLaptop(1366, 768);

// The note rows of the roll as last drawn whose key's name (the computer key that plays it) is
// painted left of the grid on that row; their number, with the rows inside the grid counted too.
struct NamedRows {
  int shown = 0, named = 0;
};
NamedRows named_rows(Driver& d) {
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  const ImRect& g = roll.grid_rect;
  NamedRows out;
  for (const auto& [pitch, name] : roll.key_labels) {
    const float top = g.Min.y + (roll.top_pitch - float(pitch)) * roll.row_height;
    if (top < g.Min.y - 0.5f || top + roll.row_height > g.Max.y + 0.5f) continue;
    ++out.shown;
    for (const deckwork::PaintRecord* r : d.find_all(name)) {
      const float mid = (r->a.y + r->b.y) / 2;
      if (r->b.x <= g.Min.x && mid > top && mid < top + roll.row_height) {
        ++out.named;
        break;
      }
    }
  }
  return out;
}

// A clip opened with a double-click on the timeline gets a roll of at least a dozen note rows of
// 10 pixels with their key names; the timeline keeps its ruler and first track and the wheel
// over its headers brings V3's clip into view, where a double-click opens it in the same room.
TEST_F(LaptopScreen, TheOpenClipGetsADozenNamedNoteRowsAndTheTracksScroll) {
  Driver d(std::nullopt, kLaptop);
  d.frames(4);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(4);
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  EXPECT_GE(roll.row_height, 10.0f) << "the notes " << box(roll.grid_rect);
  const NamedRows rows = named_rows(d);
  EXPECT_GE(rows.shown, 12) << "rows of the keys in view, at " << roll.row_height << " points";
  EXPECT_EQ(rows.named, rows.shown) << "each with its key name";
  EXPECT_LE(roll.lane_rect.Max.y, kLaptop.y) << "the lanes on the screen";

  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_TRUE(timeline::track_top(s, 0));
  EXPECT_GE(*timeline::track_top(s, 0), s.timeline_rect.Min.y) << "the ruler and V1's track stay";
  const ImRect band(ImVec2(s.timeline_rect.Min.x, s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height),
                    ImVec2(s.timeline_rect.Min.x + s.lane.header_width, s.timeline_rect.Max.y - s.lane.scrollbar_height));
  const auto v3_shown = [&] {
    const ImRect c = testing::timeline_clip_rect(d, clip_ref(2, 0));
    return c.GetHeight() > 4 && timeline::in_rows_band(s, c);
  };
  ASSERT_FALSE(v3_shown()) << "the tracks do not all fit beside the roll";
  for (int turn = 0; turn < 8 && !v3_shown(); ++turn) {
    d.move(band.GetCenter());
    d.frame();
    d.wheel(-1);
    d.frames(2);
  }
  ASSERT_TRUE(v3_shown()) << "the wheel scrolls V3's track into view";
  const float grid_h = roll.grid_rect.GetHeight();
  d.frames(30);  // past the double-click time of the clicks before
  testing::open_from_timeline(d, clip_ref(2, 0));
  d.frames(4);
  EXPECT_NEAR(testing::editor(d).roll.grid_rect.GetHeight(), grid_h, 0.5f) << "the roll keeps its room";
}

// The instrument page opened on a laptop's screen takes the room the timeline gives while its
// three voice tracks keep their header buttons: the ENVELOPE panel's knobs and the top of its
// curve, and LANES' four wave rows, in view.
TEST_F(LaptopScreen, TheInstrumentPageShowsTheEnvelopeKnobsAndTheWaveRows) {
  Driver d(std::nullopt, kLaptop);
  d.frames(4);
  const deckwork::PaintRecord* tab = d.find("Instrument");
  ASSERT_NE(tab, nullptr);
  d.click_at(ImRect(tab->a, tab->b));
  d.frames(4);
  ASSERT_EQ(d.app().tabs.left_tab, kTabInstrument);
  // The page's columns show down to 6 points above its foot.
  const ImRect page = d.app().tabs.side_rects[0];
  const float shown_to = page.Max.y - 6;
  for (const char* text : {"Attack", "Release", "ENV (ADSR)", "Noise", "Pulse", "Sawtooth", "Triangle"}) {
    const deckwork::PaintRecord* r = d.find(text);
    ASSERT_NE(r, nullptr) << text;
    EXPECT_TRUE(r->a.y >= page.Min.y && r->b.y <= shown_to + 0.5f) << text << " at " << r->a.y << ", the columns to " << shown_to;
  }
  const timeline::TimelineState& s = *d.app().timeline;
  EXPECT_EQ(timeline::last_first_row(s), 0u) << "every track in view";
  int buttons = 0;
  for (const deckwork::PaintRecord* r : d.find_all("M"))
    buttons += r->b.x <= s.timeline_rect.Min.x + s.lane.header_width && r->a.y >= s.timeline_rect.Min.y &&
               r->b.y <= s.timeline_rect.Max.y;
  EXPECT_EQ(buttons, 3) << "the three voices' M switches";
}

// On a large screen the timeline keeps its room and its rows' height with the clip editor or the
// instrument page open.
TEST_F(LaptopScreen, ALargeScreensTimelineKeepsItsRoomWithTheEditorsOpen) {
  Driver d(std::nullopt, ImVec2(1920, 1440));
  d.frames(4);
  const ImRect before = d.app().timeline->timeline_rect;
  const float rows = d.app().timeline->drawn_row_height;
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(4);
  const ImRect with_clip = d.app().timeline->timeline_rect;
  EXPECT_EQ(box(with_clip), box(before)) << "with the clip editor";
  EXPECT_EQ(d.app().timeline->drawn_row_height, rows);
  d.app().tabs.left_tab = kTabInstrument;
  d.frames(4);
  const timeline::TimelineState& s = *d.app().timeline;
  EXPECT_EQ(s.drawn_row_height, rows) << "with the instrument page";
  EXPECT_EQ(timeline::last_first_row(s), 0u) << "every track in view";
  EXPECT_GE(s.timeline_rect.GetHeight(), before.GetHeight());
}


}  // namespace
}  // namespace app::small_window_daw_test
