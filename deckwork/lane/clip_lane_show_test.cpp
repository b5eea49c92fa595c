// The clip lane in headless frames: events in order, ghosts, linked copies, drags, bands,
// splits and the ruler, with input set by hand; drawing read back from a paint log.
#include "deckwork/headless.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

using K = ClipLaneEventKind;
const Theme& grey() { return THEMES[0].theme; }

std::vector<K> kinds(const std::vector<ClipLaneEvent>& ev) {
  std::vector<K> out;
  for (const auto& e : ev) out.push_back(e.kind);
  return out;
}

// Header 160, strip 14, ruler 22: with the window's padding of 8 the lanes start at (168, 44);
// rows of 60 points: row 0 at 44..104, row 1 at 104..164, row 2 at 164..224, lane row 224..284.
struct LaneRig {
  Headless h;
  ClipLane lane;
  std::vector<LaneRow> rows;
  std::vector<LaneClip> clips;
  std::vector<uint64_t> selection;
  std::vector<double> playheads;
  std::array<double, 3> locators{0, 16, 64};
  std::optional<std::pair<double, double>> record;
  std::vector<ClipLaneEvent> events;
  ImVec2 origin;
  std::vector<size_t> lane_rows_drawn;

  LaneRig() {
    testing::exact_shapes(h);
    lane.header_width = 160, lane.strip_height = 14, lane.ruler_height = 22;
    lane.scrollbar_height = 10, lane.row_height = 60, lane.px_per_tick = 4, lane.snap = 1;
    rows.resize(4);
    for (size_t i = 0; i < 3; ++i) rows[i].name = "Voice " + std::to_string(i + 1);
    rows[3].name = "Lane";
    rows[3].lane = true;
    clips = {clip(1, 0, 16, 32, 1), clip(2, 1, 0, 16, 7), clip(3, 2, 40, 16, 7)};
  }
  static LaneClip clip(uint64_t key, uint64_t row, double start, double len, uint64_t link) {
    LaneClip c;
    c.name = "Clip " + std::to_string(key);
    c.key = key, c.row = row, c.start = start, c.length = len, c.link = link;
    c.colour = Color32::rgb(uint8_t(40 * key), 100, 200);
    return c;
  }
  std::vector<ClipLaneEvent> frame() {
    h.frame([&] {
      origin = ImGui::GetCursorScreenPos();
      ClipLaneArgs a;
      a.rows = &rows, a.clips = &clips, a.selection = &selection, a.playheads = &playheads;
      a.locators = locators, a.record_range = record;
      a.lane_row = [&](size_t i, const ImRect&, const LaneView&, const Painter&) { lane_rows_drawn.push_back(i); };
      events = lane.show(grey(), a);
    });
    return events;
  }
  void mods(uint16_t m, bool down) {
    if (m & KMOD_LALT) h.key(down, SDLK_LALT, SDL_SCANCODE_LALT, down ? m : 0);
    if (m & KMOD_LSHIFT) h.key(down, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, down ? m : 0);
    if (m & KMOD_LCTRL) h.key(down, SDLK_LCTRL, SDL_SCANCODE_LCTRL, down ? m : 0);
  }
  std::vector<ClipLaneEvent> click(float x, float y) {
    h.move(x, y);
    frame();
    h.button(true, x, y);
    frame();
    h.button(false, x, y);
    return frame();
  }
  // Press at a, move to b over a few frames; returns the events of the last move frame.
  std::vector<ClipLaneEvent> drag(ImVec2 a, ImVec2 b) {
    h.move(a.x, a.y);
    frame();
    h.button(true, a.x, a.y);
    frame();
    h.move((a.x + b.x) / 2, (a.y + b.y) / 2);
    frame();
    h.move(b.x, b.y);
    return frame();
  }
};

