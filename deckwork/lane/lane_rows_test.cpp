/*
 * Pins down the clip lane's geometry and small value types with worked numbers: header parts, row
 * offsets, hit tests, button and chip rectangles, gesture modifiers and text parsing. Most cases
 * call the layout functions directly and compare rectangles edge by edge, with no frame running.
 * The row tests share one fixture whose view numbers make each expected coordinate computable by
 * hand. The chip test needs a headless frame, because its widths come from measured text. The
 * scale test changes the global UI scale and has to put it back for the tests after it.
 */
#include "deckwork/lane/clip_lane.h"

#include "deckwork/headless.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace deckwork {
namespace {

// Compares edge by edge with non-fatal checks, so one failure still reports the other three edges.
// EXPECT_FLOAT_EQ allows a few float steps of rounding.
void expect_rect(const ImRect& r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.Min.x, x0);
  EXPECT_FLOAT_EQ(r.Min.y, y0);
  EXPECT_FLOAT_EQ(r.Max.x, x1);
  EXPECT_FLOAT_EQ(r.Max.y, y1);
}

// A part that is left out has its minimum past its maximum on both axes. A zero-size rectangle
// does not count as absent.
bool absent(const ImRect& r) { return r.Min.x > r.Max.x && r.Min.y > r.Max.y; }

// Where one of a header layout's rectangles should stand.
struct Placed {
  const char* name;
  // A pointer to member lets a table row name a part before a layout is at hand; expect_placed
  // applies it with layout.*p.rect.
  ImRect HeaderLayout::*rect;
  float x0, y0, x1, y1;
};
// The field is used twice, as text for the failure trace and as the member pointer, so the two
// cannot drift apart.
#define PLACED(field, ...) Placed{#field, &HeaderLayout::field, __VA_ARGS__}

void expect_placed(const HeaderLayout& layout, std::initializer_list<Placed> table) {
  for (const Placed& p : table) {
    SCOPED_TRACE(p.name);
    expect_rect(layout.*p.rect, p.x0, p.y0, p.x1, p.y1);
  }
}

TEST(HeaderLayout, WideAndCompactExamples) {
  // The wide row is built leftwards from the meter at 187: a 4-point gap, then 20-point buttons
  // every 24 points, giving left edges 163, 139, 115, 91 and 67.
  const HeaderLayout w = clip_lane::header_layout(ImRect(0, 0, 200, 60));
  expect_placed(w, {PLACED(meter, 187, 5, 195, 55), PLACED(s_button, 163, 40, 183, 55),
                    PLACED(m_button, 139, 40, 159, 55), PLACED(r_button, 115, 40, 135, 55),
                    PLACED(l_button, 91, 40, 111, 55), PLACED(a_button, 67, 40, 87, 55),
                    PLACED(tag, 155, 5, 181, 18), PLACED(filter_mark, 133, 5, 151, 18),
                    PLACED(fold_arrow, 6, 3, 18, 15), PLACED(corner_box, 180, 2, 194, 16)});
  EXPECT_TRUE(w.a_fits && w.buttons_fit && w.tall_18 && w.tall_24);
  EXPECT_FALSE(w.compact);

  // The compact stack is three 15-point buttons with 1.5-point gaps, 48 in all, centred in 60
  // points: it starts at 6 and ends at 54.
  const HeaderLayout c = clip_lane::header_layout(ImRect(0, 0, 100, 60));
  EXPECT_TRUE(c.compact);
  expect_placed(c, {PLACED(meter, 91, 5, 95, 55), PLACED(r_button, 8, 6, 28, 21),
                    PLACED(m_button, 8, 22.5f, 28, 37.5f), PLACED(s_button, 8, 39, 28, 54),
                    PLACED(l_button, 32, 22.5f, 50, 37.5f), PLACED(tag, 32, 40, 50, 53),
                    PLACED(filter_mark, 32, 7, 50, 20)});
  EXPECT_TRUE(c.buttons_fit);
  EXPECT_FALSE(c.a_fits);
  EXPECT_TRUE(absent(c.a_button));

  // At 30 points the stacked buttons shrink to (30 - 9) / 3 = 7 points. The layout still gives
  // their rectangles, so a caller must read buttons_fit before using them.
  const HeaderLayout s = clip_lane::header_layout(ImRect(0, 0, 100, 30));
  expect_placed(s, {PLACED(r_button, 8, 3, 28, 10), PLACED(m_button, 8, 11.5f, 28, 18.5f),
                    PLACED(s_button, 8, 20, 28, 27), PLACED(tag, 32, 8.5f, 50, 21.5f),
                    PLACED(filter_mark, 9, 8.5f, 27, 21.5f)});
  EXPECT_FALSE(s.buttons_fit);

  // The compact limit is exclusive: exactly 120 is already wide.
  EXPECT_FALSE(clip_lane::header_layout(ImRect(0, 0, 120, 60)).compact);
  EXPECT_TRUE(clip_lane::header_layout(ImRect(0, 0, 119.9f, 60)).compact);
  // The two flags are independent: at 40 points the row of buttons is too tall to fit, yet a_fits
  // stays true because the width allows an A button.
  const HeaderLayout low = clip_lane::header_layout(ImRect(0, 0, 200, 40));
  EXPECT_FALSE(low.buttons_fit);
  EXPECT_TRUE(low.a_fits);
}
#undef PLACED

