// The clip editor in the real App: the command lane's cursor, the lane place last clicked, whose
// column the roll shades and whose command the gutter shows, belongs to the clip it was clicked
// in and goes when another clip opens.
#include "app/app_clip_testing.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include "deckwork/piano_roll/piano_roll.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace app {
namespace clip_lane_cursor_test {

using testing::Driver;
using testing::editor;

TEST(AppClipLaneCursor, TheLanePlaceClickedInOneClipIsNotCarriedIntoTheNextOneOpened) {
  struct Case {
    const char* what;
    bool voice_key;  // Alt+Down to the clip on the voice below, else a double-click on the timeline
    ClipRef to;
  };
  // Voice 1 plays pattern 0 from tick 0 and pattern 1 after it; voice 2 plays pattern 2 from
  // tick 0. Each pattern has a VOL on step 5.
  for (const Case c : {Case{"the voice's next clip opened from the timeline", false, clip_ref(0, 1)},
                       Case{"Alt+Down: the clip on the voice below", true, clip_ref(1, 0)}}) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    lib::edit_song("Set up", [](Song& s) {
      testing::one_pattern_on_voice_1(s);
      s.cmds[0][CMD_BYTES * 5] = CMD_VOL, s.cmds[0][CMD_BYTES * 5 + 1] = 9;
      for (int i = 0; i < 2; ++i) s.pool.push_back(s.pool[0]), s.cmds.push_back(s.cmds[0]);
      s.pool[0][4 * 2] = 37, s.pool[1][4 * 2] = 41, s.pool[2][4 * 2] = 44;
      s.arrangement[0].push_back(ClipInst{32, 0, 1, "", 0, 0});
      s.arrangement[1].push_back(ClipInst{0, 0, 2, "", 0, 0});
    });
    d.app().settings.clip_rows = {true, true, false, false};
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    d.frames(2);
    std::optional<ImRect> mark;
    for (const piano_roll::IdRect& r : editor(d).roll.mark_rects)
      if (r.id == 5 * 4) mark = r.rect;
    ASSERT_TRUE(mark) << "the VOL is drawn on the CMD row";
    d.click_at(ImVec2(mark->Min.x + 4, mark->Min.y + 4));
    d.move(ImVec2(5, 5));
    d.frames(2);
    ASSERT_EQ(editor(d).roll.lane_cursor.tag, 1) << "the click put the lane cursor on the VOL";
    ASSERT_TRUE(testing::header_button(d, "gutter volume")) << "the gutter shows its volume";

    if (c.voice_key) {
      d.key(SDLK_DOWN, KMOD_LALT);
      d.frames(2);
      ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(c.to));
    } else {
      d.frames(30);  // past the double-click time of the click before
      testing::open_from_timeline(d, c.to);
    }
    d.move(ImVec2(5, 5));
    d.frames(2);
    // The lane cursor is what the roll shades the column of and the gutter shows the command of.
    EXPECT_EQ(editor(d).roll.lane_cursor.tag, 2) << "no lane place in the clip opened";
    EXPECT_FALSE(testing::header_button(d, "gutter volume")) << "the gutter offers no command nobody picked";
  }
}

}  // namespace clip_lane_cursor_test
}  // namespace app
