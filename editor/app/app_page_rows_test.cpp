// A page's row height and timeline zoom on the real App: recalling a page (its key, Back and
// Forward, the start page) puts the timeline's track rows back at the height the page keeps,
// `fit` lets them fill the room as Shift+F does; it puts the timeline's zoom back when the page
// keeps one, `fit` fitting the song across as F does, and leaves it when the page keeps none. A
// page stored from the screen keeps the height the rows have and, in the DAW view, the zoom.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/prefs_host.h"

#include "views/pages/shortcuts_page.h"
#include "views/timeline/timeline.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace app::page_rows_test {
namespace {

using app::testing::Driver;
using app::testing::file_text;
using app::testing::page_key;
using app::testing::store_page;
using app::testing::TempConfig;

// The height voice 1's track row was drawn with in the last frame.
float voice_row_drawn(Driver& d) {
  const timeline::TimelineState& s = *d.app().timeline;
  const std::vector<float> at = timeline::drawn_row_offsets(s);
  for (std::size_t i = 0; i < s.rows.size() && i + 1 < at.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == 0) return at[i + 1] - at[i];
  ADD_FAILURE() << "no track row for voice 1";
  return 0;
}

// The room the timeline has for its rows: its height less the strip, ruler and scroll bar.
float row_room(Driver& d) {
  const timeline::TimelineState& s = *d.app().timeline;
  return s.timeline_rect.GetHeight() - s.lane.strip_height - s.lane.ruler_height - s.lane.scrollbar_height;
}

// The wheel turned `notches` over voice 1's row, Ctrl held with `ctrl` and Shift with `shift`:
// alone it scrolls the timeline along, with Ctrl it zooms, with both it sets the rows' height.
void wheel_over_voice(Driver& d, float notches, bool ctrl, bool shift) {
  const timeline::TimelineState& s = *d.app().timeline;
  const ImRect& r = s.timeline_rect;
  const ImVec2 at(r.Min.x + s.lane.header_width + 200,
                  r.Min.y + s.lane.strip_height + s.lane.ruler_height + 10);
  d.move(at);
  d.frame();
  const uint16_t mods = (ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0);
  if (ctrl) d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  if (shift) d.push_key_event(true, SDLK_LSHIFT, mods);
  d.frame();
  d.wheel(notches);
  d.frame();
  if (shift) d.push_key_event(false, SDLK_LSHIFT, ctrl ? KMOD_LCTRL : 0);
  if (ctrl) d.push_key_event(false, SDLK_LCTRL, 0);
  d.frames(2);
}

void shift_ctrl_wheel(Driver& d, float notches) { wheel_over_voice(d, notches, true, true); }

void back(Driver& d) {
  d.key(SDLK_LEFT, KMOD_LALT);
  d.frames(2);
}

void forward(Driver& d) {
  d.key(SDLK_RIGHT, KMOD_LALT);
  d.frames(2);
}

void write_editor_txt(const TempConfig& cfg, const std::string& text) {
  std::filesystem::create_directories(cfg.dir());
  std::ofstream(cfg.dir() / "editor.txt") << text;
}

// The line of `text` that starts with `start`; empty when there is none.
std::string line_of(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.starts_with(start)) return l;
  return {};
}

// A height as a page line writes it: to a tenth, without a trailing ".0".
std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", double(v));
  return b;
}

