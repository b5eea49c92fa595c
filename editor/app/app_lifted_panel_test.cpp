// A panel of the instrument page lifted by its header in the real App: the whole panel, its body
// as in its column, floats with the pointer; folded, only its header does. A lift edits nothing.
#include "app/instrument_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::text_at;

TEST(LiftedPanel, TheLiftedPanelFloatsWithItsBodyUnderThePointerAndFoldedWithItsHeaderOnly) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("An instrument", [](Song& s) {
    if (s.names.empty()) s.add_instrument();
  });
  testing::open_page(d, 0);
  instrument::PageState& st = *d.app().instrument_page;
  const uint8_t folds_before = d.app().tabs.layout.folds;
  const auto panels_before = d.app().tabs.layout.panels;
  const std::size_t steps = testing::history().size();
  struct Case {
    bool folded;
    bool body_shown;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.folded ? "folded" : "open");
    if (bool(d.app().tabs.layout.folds & 1) != c.folded) {
      ASSERT_TRUE(d.click("ENVELOPE"));
      d.frames(2);
    }
    const auto head = text_at(d, "ENVELOPE");
    ASSERT_TRUE(head);
    const auto body = text_at(d, "ENV (ADSR)");
    ASSERT_EQ(body.has_value(), !c.folded) << "the body stands in the column while open";
    // Lifted by the header and carried 60 right and 150 down.
    d.move(*head);
    d.frame();
    d.button(true, *head);
    d.frame();
    const ImVec2 to(head->x + 60, head->y + 150);
    d.move(to);
    d.frames(2);
    ASSERT_TRUE(st.lifted) << "lifted while dragged";
    const auto carried_head = text_at(d, "ENVELOPE");
    ASSERT_TRUE(carried_head) << "the header floats";
    EXPECT_NEAR(carried_head->x, head->x + 60, 1.5f);
    EXPECT_NEAR(carried_head->y, head->y + 150, 1.5f);
    const auto carried_body = d.find_all("ENV (ADSR)");
    ASSERT_EQ(carried_body.size(), c.body_shown ? 1u : 0u) << "its place in the column is left empty";
    if (c.body_shown) {
      const ImVec2 at = text_at(d, "ENV (ADSR)").value();
      EXPECT_NEAR(at.x - carried_head->x, body->x - head->x, 1.5f) << "the body keeps its place under the header";
      EXPECT_NEAR(at.y - carried_head->y, body->y - head->y, 1.5f);
    }
    // Let go where it was lifted: it stays where it was.
    d.move(*head);
    d.frame();
    d.button(false, *head);
    d.frames(2);
    EXPECT_FALSE(st.lifted);
    EXPECT_EQ(d.app().tabs.layout.panels, panels_before);
  }
  EXPECT_EQ(testing::history().size(), steps) << "a lift is view state";
  if (d.app().tabs.layout.folds != folds_before) {
    ASSERT_TRUE(d.click("ENVELOPE"));
    d.frames(2);
  }
  EXPECT_EQ(d.app().tabs.layout.folds, folds_before);
}

}  // namespace
}  // namespace app