TEST(ClipLaneShow, ClickOnAClipSelectsThenPlacesTheCursor) {
  LaneRig r;
  r.frame();
  ASSERT_FLOAT_EQ(r.origin.x, 8);
  ASSERT_FLOAT_EQ(r.origin.y, 8);
  auto ev = r.click(300, 74);  // tick (300 - 168) / 4 = 33 on clip 1, row 0
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Select, K::PlaceCursor}));
  EXPECT_TRUE(ev[0].hit);
  EXPECT_EQ(ev[0].key, 1u);
  EXPECT_EQ(ev[1].row, 0u);
  EXPECT_DOUBLE_EQ(ev[1].tick, 33);
  // Empty space of a clip row: nothing hit, the cursor placed all the same.
  ev = r.click(600, 134);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Select, K::PlaceCursor}));
  EXPECT_FALSE(ev[0].hit);
  EXPECT_EQ(ev[1].row, 1u);
  EXPECT_DOUBLE_EQ(ev[1].tick, 108);
}

TEST(ClipLaneShow, DoubleClicksOnEmptySpaceAndOnAClip) {
  LaneRig r;
  r.frame();
  r.click(600, 134);
  r.h.button(true, 600, 134);
  r.frame();
  r.h.button(false, 600, 134);
  auto ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Select, K::EmptyDoubleClick}));
  EXPECT_EQ(ev[1].row, 1u);
  LaneRig c;
  c.frame();
  c.click(300, 74);
  c.h.button(true, 300, 74);
  c.frame();
  c.h.button(false, 300, 74);
  ev = c.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Select, K::PlaceCursor, K::ClipDoubleClick}));
  EXPECT_EQ(ev[2].key, 1u);
}

TEST(ClipLaneShow, GhostsDrawLastAndAreNeverHit) {
  LaneRig r;
  LaneClip ghost = LaneRig::clip(9, 0, 16, 32, 9);
  ghost.ghost = true;
  ghost.colour = Color32::rgb(250, 10, 10);
  r.clips.insert(r.clips.begin(), ghost);  // first in the list, drawn last all the same
  PaintLog log;
  r.frame();
  size_t ghost_at = 0, last_clip = 0;
  for (size_t i = 0; i < log.items.size(); ++i) {
    const PaintRecord& p = log.items[i];
    if (p.kind != PaintRecord::Kind::Fill) continue;
    if (p.colour == ghost.colour.times(0.28f)) ghost_at = i;
    for (size_t c = 1; c < r.clips.size(); ++c)
      if (p.colour == r.clips[c].colour.times(0.28f)) last_clip = i;
  }
  EXPECT_GT(ghost_at, last_clip);
  EXPECT_GT(last_clip, 0u);
  auto ev = r.click(300, 74);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0].key, 1u);  // the clip under the ghost
  // A ghost alone is not hit: the click lands on empty space.
  r.clips = {ghost};
  ev = r.click(300, 74);
  ASSERT_FALSE(ev.empty());
  EXPECT_FALSE(ev[0].hit);
}

TEST(ClipLaneShow, HoveringALinkedCopyLightsEveryCopy) {
  LaneRig r;
  r.h.move(200, 134);  // on clip 2 (row 1, ticks 0..16), link 7 like clip 3
  r.frame();
  PaintLog log;
  r.frame();
  const LaneClip& c3 = r.clips[2];
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, c3.colour.times(0.5f)));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, r.clips[1].colour.times(0.5f)));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Stroke, c3.colour.lightened(0.45f)));
  EXPECT_FALSE(log.drew(PaintRecord::Kind::Fill, r.clips[0].colour.times(0.5f)));  // link 1 stays dark
  // lit_links naming a link no clip has changes nothing; naming link 1 lights clip 1.
  r.h.move(700, 400);
  r.lane.lit_links = {42};
  log.items.clear();
  r.frame();
  EXPECT_FALSE(log.drew(PaintRecord::Kind::Fill, c3.colour.times(0.5f)));
  r.lane.lit_links = {1};
  log.items.clear();
  r.frame();
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, r.clips[0].colour.times(0.5f)));
  // Names are drawn as texts.
  EXPECT_NE(log.find_text("Clip 1"), nullptr);
  EXPECT_NE(log.find_text("Voice 2"), nullptr);
}

