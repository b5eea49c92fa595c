// The clip editor following playback in the real App where two clips of a voice overlap: it shows
// the clip that sounds, the one placed later.
#include "app/app_clip_testing.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace app {
namespace clip_follow_overlap_test {

using testing::Driver;

Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}

TEST(AppClipFollowOverlap, FollowShowsTheLaterPlacedClipWhereTwoOverlap) {
  struct Case {
    const char* what;
    bool open_later;  // open the later clip (else the earlier one) before playing
  };
  for (const Case c : {Case{"the earlier clip open: Follow moves to the later one", false},
                       Case{"the later clip open: Follow stays on it", true}}) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    // V1's first clip, and a second placement of it that starts four ticks later and so covers
    // it from there to its end.
    uint32_t first_start = 0, first_end = 0;
    lib::edit_song("Set up", [&](Song& s) {
      const ClipInst& first = s.arrangement[0][0];
      first_start = first.start, first_end = s.clip_end(first);
      ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, first_start + 4, false));
    });
    d.frames(2);
    const Song song = song_now();
    ASSERT_GE(first_end, first_start + 16) << "a clip long enough to play a while in the overlap";
    const std::size_t later = song.arrangement[0].size() - 1;
    for (std::size_t i = 1; i < later; ++i)
      ASSERT_FALSE(song.arrangement[0][i].start < first_end) << "no other clip in the overlap";
    const ClipRef opened = clip_ref(0, c.open_later ? later : 0);
    if (c.open_later) {
      testing::open_from_timeline(d, opened);
    } else {
      // A double-click on the earlier clip's first ticks, which the later one does not cover.
      const ImRect r = testing::timeline_clip_rect(d, opened);
      testing::double_click_at(d, ImVec2(r.Min.x + 2 * d.app().timeline->lane.px_per_tick, r.GetCenter().y));
      d.frames(2);
      ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(opened));
    }
    d.app().settings.clip_follow = true;
    d.move(ImVec2(5, 5));  // the pointer away from the roll: no button held
    d.frame();
    lib::seek(first_start + 5);
    lib::start_playback();
    // Frames until the editor leaves the clip it opened, or the playhead has played a while in
    // the overlap (the later clip open) or nears the first clip's end (the earlier one open).
    const double until = c.open_later ? double(first_start + 10) : double(first_end) - 2;
    std::optional<uint64_t> shown;
    double at = 0;
    d.frames_until([&] {
      shown = d.app().selection.clip, at = d.app().transport.voice_positions[0];
      return shown != std::optional<uint64_t>(opened) || at >= until;
    });
    lib::stop();
    EXPECT_EQ(shown, std::optional<uint64_t>(clip_ref(0, later))) << "at tick " << at;
    EXPECT_LT(at, double(first_end) - 2) << "the switch came while both clips covered the playhead";
  }
}

TEST(AppClipFollowOverlap, CtrlEnterOpensTheClipThatSoundsAtThePlayhead) {
  Driver d;
  d.frames(2);
  uint32_t first_start = 0;
  lib::edit_song("Set up", [&](Song& s) {
    first_start = s.arrangement[0][0].start;
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, first_start + 4, false));
  });
  d.frames(2);
  const std::size_t later = song_now().arrangement[0].size() - 1;
  // The earlier clip picked (on its first ticks, which the later one does not cover), the
  // playhead inside the overlap.
  const ImRect r = testing::timeline_clip_rect(d, clip_ref(0, 0));
  d.app().timeline->focus_voice = 0;
  d.click_at(ImVec2(r.Min.x + 2 * d.app().timeline->lane.px_per_tick, r.GetCenter().y));
  d.frame();
  d.app().transport.playhead = double(first_start + 6);
  d.key(SDLK_RETURN, KMOD_CTRL);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, later)));
}

}  // namespace clip_follow_overlap_test
}  // namespace app
