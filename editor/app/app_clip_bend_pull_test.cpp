// A bend dot pulled from a note's bend line in the real App: while it is held off the line its
// label tells what letting go does, "let go here to bend the line, " and the bend from the
// line's pitch; let go, the point keeps that bend as one step. A dot that was there before says
// only its bend.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace clip_bend_pull_in_app {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

constexpr const char* kLetGo = "let go here to bend the line, ";

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};

// Voice 1's first clip with C-3 struck on clip steps 0 and 4 (instrument 1), `point` a bend
// point of +1 on step 2 when set, opened with every note's bend line shown.
Opened open_c3_line(Driver& d, bool point) {
  d.frames(2);
  lib::edit_song("Notes", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    for (uint32_t k : {0u, 4u}) p[4 * (c.offset + k)] = 37, p[4 * (c.offset + k) + 2] = 1;
    if (point) s.cmds[c.seq][3 * (c.offset + 2)] = CMD_BND, s.cmds[c.seq][3 * (c.offset + 2) + 1] = 1;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  editor(d).pitch_bends = true;
  d.frames(3);
  const ClipInst c = song_now().arrangement[0][0];
  return {c.seq, c.offset};
}

// The texts drawn that start with `head`.
std::vector<std::string> texts_starting(Driver& d, std::string_view head) {
  std::vector<std::string> out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with(head)) out.push_back(r.text);
  return out;
}

TEST(AppClipBendPull, ADotHeldOffItsLineSaysTheBendLettingGoMakes) {
  struct Case {
    const char* what;
    bool point_there;  // a press on the point's dot, not on the bare line
    float rows;        // rows up the pointer goes (negative: down)
    std::vector<std::string> held;  // the dot's label texts starting kLetGo while held
    PatternCommand stored;          // step 2's cell after the release
  } cases[] = {
      {"pulled two rows up", false, 2, {std::string(kLetGo) + "+2.00"}, {CMD_BND, 2, 0}},
      {"pulled a row down", false, -1, {std::string(kLetGo) + "-1.00"}, {CMD_BND, 0xFF, 0}},
      {"a point there before, dragged a row up", true, 1, {}, {CMD_BND, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    const Opened o = open_c3_line(d, c.point_there);
    const float row = editor(d).roll.row_height;
    // The line at C-3's height on step 2, or the point's dot a row above it.
    const ImVec2 cell = cell_point(d, 2, 37);
    const ImVec2 from = c.point_there ? testing::bend_dot_centre(d, 2)
                                      : ImVec2(cell.x - 0.5f * float(editor(d).roll.px_per_tick), cell.y);
    const ImVec2 to(from.x, from.y - c.rows * row);
    const std::size_t steps = history().size();
    d.move(from);
    d.frame();
    testing::press_at(d, from, true);
    for (int i = 1; i <= 6; ++i) {
      d.move(ImVec2(from.x, from.y + (to.y - from.y) * float(i) / 6));
      d.frame();
    }
    d.frame();
    EXPECT_EQ(texts_starting(d, kLetGo), c.held);
    testing::press_at(d, to, false);
    d.frames(2);
    EXPECT_TRUE(texts_starting(d, kLetGo).empty()) << "let go, the label is the bend alone";
    EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + 2).value_or(PatternCommand{}), c.stored);
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Edit command lane");
  }
}

}  // namespace clip_bend_pull_in_app
}  // namespace app
