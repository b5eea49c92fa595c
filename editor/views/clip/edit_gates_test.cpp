// Gate clicks, gate-off drags and lane event removal on the real store: the word each click
// writes and its label, the clicks that make no step, and what the removal keeps in order.
#include "views/clip/edit_testing.h"

namespace {

using edit_testing::bytes;
using edit_testing::EditTest;
using edit_testing::Step;
using mapping_testing::set_step;

class GateEdits : public EditTest {};

// Runs each click on a fresh song, so that neither the step nor the label list carries over from
// the case before.
TEST_F(GateEdits, EachClickWritesItsWholeWordUnderItsLabel) {
  struct Case {
    const char* what;
    Step before;
    bool gate_on;
    std::optional<std::string> label;  // none: no step
    PatternStep after;
  };
  // The first row starts with leftover nonzero bytes beside an empty note, which shows that a
  // click replaces the whole word and not just the note. The two struck notes are the cases where
  // the click must do nothing.
  const std::vector<Case> cases{
      {"gate off on an empty step", {0, 0x06, 3, 0x50}, false, "Gate off", {96, 0, 0, 0}},
      {"gate on on an empty step", {0, 0, 0, 0}, true, "Gate on", {0, 0x80, 0, 0}},
      {"gate off on a gate on", {0, 0x80, 0, 0}, false, "Gate off", {96, 0, 0, 0}},
      {"gate on on a gate on", {0, 0x80, 0, 0}, true, "Remove gate on", {0, 0, 0, 0}},
      {"gate off on a gate off", {96, 0, 0, 0}, false, "Remove gate off", {0, 0, 0, 0}},
      {"gate on on a gate off", {96, 0, 0, 0}, true, "Gate on", {0, 0x80, 0, 0}},
      {"gate off on a struck note", {37, 0, 2, 0}, false, std::nullopt, {37, 0, 2, 0}},
      {"gate on on a struck note", {37, 0, 2, 0}, true, std::nullopt, {37, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    Song s = song_with_clip(8);
    set_step(s, p, 3, c.before);
    open(s);
    EXPECT_EQ(clip::gate_click(p, 3, c.gate_on), c.label.has_value()) << c.what;
    EXPECT_EQ(bytes(step(3)), bytes(c.after)) << c.what;
    // A refused click leaves "Open" as the newest label and the count at 1, so it adds no empty
    // undo step; an accepted one adds exactly one label.
    EXPECT_EQ(labels().back(), c.label.value_or("Open")) << c.what;
    EXPECT_EQ(labels().size(), c.label ? 2u : 1u) << c.what;
  }
  // Past the pattern's steps there is nothing to click.
  EXPECT_FALSE(clip::gate_click_edit(p, 8, false));
}

// The second click finds the gate off written by the first and so removes it. Undo takes back only
// that removal, which is why 96 returns and not an empty step.
TEST_F(GateEdits, AClickedGateOffGoesAgainAndUndoGivesItBack) {
  open(song_with_clip(8));
  ASSERT_TRUE(clip::gate_click(p, 2, false));
  ASSERT_TRUE(clip::gate_click(p, 2, false));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Gate off", "Remove gate off"}));
  EXPECT_EQ(step(2).note, 0);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(bytes(step(2)), (std::vector<uint8_t>{96, 0, 0, 0}));
}

TEST_F(GateEdits, AGateOffMovesOnlyOntoAnEmptyStep) {
  Song s = song_with_clip(8);
  // With a gate off on 4, a gate on on 5 and a note on 7, step 6 is left as an empty target for
  // the drag that succeeds at the end.
  set_step(s, p, 4, {96});
  set_step(s, p, 5, {0, 0x80});
  set_step(s, p, 7, {40});
  open(s);
  EXPECT_FALSE(clip::drag_gate_off(p, 4, 4));
  EXPECT_FALSE(clip::drag_gate_off(p, 4, 5));
  EXPECT_FALSE(clip::drag_gate_off(p, 4, 7));
  EXPECT_FALSE(clip::drag_gate_off(p, 4, 8));  // past the pattern
  EXPECT_FALSE(clip::drag_gate_off(p, 3, 6));  // nothing to move
  // All five refusals return before any edit, so the opening label is still the only one.
  EXPECT_EQ(labels().size(), 1u);
  ASSERT_TRUE(clip::drag_gate_off(p, 4, 6));
  EXPECT_EQ(bytes(step(4)), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(bytes(step(6)), (std::vector<uint8_t>{96, 0, 0, 0}));
  EXPECT_EQ(labels().back(), "Move gate off");
}

TEST_F(GateEdits, RemovingALaneEventKeepsTheOthersInTheirOrder) {
  Song s = song_with_clip(8);
  // The ticks run downwards on purpose: a removal that sorted the lane would fail the comparison
  // below.
  s.automation[3] = {{200, CMD_TMP, 6, 0}, {96, CMD_VOL, 9, 0}, {0, CMD_TMP, 5, 0}};
  // This event shares tick 96 with the removed one but sits on another lane, so it must survive.
  s.automation[1] = {{96, CMD_MRK, 1, 0}};
  open(s);
  clip::remove_lane_event(3, 96);
  const Song now = current();
  EXPECT_EQ(now.automation[3], (std::vector<LaneEvent>{{200, CMD_TMP, 6, 0}, {0, CMD_TMP, 5, 0}}));
  EXPECT_EQ(now.automation[1].size(), 1u);
  // A tick with no event changes nothing but still makes its step.
  clip::remove_lane_event(3, 97);
  EXPECT_EQ(current().automation, now.automation);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Remove automation lane event",
                                                "Remove automation lane event"}));
}

}  // namespace
