// The curve editor of the LANES panel right after its slot's curve list closed, in the real App:
// the first click on the line acts, whichever way the list went (Escape, or a click beside it).
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

#include <functional>

namespace app::curve_after_list_test {
namespace {

using testing::Driver;
using testing::last_step;

curve::CurveEditorState& ce_state(Driver& d) { return d.app().instrument_page->lanes.curve; }

// The rect comes back as a copy, because drawing another frame fills the panel's list anew. An
// empty result means no part of that name was drawn in the last frame.
std::optional<ImRect> lanes_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

std::optional<ImRect> picker_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->pickers.rects)
    if (n == name) return r;
  return std::nullopt;
}

// Inverts the plot's framing: view_start sits on the left edge, and values grow upwards, so lo
// maps to graph.Max.y and hi to graph.Min.y. It reads the view the last frame left, so the curve
// tab must have been drawn first.
ImVec2 ce_point(Driver& d, double f, double v) {
  const curve::CurveEditorState& s = ce_state(d);
  return ImVec2(float(s.graph.Min.x + (f - s.view_start) / s.view_frames * s.graph.GetWidth()),
                float(s.graph.Max.y - (v - s.lo) / double(s.hi - s.lo) * s.graph.GetHeight()));
}

std::optional<ImRect> ce_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : ce_state(d).rects)
    if (n == name) return r;
  return std::nullopt;
}

TEST(CurveAfterList, TheFirstClickOnTheLineAfterEscapeClosedAListAddsADot) {
  struct Case {
    const char* what;
    // A false return means a part to click was missing or, in the audition case, that no audition
    // started.
    std::function<bool(Driver&)> open;  // opens the list; whether it shows
    std::function<bool(Driver&)> shown;
  };
  const Case cases[] = {
      {"the slot's curve list",
       [](Driver& d) {
         if (!picker_part(d, "curve picker")) return false;
         d.click_at(*picker_part(d, "curve picker"));
         d.frames(2);
         return true;
       },
       [](Driver& d) { return picker_part(d, "curve list").has_value(); }},
      {"the slot's curve list, another curve in it heard",
       [](Driver& d) {
         // A second pulse curve has to exist before the list opens, so that the list has a cell
         // for it to rest on.
         uint16_t other = 0;
         lib::edit_song("Test other curve", [&](Song& s) {
           other = s.new_curve(2).second;
           s.lanes[other].rows = {CurveSet{0x100}, CurveRamp{64, 10}, CurveRamp{0, 1}};
           song::normalize_curve(s.lanes[other], 2);
         });
         d.frames(2);
         if (!picker_part(d, "curve picker")) return false;
         d.click_at(*picker_part(d, "curve picker"));
         d.frames(2);
         const std::optional<ImRect> cell = picker_part(d, "curve cell " + std::to_string(other));
         if (!cell) return false;
         // Resting on the cell, without clicking, starts the audition, so Escape here has to close
         // a list while another curve is being heard.
         d.move(cell->GetCenter());
         d.frames_for(300);
         return lib::audition_active();
       },
       [](Driver& d) { return picker_part(d, "curve list").has_value(); }},
      {"the line's menu",
       [](Driver& d) {
         // This point lies on the ramp itself: $400 plus 4 frames of 32 is $480.
         d.click_at(ce_point(d, 4, 0x480), SDL_BUTTON_RIGHT);
         d.frames(2);
         return true;
       },
       [](Driver& d) { return ce_part(d, "menu Add a dot").has_value(); }},
      {"a table row's menu",
       [](Driver& d) {
         // Table rows count from 0, so this is the ramp, not the opening jump.
         const std::optional<ImRect> row = ce_part(d, "table row 1");
         if (!row) return false;
         d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
         d.frames(2);
         return true;
       },
       [](Driver& d) { return ce_part(d, "menu Loop from here").has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(std::nullopt, {1920, 1440});
    testing::curve_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
    testing::open_page(d, 0);
    const std::optional<ImRect> tab = lanes_part(d, "tab Pulse");
    ASSERT_TRUE(tab);
    d.click_at(*tab);
    d.frames(3);
    ASSERT_TRUE(c.open(d));
    ASSERT_TRUE(c.shown(d)) << "the list is open";
    d.key(SDLK_ESCAPE);
    d.frames(3);
    // Checked before the click, so the click cannot be what closes the list.
    ASSERT_FALSE(c.shown(d)) << "Escape closed it";
    // Without this gap the next click could pair with the one that opened the list and count as a
    // double-click.
    d.frames(30);  // apart from any click before
    // One click above the line at frame 8 splits the ramp there.
    d.click_at(ce_point(d, 8, 0x5C0));
    d.frames(2);
    const Lane l = lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][2]]; });
    // Three rows become four only if this click acted; a click swallowed by the closed list would
    // leave three.
    ASSERT_EQ(l.rows.size(), 4u) << "the first click made a dot";
    // The line stands at $500 on frame 8, so the 16-frame ramp splits into 8 and 8 with its slope
    // of 32 kept, although the click was at $5C0.
    EXPECT_EQ(l.rows[1], CurveRow(CurveRamp{32, 8}));
    EXPECT_EQ(last_step(), "Insert curve joint");
  }
}

}  // namespace
}  // namespace app::curve_after_list_test
