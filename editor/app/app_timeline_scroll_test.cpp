// The DAW timeline of the real App in a short window at large text: its voice tracks scroll under
// the ruler (the wheel over the track headers, the scroll bar right of the lanes), the headers go
// with their lanes and the ruler stays, and a click on voice 3's clip once it shows picks that
// clip. The keys' moves between voices and picks handed in from elsewhere bring their track into
// view, and a MIDI learn's callout points at a header button where it is drawn.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"
#include "app/shot_app_testing.h"
#include "app/window_testing.h"

#include "mapping/clip_ref.h"
#include "sidcore/base/temp_dir.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app::timeline_scroll_test {
namespace {

using testing::box;
using testing::Driver;

using Size = testing::ScreenSize;

std::string name_of(const Size& s) { return testing::size_name(s.window, s.text); }

// The band the tracks show in: under the ruler, over the time scroll bar, between the headers
// and the column right of the lanes.
ImRect rows_band(const timeline::TimelineState& s) {
  const ImRect& a = s.timeline_rect;
  return ImRect(ImVec2(a.Min.x + s.lane.header_width, a.Min.y + s.lane.strip_height + s.lane.ruler_height),
                ImVec2(a.Max.x - s.lane.side_width, a.Max.y - s.lane.scrollbar_height));
}

// The track headers' column over the rows band.
ImRect header_band(const timeline::TimelineState& s) {
  const ImRect r = rows_band(s);
  return ImRect(ImVec2(s.timeline_rect.Min.x, r.Min.y), ImVec2(r.Min.x, r.Max.y));
}

// A placed clip's screen rectangle on the rows as drawn.
ImRect drawn_clip_rect(Driver& d, uint64_t key) {
  const timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 origin = rows_band(s).Min;
  for (const auto& c : s.shown_clips)
    if (c.key == key) return s.lane.clip_rect(timeline::drawn_row_offsets(s), origin, c);
  return {};
}

// Whether the clip shows in the rows band, tall enough to be hit.
bool shows(Driver& d, uint64_t key) {
  const ImRect c = drawn_clip_rect(d, key);
  const ImRect band = rows_band(*d.app().timeline);
  return c.GetWidth() > 4 && c.GetHeight() > 4 && band.Contains(ImVec2(c.Min.x + 2, c.Min.y)) &&
         band.Contains(ImVec2(c.Min.x + 2, c.Max.y));
}

ImVec2 pick_point(const ImRect& c) {
  return ImVec2(c.Min.x + std::min(12.0f, c.GetWidth() / 3), c.GetCenter().y);
}

// A wheel turn up over the track headers scrolls the tracks up from `from` shown first, and they
// stay there in the frames after: nothing that brought them to `from` brings them back.
void wheel_up_stays(Driver& d, std::size_t from, const char* kept) {
  const timeline::TimelineState& s = *d.app().timeline;
  d.move(header_band(s).GetCenter());
  d.frame();
  d.wheel(1);
  d.frames(4);
  EXPECT_LT(s.first_row, from) << "the wheel scrolled up";
  const std::size_t wheeled = s.first_row;
  d.frames(6);
  EXPECT_EQ(s.first_row, wheeled) << "and the tracks stay there, " << kept;
}

const Size kShort[] = {{{800, 600}, 2.0f}, {{800, 600}, 1.5f}, {{1280, 720}, 2.0f}};

class ShortWindow : public testing::ShippedPrefsTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    testing::ShippedPrefsTest::SetUp();
    deckwork::set_ui_scale(GetParam().text);
  }
};

