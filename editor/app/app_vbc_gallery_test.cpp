// The VBC command's value in the clip editor's gutter, picked from the vibrato curve gallery in
// the real App: a dot of the Curve view or a line of the Rows view sets the curve and the row.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

namespace app {
namespace vbc_gallery_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

// Voice 1's first clip emptied of commands, a note on its first step, a VBC on its second that
// enters instrument 0's vibrato curve at its first row; the clip open with the CMD row shown.
struct VbcClip {
  uint8_t pattern = 0;
  uint32_t offset = 0;
  uint16_t curve = 0;
};
VbcClip open_vbc_clip(Driver& d) {
  d.frames(2);
  lib::add_curve_program(0, 4);
  VbcClip o;
  lib::edit_song("Notes", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    p[4 * c.offset] = 37, p[4 * c.offset + 2] = 0;
    o.curve = s.instr_lanes[0][4];
    s.lanes[o.curve].rows = {CurveSet{0}, CurveRamp{10, 8}, CurveRamp{-10, 8}};
    s.lanes[o.curve].name = "Wobble";
    o.pattern = c.seq, o.offset = c.offset;
  });
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VBC, uint8_t(o.curve), 0);
  lib::record_undo_step("Add command");
  d.app().settings.clip_rows = {true, true, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  // The VBC's cell clicked: the gutter shows its value.
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  d.click_at(ImVec2(roll.grid_rect.Min.x + float((1.5 - roll.scroll_tick) * roll.px_per_tick), roll.lane_rect.Min.y + row_h / 2));
  d.frames(2);
  return o;
}

std::optional<ImRect> vbc_spot(Driver& d, uint16_t curve, std::size_t row) {
  return testing::header_button(d, "vbc row " + std::to_string(curve) + " " + std::to_string(row));
}

TEST(VibratoCurveGallery, ADotOrARowPickedInTheGutterSetsTheVbcsCurveAndRow) {
  Driver d(std::nullopt, {1920, 1440});
  const VbcClip o = open_vbc_clip(d);
  const std::optional<ImRect> button = testing::header_button(d, "gutter curve");
  ASSERT_TRUE(button) << "the gutter shows the curve it enters";
  d.click_at(*button);
  d.frames(3);
  const std::optional<ImRect> dot = vbc_spot(d, o.curve, 2);
  ASSERT_TRUE(dot) << "the Curve view draws a dot a row";
  ASSERT_TRUE(vbc_spot(d, o.curve, 0) && vbc_spot(d, o.curve, 1));
  const std::size_t steps = history().size();
  d.move(dot->GetCenter());
  d.frames(1);
  d.click_at(*dot);
  d.frames(2);
  EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + 1).value_or(PatternCommand{}),
            (PatternCommand{CMD_VBC, uint8_t(o.curve), 2}));
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_FALSE(vbc_spot(d, o.curve, 0)) << "a pick closes the list";

  // The Rows view: a row line picks that row.
  d.app().settings.vbc_rows = true;
  const std::optional<ImRect> again = testing::header_button(d, "gutter curve");
  ASSERT_TRUE(again);
  d.click_at(*again);
  d.frames(3);
  const std::optional<ImRect> line = vbc_spot(d, o.curve, 1);
  ASSERT_TRUE(line);
  EXPECT_GT(line->GetWidth(), 100) << "a row is a line as wide as the list";
  d.click_at(*line);
  d.frames(2);
  EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + 1).value_or(PatternCommand{}),
            (PatternCommand{CMD_VBC, uint8_t(o.curve), 1}));
  EXPECT_EQ(history().size(), steps + 2);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + 1)->p2, 2);
  d.app().settings.vbc_rows = false;
}

}  // namespace vbc_gallery_in_app
}  // namespace app
