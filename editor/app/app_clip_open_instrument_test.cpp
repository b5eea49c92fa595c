// A double-click on a note in the clip editor opens the instrument that note plays on the
// instrument page, the page showing and the toolbar's instrument following.
#include "app/app_clip_testing.h"

#include "views/instrument/instrument_page.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::editor;

constexpr uint8_t kC3 = 37;

TEST(AppClipOpenInstrument, ADoubleClickOnANoteOpensTheInstrumentItPlays) {
  Driver d;
  d.frames(2);
  // Four instruments; the first clip's note on step 2 plays instrument 2.
  lib::edit_song("Set up", [](Song& s) {
    while (s.names.size() < 4) s.add_instrument();
    s.names[2] = "lead";
    std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
    ASSERT_GE(p.size(), 4u * 16);
    p[4 * 2] = kC3, p[4 * 2 + 2] = 2, p[4 * 5] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  ASSERT_EQ(d.app().transport.open_instrument, 0u) << "instrument 0 open before";
  ImRect note{};
  for (const auto& r : editor(d).roll.note_rects)
    if (r.id == 2) note = r.rect;  // a note's id is its step in the clip
  ASSERT_GT(note.GetWidth(), 2.0f) << "the note is drawn";
  d.frames(30);  // past the double-click time of the clip's opening
  testing::double_click_at(d, note.GetCenter());
  d.frames(3);
  EXPECT_EQ(d.app().transport.open_instrument, 2u) << "the instrument editor shows the note's instrument";
  EXPECT_EQ(d.app().transport.entry_instrument, 2u) << "the toolbar's instrument follows";
  const bool page_shows = d.app().tabs.left_tab == kTabInstrument ||
                          (d.app().tabs.side_by_side && d.app().tabs.right_tab == kTabInstrument);
  EXPECT_TRUE(page_shows) << "the instrument page shows";
  ASSERT_NE(d.app().instrument_page, nullptr);
  EXPECT_EQ(d.app().instrument_page->picked, uint64_t(1) << 2) << "the list picks the opened instrument";
}

}  // namespace
}  // namespace app
