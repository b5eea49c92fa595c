// The instrument list's Sort by name and its remove x on the real App renumber the instruments,
// and the instruments lit on the Export page's audio export follow them: the same instruments stay
// lit after the edit, and an undo gives back the choice with the old numbers. The solo and mute
// sets, the picks and the open instrument, kept out of the history, follow the instruments
// through an undo and a redo of either edit.
#include "app/instrument_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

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

// The row menu's "Sort by name", from the row of instrument 0.
void sort_by_name(Driver& d) {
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
}

// A click on a row's S (`x_from_right` 50) or M (68).
void click_row_button(Driver& d, uint8_t n, float x_from_right) {
  const std::optional<ImRect> r = instrument_row(d, n);
  ASSERT_TRUE(r);
  const ImVec2 at(r->Max.x - x_from_right, r->GetCenter().y);
  d.move(at);
  d.frame();
  d.click_at(at);
}

// The App's instrument numbers that stay out of the history: what the list shows and the engine
// plays with.
struct Numbers {
  uint64_t solo, mute, picked;
  uint64_t open;
  bool operator==(const Numbers&) const = default;
};
Numbers numbers(Driver& d) {
  EXPECT_EQ(lib::instrument_solos(), d.app().timeline->headers.instr_solo) << "the engine has the list's solo set";
  EXPECT_EQ(lib::instrument_mutes(), d.app().timeline->headers.instr_mute) << "the engine has the list's mute set";
  return {d.app().timeline->headers.instr_solo, d.app().timeline->headers.instr_mute, d.app().instrument_page->picked,
          d.app().transport.open_instrument};
}
std::ostream& operator<<(std::ostream& o, const Numbers& n) {
  return o << "solo " << n.solo << " mute " << n.mute << " picked " << n.picked << " open " << n.open;
}

// Solo, mute, the picks and the open instrument are kept out of the history: an undo or redo
// of a sort or a removal moves them with the instruments, by Ctrl+Z and Ctrl+Y as by a jump in
// the history.
TEST(InstrumentNumbers, UndoAndRedoOfSortAndRemoveKeepSoloMuteAndTheOpenInstrumentOnTheirInstruments) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test instruments", [](Song& s) {
    s = Song::new_song();
    s.add_instrument();
    s.add_instrument();
    s.add_instrument();
    s.names = {"drums", "bass", "lead", "arp"};
  });
  testing::open_page(d, 0);
  sort_by_name(d);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"arp", "bass", "drums", "lead"}));
  // Solo drums (2), mute arp (0), open lead (3).
  click_row_button(d, 2, 50);
  click_row_button(d, 0, 68);
  const std::optional<ImRect> lead = instrument_row(d, 3);
  ASSERT_TRUE(lead);
  d.click_at(ImVec2(lead->Min.x + 80, lead->GetCenter().y));
  d.frames(2);
  const Numbers sorted{0b0100, 0b0001, 0b1000, 3};
  ASSERT_EQ(numbers(d), sorted);

  // Undone: drums 0, bass 1, lead 2, arp 3.
  d.key(SDLK_z, KMOD_CTRL);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"drums", "bass", "lead", "arp"}));
  const Numbers unsorted{0b0001, 0b1000, 0b0100, 2};
  EXPECT_EQ(numbers(d), unsorted);
  d.key(SDLK_y, KMOD_CTRL);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"arp", "bass", "drums", "lead"}));
  EXPECT_EQ(numbers(d), sorted);

  // The x of bass (1): drums 1, lead 2; undone, they are 2 and 3 again, and redone 1 and 2.
  const std::optional<ImRect> bass = instrument_row(d, 1);
  ASSERT_TRUE(bass);
  const ImVec2 x(bass->Max.x - 11, bass->GetCenter().y);
  d.move(x);
  d.frame();
  d.click_at(x);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"arp", "drums", "lead"}));
  const Numbers removed{0b0010, 0b0001, 0b0100, 2};
  ASSERT_EQ(numbers(d), removed);
  d.key(SDLK_z, KMOD_CTRL);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"arp", "bass", "drums", "lead"}));
  EXPECT_EQ(numbers(d), sorted);
  d.key(SDLK_y, KMOD_CTRL);
  d.frames(2);
  EXPECT_EQ(numbers(d), removed);

  // A jump in the history from the removal back to before the sort passes both.
  const auto [labels, at] = lib::history_labels();
  ASSERT_GE(at, 2u);
  d.app().queue_history_move(HistoryMove::JumpTo, at - 2);
  d.frames(2);
  ASSERT_EQ(lib::instrument_names(), (std::vector<std::string>{"drums", "bass", "lead", "arp"}));
  EXPECT_EQ(numbers(d), unsorted);
}

}  // namespace
}  // namespace app::instrument_review_numbers_test
