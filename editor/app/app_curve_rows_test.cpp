// A curve's rows changed through the curve editor on the real App, as the song model's curve
// rules give them: a number typed into a cell of the row table (pulse jumps in hex, a ramp's
// frames held within 1 to 250, a filter ramp's slope and landing in cutoff steps, Absolute and
// Relative) as one "Curve row edit" step or none, and the dot menu's "Set to the loop's value".
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

// The page open on instrument 0's curve in `slot` (2 pulse, 3 filter), of these rows and loop row.
void open_curve_rows(Driver& d, uint8_t slot, std::vector<CurveRow> rows, std::size_t loop) {
  lib::edit_song("Test curve rows", [&](Song& s) {
    s = Song::new_song();
    s.add_slot_curve(0, slot);
    Lane& l = s.lanes[s.instr_lanes[0][slot]];
    l.rows = std::move(rows);
    l.ctl.clear();
    song::normalize_curve(l, loop);
  });
  testing::open_page(d, 0);
  // The click draws frames, which fill the rects anew: the tab's rect is copied out first.
  std::optional<ImRect> tab;
  for (const auto& [name, r] : d.app().instrument_page->lanes.rects)
    if (name == (slot == 2 ? "tab Pulse" : "tab Filter")) tab = r;
  ASSERT_TRUE(tab);
  d.click_at(*tab);
  d.frames(3);
}

std::vector<CurveRow> curve_rows_now(uint8_t slot) {
  return lib::with_song([&](const Song* s) { return s->lanes[s->instr_lanes[0][slot]].rows; });
}

std::optional<ImRect> curve_part(Driver& d, const std::string& name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.curve.rects)
    if (n == name) return r;
  return std::nullopt;
}

// The cell of `row` and `column` double-clicked open, `text` typed over what it showed, Enter.
bool type_into_cell(Driver& d, std::size_t row, int column, const std::string& text) {
  const std::optional<ImRect> cell = curve_part(d, "cell " + std::to_string(row) + " " + std::to_string(column));
  if (!cell) return false;
  d.frames(30);  // apart from any click before, so the two clicks below are a double-click of their own
  const ImVec2 at = cell->GetCenter();
  testing::double_click_at(d, at);
  d.frame();
  if (!d.app().instrument_page->lanes.curve.edit) return false;
  d.type(text);
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  return true;
}

TEST(CurveRowEdit, ATypedNumberIsOneStepOrNoneAsTheCurveRulesGiveIt) {
  struct Case {
    const char* what;
    uint8_t slot;
    std::vector<CurveRow> rows;
    std::size_t row;
    int column;
    const char* typed;
    std::optional<CurveRow> want;  // row `row` afterwards; none: nothing changes and no step
  };
  const std::vector<CurveRow> pulse{CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}};
  const std::vector<CurveRow> pulse_3ff{CurveSet{0x3FF}, CurveRamp{32, 16}, CurveRamp{0, 1}};
  // A filter curve from cutoff $400 (stored as $800, half steps), a cutoff step a frame for 16 frames.
  const std::vector<CurveRow> filter{CurveSet{0x800}, CurveRamp{32, 16}, CurveRamp{0, 1}};
  const Case cases[] = {
      {"hex 400 on a jump of $400", 2, pulse, 0, 2, "400", std::nullopt},
      {"$400 on a jump of $400", 2, pulse, 0, 2, "$400", std::nullopt},
      {"$400 on a jump of $3ff", 2, pulse_3ff, 0, 2, "$400", CurveSet{0x400}},
      {"400 on a jump of $3ff", 2, pulse_3ff, 0, 2, "400", CurveSet{0x400}},
      // Under Absolute the ramp's end keeps its value $600: 0 frames is one frame of $200, 300
      // frames are 250 of 2 (the whole steps landing as near as they can).
      {"0 frames", 2, pulse, 1, 3, "0", CurveRamp{0x200, 1}},
      {"300 frames", 2, pulse, 1, 3, "300", CurveRamp{2, 250}},
      {"the frames shown", 2, pulse, 1, 3, "16", std::nullopt},
      {"a quarter cutoff step a frame", 3, filter, 1, 2, "+0.25", CurveRamp{8, 16}},
      // $7FF x 32 = 65504, reached from $8000 in 16 frames: (65504 - 32768) / 16 a frame.
      {"a filter ramp landing on cutoff $7FF", 3, filter, 1, 4, "7FF", CurveRamp{2046, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(std::nullopt, {1920, 1440});
    open_curve_rows(d, c.slot, c.rows, 2);
    const std::vector<CurveRow> before = curve_rows_now(c.slot);
    const std::size_t steps = history().size();
    ASSERT_TRUE(type_into_cell(d, c.row, c.column, c.typed));
    const std::vector<CurveRow> after = curve_rows_now(c.slot);
    if (!c.want) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(history().size(), steps);
      continue;
    }
    ASSERT_GT(after.size(), c.row);
    EXPECT_EQ(after[c.row], *c.want);
    EXPECT_EQ(history().size(), steps + 1);
    EXPECT_EQ(last_step(), "Curve row edit");
  }
}

