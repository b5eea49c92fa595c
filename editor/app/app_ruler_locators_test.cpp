// The locators dragged on the timeline's ruler in the real App: a drag that comes back onto the
// locators it started from switches them off when they were on.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace app {
namespace ruler_locators_test {

using testing::Driver;

std::vector<std::string> labels() { return lib::history_labels().first; }

// The screen x of a tick on the ruler, and a y in the ruler's upper half (the locators' band).
float tick_x(Driver& d, double tick) {
  const timeline::TimelineState& s = *d.app().timeline;
  return s.lane.tick_to_x(s.timeline_rect.Min.x + s.lane.header_width, tick) + 0.5f;
}
float upper_y(Driver& d) {
  const timeline::TimelineState& s = *d.app().timeline;
  return s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height / 4;
}

// Presses at tick `from` in the upper half, moves over `through` (two frames at each), lets go
// at the last place; gives the locators' on flag at each place while the button is down.
std::vector<bool> drag(Driver& d, double from, std::initializer_list<double> through) {
  std::vector<bool> on;
  d.move(ImVec2(tick_x(d, from), upper_y(d)));
  d.frame();
  d.button(true, ImVec2(tick_x(d, from), upper_y(d)));
  d.frames(2);
  double last = from;
  for (double t : through) {
    d.move(ImVec2(tick_x(d, t), upper_y(d)));
    d.frames(2);
    on.push_back(lib::locators().loop_on);
    last = t;
  }
  d.button(false, ImVec2(tick_x(d, last), upper_y(d)));
  d.frames(2);
  return on;
}

TEST(AppRulerLocators, ADragBackOntoTheLocatorsThatWereOnTurnsThemOff) {
  struct Case {
    const char* what;
    bool on_before;
    std::initializer_list<double> through;  // the end locator, pressed at 16, dragged over these
    uint32_t end_after;
    std::vector<bool> on_during;
    bool on_after;
    bool step;  // one "Set loop range" step recorded
  };
  const Case cases[] = {
      {"on, dragged away and back", true, {32, 16}, 16, {true, false}, false, true},
      {"on, dragged elsewhere", true, {32}, 32, {true}, true, true},
      {"on, dragged away, back and away again", true, {32, 16, 24}, 24, {true, false, true}, true, true},
      {"off, dragged away and back", false, {32, 16}, 16, {true, true}, true, true},
      {"on, pressed and let go without moving", true, {}, 16, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    d.app().settings.snap = false;
    lib::set_locators(0, 8, 16, c.on_before);
    lib::record_undo_step("Set up");
    d.frames(2);
    const std::size_t steps = labels().size();
    EXPECT_EQ(drag(d, 16, c.through), c.on_during);
    const lib::Locators l = lib::locators();
    EXPECT_EQ(l.loop_a, 0u);
    EXPECT_EQ(l.loop_r, 8u);
    EXPECT_EQ(l.loop_b, c.end_after);
    EXPECT_EQ(l.loop_on, c.on_after);
    if (!c.step) {
      EXPECT_EQ(labels().size(), steps) << "a press that moves nothing is no step";
      continue;
    }
    ASSERT_EQ(labels().size(), steps + 1) << "the whole drag is one step";
    EXPECT_EQ(labels().back(), "Set loop range");
    // Undo gives the locators as they stood before the drag, on flag and all.
    ASSERT_TRUE(lib::undo());
    d.frame();
    EXPECT_EQ(lib::locators(), (lib::Locators{0, 8, 16, c.on_before}));
  }
}

}  // namespace ruler_locators_test
}  // namespace app
