// Where a picker's list opens and how tall it is, and the order of its entries.
#include "views/instrument/picker.h"

#include <gtest/gtest.h>

namespace instrument {
namespace {

TEST(PickerPlace, TheListOpensWhereItsColumnsFitAndItsHeightStaysInBounds) {
  struct Case {
    float right, left;
    int columns;
    bool to_left;
  };
  // floor((room - 34 + 6) / 138) columns, at most 3; none to the right opens to the left.
  for (const Case c : {Case{150, 900, 3, true}, Case{150, 100, 1, true}, Case{172, 0, 1, false}, Case{303, 0, 1, false},
                       Case{304, 0, 2, false}, Case{448, 0, 3, false}, Case{2000, 0, 3, false}}) {
    const ListPlace p = list_place(c.right, c.left);
    EXPECT_EQ(p.columns, c.columns) << c.right << " / " << c.left;
    EXPECT_EQ(p.left, c.to_left) << c.right;
  }
  EXPECT_EQ(list_height(100), 120);
  EXPECT_EQ(list_height(300), 276);
  EXPECT_EQ(list_height(1000), 460);
}

TEST(PickerOrder, OwnFirstThenNamedAToZCaseFoldedThenUnnamedInSongOrder) {
  std::vector<ArpChoice> e(6);
  const char* names[] = {"", "bass", "Lead", "Bass", "", "arp"};
  for (std::size_t i = 0; i < e.size(); ++i) e[i].name = names[i];
  EXPECT_EQ(arp_display_order(e, std::nullopt), (std::vector<std::size_t>{5, 1, 3, 2, 0, 4}));
  EXPECT_EQ(arp_display_order(e, 3), (std::vector<std::size_t>{3, 5, 1, 2, 0, 4}));
  EXPECT_EQ(own_first_order(3, {0, 1, 2, 3, 4, 5}), (std::vector<std::size_t>{3, 0, 1, 2, 4, 5}));
  EXPECT_EQ(own_first_order(std::nullopt, {0, 1, 2}), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace instrument