// Voice 3's track is out of reach at first; the wheel over the track headers brings it under the
// ruler, where a click on its clip picks the clip and Enter opens it in the clip editor. The
// wheel over the lanes keeps scrolling time, and the wheel back up puts voice 1's clip back.
TEST_P(ShortWindow, TheWheelOverTheHeadersScrollsTheTracksToVoice3WhoseClipAClickPicks) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  const ImRect first = drawn_clip_rect(d, clip_ref(0, 0));
  const float ruler_top = s.timeline_rect.Min.y + s.lane.strip_height;
  ASSERT_TRUE(shows(d, clip_ref(0, 0))) << "voice 1's clip " << box(first);
  ASSERT_FALSE(shows(d, clip_ref(2, 0))) << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0)))
                                         << " is out of the rows " << box(rows_band(s));

  // Over the lanes the wheel scrolls time, never the tracks.
  s.lane.scroll_tick = 8;
  d.move(rows_band(s).GetCenter());
  d.frame();
  d.wheel(-1);
  d.frames(2);
  EXPECT_GT(s.lane.scroll_tick, 8.0) << "the wheel over the lanes scrolls time";
  EXPECT_EQ(drawn_clip_rect(d, clip_ref(0, 0)).Min.y, first.Min.y) << "and leaves the tracks where they are";
  s.lane.scroll_tick = 0;
  d.frames(2);

  const ImVec2 over_headers = header_band(s).GetCenter();
  d.move(over_headers);
  d.frame();
  for (int i = 0; i < 12 && !shows(d, clip_ref(2, 0)); ++i) {
    d.wheel(-1);
    d.frames(2);
  }
  ASSERT_TRUE(shows(d, clip_ref(2, 0)))
      << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0))) << " in the rows " << box(rows_band(s));
  EXPECT_EQ(s.timeline_rect.Min.y + s.lane.strip_height, ruler_top) << "the ruler stays on top";
  EXPECT_LT(drawn_clip_rect(d, clip_ref(0, 0)).Min.y, first.Min.y)
      << "voice 1's track went up, under the ruler";

  d.click_at(pick_point(drawn_clip_rect(d, clip_ref(2, 0))));
  d.frames(2);
  EXPECT_EQ(s.picked_clips, (std::vector<uint64_t>{clip_ref(2, 0)}));
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(2, 0))) << "the clip editor shows it";

  d.move(header_band(s).GetCenter());
  d.frame();
  for (int i = 0; i < 12; ++i) {
    d.wheel(1);
    d.frames(2);
  }
  EXPECT_EQ(s.first_row, 0u) << "back at the top";
  EXPECT_TRUE(shows(d, clip_ref(0, 0)));
}

// The tracks' scroll bar right of the lanes: its thumb dragged down brings voice 3's track into
// the rows, and its header with it: a click on the header puts the keys on voice 3.
TEST_P(ShortWindow, TheScrollBarsThumbDraggedDownShowsVoice3AndItsHeader) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_TRUE(s.row_bar_shown) << "the tracks do not fit: a scroll bar shows";
  const ImRect thumb = s.row_bar_thumb;
  ASSERT_GT(thumb.GetHeight(), 2.0f) << box(thumb);
  testing::drag(d, thumb.GetCenter(), ImVec2(thumb.GetCenter().x, s.row_bar_track.Max.y + 40));
  d.frames(2);
  ASSERT_TRUE(shows(d, clip_ref(2, 0)))
      << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0))) << " in the rows " << box(rows_band(s));
  EXPECT_EQ(s.first_row, timeline::last_first_row(s)) << "the thumb at the foot of its track";

  // Voice 3's header, left of its clip on the same track: a plain click there.
  const ImRect c = drawn_clip_rect(d, clip_ref(2, 0));
  d.click_at(ImVec2(s.timeline_rect.Min.x + 3, c.Min.y + 1));
  d.frames(2);
  EXPECT_EQ(s.headers.keys_voices, 1u << 2) << "the keys play voice 3";
}

