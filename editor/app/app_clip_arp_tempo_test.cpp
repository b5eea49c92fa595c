// The clip editor's arp notes in the real App follow the tempo the song plays: after a TMP edit
// the bars are placed by the frames of the new tempo.
#include "app/app_clip_testing.h"
#include "app/app_lane_event_testing.h"
#include "app/app_testing.h"

#include "mapping/clip_ref.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace app::clip_arp_tempo_test {
namespace {

using testing::Driver;
using testing::editor;

// (start, length, pitch) of each arp note the clip editor holds for drawing, in steps.
struct Bar {
  double start, len;
  int32_t pitch;
};
std::vector<Bar> bars(Driver& d) {
  std::vector<Bar> out;
  for (const piano_roll::RollNote& n : editor(d).arp_cache.notes) out.push_back({n.start, n.len, n.pitch});
  return out;
}

// Voice 1 plays C-3 (40) on instrument 1 from step 0 to a gate off at step 8, at 6 frames a
// step; instrument 1's arpeggio is the one offset +12. Frame 0 plays no pitch, every later
// frame +12: one bar from frame 1 to the gate off. A TMP 3 on step 0 makes step 0 three frames
// long, so the bar then starts a third of a step in, not a sixth.
TEST(AppClipArpTempo, TheArpBarsFollowATempoEdit) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.params.speed = 6;
    s.params.swing = 0;
    s.params.multispeed = 1;
    s.params.multispeed_mode = 0;
    s.params.arp_lane = 2;
    while (s.names.size() < 3) s.add_instrument();
    Lane l;
    l.data = {12};
    l.start = 0, l.repeat = 0, l.end = 0, l.speed = 0;
    s.lanes.push_back(l);
    s.instr_lanes[1][uint8_t(LaneSlot::arp)] = uint16_t(s.lanes.size() - 1);
    s.instruments[1][0] = 1;
    std::vector<uint8_t>& p = s.pool[0];
    p[0] = 40, p[2] = 1;
    p[4 * 8] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.app().settings.clip_arp = true;
  d.app().settings.clip_shadows = false;
  d.frames(3);
  const auto expect = [&](double per_first) {
    const std::vector<Bar> got = bars(d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].start, 1.0 / per_first, 1e-6);
    EXPECT_NEAR(got[0].start + got[0].len, 8.0, 1e-6);
    EXPECT_EQ(got[0].pitch, 52);
  };
  {
    SCOPED_TRACE("6 frames a step");
    expect(6);
  }
  // A TMP 6 on the Global lane at tick 0 changes nothing; its frames a tick typed as 3 in the
  // timeline's event popup, as a musician does, makes step 0 three frames long.
  lib::set_lane_event("Add automation lane event", 3, 0, lib::LaneEventValue{CMD_TMP, 6, 0});
  d.frames(2);
  {
    SCOPED_TRACE("a TMP 6 on the Global lane");
    expect(6);
  }
  ASSERT_TRUE(testing::open_global_event_popup(d, 0)) << "the double-click opened the popup";
  testing::type_slowly(d, testing::popup_field(d, "frames/tick"), "3", SDLK_RETURN, [] {});
  d.frames(3);
  ASSERT_EQ(testing::global_lane(), (std::vector<LaneEvent>{{0, CMD_TMP, 3, 0}}));
  {
    SCOPED_TRACE("the Global lane's TMP typed as 3");
    expect(3);
  }
  // The same from a TMP command in the pattern, the lane empty again.
  lib::set_lane_event("Remove automation lane event", 3, 0, std::nullopt);
  d.frames(3);
  expect(6);
  lib::set_step_command(0, 0, CMD_TMP, 3, 0);
  d.frames(3);
  {
    SCOPED_TRACE("a TMP 3 command on step 0");
    expect(3);
  }
}

}  // namespace
}  // namespace app::clip_arp_tempo_test
