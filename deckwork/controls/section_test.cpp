// Lane header, grips, colour wheel, icons and the icon button in headless frames.
#include "deckwork/controls/section.h"
#include "deckwork/headless.h"
#include "deckwork/svg/icon_paint.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

const Theme& grey() { return THEMES[0].theme; }

// Positions are read back from the paint log, so the number and order of the strokes the painters
// emit are part of what this test pins down.
TEST(ColourWheel, HsvConversionAndMarkers) {
  // A sixth of a turn lies midway between red and green, where both channels are full.
  EXPECT_EQ(hsv_colour({1.0f / 6, 1, 1}), Color32::rgb(255, 255, 0));
  // Hue wraps by whole turns: 1.0 lands on 0.0 and -0.25 on 0.75, so callers may pass a hue
  // outside 0 to 1.
  EXPECT_EQ(hsv_colour({1.0f, 1, 1}), hsv_colour({0.0f, 1, 1}));
  EXPECT_EQ(hsv_colour({-0.25f, 1, 1}), hsv_colour({0.75f, 1, 1}));
  // Without saturation the hue drops out; half of 255 is 127.5, which has to round up to 128.
  EXPECT_EQ(hsv_colour({0.3f, 0, 0.5f}), Color32::rgb(128, 128, 128));
  Headless h;
  PaintLog log;
  h.frame([&] {
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    paint_hue_wheel(p, grey(), ImRect(0, 0, 100, 100), {0.25f, 1, 1});
    paint_value_bar(p, grey(), ImRect(110, 0, 124, 100), {0.25f, 1, 0.5f});
  });
  const auto rings = log.of(PaintRecord::Kind::CircleStroke);
  // The second ring is the one checked for the hue, so a circle stroked earlier in either painter
  // shifts the index.
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_FLOAT_EQ((rings[1]->a.x + rings[1]->b.x) / 2, 50);  // hue 0.25: straight below
  EXPECT_FLOAT_EQ((rings[1]->a.y + rings[1]->b.y) / 2, 100);
  const auto lines = log.of(PaintRecord::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0]->a.y, 50);  // value 0.5 at mid height
}

TEST(Grips, LineLengthsAndDragDistances) {
  Headless h;
  PaintLog log;
  h.frame([&] {
    // The child bounds the grip to a pane 200 high, while the line is expected to stay 60 long.
    ImGui::BeginChild("a", ImVec2(100, 200));
    grip(grey());
    ImGui::EndChild();
  });
  const auto l = log.of(PaintRecord::Kind::Line);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_FLOAT_EQ(l[0]->b.y - l[0]->a.y, 60);
  EXPECT_EQ(l[0]->colour, grey().border);
}

TEST(LaneHeader, TitlePlacesAndClicks) {
  Headless h;
  struct Case { uint8_t power, chevron; float x; };
  // The title's offset adds up from the parts shown: 10 alone, 14 more for a chevron, 17.5 more
  // for the power square, hence 41.5 with both.
  for (const Case c : {Case{2, 255, 18}, Case{2, 0, 32}, Case{0, 255, 36}, Case{1, 0, 50}}) {
    // A fresh log for each case keeps find_text from returning the title of the case before.
    PaintLog log;
    bool pc = false, hc = false;
    h.frame([&] { header_switch(grey(), "Pulse", c.power, "", std::nullopt, c.chevron, pc, hc, std::nullopt, false); });
    const PaintRecord* t = log.find_text("Pulse");
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->a.x, c.x);  // the window's padding of 8 plus 10, 24, 27.5 or 41.5, rounded
    EXPECT_EQ(t->colour, c.power == 0 ? grey().text_dim : grey().text);
  }
  // With a chevron a click anywhere on the row sets header_clicked; the power square its own.
  bool pc = false, hc = false;
  // Each pointer event gets its own frame, because hover, press and release are sensed by the
  // widget while it is being shown.
  auto frame = [&] { h.frame([&] { header_switch(grey(), "Pulse", 1, "info", std::nullopt, 0, pc, hc, std::nullopt, false); }); };
  frame();
  h.move(300, 19);
  frame();
  h.button(true, 300, 19);
  frame();
  h.button(false, 300, 19);
  frame();
  EXPECT_TRUE(hc);
  EXPECT_FALSE(pc);
  // The flags are not reset between the two clicks, so hc is still true here and only pc tells
  // anything about the second one.
  h.move(36, 19);
  frame();
  h.button(true, 36, 19);
  frame();
  h.button(false, 36, 19);
  frame();
  EXPECT_TRUE(pc);
}

