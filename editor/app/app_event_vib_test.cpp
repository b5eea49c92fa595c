// The automation event editor of a VIB event in the real App: the compact Vibrato editor's Rate,
// Depth and "follows the note" switch write the event's two bytes, each change one step.
#include "app/app_clip_testing.h"

#include "mapping/mapping_testing.h"
#include "sidcore/store/lib.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

// Each case plants one event, opens its editor by setting the popup state, changes a single
// control through real input, then reads back both bytes and the history.
TEST(AppEventVibrato, TheVibEventsEditorWritesRateDepthAndTheFollowSwitchInOneStepEach) {
  Driver d;
  const mapping_testing::HexData decimal{false};
  const bool was_hex = d.app().settings.hex_data;
  // The cases type decimal numbers: "12" has to arrive as 0x0C, not 0x12.
  d.app().settings.hex_data = false;
  const auto events_before = testing::song_now().automation;
  d.frames(2);
  struct Case {
    const char* what;
    uint8_t p1, p2;      // before
    const char* field;   // "rate", "depth" or "follows" (clicked)
    const char* typed;
    uint8_t q1, q2;      // after: byte 0 = leg | follows << 7, byte 1 = depth
  };
  // In the first case 0x88 is the follow bit 0x80 plus leg 8; typing 12 replaces only the leg,
  // giving 0x80 | 0x0C = 0x8C. In the last, switching on following lowers depth 200 to 127.
  const Case cases[] = {
      {"the rate keeps the follow bit", 0x88, 0x58, "rate", "12", 0x8C, 0x58},
      {"a fixed depth takes up to 255", 0x08, 0x58, "depth", "200", 0x08, 200},
      {"the switch turns following off, the depth kept", 0x88, 0x58, "follows", "", 0x08, 0x58},
      {"the switch turns following on, the depth held to 127", 0x08, 200, "follows", "", 0x88, 127},
  };
  timeline::TimelineState& s = *d.app().timeline;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replacing all automation leaves this event alone on lane 0, so the checks below can read it
    // at index 0.
    lib::edit_song("Vibrato event", [&](Song& song) {
      song.automation = {};
      song.automation[0] = {LaneEvent{0, CMD_VIB, c.p1, c.p2}};
    });
    d.frames(2);
    d.move(ImVec2(400, 300));
    d.frame();
    s.event_popup = timeline::EventPopup{0, CMD_VIB, 0};
    d.frames(4);
    std::optional<ImRect> field;
    for (const auto& [label, r] : s.event_popup_rects)
      if (label == c.field) field = r;
    ASSERT_TRUE(field) << "the Vibrato editor's " << c.field << " is drawn";
    // Counted after the setup edit, which would otherwise add to the one step expected from the
    // control.
    const std::size_t steps = testing::history().size();
    // An empty `typed` marks the switch cases, which are clicked instead of typed into.
    if (*c.typed) {
      testing::type_into_field(d, *field, c.typed);
    } else {
      d.frames(30);
      d.click_at(*field);
      d.frames(2);
    }
    const Song after = testing::song_now();
    ASSERT_EQ(after.automation[0].size(), 1u);
    EXPECT_EQ(after.automation[0][0].p1, c.q1);
    EXPECT_EQ(after.automation[0][0].p2, c.q2);
    EXPECT_EQ(testing::history().size(), steps + 1) << "one step";
    EXPECT_EQ(testing::history().back(), "Edit automation lane event");
    d.key(SDLK_ESCAPE);
    d.frames(2);
    // The next case starts with no popup left from this one.
    s.event_popup.reset();
  }
  lib::edit_song("Events back", [&](Song& song) { song.automation = events_before; });
  d.app().settings.hex_data = was_hex;
  d.frames(2);
}

}  // namespace
}  // namespace app
