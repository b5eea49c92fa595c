// Ctrl+D on the timeline of the real App puts the copy after the picked clip and the paste place
// at the copy's end, so that Ctrl+V pastes after it: with a short history and with one that
// holds its most steps (256), where each new step drops the oldest.
#include "app/app_testing.h"

#include "sidcore/store/history.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace app::timeline_review_duplicate_test {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

TEST(AppTimelineDuplicate, CtrlDPutsThePastePlaceAtTheCopysEndHoweverLongTheHistory) {
  for (const std::size_t earlier : {std::size_t{0}, history::MAX_STEPS + 8}) {
    SCOPED_TRACE(std::to_string(earlier) + " steps before");
    Driver d;
    d.frames(2);
    const uint32_t first_end = testing::two_clips_back_to_back(d)[1];
    for (std::size_t k = 0; k < earlier; ++k)
      lib::edit_song("Rename", [k](Song& s) { s.arrangement[0][0].name = "take " + std::to_string(k); });
    d.frames(2);
    ASSERT_EQ(history().size(), earlier ? history::MAX_STEPS : 2u);
    timeline::TimelineState& s = *d.app().timeline;
    // A click on the first clip picks it and leaves the paste place there.
    const ImVec2 origin = timeline::lanes_top_left(s);
    const auto off = timeline::drawn_row_offsets(s);
    std::size_t row = 0;
    while (row < s.rows.size() && !(s.rows[row].kind == 1 && s.rows[row].id == 0)) ++row;
    ASSERT_LT(row, s.rows.size());
    d.click_at(ImVec2(s.lane.tick_to_x(origin.x, 2), origin.y + (off[row] + off[row + 1]) / 2));
    ASSERT_EQ(s.picked_clips, (std::vector<uint64_t>{clip_ref(0, 0)}));
    ASSERT_TRUE(s.paste_place);
    d.key(SDLK_d, KMOD_LCTRL);
    d.frames(2);
    EXPECT_EQ(history().back(), "Copy clip");
    const Song after = song_now();
    ASSERT_EQ(after.arrangement[0].size(), 3u);
    const uint32_t copy_end = after.clip_end(after.arrangement[0][2]);
    EXPECT_EQ(after.arrangement[0][2].start, first_end) << "straight after the picked clip";
    ASSERT_TRUE(s.paste_place);
    EXPECT_EQ(s.paste_place->voice, 0u);
    EXPECT_EQ(s.paste_place->tick, double(copy_end)) << "the paste place at the copy's end";
  }
}

}  // namespace
}  // namespace app::timeline_review_duplicate_test