TEST(ClipLaneShow, BodyDragPreviewsTheMoveAndSelectsFirst) {
  LaneRig r;
  r.lane.snap = 0, r.lane.px_per_tick = 10;
  r.frame();
  // Clip 1 starts at tick 16, x = 168 + 160 = 328; grabbed a tick in, moved 25 points right.
  r.h.move(338, 74);
  r.frame();
  r.h.button(true, 338, 74);
  r.frame();
  r.h.move(350, 74);
  auto ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Select, K::MovePreview}));
  EXPECT_TRUE(ev[0].hit);
  EXPECT_EQ(ev[0].key, 1u);
  ASSERT_TRUE(r.lane.drag);
  EXPECT_EQ(r.lane.drag->size(), 1u);
  r.selection = {1};
  r.h.move(363, 74);
  ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::MovePreview}));
  EXPECT_DOUBLE_EQ(ev[0].tick, 18.5);
  EXPECT_EQ(ev[0].row, 0u);
  EXPECT_FALSE(ev[0].copy || ev[0].linked);
  // Over another clip row the target follows; over the lane row it stays on the clip's own row.
  r.h.move(363, 194);
  EXPECT_EQ(r.frame()[0].row, 2u);
  r.h.move(363, 254);
  EXPECT_EQ(r.frame()[0].row, 0u);
  r.h.button(false, 363, 254);
  r.frame();  // the release frame still previews, then the drag ends
  EXPECT_FALSE(r.lane.drag);
  for (const auto& e : r.frame()) EXPECT_NE(e.kind, K::MovePreview);
}

TEST(ClipLaneShow, DraggingTheSelectionTakesEverySelectedClipAndCopyLabels) {
  LaneRig r;
  r.selection = {1, 3};
  r.lane.gestures.tl_link = {false, true, false};  // alt
  r.lane.gestures.tl_copy = {false, true, true};   // alt + shift
  r.frame();
  r.mods(KMOD_LALT, true);
  PaintLog log;
  auto ev = r.drag(ImVec2(300, 74), ImVec2(340, 74));
  ASSERT_TRUE(r.lane.drag);
  EXPECT_EQ(r.lane.drag->size(), 2u);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::MovePreview}));
  EXPECT_TRUE(ev[0].linked);
  EXPECT_FALSE(ev[0].copy);
  EXPECT_NE(log.find_text("+ linked"), nullptr);
  r.mods(KMOD_LALT | KMOD_LSHIFT, true);
  log.items.clear();
  r.h.move(344, 74);
  ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::MovePreview}));
  EXPECT_TRUE(ev[0].copy);
  EXPECT_FALSE(ev[0].linked);
  EXPECT_NE(log.find_text("+ copy"), nullptr);
}

TEST(ClipLaneShow, EdgeDragsResizeWithinTheirBounds) {
  LaneRig r;
  r.selection = {1};
  r.frame();
  // Clip 1 spans ticks 16..48, x 232..360. Left edge dragged far right stops 0.25 before the end.
  auto ev = r.drag(ImVec2(234, 74), ImVec2(500, 74));
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::ResizePreview}));
  EXPECT_DOUBLE_EQ(ev[0].tick, 47.75);
  EXPECT_DOUBLE_EQ(ev[0].tick2, 0.25);
  ASSERT_TRUE(r.lane.drag);
  EXPECT_EQ(r.lane.drag->size(), 1u);  // an edge drags only that clip, selected or not
  r.h.move(170, 74);  // left of tick 0 stops at 0
  ev = r.frame();
  EXPECT_DOUBLE_EQ(ev[0].tick, 0);
  EXPECT_DOUBLE_EQ(ev[0].tick2, 48);
  r.h.button(false, 170, 74);
  r.frame();
  // The right edge dragged left of the start keeps 0.25 ticks.
  ev = r.drag(ImVec2(358, 74), ImVec2(180, 74));
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::ResizePreview}));
  EXPECT_DOUBLE_EQ(ev[0].tick, 16);
  EXPECT_DOUBLE_EQ(ev[0].tick2, 0.25);
}