class PageRows : public ::testing::Test {
 protected:
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

// Keys 4 and 5 hold pages of 40 and fit. At 100 % and at 150 % text (where a page's height is in
// the text's scale): the start page's 56, key 4's 40, Back and Forward between them, key 5
// filling the room and Shift+F giving 56 back.
TEST_F(PageRows, RecallingAPageSetsTheTimelinesRowHeight) {
  for (const float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    TempConfig cfg;
    write_editor_txt(
        cfg, "text_scale " + std::to_string(scale) +
                 "\npages stored\npage 4 view=daw tab=none rows=40\npage 5 view=daw tab=none rows=fit\n");
    Driver d(cfg.dir(), ImVec2(1600, 1000));
    d.frames(3);
    const timeline::TimelineState& s = *d.app().timeline;
    EXPECT_NEAR(voice_row_drawn(d), 56 * scale, 0.01f) << "the start page's rows";

    page_key(d, 3);
    EXPECT_NEAR(s.lane.row_height, 40 * scale, 0.01f);
    EXPECT_NEAR(s.drawn_row_height, 40 * scale, 0.01f);
    EXPECT_NEAR(voice_row_drawn(d), 40 * scale, 0.01f) << "key 4's rows";
    back(d);
    EXPECT_NEAR(voice_row_drawn(d), 56 * scale, 0.01f) << "Back: the start page's rows";
    forward(d);
    EXPECT_NEAR(voice_row_drawn(d), 40 * scale, 0.01f) << "Forward: key 4's rows";

    page_key(d, 4);
    EXPECT_TRUE(std::isinf(s.lane.row_height)) << "key 5's rows fill the room";
    float shared = 0;
    for (const deckwork::LaneRow& r : s.lane_rows)
      if (!r.height) ++shared;
    ASSERT_GT(shared, 0);
    EXPECT_NEAR(timeline::drawn_row_offsets(s).back(), row_room(d), 1.0f) << "the rows fill the timeline";
    d.key(SDLK_f, KMOD_LSHIFT);
    d.frames(2);
    EXPECT_NEAR(s.lane.row_height, 56 * scale, 0.01f) << "Shift+F ends the filling at 56";
    EXPECT_NEAR(voice_row_drawn(d), 56 * scale, 0.01f);
    install_shared_prefs(EditorPrefs{});
  }
}

// The rows made larger on screen and the screen put on key 6 (it was the start page, which takes
// it too); the rows made smaller: key 6 brings the larger rows back. Shift+F's filling put on key 7
// is `fit`. The page lines in editor.txt hold them, and the next start reads them back.
TEST_F(PageRows, APageStoredFromTheScreenKeepsTheRowsHeightItHas) {
  TempConfig cfg;
  float larger = 0;
  {
    Driver d(cfg.dir(), ImVec2(1600, 1000));
    d.frames(3);
    const timeline::TimelineState& s = *d.app().timeline;
    shift_ctrl_wheel(d, 2);
    ASSERT_GT(s.lane.row_height, 56 + 10) << "the wheel made the rows larger";
    larger = std::round(s.lane.row_height * 10) / 10;
    store_page(d, 5);
    EXPECT_NEAR(d.app().tabs.pages[5]->rows, larger, 1e-4) << "to a tenth";
    shift_ctrl_wheel(d, -4);
    ASSERT_LT(s.lane.row_height, larger - 20) << "the wheel made the rows smaller";
    page_key(d, 5);
    EXPECT_NEAR(voice_row_drawn(d), larger, 0.01f) << "key 6's rows";
    d.key(SDLK_f, KMOD_LSHIFT);
    d.frames(2);
    store_page(d, 6);
    EXPECT_TRUE(std::isinf(d.app().tabs.pages[6]->rows));
    d.app().on_exit();
    const std::string txt = file_text(cfg.dir() / "editor.txt");
    EXPECT_NE(line_of(txt, "page 6 ").find(" rows=" + number(larger) + " "), std::string::npos) << txt;
    EXPECT_NE(line_of(txt, "page 7 ").find(" rows=fit "), std::string::npos) << txt;
  }
  Driver again(cfg.dir(), ImVec2(1600, 1000));
  again.frames(3);
  const timeline::TimelineState& s = *again.app().timeline;
  EXPECT_NEAR(voice_row_drawn(again), larger, 0.01f) << "the start page's rows after a restart";
  page_key(again, 6);
  EXPECT_TRUE(std::isinf(s.lane.row_height)) << "key 7's rows fill the room after a restart";
  back(again);
  EXPECT_NEAR(voice_row_drawn(again), larger, 0.01f) << "Back to the start page";
}

// The lanes' width in points as last laid out: the timeline less the headers and the scope column.
float lanes_width(const timeline::TimelineState& s) {
  return s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width;
}

// The song fitted across: from its first tick, its length over the lanes' whole width, the fit
// button lit.
void expect_song_across(const timeline::TimelineState& s) {
  ASSERT_GT(s.song_ticks, 0);
  EXPECT_EQ(s.lane.scroll_tick, 0);
  EXPECT_NEAR(double(s.lane.px_per_tick) * s.song_ticks, lanes_width(s), 0.01) << "the song spans the lanes";
  EXPECT_TRUE(timeline::song_fitted(s)) << "F's button is lit";
}

// The start page keeps a zoom of 12, key 4 one of 0.5, key 5 the song fitted, key 6 an Instrument
// page with no zoom.
TEST_F(PageRows, RecallingAPageSetsTheTimelinesZoom) {
  TempConfig cfg;
  write_editor_txt(cfg,
                   "pages stored\npage 4 view=daw tab=none zoom=0.5\npage 5 view=daw tab=none zoom=fit\n"
                   "page 6 view=daw tab=instrument\npage start view=daw tab=none zoom=12\n");
  Driver d(cfg.dir(), ImVec2(1600, 1000));
  d.frames(3);
  const timeline::TimelineState& s = *d.app().timeline;
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 12) << "the start page's zoom";

