// The instrument list's Sort by name and its remove x on the real App renumber the instruments,
// and the instruments lit on the Export page's audio export follow them: the same instruments stay
// lit after the edit, and an undo gives back the choice with the old numbers.
#include "app/instrument_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app::instrument_review_numbers_test {
namespace {

using testing::Driver;
using testing::instrument_row;

uint64_t export_instruments() {
  return lib::with_song([](const Song* s) { return s ? s->export_.audio.instruments : uint64_t{0}; });
}

TEST(InstrumentNumbers, SortAndRemoveKeepTheAudioExportsInstruments) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test instruments", [](Song& s) {
    s = Song::new_song();
    s.add_instrument();
    s.add_instrument();
    s.add_instrument();
    s.names = {"drums", "bass", "arp", "lead"};
    s.export_.audio.instruments = 0b0011;  // drums and bass
  });
  testing::open_page(d, 0);

  // Sort by name from the row menu: arp, bass, drums, lead.
  const std::optional<ImRect> row0 = instrument_row(d, 0);
  ASSERT_TRUE(row0);
  d.click_at(ImVec2(row0->Min.x + 80, row0->GetCenter().y), SDL_BUTTON_RIGHT);
  d.frame();
  const auto& menu = d.app().instrument_page->menu_rects;
  const auto sort =
      std::find_if(menu.begin(), menu.end(), [](const auto& m) { return m.first == "Sort by name"; });
  ASSERT_NE(sort, menu.end());
  d.click_at(sort->second);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"arp", "bass", "drums", "lead"}));
  EXPECT_EQ(export_instruments(), 0b0110u) << "drums is 2 now, bass 1";

  // The x of arp (0): bass, drums and lead move up one, and so does the choice.
  const std::optional<ImRect> arp = instrument_row(d, 0);
  ASSERT_TRUE(arp);
  const ImVec2 x(arp->Max.x - 11, arp->GetCenter().y);
  d.move(x);
  d.frame();
  d.click_at(x);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"bass", "drums", "lead"}));
  EXPECT_EQ(export_instruments(), 0b0011u) << "bass 0, drums 1";

  // Undo the remove, then the sort: the choice comes back with the old numbers.
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(export_instruments(), 0b0110u);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(export_instruments(), 0b0011u);
}

}  // namespace
}  // namespace app::instrument_review_numbers_test
