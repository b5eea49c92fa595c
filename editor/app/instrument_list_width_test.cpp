// The instrument list in windows of many widths, on the real App: the list gives way to the
// columns beside it (down to 140 points) before they scroll sideways, and grows back (to at most
// 280) as the window widens.
#include "app/instrument_testing.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

struct ListLayout {
  float list = 0;
  bool bar = false;
};

ListLayout list_layout_at(Driver& d, float window_width) {
  d.resize(ImVec2(window_width, 1000));
  d.frames(6);
  const instrument::PageState& st = *d.app().instrument_page;
  return {st.list_width, st.columns_bar};
}

TEST(InstrumentListWidth, TheListNarrowsToItsLeastBeforeTheColumnsScrollSideways) {
  Driver d(std::nullopt, {1920, 1000});
  testing::open_page(d, 0);
  ASSERT_TRUE(d.app().instrument_page);
  const ListLayout wide = list_layout_at(d, 2400);
  EXPECT_FLOAT_EQ(wide.list, 280) << "room to spare: the list at its widest";
  EXPECT_FALSE(wide.bar);
  const ListLayout narrow = list_layout_at(d, 500);
  EXPECT_FLOAT_EQ(narrow.list, 140) << "too narrow for the columns: the list at its narrowest";
  EXPECT_TRUE(narrow.bar) << "and only then the columns scroll sideways";
  bool between = false;
  for (float w = 500; w <= 2400; w += 50) {
    const ListLayout l = list_layout_at(d, w);
    EXPECT_GE(l.list, 140) << w;
    EXPECT_LE(l.list, 280) << w;
    if (l.bar) {
      EXPECT_FLOAT_EQ(l.list, 140) << "the bar shows while the list could still narrow, at " << w;
    }
    between |= l.list > 140.5f && l.list < 279.5f && !l.bar;
  }
  EXPECT_TRUE(between) << "some width narrows the list part way, with no bar";
  EXPECT_FLOAT_EQ(list_layout_at(d, 2400).list, 280) << "widened again, the list grows back";
  d.resize(ImVec2(1600, 1000));
  d.frames(2);
}

}  // namespace
}  // namespace app