TEST(ClipLaneShow, BandFromEmptySpacePicksTheClipsItTouches) {
  const ImVec2 corners[2][2] = {{{170, 60}, {500, 200}}, {{500, 200}, {170, 60}}};
  std::vector<ClipLaneEvent> done;
  for (const auto& c : corners) {
    LaneRig r;
    r.frame();
    r.drag(c[0], c[1]);
    r.h.button(false, c[1].x, c[1].y);
    auto ev = r.frame();
    ASSERT_EQ(kinds(ev), (std::vector<K>{K::BandPick, K::BandPick, K::BandPick, K::BandDone}));
    EXPECT_EQ(ev[0].key, 1u);
    EXPECT_EQ(ev[1].key, 2u);
    EXPECT_EQ(ev[2].key, 3u);
    done.push_back(ev[3]);
    EXPECT_EQ(r.lane.band, 0u);
  }
  EXPECT_DOUBLE_EQ(done[0].tick, 0.5);
  EXPECT_DOUBLE_EQ(done[0].tick2, 83);
  EXPECT_EQ(done[0].row, 0u);
  EXPECT_EQ(done[0].row2, 2u);
  EXPECT_DOUBLE_EQ(done[1].tick, done[0].tick);
  EXPECT_DOUBLE_EQ(done[1].tick2, done[0].tick2);
  EXPECT_EQ(done[1].row, done[0].row);
  EXPECT_EQ(done[1].row2, done[0].row2);
}

TEST(ClipLaneShow, SplitPressAndPickClick) {
  LaneRig r;
  r.frame();
  r.mods(KMOD_LALT | KMOD_LSHIFT, true);  // tl_split is alt + shift
  r.h.move(301, 74);
  r.frame();
  r.h.button(true, 301, 74);
  auto ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::Split}));
  EXPECT_EQ(ev[0].key, 1u);
  EXPECT_DOUBLE_EQ(ev[0].tick, 32);  // 33.25 snapped to the 4-tick grid
  r.h.button(false, 301, 74);
  r.frame();
  r.mods(KMOD_LALT | KMOD_LSHIFT, false);
  r.mods(KMOD_LSHIFT, true);  // tl_pick is shift
  ev = r.click(300, 74);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::TogglePick, K::PlaceCursor}));
  EXPECT_EQ(ev[0].key, 1u);
  EXPECT_TRUE(r.click(600, 74).empty());  // a pick click on empty space does nothing
}

TEST(ClipLaneShow, SecondaryClicksOnClipsAndEmptySpace) {
  LaneRig r;
  r.frame();
  auto menu = [&](float x, float y) {
    r.h.move(x, y);
    r.frame();
    r.h.button(true, x, y, SDL_BUTTON_RIGHT);
    r.frame();
    r.h.button(false, x, y, SDL_BUTTON_RIGHT);
    return r.frame();
  };
  auto ev = menu(301, 74);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::ClipMenu}));
  EXPECT_EQ(ev[0].key, 1u);
  EXPECT_DOUBLE_EQ(ev[0].tick, 33);  // on the snap of 1
  EXPECT_DOUBLE_EQ(ev[0].tick2, 32);  // snapped to the grid
  ev = menu(600, 194);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::EmptyMenu}));
  EXPECT_EQ(ev[0].row, 2u);
  ev = menu(40, 74);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::HeaderMenu}));
  ev = menu(400, 30);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::RulerMenu}));
  EXPECT_DOUBLE_EQ(ev[0].tick, 60);  // 58 on the 4-tick grid
}