// The keys that move the paste place to the voice below and above bring its track under the
// ruler, the fewest rows at a time; a wheel turn over the headers afterwards is kept.
TEST_P(ShortWindow, TheKeysMovingToVoice3ScrollItsTrackIntoViewAndAWheelTurnAfterStays) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_FALSE(shows(d, clip_ref(2, 0))) << "voice 3's clip starts out of view";
  const auto to_voice = [&](SDL_Keycode k, std::size_t voice) {
    for (int i = 0; i < 3 && (!s.paste_place || s.paste_place->voice != voice); ++i) {
      d.key(k);
      d.frames(2);
    }
    ASSERT_TRUE(s.paste_place);
    ASSERT_EQ(s.paste_place->voice, voice);
  };
  to_voice(SDLK_DOWN, 2);
  EXPECT_TRUE(shows(d, clip_ref(2, 0)))
      << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0))) << " in the rows " << box(rows_band(s));
  const std::size_t down = s.first_row;
  EXPECT_GT(down, 0u);
  EXPECT_LE(down, timeline::last_first_row(s));

  // Back to voice 1: the tracks scroll up as far as its track, or stay where it shows already.
  const bool voice1_showed = shows(d, clip_ref(0, 0));
  to_voice(SDLK_UP, 0);
  EXPECT_TRUE(shows(d, clip_ref(0, 0))) << "voice 1's clip " << box(drawn_clip_rect(d, clip_ref(0, 0)));
  if (voice1_showed) {
    EXPECT_EQ(s.first_row, down) << "nothing to scroll";
  } else {
    EXPECT_LT(s.first_row, down) << "the tracks scrolled back up";
  }
  if (GetParam().window.x == 800 && GetParam().text == 2.0f) {
    EXPECT_FALSE(voice1_showed) << "here they must";
  }

  to_voice(SDLK_DOWN, 2);
  ASSERT_EQ(s.first_row, down);
  wheel_up_stays(d, down, "the paste place on voice 3 as before");
}

// A pick the timeline is handed from elsewhere (a take recorded on voice 3, as the take leaves
// it) brings that clip's track into view; Select all then keeps the tracks where they are, since a
// picked clip shows.
TEST_P(ShortWindow, APickHandedInOnAVoiceOutOfViewScrollsToItsTrack) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_FALSE(shows(d, clip_ref(2, 0)));
  s.picked_clips = {clip_ref(2, 0)};
  d.app().tabs.focus_region = 0;
  d.frames(2);
  EXPECT_TRUE(shows(d, clip_ref(2, 0))) << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0)));
  const std::size_t at = s.first_row;
  d.key(SDLK_a, KMOD_LCTRL);
  d.frames(2);
  ASSERT_GT(s.picked_clips.size(), 2u) << "every clip picked";
  EXPECT_EQ(s.first_row, at);
}

// A clip opened from outside the timeline (the Clip list's "Open in the clip editor") on voice 3,
// whose track is out of view, scrolls the tracks the fewest rows that show it whole: one row
// fewer and its foot would be under the rows' band. A wheel turn over the headers afterwards
// stays, the clip still open.
TEST_P(ShortWindow, AClipOpenedFromTheClipListScrollsToItsTrackAndAWheelTurnAfterStays) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  const Song song = testing::song_now();
  ASSERT_FALSE(song.arrangement[2].empty());
  for (std::size_t v = 0; v < 2; ++v)
    for (const ClipInst& c : song.arrangement[v])
      ASSERT_NE(c.seq, song.arrangement[2][0].seq) << "voice 3's pattern is its own";
  char name[3];
  std::snprintf(name, sizeof name, "%02X", unsigned(song.arrangement[2][0].seq));
  d.app().open_tab(kTabClipList, kNoTab);
  d.frames(2);
  ASSERT_FALSE(shows(d, clip_ref(2, 0))) << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0)))
                                         << " starts out of the rows " << box(rows_band(s));
  const std::size_t first_before = s.first_row;
  // The list's rows, scrolled with the wheel over the list until voice 3's shows whole.
  const auto list_row = [&]() -> std::optional<ImRect> {
    for (const deckwork::PaintRecord* r : d.find_all(name))
      if (d.app().clip_list_rect.Contains(ImRect(r->a, r->b))) return ImRect(r->a, r->b);
    return std::nullopt;
  };
  d.move(d.app().clip_list_rect.GetCenter());
  d.frame();
  for (int i = 0; i < 8 && !list_row(); ++i) {
    d.wheel(-1);
    d.frames(2);
  }
  const std::optional<ImRect> row = list_row();
  ASSERT_TRUE(row) << "the list shows voice 3's pattern " << name << " in " << box(d.app().clip_list_rect);
  d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
  d.frame();
  const std::optional<ImRect> open = d.clip_list_menu_entry("Open in the clip editor");
  ASSERT_TRUE(open);
  d.click_at(open->GetCenter());
  d.frames(2);
  ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(2, 0))) << "the clip editor opened it";
  EXPECT_TRUE(s.picked_clips.empty()) << "no pick of the timeline's brought it";
  ASSERT_TRUE(shows(d, clip_ref(2, 0)))
      << "voice 3's clip " << box(drawn_clip_rect(d, clip_ref(2, 0))) << " in the rows " << box(rows_band(s));
  ASSERT_GT(s.first_row, first_before);
  std::size_t v3 = 0;
  while (v3 < s.rows.size() && !(s.rows[v3].kind == 1 && s.rows[v3].id == 2)) ++v3;
  ASSERT_LT(v3, s.rows.size());
  const auto off = timeline::drawn_row_offsets(s);
  const float above = off[s.first_row] - off[s.first_row - 1];
  EXPECT_GT(rows_band(s).Min.y + off[v3 + 1] + above, rows_band(s).Max.y + 0.5f)
      << "one row fewer scrolled and voice 3's track would not show whole";

  wheel_up_stays(d, s.first_row, "the clip still open");
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(2, 0)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortWindow, ::testing::ValuesIn(kShort),
                         [](const ::testing::TestParamInfo<Size>& i) { return name_of(i.param); });

