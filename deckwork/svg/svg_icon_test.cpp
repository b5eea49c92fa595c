/*
 * Pins down how the icon reader treats numbers, path commands, arcs, viewBoxes and broken input.
 * The first tests call read_number and parse_path_data directly, the later ones go through
 * SvgIcon::parse with whole texts. Many expectations are point counts, so changing the number of
 * segments per curve or arc breaks them.
 */
#include "deckwork/svg/svg_icon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deckwork {
namespace {

using svg_icon::parse_path_data;

TEST(SvgNumbers, ReadNumberAlwaysAdvancesOrStops) {
  struct Case { const char* text; std::vector<float> nums; };
  const Case cases[] = {
      {"10-5", {10, -5}}, {"0.5.5", {0.5f, 0.5f}}, {" ,1e2,2E-1", {100, 0.2f}},
      {"-", {0}}, {"1e", {0}}, {"+3", {3}},
  };
  // The position carries over from one number to the next within a case, so the test also shows
  // where each read stopped: "10-5" must resume at the minus sign.
  for (const Case& c : cases) {
    size_t pos = 0;
    const std::string_view d = c.text;
    for (float want : c.nums) EXPECT_FLOAT_EQ(svg_icon::read_number(d, pos), want) << c.text;
  }
  size_t pos = 0;
  EXPECT_EQ(svg_icon::read_number("#5", pos), 0.0f);
  EXPECT_EQ(pos, 0u);  // nothing taken before a character that starts no number
}

TEST(SvgPaths, WorkedExamples) {
  // Extra coordinate pairs after M are lines of the same subpath, and nothing closes it.
  auto one = parse_path_data("M1 2 3 4 5 6");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].closed);
  EXPECT_EQ(one[0].points, (std::vector<SvgPoint>{{1, 2}, {3, 4}, {5, 6}}));
  auto tri = parse_path_data("M0 0 L10 0 L10 10 Z");
  ASSERT_EQ(tri.size(), 1u);
  EXPECT_TRUE(tri[0].closed);
  // The closing point is not stored: the flag stands for the edge back to (0, 0).
  EXPECT_EQ(tri[0].points.size(), 3u);
  // Both texts leave a single point, too few for a polyline.
  EXPECT_TRUE(parse_path_data("M0 0 Z").empty());
  EXPECT_TRUE(parse_path_data("M5 5").empty());
  auto curve = parse_path_data("M0 0 C0 5 5 10 10 10");
  ASSERT_EQ(curve.size(), 1u);
  // The start point plus 16 steps. The end compares exactly because the last step stores it
  // unchanged.
  ASSERT_EQ(curve[0].points.size(), 17u);
  EXPECT_EQ(curve[0].points.back(), (SvgPoint{10, 10}));
  // The missing y reads as 0.
  auto missing = parse_path_data("M0 0 L 5");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].points.back(), (SvgPoint{5, 0}));
  // Relative commands and H/V.
  auto rel = parse_path_data("m1 1 h4 v4 l-4 0z");
  ASSERT_EQ(rel.size(), 1u);
  EXPECT_EQ(rel[0].points, (std::vector<SvgPoint>{{1, 1}, {5, 1}, {5, 5}, {1, 5}}));
  // After Z a drawing command starts from the subpath's start but without it.
  auto after = parse_path_data("M2 2 L4 2 L4 4 Z L8 8 L9 9");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].points, (std::vector<SvgPoint>{{8, 8}, {9, 9}}));
  // An unknown letter followed by numbers ends the data.
  EXPECT_EQ(parse_path_data("M0 0 L1 1 X 5 L 9 9").size(), 1u);
  EXPECT_EQ(parse_path_data("M0 0 L1 1 X 5 L 9 9")[0].points.size(), 2u);
}

TEST(SvgPaths, Arcs) {
  auto a = parse_path_data("M3 11A8 8 0 1 0 19 11");  // flags 1 and 0
  ASSERT_EQ(a.size(), 1u);
  // Arc points come from sine and cosine, so the end is compared with a tolerance.
  EXPECT_NEAR(a[0].points.back().x, 19, 1e-3);
  EXPECT_NEAR(a[0].points.back().y, 11, 1e-3);
  EXPECT_EQ(a[0].points.size(), 1u + 16u);  // half a turn: 16 segments
  // large arc, sweep 0 from (3,11) to (19,11) with radius 8: the lower half (y down: below)
  float max_y = 0;
  for (SvgPoint p : a[0].points) max_y = std::max(max_y, p.y);
  EXPECT_NEAR(max_y, 19, 0.1);
  // A zero radius turns the arc into one straight line.
  auto flat = parse_path_data("M0 0 A0 5 0 0 1 10 10");
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].points, (std::vector<SvgPoint>{{0, 0}, {10, 10}}));
  // The angle is about 89.4 degrees, or 7.95 steps of 11.25, which rounds up to 8. An exact
  // quarter could tip over to 9 through rounding.
  auto quarter = parse_path_data("M10 0 A10 10 0 0 1 0 9.9");  // a little less than a quarter
  ASSERT_EQ(quarter.size(), 1u);
  EXPECT_EQ(quarter[0].points.size(), 1u + 8u);
  // However short the arc, it gets at least two segments.
  auto tiny = parse_path_data("M0 0 A10 10 0 0 1 0.01 0");
  EXPECT_EQ(tiny[0].points.size(), 1u + 2u);
  auto packed = parse_path_data("M0 0a5 5 0 1110 0");  // "11" is two flags
  ASSERT_EQ(packed.size(), 1u);
  EXPECT_NEAR(packed[0].points.back().x, 10, 1e-3);
}