TEST(ClipLaneShow, LaneRowsReportPointerPhasesAndAreDrawnByTheCallback) {
  LaneRig r;
  r.frame();
  EXPECT_EQ(r.lane_rows_drawn.back(), 3u);
  r.h.move(300, 239);
  r.frame();
  r.h.button(true, 300, 239);
  auto ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::LanePointer}));
  EXPECT_EQ(ev[0].phase, 0);
  EXPECT_EQ(ev[0].row, 3u);
  EXPECT_FLOAT_EQ(ev[0].value, 0.25f);
  EXPECT_FLOAT_EQ(ev[0].row_height, 60);
  EXPECT_DOUBLE_EQ(ev[0].tick2, 33);
  r.h.move(303, 239);  // within the click distance: no drag event
  EXPECT_TRUE(r.frame().empty());
  r.h.move(320, 239);
  ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::LanePointer}));
  EXPECT_EQ(ev[0].phase, 1);
  r.h.button(false, 320, 239);
  ev = r.frame();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0].kind, K::LanePointer);
  EXPECT_EQ(ev[0].phase, 2);
}

TEST(ClipLaneShow, HeaderButtonsAndGrip) {
  LaneRig r;
  r.rows[0].grip = true;
  r.frame();
  const HeaderLayout L = clip_lane::header_layout(ImRect(8, 44, 168, 104));
  auto at = [](const ImRect& b) { return ImVec2(std::floor(b.GetCenter().x), std::floor(b.GetCenter().y)); };
  const std::pair<ImRect, K> cases[] = {{L.m_button, K::MClick}, {L.s_button, K::SClick},
                                        {L.r_button, K::RClick}, {L.l_button, K::LClick}};
  for (const auto& [b, kind] : cases) {
    const ImVec2 p = at(b);
    auto ev = r.click(p.x, p.y);
    ASSERT_EQ(kinds(ev), (std::vector<K>{kind}));
    EXPECT_EQ(ev[0].row, 0u);
  }
  auto ev = r.click(40, 60);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::HeaderClick}));
  // A child row shows no controls: where M would be, the click is a header click.
  r.rows[1].controls_hidden = true;
  const HeaderLayout L1 = clip_lane::header_layout(ImRect(8, 104, 168, 164));
  const ImVec2 m = at(L1.m_button);
  ev = r.click(m.x, m.y);
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::HeaderClick}));
  EXPECT_EQ(ev[0].row, 1u);
  // The grip on row 0's bottom edge resizes.
  r.h.move(80, 103);
  r.frame();
  r.h.button(true, 80, 103);
  r.frame();
  EXPECT_EQ(r.lane.resize_row, std::optional<uint64_t>(0));
  r.h.move(80, 113);
  ev = r.frame();
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::RowResize}));
  EXPECT_FLOAT_EQ(ev[0].value, 10);
}

TEST(ClipLaneShow, RulerSeeksLoopsAndMovesLocators) {
  LaneRig r;
  r.locators = {16, 32, 64};  // x 232, 296, 424
  r.frame();
  // A click on the ruler's upper half inside the band seeks (snapped to the 4-tick grid).
  auto ev = r.click(350, 25);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().kind, K::Seek);
  EXPECT_DOUBLE_EQ(ev.back().tick, 44);
  // Dragging R right past B stops at B.
  r.h.move(296, 25);
  r.frame();
  r.h.button(true, 296, 25);
  r.frame();
  r.h.move(600, 25);
  ev = r.frame();
  ASSERT_FALSE(ev.empty());
  const ClipLaneEvent& lm = ev.back();
  ASSERT_EQ(lm.kind, K::LocatorsMoved);
  EXPECT_DOUBLE_EQ(lm.tick, 16);
  EXPECT_DOUBLE_EQ(lm.tick2, 64);
  EXPECT_DOUBLE_EQ(lm.tick3, 64);
  r.h.button(false, 600, 25);
  r.frame();
  EXPECT_EQ(r.lane.locator_drag, -1);
  // A press on the lower half scrubs: Seek at the hover tick every frame.
  r.h.move(400, 38);
  r.frame();
  r.h.button(true, 400, 38);
  ev = r.frame();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().kind, K::Seek);
  EXPECT_DOUBLE_EQ(ev.back().tick, 60);
  EXPECT_TRUE(r.lane.scrubbing);
}