// At the least height with buttons a header keeps them, and a float step less it does not: a
// row of buttons in a wide header from 42 points, a stack of three 11-point buttons with its
// 9-pixel margin in a compact one, at text sizes whose products round either way.
TEST(HeaderLayout, TheLeastHeightWithButtonsIsWhereTheyTurnOn) {
  // The UI scale outlives the test, so the destructor restores it however the body is left.
  struct ScaleGuard {
    ~ScaleGuard() { set_ui_scale(1.0f); }
  } guard;
  for (const float scale : {1.0f, 1.1f, 1.25f, 1.33f, 1.5f, 1.8f, 2.0f}) {
    set_ui_scale(scale);
    // The timeline's compact and wide headers, a narrow one and both sides of the compact width.
    for (const float width :
         {63 * scale, 100.0f, std::nextafter(120 * scale, 0.0f), 120 * scale, 178 * scale}) {
      SCOPED_TRACE("width " + std::to_string(width) + " at " + std::to_string(scale));
      // Uses the same float product as the width list, so the width one step below 120 * scale
      // falls on the compact side and the product itself on the wide side.
      const bool compact = width < 120 * scale;
      const float h = clip_lane::least_height_with_buttons(width);
      // The 9-pixel margin does not scale while the buttons do. At 1.5 a compact header needs 33 *
      // 1.5 + 9 = 58.5 and a wide one 42 * 1.5 = 63.
      EXPECT_NEAR(h, compact ? 33 * scale + 9 : 42 * scale, 1e-4f);
      // The rectangle starts at 0 so that its height is exactly h. An offset origin could round
      // the height and blur the one-step check below.
      const HeaderLayout at = clip_lane::header_layout(ImRect(0, 0, width, h));
      EXPECT_EQ(at.compact, compact);
      EXPECT_TRUE(at.buttons_fit) << "at " << h;
      EXPECT_FALSE(clip_lane::header_layout(ImRect(0, 0, width, std::nextafter(h, 0.0f))).buttons_fit)
          << "a step under " << h;
      EXPECT_FALSE(clip_lane::header_layout(ImRect(0, 0, width, h - 1)).buttons_fit) << "a pixel under " << h;
    }
  }
}