TEST(SvgIconParse, ViewBoxRectsAndAttributes) {
  // Each row gives a viewBox text, the size expected from it and where the path's first point (1,
  // 2) ends up.
  struct VB { const char* vb; SvgPoint size; SvgPoint first; };
  const VB boxes[] = {
      {"0 0 24 24", {24, 24}, {1, 2}},
      {"27 45 297 247", {297, 247}, {-26, -43}},
      {"0,0,24", {24, 24}, {1, 2}},
      {"0 0 0.5 30", {1, 30}, {1, 2}},
  };
  // The three-number box falls back to the default size, and the width of 0.5 is raised to 1. Only
  // the box with a corner away from zero shifts the points.
  for (const VB& b : boxes) {
    const std::string text = std::string("<svg viewBox=\"") + b.vb + "\"><path d=\"M1 2 L3 4\"/></svg>";
    const SvgIcon icon = SvgIcon::parse(text);
    EXPECT_EQ(icon.size, b.size) << b.vb;
    ASSERT_EQ(icon.polylines.size(), 1u);
    EXPECT_EQ(icon.polylines[0].points[0], b.first) << b.vb;
  }
  const SvgIcon r = SvgIcon::parse(
      "<svg><rect height=\"4\" width=\"3\" y=\"2\" x=\"1\" rx=\"1\"/><rect x=\"1\" y=\"1\" width=\"2\"/>"
      "<path d=\"M0 0 L1 1\"/></svg>");
  ASSERT_EQ(r.polylines.size(), 2u);  // paths first, then rects; the rect without height dropped
  EXPECT_EQ(r.polylines[0].points.size(), 2u);
  EXPECT_TRUE(r.polylines[1].closed);
  // Corners run from (x, y) along the top edge: 1 + 3 = 4 across and 2 + 4 = 6 down. The order of
  // the attributes in the tag does not matter.
  EXPECT_EQ(r.polylines[1].points, (std::vector<SvgPoint>{{1, 2}, {4, 2}, {4, 6}, {1, 6}}));
  // d matches at the end of id first: "p1" is no path data.
  EXPECT_TRUE(SvgIcon::parse("<svg><path id=\"p1\" d=\"M0 0 L5 5\"/></svg>").polylines.empty());
  EXPECT_TRUE(SvgIcon::parse("<svg><circle cx=\"5\" cy=\"5\" r=\"3\"/></svg>").polylines.empty());
  EXPECT_EQ(svg_icon::attr_value("<rect x=\"1", "x"), std::nullopt);  // no closing quote
  // The search finds x=" inside rx=" first, so the earlier value is returned.
  EXPECT_EQ(svg_icon::attr_value("<a rx=\"2\" x=\"1\">", "x"), std::optional<std::string_view>("2"));
}

// Passing means that every text returns and that the basic guarantees on sizes and point counts
// hold; coordinates are not checked, since 1e39 exceeds a float and reads as infinity.
TEST(SvgIconParse, HostileTextsEnd) {
  const char* texts[] = {
      "<path d=\"M0 0 L # 5 5\"/>", "<path d=\"M0 0 C\"/>", "<path d=\"A1e39 1e39 0 1 1 5 5\"/>",
      "<path d=\"M0 0 A1e-30 1e-30 0 1 1 1e30 -1e30\"/>", "<rect x=\"nan\" y=\"inf\" width=\"1\" height=\"1\"/>",
      "<path", "<path d=\"", "<svg viewBox=\"nan nan inf inf\"><path d=\"M0 0 L1 1\"/>",
  };
  for (const char* t : texts) {
    const SvgIcon icon = SvgIcon::parse(t);
    // A lone point, as left by "M0 0 C", must not come out as a polyline.
    for (const SvgPolyline& p : icon.polylines) EXPECT_GE(p.points.size(), 2u);
    // The viewBox of nan and inf yields no usable numbers, so the default size remains.
    EXPECT_GE(icon.size.x, 1);
  }
}

}  // namespace
}  // namespace deckwork