TEST(ClipLaneShow, RecordRangeWithTheRangeBinding) {
  LaneRig r;
  r.record = std::pair{16.0, 48.0};  // x 232..360
  r.frame();
  r.mods(KMOD_LSHIFT, true);  // tl_range is shift
  // 5 points left of the end grabs the end and keeps the start.
  r.drag(ImVec2(355, 15), ImVec2(420, 15));
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events.back().kind, K::RecordRangeSet);
  EXPECT_DOUBLE_EQ(r.events.back().tick, 16);
  EXPECT_DOUBLE_EQ(r.events.back().tick2, 64);
  r.h.button(false, 420, 15);
  r.frame();
  // 7 points away starts a new range there.
  r.drag(ImVec2(367, 15), ImVec2(420, 15));
  ASSERT_FALSE(r.events.empty());
  EXPECT_DOUBLE_EQ(r.events.back().tick, 48);
  EXPECT_DOUBLE_EQ(r.events.back().tick2, 64);
}

TEST(ClipLaneShow, WheelZoomKeepsTheTickUnderThePointerAndScrollsStayPositive) {
  LaneRig r;
  r.lane.px_per_tick = 240;
  r.lane.scroll_tick = 10;
  r.frame();
  r.h.move(400, 74);
  r.frame();
  r.h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  r.h.wheel(1);
  r.frame();
  EXPECT_FLOAT_EQ(r.lane.px_per_tick, 240);
  EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 10);
  r.h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  r.lane.px_per_tick = 4;
  r.frame();
  r.h.wheel(2);  // 80 points: 20 ticks left, stopped at 0
  r.frame();
  EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 0);
}

TEST(ClipLaneHelpers, ThumbRowsTicksAndBanners) {
  const ImRect track(0, 0, 200, 10);
  const ImRect th = ClipLane::scroll_thumb(track, 0, 1, 1000);
  EXPECT_FLOAT_EQ(th.Min.x, 0);
  EXPECT_FLOAT_EQ(th.Max.x, 16);
  EXPECT_EQ(ClipLane::thumb_hit(th, -3), 1);
  EXPECT_EQ(ClipLane::thumb_hit(th, 5), 1);
  EXPECT_EQ(ClipLane::thumb_hit(th, 8), 2);
  EXPECT_EQ(ClipLane::thumb_hit(th, 11), 0);
  EXPECT_EQ(ClipLane::thumb_hit(th, 19), 0);
  const ImRect end = ClipLane::scroll_thumb(track, 999, 1, 1000);
  EXPECT_FLOAT_EQ(end.Max.x, 200);
  EXPECT_FLOAT_EQ(end.Min.x, 184);

  const std::vector<float> off{0, 60, 90, 150};
  struct Row { float y; size_t row; };
  for (const Row c : {Row{-5, 0}, Row{0, 0}, Row{59.9f, 0}, Row{60, 1}, Row{90, 2}, Row{500, 2}})
    EXPECT_EQ(ClipLane::row_at(off, 0, 3, c.y), c.row) << c.y;

  const Theme& t = grey();
  const auto mid = [](Color32 a, Color32 b) {
    return Color32::rgb(uint8_t(std::lround((a.r + b.r) / 2.0)), uint8_t(std::lround((a.g + b.g) / 2.0)),
                        uint8_t(std::lround((a.b + b.b) / 2.0)));
  };
  EXPECT_EQ(clip_lane::ruler_tick_style(t, 32, 4, 16).colour, t.text_dim);
  EXPECT_FLOAT_EQ(clip_lane::ruler_tick_style(t, 32, 4, 16).fraction, 1.0f);
  EXPECT_FLOAT_EQ(clip_lane::ruler_tick_style(t, 36, 4, 16).fraction, 0.45f);
  EXPECT_EQ(clip_lane::ruler_tick_style(t, 36, 4, 16).colour, mid(t.border_hi, t.text_dim));
  EXPECT_FLOAT_EQ(clip_lane::ruler_tick_style(t, 37, 4, 16).fraction, 0.25f);
  EXPECT_FLOAT_EQ(clip_lane::ruler_tick_style(t, 37, 1, 16).fraction, 0.45f);  // every tick a beat
  EXPECT_EQ(clip_lane::grid_line_colour(t, 37, 0, 0), t.border_hi);  // bar 0 counts as 1
  EXPECT_EQ(clip_lane::grid_line_colour(t, 36, 4, 16), mid(t.border, t.border_hi));
  EXPECT_EQ(clip_lane::grid_line_colour(t, 37, 1, 16), t.border);

  const auto [msg, btn] = clip_lane::banner_rects(ImRect(0, 0, 160, 60));
  EXPECT_FLOAT_EQ(msg.Max.y, 40);
  EXPECT_FLOAT_EQ(btn.Min.x, 6);
  EXPECT_FLOAT_EQ(btn.Max.x, 154);
  EXPECT_FLOAT_EQ(btn.Min.y, 40);
  EXPECT_FLOAT_EQ(btn.Max.y, 55);
}