  page_key(d, 3);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 0.5f) << "key 4's zoom";
  back(d);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 12) << "Back: the start page's zoom";
  forward(d);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 0.5f) << "Forward: key 4's zoom";

  // Scrolled along the song, then key 5: the whole song across the lanes the scope column leaves.
  wheel_over_voice(d, -3, false, false);
  const double scrolled = s.lane.scroll_tick;
  ASSERT_GT(scrolled, 0) << "the wheel scrolled the timeline";
  page_key(d, 4);
  ASSERT_GT(s.lane.side_width, 0) << "the timeline's scope column is shown";
  {
    SCOPED_TRACE("key 5");
    expect_song_across(s);
  }
  // F gives back the zoom and place from before the page's fit.
  d.key(SDLK_f);
  d.frames(2);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 0.5f) << "F: the zoom from before";
  EXPECT_DOUBLE_EQ(s.lane.scroll_tick, scrolled);
  d.key(SDLK_f);
  d.frames(2);
  ASSERT_TRUE(timeline::song_fitted(s));
  page_key(d, 3);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, 0.5f) << "key 4 after the fit";
  EXPECT_FALSE(timeline::song_fitted(s));
  back(d);
  {
    SCOPED_TRACE("Back to key 5, left fitted");
    expect_song_across(s);
  }

  // Key 6 and the shipped Instrument page on key 1 keep no zoom: the timeline keeps its own.
  wheel_over_voice(d, 2, true, false);
  const float zoomed = s.lane.px_per_tick;
  ASSERT_FALSE(timeline::song_fitted(s)) << "the wheel zoomed the timeline";
  page_key(d, 5);
  EXPECT_EQ(d.app().tabs.left_tab, kTabInstrument);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, zoomed) << "key 6";
  page_key(d, 0);
  EXPECT_EQ(d.app().tabs.current_page, 0);
  EXPECT_FLOAT_EQ(s.lane.px_per_tick, zoomed) << "key 1";
  back(d);
  back(d);
  {
    SCOPED_TRACE("Back past key 6 to the page that was fitted and zoomed by hand");
    EXPECT_FLOAT_EQ(s.lane.px_per_tick, zoomed);
  }
}

// The timeline zoomed by hand and the screen put on key 6; zoomed further: key 6 brings the zoom
// back. Fitted with F and put on key 7: `fit`. Put on key 9 from the Tracker view of key 8: no
// zoom. The page lines in editor.txt hold them, and the next start reads them back.
TEST_F(PageRows, APageStoredFromTheScreenKeepsTheZoomItHas) {
  TempConfig cfg;
  write_editor_txt(cfg, "pages stored\npage 8 view=retro tab=none\n");
  float zoomed = 0;
  {
    Driver d(cfg.dir(), ImVec2(1600, 1000));
    d.frames(3);
    const timeline::TimelineState& s = *d.app().timeline;
    const float first = s.lane.px_per_tick;
    wheel_over_voice(d, 2, true, false);
    zoomed = s.lane.px_per_tick;
    ASSERT_GT(zoomed, first) << "the wheel zoomed in";
    store_page(d, 5);
    ASSERT_TRUE(d.app().tabs.pages[5]->zoom);
    EXPECT_EQ(*d.app().tabs.pages[5]->zoom, zoomed);
    wheel_over_voice(d, 3, true, false);
    ASSERT_GT(s.lane.px_per_tick, zoomed);
    page_key(d, 5);
    EXPECT_EQ(s.lane.px_per_tick, zoomed) << "key 6 brings its zoom back";

    d.key(SDLK_f);
    d.frames(2);
    ASSERT_TRUE(timeline::song_fitted(s));
    store_page(d, 6);
    ASSERT_TRUE(d.app().tabs.pages[6]->zoom);
    EXPECT_TRUE(std::isinf(*d.app().tabs.pages[6]->zoom)) << "the fit";

    page_key(d, 7);
    ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
    store_page(d, 8);
    EXPECT_FALSE(d.app().tabs.pages[8]->zoom) << "the Tracker view keeps no zoom";
    d.app().on_exit();
    const std::string txt = file_text(cfg.dir() / "editor.txt");
    EXPECT_NE(line_of(txt, "page 6 ").find(" zoom="), std::string::npos) << txt;
    EXPECT_NE(line_of(txt, "page 7 ").find(" zoom=fit "), std::string::npos) << txt;
    EXPECT_EQ(line_of(txt, "page 9 ").find(" zoom="), std::string::npos) << txt;
    EXPECT_NE(line_of(txt, "page start ").find(" zoom="), std::string::npos) << txt;
  }
  Driver again(cfg.dir(), ImVec2(1600, 1000));
  again.frames(3);
  const timeline::TimelineState& s = *again.app().timeline;
  EXPECT_EQ(s.lane.px_per_tick, zoomed) << "the start page's zoom after a restart";
  page_key(again, 6);
  {
    SCOPED_TRACE("key 7 after a restart");
    expect_song_across(s);
  }
  page_key(again, 5);
  EXPECT_EQ(s.lane.px_per_tick, zoomed) << "key 6's zoom after a restart";
}

}  // namespace
}  // namespace app::page_rows_test
