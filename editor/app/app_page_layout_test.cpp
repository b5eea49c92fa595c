// The instrument page's columns on the real App stand in their place from the very frame a change
// of their widths shows: the toolbar's Frames switch opening or closing the frames view, the song
// giving instruments an Arp lane (a wider LANES), the window narrowed. On that frame every column
// lies inside the window and stands where it stands once the page has settled.
#include "app/instrument_testing.h"
#include "app/signal_path_testing.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>

namespace app {
namespace {

using testing::Driver;

// Where the page's columns stood in the last frame: the panels drawn, LANES, the frames view,
// the titles of LANES and FRAMES VIEW as painted, and the list's width.
struct ColumnPlaces {
  std::array<std::optional<ImRect>, 6> panels{};
  std::optional<ImRect> lanes, frames, lanes_title, frames_title;
  float list = 0;
};

std::optional<ImRect> painted(const Driver& d, std::string_view label) {
  const deckwork::PaintRecord* r = d.find(label);
  if (!r) return std::nullopt;
  return ImRect(r->a, r->b);
}

ColumnPlaces places_now(const Driver& d, const instrument::PageState& st) {
  ColumnPlaces p;
  for (size_t k = 0; k < 6; ++k)
    if (d.find(instrument::kPanelTitles[k])) p.panels[k] = st.panel_rects[k];
  p.lanes = st.lanes_rect;
  p.frames = st.frames_rect;
  p.lanes_title = painted(d, "LANES");
  p.frames_title = painted(d, "FRAMES VIEW");
  p.list = st.list_width;
  return p;
}

// A column's left and right edges (its height follows what its panel holds).
std::string edges(const std::optional<ImRect>& r) {
  if (!r) return "none";
  std::ostringstream s;
  s << r->Min.x << " to " << r->Max.x;
  return s.str();
}

bool same_rect(const std::optional<ImRect>& a, const std::optional<ImRect>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->Min.x == b->Min.x && a->Min.y == b->Min.y && a->Max.x == b->Max.x && a->Max.y == b->Max.y);
}

bool same_places(const ColumnPlaces& a, const ColumnPlaces& b) {
  for (size_t k = 0; k < 6; ++k)
    if (!same_rect(a.panels[k], b.panels[k])) return false;
  return same_rect(a.lanes, b.lanes) && same_rect(a.frames, b.frames) && same_rect(a.lanes_title, b.lanes_title) &&
         same_rect(a.frames_title, b.frames_title) && a.list == b.list;
}

// Frames until two frames running lay the columns out alike; the places then.
ColumnPlaces settled_places(Driver& d, const instrument::PageState& st) {
  std::optional<ColumnPlaces> was;
  EXPECT_TRUE(d.frames_until([&] {
    const ColumnPlaces now = places_now(d, st);
    const bool kept = was && same_places(*was, now);
    was = now;
    return kept;
  }));
  return places_now(d, st);
}

// The frame of a change against the page settled after it: each column inside the window, and
// each in its settled place already.
void expect_in_place(const ColumnPlaces& first, const ColumnPlaces& settled, float window_width,
                     std::string_view change) {
  SCOPED_TRACE(std::string(change));
  EXPECT_EQ(first.list, settled.list) << "the instrument list at its width";
  auto check = [&](const std::optional<ImRect>& at, const std::optional<ImRect>& later, std::string_view what) {
    EXPECT_EQ(edges(at), edges(later)) << what << " stands where it stands later";
    if (!at) return;
    EXPECT_GE(at->Min.x, first.list) << what << " right of the instrument list";
    EXPECT_LE(at->Max.x, window_width) << what << " inside the window";
  };
  for (size_t k = 0; k < 6; ++k) check(first.panels[k], settled.panels[k], instrument::kPanelTitles[k]);
  check(first.lanes, settled.lanes, "LANES");
  check(first.lanes_title, settled.lanes_title, "the LANES title");
  check(first.frames, settled.frames, "the frames view");
  check(first.frames_title, settled.frames_title, "the FRAMES VIEW title");
}

// The toolbar's Frames switch clicked, frame by frame: the places of the first frame on which
// the frames view shows (or no longer shows, when `open` is false).
ColumnPlaces click_frames_switch(Driver& d, const instrument::PageState& st, bool open) {
  const std::optional<ImRect> control = d.app().toolbar->control("tb_frames");
  EXPECT_TRUE(control);
  if (!control) return {};
  const ImVec2 at = control->GetCenter();
  d.move(at);
  d.frame();
  d.button(true, at);
  d.frame();
  if (st.frames_rect.has_value() == open) return places_now(d, st);
  d.button(false, at);
  d.frame();
  EXPECT_EQ(st.frames_rect.has_value(), open) << "the frames view follows the switch on its release";
  return places_now(d, st);
}

// A window whose page holds the frames view with the list narrowed part way (54 points).
constexpr float kWidth = 1400;

TEST(PageLayout, TheFramesSwitchLaysTheColumnsOutOnTheFrameItIsClicked) {
  Driver d(std::nullopt, {kWidth, 1000});
  testing::SignalPathReset reset;
  testing::open_page(d, 0);
  ASSERT_TRUE(d.app().instrument_page && d.app().toolbar);
  const instrument::PageState& st = *d.app().instrument_page;
  const ColumnPlaces closed = settled_places(d, st);
  ASSERT_FALSE(closed.frames);
  ASSERT_TRUE(closed.lanes && closed.lanes_title);

  const ColumnPlaces opening = click_frames_switch(d, st, true);
  const ColumnPlaces opened = settled_places(d, st);
  ASSERT_TRUE(opened.frames && opened.frames_title && opened.lanes);
  EXPECT_LT(opened.list, closed.list) << "the list gives the frames view room";
  EXPECT_LE(opened.frames->Max.x, kWidth) << "settled, the frames view ends inside the window";
  expect_in_place(opening, opened, kWidth, "the frames view opened");

  const ColumnPlaces closing = click_frames_switch(d, st, false);
  const ColumnPlaces shut = settled_places(d, st);
  EXPECT_FALSE(shut.frames);
  EXPECT_EQ(shut.list, closed.list) << "closed again, the list takes its width back";
  expect_in_place(closing, shut, kWidth, "the frames view closed");
}

TEST(PageLayout, AWiderLanesOrANarrowerWindowLaysTheColumnsOutOnTheFirstFrame) {
  // Wide enough that the list still gives way, not down to its least, once LANES has its Arp tab.
  constexpr float kWide = kWidth + 120;
  Driver d(std::nullopt, {kWide, 1000});
  testing::SignalPathReset reset;
  testing::open_page(d, 0);
  ASSERT_TRUE(d.app().instrument_page && d.app().toolbar);
  const instrument::PageState& st = *d.app().instrument_page;
  (void)click_frames_switch(d, st, true);
  const ColumnPlaces before = settled_places(d, st);
  ASSERT_TRUE(before.frames && before.lanes);
  ASSERT_GT(before.list, 140.5f) << "the list has room to give";

  // The song gives every instrument an Arp lane (the player options' "Arpeggio lane" On): the
  // Arp tab widens LANES' least width, and the list gives way in the same frame.
  ASSERT_FALSE(lib::lane_presence().arp_lane);
  lib::edit_song("Arpeggio lane", [](Song& s) { s.params.arp_lane = 2; });
  d.frame();
  const ColumnPlaces arp_first = places_now(d, st);
  const ColumnPlaces arp = settled_places(d, st);
  ASSERT_TRUE(arp.lanes && arp.frames);
  EXPECT_GT(arp.lanes->GetWidth(), before.lanes->GetWidth()) << "LANES widens for its Arp tab";
  EXPECT_LT(arp.list, before.list);
  ASSERT_GT(arp.list, 160.0f) << "room left to narrow the window by";
  expect_in_place(arp_first, arp, kWide, "the Arp lane switched on");

  // The window narrowed by its edge: the list narrows in the first frame at the new width.
  constexpr float narrower = kWide - 16;
  d.resize(ImVec2(narrower, 1000));
  d.frame();
  const ColumnPlaces narrow_first = places_now(d, st);
  const ColumnPlaces narrow = settled_places(d, st);
  EXPECT_LT(narrow.list, arp.list);
  expect_in_place(narrow_first, narrow, narrower, "the window narrowed");

  EXPECT_GT(narrow.list, 140.5f) << "narrowed part way, before the columns scroll";
  d.resize(ImVec2(kWide, 1000));
  (void)click_frames_switch(d, st, false);
  d.frames(2);
}

}  // namespace
}  // namespace app