TEST(ClipLaneShow, EmptyListsDrawTheRulerAndTheScrollbarSpansTheView) {
  LaneRig r;
  r.rows.clear();
  r.clips.clear();
  PaintLog log;
  EXPECT_TRUE(r.frame().empty());
  EXPECT_TRUE(r.lane.scrollbar_shown);
  EXPECT_FLOAT_EQ(r.lane.scrollbar_thumb.Min.x, r.lane.scrollbar_track.Min.x);
  EXPECT_FLOAT_EQ(r.lane.scrollbar_thumb.Max.x, r.lane.scrollbar_track.Max.x);
  EXPECT_NE(log.find_text("1"), nullptr);  // bar number 1 on the ruler
  r.click(400, 300);
}

}  // namespace
}  // namespace deckwork

#include "deckwork/lane/timeline_stand_in.h"

namespace deckwork {
namespace {

TEST(ClipLaneGestures, PickDragFromAClipBandsAndMovesNothing) {
  LaneRig r;
  r.frame();
  r.mods(KMOD_LSHIFT, true);  // tl_pick is shift: every drag bands
  auto ev = r.drag(ImVec2(300, 74), ImVec2(330, 140));
  EXPECT_FALSE(r.lane.drag);
  EXPECT_NE(r.lane.band, 0u);
  for (const auto& e : ev) EXPECT_NE(e.kind, K::MovePreview);
  r.h.button(false, 330, 140);
  ev = r.frame();
  // The band 300..330 x 74..140 touches clip 1 (row 0) and clip 2's row 1 span (ticks 0..16 ends
  // at x 232, left of the band): only clip 1.
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::BandPick, K::BandDone}));
  EXPECT_EQ(ev[0].key, 1u);
}

TEST(ClipLaneGestures, ADragWhoseClipVanishesEmitsNothing) {
  LaneRig r;
  r.selection = {1};
  r.frame();
  auto ev = r.drag(ImVec2(300, 74), ImVec2(340, 74));
  ASSERT_EQ(kinds(ev), (std::vector<K>{K::MovePreview}));
  r.clips.erase(r.clips.begin());  // the caller removed clip 1 mid-drag
  r.h.move(360, 74);
  EXPECT_TRUE(r.frame().empty());
  r.h.button(false, 360, 74);
  r.frame();
  EXPECT_FALSE(r.lane.drag);
}