// A learn that waits for voice 3's R points its callout at the R as the timeline drew it: in a
// window whose rows shrink to fit, on voice 3's shrunk header; where the rows shrink so far that
// the headers show no buttons (and scroll), at the toolbar's note, voice 3's track in view or not.
struct LearnCase {
  const char* name;
  ImVec2 window;
  float text;
  bool r_drawn;  // voice 3's header shows its R
};

const LearnCase kLearnCases[] = {
    {"rows_shrunk_1280x800_150", {1280, 800}, 1.5f, true},
    {"rows_scrolled_800x600_200", {800, 600}, 2.0f, false},
};

class ScrolledLearn : public testing::ShippedPrefsTest {};

TEST_F(ScrolledLearn, TheCalloutForVoice3sRPointsAtTheRAsDrawn) {
  for (const LearnCase& c : kLearnCases) {
    SCOPED_TRACE(c.name);
    deckwork::set_ui_scale(c.text);
    Driver d(std::nullopt, c.window);
    d.frames(4);
    timeline::TimelineState& s = *d.app().timeline;
    ASSERT_LT(s.drawn_row_height + 1, s.lane.row_height) << "the rows shrink to fit";
    s.first_row = timeline::last_first_row(s);
    start_midi_learn(d.app(), {keys::kind::RecArm, 2});
    d.frames(2);
    ASSERT_TRUE(shows(d, clip_ref(2, 0))) << "voice 3's track in view";
    const MidiLearnView& l = midi_state(d.app()).learn;
    const ImRect a = l.drawn.count("control") ? l.drawn.at("control") : ImRect();
    if (c.r_drawn) {
      // Voice 3's header: left of the lanes, its track's top to the next row's.
      const float top = *timeline::track_top(s, 2);
      const ImRect header(ImVec2(s.timeline_rect.Min.x, top),
                          ImVec2(s.timeline_rect.Min.x + s.lane.header_width, top + s.drawn_row_height));
      EXPECT_TRUE(l.seen);
      EXPECT_TRUE(header.Contains(a) && a.GetWidth() > 2 && a.GetHeight() > 2)
          << "the callout points at " << box(a) << ", voice 3's header is " << box(header);
    } else {
      EXPECT_FALSE(l.seen) << "no R is drawn, yet the callout points at " << box(a);
      EXPECT_NE(d.find("MIDI learn: move a control"), nullptr) << "the toolbar's note stands in";
    }
    cancel_midi_learn(d.app());
    d.frame();
  }
}

class ScrolledScopes : public testing::ShippedPrefsTest {};