TEST(IconPaint, FitOutlinesAndEvenOddFill) {
  const SvgIcon square = SvgIcon::parse(R"(<svg viewBox="0 0 24 24"><path d="M0 0 H24 V24 H0 Z"/></svg>)");
  const auto f = svg_icon::fit(square, ImRect(0, 0, 28, 28), 6.16f);
  ASSERT_TRUE(f);
  // The padding comes off both sides: (28 - 2 * 6.16) / 24 = 0.6533.
  EXPECT_NEAR(f->scale, 0.6533f, 1e-3);
  const auto g = svg_icon::fit(square, ImRect(0, 0, 40, 20), 0);
  // The height limits the scale, so the icon is 20 wide and centred in 40, leaving 10 on the left.
  EXPECT_FLOAT_EQ(g->origin.x, 10);
  // Padding of 10 on each side of 20 leaves no room, and fit reports that with an empty result.
  EXPECT_FALSE(svg_icon::fit(square, ImRect(0, 0, 20, 20), 10));
  Headless h;
  PaintLog log;
  // Both squares wind the same way, so a nonzero rule would fill the inner one; only even-odd
  // leaves the hole.
  const SvgIcon rings = SvgIcon::parse(
      R"(<svg viewBox="0 0 24 24"><path d="M0 0 H24 V24 H0 Z M8 8 H16 V16 H8 Z"/></svg>)");
  testing::exact_shapes(h);
  // The frame is opened by hand, since the vertices must be read from the draw list before it
  // ends.
  h.begin();
  const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
  const testing::DrawProbe probe = testing::DrawProbe::start(ImGui::GetWindowDrawList());
  svg_icon::paint_filled(rings, p, ImRect(0, 0, 24, 24), Color32::rgb(1, 2, 3), 0);
  // The scan line at y = 12 has four crossings: two strips, the middle left empty.
  int mid_strips = 0;
  const ImDrawList* dl = probe.list;
  // Four vertices make one strip, the first at its left end and the second at its right, so each
  // strip must end by x = 8 or start from x = 16.
  for (int i = probe.from; i + 3 < dl->VtxBuffer.Size; i += 4)
    if (dl->VtxBuffer[i].pos.y == 12.0f) {
      ++mid_strips;
      EXPECT_TRUE(dl->VtxBuffer[i + 1].pos.x <= 8 || dl->VtxBuffer[i].pos.x >= 16);
    }
  EXPECT_EQ(mid_strips, 2);
  h.end();
}

TEST(IconPaint, ButtonColoursFollowItsState) {
  Headless h;
  const SvgIcon icon = SvgIcon::parse(R"(<svg viewBox="0 0 24 24"><path d="M2 2 L22 22"/></svg>)");
  const Theme& t = grey();
  PaintLog log;
  h.frame([&] { IconButton{std::nullopt, std::nullopt, &icon, 28, true, false, true}.show("b", t); });
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, t.accent.linear_times(0.3f)));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Stroke, t.accent));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Polyline, t.accent_hi));
  const auto pl = log.of(PaintRecord::Kind::Polyline);
  ASSERT_FALSE(pl.empty());
  EXPECT_FLOAT_EQ(pl[0]->width, 2.0f);
  log.items.clear();
  set_ui_scale(2.0f);
  h.frame([&] { IconButton{std::string("A"), std::nullopt, &icon, 28, false, true, false}.show("c", t); });
  // The scale outlives the frame, so it is put back before the assertions: a failing ASSERT leaves
  // the test at once and would hand 2.0 to later tests.
  set_ui_scale(1.0f);
  ASSERT_NE(log.find_text("A"), nullptr);
  EXPECT_FLOAT_EQ(log.find_text("A")->width, 14);  // the label's size does not scale
  EXPECT_TRUE(log.of(PaintRecord::Kind::Mesh).empty());
}

}  // namespace
}  // namespace deckwork