TEST(ClipLaneGestures, MiddleButtonPansAndStopsAtTickZero) {
  LaneRig r;
  r.lane.scroll_tick = 20;  // 4 points a tick
  r.frame();
  r.h.move(400, 134);
  r.h.button(true, 400, 134, SDL_BUTTON_MIDDLE);
  r.frame();
  EXPECT_TRUE(r.lane.panning);
  r.h.move(440, 134);  // 40 points right: 10 ticks back
  r.frame();
  EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 10);
  r.h.move(600, 134);
  r.frame();
  EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 0);
  r.h.button(false, 600, 134, SDL_BUTTON_MIDDLE);
  r.frame();
  EXPECT_FALSE(r.lane.panning);
}

// The lanes span x 168..792 (w = 624) and the scrollbar track x 169..790 (621 wide) at y 583..591.
TEST(ClipLaneGestures, ScrollbarTrackPressCentresAndThumbBodyDrags) {
  const double w = 624, track = 621;
  {
    // v = 100 ticks; with the view at 200 the total is 300, the thumb x 583..790.
    LaneRig r;
    r.lane.px_per_tick = float(w / 100);
    r.lane.scroll_tick = 200;
    r.frame();
    r.click(300, 587);  // on the track left of the thumb
    const double v = w / double(r.lane.px_per_tick);
    EXPECT_NEAR(r.lane.scroll_tick, (300 - 169) * (300 / track) - v / 2, 1e-3);
    // Near the track's left end the centred view would start before tick 0.
    r.lane.scroll_tick = 200;
    r.frame();
    r.click(171, 587);
    EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 0);
  }
  {
    LaneRig r;
    r.lane.px_per_tick = float(w / 100);
    r.lane.scroll_tick = 200;
    r.frame();
    r.drag(ImVec2(690, 587), ImVec2(621, 587));  // the body, 69 points left
    EXPECT_NEAR(r.lane.scroll_tick, 200 - 69 * (300 / track), 1e-3);
    EXPECT_FLOAT_EQ(r.lane.px_per_tick, float(w / 100));  // a body drag keeps the zoom
    r.h.move(100, 587);  // far left: not before tick 0
    r.frame();
    EXPECT_DOUBLE_EQ(r.lane.scroll_tick, 0);
    r.h.button(false, 100, 587);
    r.frame();
    EXPECT_EQ(r.lane.scroll_drag, 2);
  }
}

TEST(TimelineStandIn, NotesBadgesAndTheirThresholds) {
  EXPECT_EQ(timeline::transpose_text(-12, true), "-0C");
  EXPECT_EQ(timeline::transpose_text(5, true), "+05");
  EXPECT_EQ(timeline::transpose_text(3, false), "+3");
  EXPECT_EQ(timeline::transpose_text(0, false), "+0");
  Headless h;
  timeline::ClipContentData d;
  d.notes_a[1] = {{0, 14, 8}};
  d.transpose[1] = 5;
  d.hex_data = true;
  LaneClip c;
  c.key = 1, c.length = 16, c.colour = Color32::rgb(100, 0, 200);
  PaintLog log;
  h.frame([&] {
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    timeline::clip_content(d, grey())(c, ImRect(0, 0, 160, 56), p);
  });
  const auto fills = log.of(PaintRecord::Kind::Fill);
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0]->colour, Color32::rgb(177, 127, 227));  // halfway to white, truncated
  EXPECT_FLOAT_EQ(fills[0]->a.y, 28);
  EXPECT_FLOAT_EQ(fills[0]->b.x, 80);
  EXPECT_NE(log.find_text("+05"), nullptr);
  // 16 wide but shorter than 18: no notes.
  log.items.clear();
  h.frame([&] {
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    timeline::clip_content(d, grey())(c, ImRect(0, 0, 16, 12), p);
  });
  for (const PaintRecord* f : log.of(PaintRecord::Kind::Fill)) EXPECT_NE(f->colour, Color32::rgb(177, 127, 227));
}

}  // namespace
}  // namespace deckwork