// With these numbers the lanes run from x 200 to 750 and the rows start at y 30, under the strip
// and ruler. A point's tick is 8 + (x - 200) / 4.
struct Lanes {
  ClipLane lane;
  std::vector<LaneRow> rows;
  ImRect rect{0, 0, 800, 400};
  Lanes() {
    lane.header_width = 200, lane.side_width = 50, lane.strip_height = 10, lane.ruler_height = 20;
    lane.row_height = 60, lane.scroll_tick = 8, lane.px_per_tick = 4;
    rows.resize(3);
    rows[1].height = 30;
  }
};

TEST(LaneRows, OffsetsAndHitTests) {
  Lanes l;
  // There is one more offset than there are rows; the last is the total height. Row 1 brings its
  // own 30 points, the others take the lane's 60.
  EXPECT_EQ(l.lane.row_offsets(l.rows), (std::vector<float>{0, 60, 90, 150}));
  // At another row height, a row with a height of its own keeps it.
  EXPECT_EQ(ClipLane::row_offsets(l.rows, 25), (std::vector<float>{0, 25, 55, 80}));
  EXPECT_FLOAT_EQ(l.lane.rows_height(l.rows), 150);
  // An empty row means a miss, and the tick of such a case is not compared.
  struct Case { ImVec2 p; std::optional<size_t> row; double tick; };
  // For x 240 the tick is 8 + 40 / 4 = 18. For y 90 the offset into the rows is 60, where row 0
  // ends and row 1 begins, so the lower row takes it.
  const Case cases[] = {
      {{200, 30}, 0, 8},        // on lanes left: scroll tick
      {{240, 89.9f}, 0, 18},
      {{240, 90}, 1, 18},       // boundary: the lower row
      {{240, 150}, 2, 18},
      {{240, 179.99f}, 2, 18},
      {{240, 180}, {}, 0},      // at the total height: nothing
      {{750, 100}, {}, 0},      // on lanes right: nothing
      {{199, 100}, {}, 0},
      {{300, 29}, {}, 0},       // the ruler
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    const auto hit = l.lane.hit_test(l.rect, l.rows, c.p);
    // Fatal on purpose: the dereference of c.row below is valid only when both sides agree.
    ASSERT_EQ(hit.has_value(), c.row.has_value());
    if (hit) {
      EXPECT_EQ(hit->first, *c.row);
      EXPECT_DOUBLE_EQ(hit->second, c.tick);
    }
  }
  const std::vector<LaneRow> none;
  // With no rows the list still holds one 0, so code that reads the last offset as the total
  // height works on an empty lane.
  EXPECT_EQ(l.lane.row_offsets(none), std::vector<float>{0});
  EXPECT_FALSE(l.lane.hit_test(l.rect, none, ImVec2(300, 40)));
  EXPECT_TRUE(l.lane.side_rects(l.rect, none).empty());
  EXPECT_TRUE(l.lane.button_rects(l.rect, none).empty());
}

TEST(LaneRows, SpanStripAndSideRects) {
  Lanes l;
  // Ticks 10 and 20 lie 2 and 12 past the scroll tick, at 4 points each: 200 + 8 = 208 and 200 +
  // 48 = 248.
  expect_rect(l.lane.span_rect(l.rect, l.rows, 1, 10, 20), 208, 90, 248, 120);
  // A row index past the end collapses to zero height at the bottom of the rows, 30 + 150 = 180,
  // and keeps its horizontal span.
  expect_rect(l.lane.span_rect(l.rect, l.rows, 7, 10, 20), 208, 180, 248, 180);
  expect_rect(l.lane.strip_rect(ImVec2(0, 0), 8, 9), 200, 2, 204, 8);
  const auto side = l.lane.side_rects(l.rect, l.rows);
  ASSERT_EQ(side.size(), 3u);
  expect_rect(side[2], 750, 120, 800, 180);
  // A side width of zero yields an empty list, not zero-width rectangles, so callers can't index
  // it by row without checking.
  l.lane.side_width = 0;
  EXPECT_TRUE(l.lane.side_rects(l.rect, l.rows).empty());
}