TEST(CurveRowEdit, AbsoluteFramesKeepTheOtherPointsAndRelativeFramesMoveThemAlong) {
  // $400, up to $600 over 16 frames, down to $5D0 over 16, held: 8 typed into the first ramp's frames.
  const std::vector<CurveRow> rows{CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{-3, 16}, CurveRamp{0, 1}};
  const CurveRange range = CurveRange::for_slot(2);
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "Relative" : "Absolute");
    Driver d(std::nullopt, {1920, 1440});
    d.app().editor_txt.prefs.curve_relative = relative;
    open_curve_rows(d, 2, rows, 3);
    const bool typed = type_into_cell(d, 1, 3, "8");
    d.app().editor_txt.prefs.curve_relative = false;
    ASSERT_TRUE(typed);
    EXPECT_EQ(last_step(), "Curve row edit");
    const std::vector<CurveRow> now = curve_rows_now(2);
    ASSERT_EQ(now.size(), 4u);
    if (!relative) {
      // The ramp's end keeps $600 and reaches it in 8 frames; the next ramp takes the 8 given
      // up, so the curve's end stays at $5D0 on its frame.
      EXPECT_EQ(now[1], CurveRow(CurveRamp{64, 8}));
      EXPECT_EQ(now[2], CurveRow(CurveRamp{-2, 24}));
      EXPECT_EQ(song::curve_trace(now, range, 0).values.size(), song::curve_trace(rows, range, 0).values.size());
    } else {
      // The ramp keeps its slope for 8 frames; the rows after it are as they were, 8 frames sooner.
      EXPECT_EQ(now[1], CurveRow(CurveRamp{32, 8}));
      EXPECT_EQ(now[2], CurveRow(CurveRamp{-3, 16}));
      EXPECT_EQ(song::curve_trace(now, range, 0).values.size() + 8, song::curve_trace(rows, range, 0).values.size());
    }
  }
}

TEST(CurveRowEdit, SetToTheLoopsValueLandsTheCurvesEndWhereTheLoopStartsInOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  // $400, up to $600 over 16 frames, down to $500 over 8, held a frame; the loop starts on the
  // first ramp, from $400. The curve's end, the hold's last frame (25), is right-clicked on the plot.
  open_curve_rows(d, 2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{-32, 8}, CurveRamp{0, 1}}, 1);
  const curve::CurveEditorState& s = d.app().instrument_page->lanes.curve;
  const ImVec2 end(float(s.graph.Min.x + (25 - s.view_start) / s.view_frames * s.graph.GetWidth()),
                   float(s.graph.Max.y - double(0x500 - s.lo) / double(s.hi - s.lo) * s.graph.GetHeight()));
  d.click_at(end, SDL_BUTTON_RIGHT);
  d.frames(2);
  const std::optional<ImRect> entry = curve_part(d, "menu Set to the loop's value ($400)");
  ASSERT_TRUE(entry) << "the end stands at $500, the loop starts at $400";
  const std::size_t steps = history().size();
  d.click_at(*entry);
  d.frames(2);
  EXPECT_EQ(last_step(), "Set to the loop's value");
  EXPECT_EQ(history().size(), steps + 1);
  // Absolute: the dot before keeps $500, the hold's frame comes down to $400, and each lap of
  // the loop starts where the first did.
  const std::vector<CurveRow> now = curve_rows_now(2);
  ASSERT_EQ(now.size(), 4u) << ::testing::PrintToString(now);
  EXPECT_EQ(now[2], CurveRow(CurveRamp{-32, 8}));
  EXPECT_EQ(now[3], CurveRow(CurveRamp{-256, 1}));
  EXPECT_EQ(song::curve_trace(now, CurveRange::for_slot(2), 0).values.back(), 0x400);
}

}  // namespace
}  // namespace app
