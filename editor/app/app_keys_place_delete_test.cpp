// Delete acts where the keys are: with the instrument page clicked last, a Delete there leaves
// the clips picked on the timeline in the song.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app {
namespace {

using testing::Driver;

TEST(KeysPlace, ADeleteOnTheInstrumentPageLeavesThePickedClipsOnTheTimeline) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  testing::open_page(d, 0);
  const std::size_t clips = testing::song_now().arrangement[0].size();
  ASSERT_GT(clips, 0u);
  // A click on voice 1's first clip picks it.
  const ImRect clip = testing::timeline_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(clip.GetWidth(), 4.0f);
  d.click_at(ImVec2(clip.Min.x + std::min(12.0f, clip.GetWidth() / 3), clip.GetCenter().y));
  d.frames(2);
  // Then a press on the instrument page's list, below its rows: the keys are the page's.
  const deckwork::PaintRecord* add = d.find("+Add instrument");
  ASSERT_NE(add, nullptr);
  d.click_at(ImVec2(add->a.x + 20, add->b.y + 60));
  d.frames(2);
  const std::size_t steps = testing::history().size();
  d.key(SDLK_DELETE);
  d.frames(2);
  EXPECT_EQ(testing::song_now().arrangement[0].size(), clips) << "the timeline's clip stays";
  const auto h = testing::history();
  EXPECT_EQ(std::count(h.begin() + std::ptrdiff_t(steps), h.end(), "Delete clip"), 0);
}

}  // namespace
}  // namespace app
