// The toolbar's Raster well of a song the packer refuses, on the real App: through the pulse and
// after it, when the well holds still at full red, "CANNOT PLAY" stays readable: nothing is
// painted over its letters, and the box under them is not the letters' colour.
#include "app/app_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace app {
namespace raster_well_test {

using testing::Driver;
using Kind = deckwork::PaintRecord::Kind;

bool overlaps(const deckwork::PaintRecord& r, ImVec2 lo, ImVec2 hi) {
  return r.a.x < hi.x && lo.x < r.b.x && r.a.y < hi.y && lo.y < r.b.y;
}

bool contains(const deckwork::PaintRecord& r, ImVec2 p) {
  return r.a.x <= p.x && p.x <= r.b.x && r.a.y <= p.y && p.y <= r.b.y;
}

int distance(deckwork::Color32 a, deckwork::Color32 b) {
  return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b));
}

TEST(RasterWell, CannotPlayStaysReadableThroughThePulseAndAfterIt) {
  Driver d;
  d.frames(2);
  testing::open_refused_song();
  ASSERT_TRUE(lib::pack_error());
  d.frames(40);     // past the refusal's flash
  int lit = 0;      // frames in which the pulse lit the well
  int covered = 0;  // frames in which something was painted over the letters
  // The pulse runs a few seconds at a few steps a second, then the well stays lit.
  for (int frame = 0; frame < 8 * 60; ++frame) {
    d.frame();
    const std::vector<deckwork::PaintRecord>& items = d.log().items;
    std::size_t at = items.size();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].kind == Kind::Text && items[i].text == "CANNOT PLAY") at = i;
    ASSERT_LT(at, items.size()) << "the message is drawn, frame " << frame;
    const deckwork::PaintRecord& text = items[at];
    for (std::size_t i = at + 1; i < items.size(); ++i) {
      const deckwork::PaintRecord& r = items[i];
      if ((r.kind == Kind::Fill || r.kind == Kind::Mesh) && r.colour.a > 0 && overlaps(r, text.a, text.b)) {
        ++covered;
        break;
      }
    }
    // The fill right under the letters: the box, another colour than theirs.
    const ImVec2 mid((text.a.x + text.b.x) / 2, (text.a.y + text.b.y) / 2);
    const deckwork::PaintRecord* under = nullptr;
    for (std::size_t i = 0; i < at; ++i)
      if (items[i].kind == Kind::Fill && items[i].colour.a == 255 && contains(items[i], mid))
        under = &items[i];
    ASSERT_NE(under, nullptr);
    EXPECT_GT(distance(under->colour, text.colour), 150) << "the letters stand out of the box";
    // The pulse: the well lit red around the box, under the message.
    for (std::size_t i = 0; i < at; ++i)
      if (items[i].kind == Kind::Fill && items[i].colour.a > 0 && items[i].colour.r > items[i].colour.g &&
          contains(items[i], mid) && items[i].b.x - items[i].a.x > under->b.x - under->a.x) {
        ++lit;
        break;
      }
  }
  EXPECT_EQ(covered, 0) << "frames with a fill over the letters";
  EXPECT_GT(lit, 5 * 60) << "the well pulses, and stays lit after the pulse";
}

}  // namespace raster_well_test
}  // namespace app
