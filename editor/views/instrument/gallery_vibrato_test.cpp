// The vibrato curve gallery drawn in a headless toolkit context: the sentence of a song without
// curves, the Curve view's click on the nearest dot, the Rows view's marks and loop line.
#include "views/instrument/gallery_vibrato.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"

#include <gtest/gtest.h>

namespace instrument {
namespace {

using deckwork::PaintRecord;

struct VibratoGalleryRig {
  deckwork::Headless h;
  VibratoGallery out;
  std::vector<PaintRecord> painted;
  const deckwork::Theme& t = deckwork::THEMES[0].theme;

  void frame(const std::vector<VibratoCurveItem>& items, uint8_t view, std::optional<VibratoPick> current = std::nullopt) {
    deckwork::PaintLog log;
    h.frame([&] { out = vibrato_curve_gallery(items, t, current, view, 2); });
    painted = log.items;
  }
  void click(const std::vector<VibratoCurveItem>& items, uint8_t view, ImVec2 at) {
    h.move(at.x, at.y);
    frame(items, view);
    h.button(true, at.x, at.y);
    frame(items, view);
    h.button(false, at.x, at.y);
    frame(items, view);
  }
  const PaintRecord* text(std::string_view s) const {
    for (const PaintRecord& r : painted)
      if (r.kind == PaintRecord::Kind::Text && r.text == s) return &r;
    return nullptr;
  }
};

// A curve that jumps to 0, rises by 10 for 8 frames, falls by 10 for 8, holds for 4.
VibratoCurveItem wobble(uint16_t lane, std::size_t loop) {
  return {"Wobble", {CurveSet{0}, CurveRamp{10, 8}, CurveRamp{-10, 8}, CurveRamp{0, 4}}, 2, loop, lane};
}

TEST(VibratoCurveGallery, ASongWithoutCurvesShowsOnlyTheSentenceAndPicksNothing) {
  VibratoGalleryRig g;
  g.click({}, 0, ImVec2(40, 20));
  std::string all;
  for (const PaintRecord& r : g.painted)
    if (r.kind == PaintRecord::Kind::Text) all += r.text + " ";
  EXPECT_NE(all.find("This song has no vibrato curve."), std::string::npos);
  EXPECT_NE(all.find("VIBRATO panel."), std::string::npos);
  EXPECT_FALSE(g.out.pick);
  EXPECT_TRUE(g.out.spots.empty());
}

TEST(VibratoCurveGallery, ACurveCellClickPicksTheDotNearestThePointer) {
  VibratoGalleryRig g;
  const std::vector<VibratoCurveItem> items{wobble(7, 1)};
  g.frame(items, 0);
  ASSERT_EQ(g.out.spots.size(), 4u) << "a dot a row";
  const ImRect row3 = g.out.spots[2].rect;
  // Far under the dots but nearest the third row's: that row is picked, counting from 0.
  g.click(items, 0, ImVec2(row3.GetCenter().x + 1, row3.GetCenter().y + 40));
  ASSERT_TRUE(g.out.pick);
  EXPECT_EQ(*g.out.pick, (VibratoPick{7, 2}));
  EXPECT_TRUE(g.text("row 3")) << "the nearest dot's row, counting from 1";
  EXPECT_TRUE(g.text("Wobble  x2"));
  // Two dots on one spot (an empty ramp takes no frame): the earlier row wins.
  const std::vector<VibratoCurveItem> twins{{"Twins", {CurveSet{0}, CurveRamp{5, 0}, CurveRamp{5, 8}}, 1, 0, 9}};
  g.frame(twins, 0);
  ASSERT_EQ(g.out.spots.size(), 3u);
  g.click(twins, 0, ImVec2(g.out.spots[2].rect.GetCenter().x + 3, g.out.spots[2].rect.GetCenter().y - 8));
  ASSERT_TRUE(g.out.pick);
  EXPECT_EQ(*g.out.pick, (VibratoPick{9, 1}));
}

TEST(VibratoCurveGallery, TheRowsViewMarksEachRowAndNamesTheLoopRow) {
  VibratoGalleryRig g;
  const std::vector<VibratoCurveItem> items{wobble(3, 9)};
  g.frame(items, 1);
  ASSERT_EQ(g.out.spots.size(), 4u);
  EXPECT_TRUE(g.text("loop -> row 4")) << "a loop past the last row reads as the row count";
  const deckwork::Color32 green = deckwork::Color32::hex(0x4FC06A), red = deckwork::Color32::hex(0xCC4646);
  auto mark_in = [&](std::size_t row) -> const PaintRecord* {
    for (const PaintRecord& r : g.painted)
      if (r.kind == PaintRecord::Kind::Line && g.out.spots[row].rect.Contains(r.a) && r.width == 1.5f) return &r;
    return nullptr;
  };
  struct Case {
    std::size_t row;
    deckwork::Color32 colour;
    bool rising, upright;
  };
  for (const Case c : {Case{0, g.t.accent, false, true}, Case{1, green, true, false}, Case{2, red, false, false}}) {
    const PaintRecord* m = mark_in(c.row);
    ASSERT_TRUE(m) << c.row;
    EXPECT_TRUE(m->colour == c.colour) << c.row;
    if (c.upright) EXPECT_EQ(m->a.x, m->b.x);
    else EXPECT_EQ(m->b.y < m->a.y, c.rising) << c.row;
  }
  g.click(items, 1, g.out.spots[1].rect.GetCenter());
  ASSERT_TRUE(g.out.pick);
  EXPECT_EQ(*g.out.pick, (VibratoPick{3, 1}));
}

}  // namespace
}  // namespace instrument