TEST(LaneRows, ButtonRectsFollowTheRowsFlags) {
  Lanes l;
  l.rows[0].a_label = LaneLabel{"A", false};
  l.rows[2].a_label = LaneLabel{"A", true};
  l.rows[2].controls_hidden = true;
  // Both calls return one optional per row, so an index in the result is a row index even where
  // buttons are missing.
  const auto a = l.lane.a_button_rects(l.rect, l.rows);
  const auto b = l.lane.button_rects(l.rect, l.rows);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_TRUE(a[0]);
  // This is the wide 200 by 60 example moved down by the 30 points of strip and ruler: y 40
  // becomes 70.
  expect_rect(*a[0], 67, 70, 87, 85);  // header 0,30..200,90
  EXPECT_FALSE(a[1]);  // no label, and 30 points: buttons do not fit
  EXPECT_FALSE(a[2]);  // child row
  ASSERT_TRUE(b[0]);
  expect_rect(b[0]->r, 115, 70, 135, 85);
  expect_rect(b[0]->l, 91, 70, 111, 85);
  EXPECT_FALSE(b[1]);
  EXPECT_FALSE(b[2]);
  // Row 0 had both sets of buttons a moment ago, so the banner alone accounts for their absence.
  l.rows[0].banner = LaneBanner{"Voice muted", "Undo"};
  EXPECT_FALSE(l.lane.a_button_rects(l.rect, l.rows)[0]);
  EXPECT_FALSE(l.lane.button_rects(l.rect, l.rows)[0]);
  l.lane.header_width = 100;  // compact: never an A button
  // The banner has to go first, or it would hide the buttons whatever the header's width.
  l.rows[0].banner.reset();
  EXPECT_FALSE(l.lane.a_button_rects(l.rect, l.rows)[0]);
  EXPECT_TRUE(l.lane.button_rects(l.rect, l.rows)[0]);
}

TEST(LaneGestures, PickGivesWayToDragCopies) {
  LaneGestures g;
  g.tl_link = {false, true, false};  // Alt
  g.tl_copy = {false, true, true};   // Alt+Shift
  g.tl_pick = {false, false, true};  // Shift
  // The held modifiers are listed as ctrl, shift, alt, while the gesture bindings above are listed
  // as ctrl, alt, shift. Swapping the two orders compiles and tests the wrong keys.
  struct Case { Mods held; bool pick; };
  const Case cases[] = {
      {{false, true, false, false}, true},   // shift alone
      {{false, true, true, false}, false},   // shift + alt: a copy
      {{false, false, true, false}, false},  // alt: a linked copy
      {{false, false, false, false}, false},
      {{true, true, false, false}, true},    // ctrl is not named
  };
  for (const Case& c : cases) EXPECT_EQ(g.pick_active(c.held), c.pick);
  g.tl_link = g.tl_copy = {false, true, false};  // a tie: the copy wins, pick still off with alt
  EXPECT_FALSE(g.pick_active({false, true, true, false}));
  // An empty binding asks for no key, so it holds with nothing pressed. Link and copy still need
  // alt here and do not take over.
  g.tl_pick = {};  // names nothing: always satisfied
  EXPECT_TRUE(g.pick_active({}));
}

TEST(LaneRows, CancelDragEndsDragAndBand) {
  ClipLane lane;
  lane.drag = std::vector<DraggedClip>{{0, 0, 16}};
  // Zero is the idle value of band, so the test needs a nonzero one to see it cleared.
  lane.band = 1;
  lane.cancel_drag();
  EXPECT_FALSE(lane.drag);
  EXPECT_EQ(lane.band, 0u);
}