// Voice 1's track scrolled up under the ruler and its open lane still showing: its scope box goes
// up as far as the ruler, and the scope mode switch the box shows under the pointer stays in it,
// under the ruler.
TEST_F(ScrolledScopes, AHalfScrolledVoicesBoxAndItsModeSwitchStayUnderTheRuler) {
  deckwork::set_ui_scale(2.0f);
  Driver d(std::nullopt, ImVec2(800, 600));
  d.frames(4);
  timeline::TimelineState& s = *d.app().timeline;
  // Voice 1's lane open with a track: its box spans the track, the lane and the lane's track.
  s.headers.lane_open[0] = true;
  const auto kinds = timeline::track_picker_rows(s, 0);
  ASSERT_FALSE(kinds.empty());
  timeline::add_lane_track(s, 0, kinds.front().kind);
  d.frames(2);
  std::size_t v1 = 0;
  while (v1 < s.rows.size() && s.rows[v1].kind != 1) ++v1;
  ASSERT_LT(v1 + 1, s.rows.size());
  ASSERT_GE(timeline::last_first_row(s), v1 + 1) << "voice 1's lane can come first";
  s.first_row = v1 + 1;
  d.frames(2);
  ASSERT_FALSE(s.scope_box_rects.empty()) << "voice 1's box shows";
  const float lanes_top = rows_band(s).Min.y;
  EXPECT_GE(s.scope_box_rects[0].Min.y, lanes_top);
  d.move(s.scope_box_rects[0].GetCenter());
  d.frames(2);
  const ImRect sw = s.scope_switch_rect;
  ASSERT_GT(sw.GetHeight(), 0.0f) << "the mode switch shows over " << box(s.scope_box_rects[0]);
  EXPECT_GE(sw.Min.y, lanes_top) << "the switch " << box(sw) << " under the ruler";
}

// The window shot to `name`.png (testing::shoot), read back to compare; none when no shot could be
// taken.
std::optional<deckwork::Image> shot(testing::ShotApp& app, const std::string& name) {
  if (!app.shoot(name)) return std::nullopt;
  return window_testing::read_png(morvane_testing::picture_path(name + ".png"));
}

// How many pixels of the rectangle differ between two shots of one size.
int changed(const deckwork::Image& a, const deckwork::Image& b, const ImRect& r) {
  return window_testing::changed_in(a, b, std::max(int(r.Min.x), 0), std::max(int(r.Min.y), 0),
                                    std::min(int(r.Max.x), a.width), std::min(int(r.Max.y), a.height));
}

// The DAW view at 800 x 600 and 200 % on the screen, its tracks at the top and then scrolled to
// the last (the pictures are kept to look at): the tracks and their headers move, the ruler over
// them stays as it was, pixel for pixel.
class TimelineScrollScreen : public testing::ShippedPrefsTest {};

TEST_F(TimelineScrollScreen, TheTracksScrollUnderARulerThatStaysAt800x600And200Percent) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  testing::ShotApp app("Morvane - tracks", ImVec2(800, 600), 2, 2.0f);
  ASSERT_TRUE(app.error().empty()) << app.error();
  app.frames(8);
  const auto top = shot(app, "timeline_tracks_top_800x600_200");
  ASSERT_TRUE(top);
  timeline::TimelineState& s = *app->timeline;
  ASSERT_GT(timeline::last_first_row(s), 0u) << "the tracks do not all fit";
  s.first_row = timeline::last_first_row(s);
  app.frames(8);
  const auto scrolled = shot(app, "timeline_tracks_scrolled_800x600_200");
  ASSERT_TRUE(scrolled);
  const ImRect rows = rows_band(s), headers = header_band(s);
  // The ruler right of the playhead at tick 0, on the lanes' left edge: the clip lane paints the
  // playhead's line through the ruler once for each row it is given, and its soft edges darken
  // with every row.
  const ImRect ruler(ImVec2(rows.Min.x + 4, s.timeline_rect.Min.y + s.lane.strip_height),
                     ImVec2(rows.Max.x, rows.Min.y - 1));
  EXPECT_GT(changed(*top, *scrolled, rows), 100) << "the tracks moved in " << box(rows);
  EXPECT_GT(changed(*top, *scrolled, headers), 100) << "and their headers in " << box(headers);
  EXPECT_EQ(changed(*top, *scrolled, ruler), 0) << "the ruler " << box(ruler) << " stays";
}

}  // namespace
}  // namespace app::timeline_scroll_test
