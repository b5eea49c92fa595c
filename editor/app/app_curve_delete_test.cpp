// The curve editor's picked dots go with the `delete` action however it comes: its Delete key,
// its Backspace key, or the action run through the executor.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"
#include "ui/actions.h"

#include <gtest/gtest.h>

namespace app {
namespace curve_delete_in_app {

using testing::Driver;
using testing::history;
using testing::last_step;

curve::CurveEditorState& plot(Driver& d) { return d.app().instrument_page->lanes.curve; }

// Returns a copy of the lane that instrument 0's slot 2 points to, so call it again after an edit
// to see the change.
Lane pulse_lane() {
  return lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][2]]; });
}

ImVec2 plot_point(Driver& d, double f, double v) {
  const curve::CurveEditorState& s = plot(d);
  return ImVec2(float(s.graph.Min.x + (f - s.view_start) / s.view_frames * s.graph.GetWidth()),
                float(s.graph.Max.y - (v - s.lo) / double(s.hi - s.lo) * s.graph.GetHeight()));
}

// This returns void because ASSERT_TRUE can only be used in such a function. The tab's rect is
// copied before the click, whose frames refill the list.
void open_pulse_tab(Driver& d) {
  testing::open_page(d, 0);
  std::optional<ImRect> tab;
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == "tab Pulse") tab = r;
  ASSERT_TRUE(tab);
  d.click_at(*tab);
  d.frames(3);
}

TEST(CurveDelete, TheDeleteActionRemovesThePickedDotsFromEachOfItsSources) {
  enum class Way { DeleteKey, BackspaceKey, Executor };
  struct Case {
    Way way;
    const char* what;
  } cases[] = {
      {Way::DeleteKey, "the Delete key"},
      {Way::BackspaceKey, "the Backspace key, which the action table binds to delete too"},
      {Way::Executor, "the delete action run through the executor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(std::nullopt, {1920, 1440});
    // The dots stand at $400, $500, $600 and $580, on frames 0, 8, 16 and 24; the last row holds
    // from there.
    testing::curve_song(2, {CurveSet{0x400}, CurveRamp{32, 8}, CurveRamp{32, 8}, CurveRamp{-16, 8}, CurveRamp{0, 1}}, 4);
    d.frames(2);
    const auto clips = testing::song_now().arrangement;
    open_pulse_tab(d);
    // The dots at frames 8 and 16 picked, with Shift for the second.
    d.click_at(plot_point(d, 8, 0x500));
    // Keeps the two clicks from being taken as a double-click, which removes a dot instead of
    // picking it.
    d.frames(30);
    d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
    // A frame passes with Shift down before the click, so the click adds to the pick rather than
    // replacing it.
    d.frame();
    d.click_at(plot_point(d, 16, 0x600));
    d.push_key_event(false, SDLK_LSHIFT, 0);
    d.frames(2);
    ASSERT_EQ(plot(d).pick.dots.size(), 2u);
    // Counted after the picking, so the difference below is the delete's alone.
    const std::size_t steps = history().size();
    switch (c.way) {
      case Way::DeleteKey: d.key(SDLK_DELETE); break;
      case Way::BackspaceKey: d.key(SDLK_BACKSPACE); break;
      case Way::Executor:
        // Queues the action directly, with no key event; the frames after it let the app take it
        // from the queue.
        d.app().requests.actions.push_back(keys::Action{keys::kind::Delete, 0});
        d.frames(2);
        break;
    }
    d.frames(2);
    const Lane l = pulse_lane();
    ASSERT_EQ(history().size(), steps + 1) << ::testing::PrintToString(history());
    EXPECT_EQ(last_step(), "Remove curve dots");
    ASSERT_EQ(l.rows.size(), 3u) << "two dots gone: the line runs from $400 to the last ramp's end";
    EXPECT_EQ(l.rows[0], CurveRow(CurveSet{0x400}));
    // Only slope times frames is compared: 512 - 128 = 384 above $400, which is $580. One ramp of
    // 16 a frame over 24 frames would give it.
    EXPECT_EQ(0x400 + std::get<CurveRamp>(l.rows[1]).d * std::get<CurveRamp>(l.rows[1]).n, 0x400 + 32 * 16 - 16 * 8)
        << "the ramp lands where the last one did";
    EXPECT_TRUE(plot(d).pick.dots.empty());
    // The same action can be aimed at other things, so the arrangement must match the copy taken
    // before the tab opened.
    EXPECT_EQ(testing::song_now().arrangement, clips) << "no clip goes with them";
  }
}

}  // namespace curve_delete_in_app
}  // namespace app