TEST(LaneRows, ChipsPlacedUntilTheLimit) {
  Headless h;
  testing::exact_shapes(h);
  const Theme& t = THEMES[0].theme;
  h.frame([] {});  // bake the chip fonts
  h.frame([] { measure_text("x", mono_font(10)); measure_text("x", mono_font(11)); });
  h.frame([&] {
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    const std::vector<Chip> chips = {{"V1", true, 4}, {"loop", false, 5}, {"x", true, 0}};
    const ImRect anchor(10, 20, 50, 40);
    // A boxed chip is its text plus 6 points and at least 15 wide. The unboxed one is bare text,
    // in a font one size larger.
    const float w_v1 = std::max(measure_text("V1", mono_font(10)).x + 6, 15.0f);
    const float w_loop = measure_text("loop", mono_font(11)).x;
    auto probe = testing::DrawProbe::start(ImGui::GetWindowDrawList());
    const auto all = clip_lane::paint_row_chips(p, chips, anchor, 400, t);
    ASSERT_EQ(all.size(), 3u);
    // The first chip starts 6 points right of the anchor's edge at 50 and is centred on its
    // middle, y 30, at 15 points high.
    expect_rect(all[0], 56, 22.5f, 56 + w_v1, 37.5f);
    EXPECT_FLOAT_EQ(all[1].Min.x, 56 + w_v1 + 4);
    EXPECT_FLOAT_EQ(all[1].GetWidth(), w_loop);
    EXPECT_TRUE(probe.drew(t.widget));    // box fill
    EXPECT_TRUE(probe.drew(t.text_dim));  // box outline
    EXPECT_TRUE(probe.drew(t.warn));      // the second chip's text
    // A limit that ends exactly on the second chip keeps two.
    const auto two = clip_lane::paint_row_chips(p, chips, anchor, all[1].Max.x, t);
    EXPECT_EQ(two.size(), 2u);
    // The first chip would span 56 to at least 71, past the limit of 60, so nothing is placed.
    EXPECT_TRUE(clip_lane::paint_row_chips(p, chips, anchor, 60, t).empty());
  });
}

TEST(Mods, NamesAndHexColours) {
  EXPECT_EQ((MouseMods{true, true, true}).to_text(), "Ctrl+Alt+Shift");
  EXPECT_EQ((MouseMods{false, false, true}).to_text(), "Shift");
  EXPECT_EQ((MouseMods{false, true, true}).to_text(), "Alt+Shift");
  // Text for no modifiers is empty, but parsing empty text fails below, so this one value does not
  // survive a round trip.
  EXPECT_EQ(MouseMods{}.to_text(), "");
  struct Parse { const char* text; std::optional<MouseMods> want; };
  // Names may come in either order, repeat and carry blanks around them, but case matters and one
  // empty or unknown part rejects the whole text.
  const Parse parses[] = {
      {"Shift+Ctrl", MouseMods{true, false, true}},
      {" Alt +\tShift ", MouseMods{false, true, true}},
      {"Ctrl+Ctrl", MouseMods{true, false, false}},
      {"\xC2\xA0" "Alt", MouseMods{false, true, false}},  // no-break space trimmed
      {"", std::nullopt},       {"Ctrl+", std::nullopt}, {"Ctrl++Alt", std::nullopt},
      {"ctrl", std::nullopt},   {"Meta", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(MouseMods::parse(p.text), p.want) << p.text;
  struct Hex { const char* text; std::optional<Color32> want; };
  const Color32 dodger = Color32::premultiplied(30, 144, 255, 255);
  // One leading # is optional, and exactly six digits must follow the trimming. The last entry is
  // six bytes but five characters, so a byte count alone would let it through.
  const Hex hexes[] = {
      {"1e90ff", dodger}, {"#1e90ff", dodger}, {"  1E90FF \n", dodger},
      {"fff", std::nullopt}, {"1e90ffaa", std::nullopt}, {"##1e90ff", std::nullopt},
      {"1e90fg", std::nullopt}, {"", std::nullopt}, {"\xC3\xA9" "1234", std::nullopt},
  };
  for (const Hex& x : hexes) EXPECT_EQ(parse_hex_color(x.text), x.want) << x.text;
}

}  // namespace
}  // namespace deckwork
