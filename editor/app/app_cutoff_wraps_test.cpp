// The cutoff-wrap check in the real App: a CTO command whose offset pushes a jump of the note's
// filter program past $ff raises C03 on the status bar once for each new list of such wraps.
#include "app/app_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using testing::Driver;

// Voice 2 strikes instrument 1 at tick 0, whose filter program (set rows $28, $50, $78, start
// $28) restarts on every note; the song offsets that program by a CTO at the note's tick.
Song restarting_cutoff_song() {
  Song s = lib::default_song();
  s.params.cut_start = 1;
  s.params.origin = 5;  // cutoff seed "fold", filter law 3
  s.pool.assign(2, std::vector<uint8_t>(32 * STEP_BYTES, 0));
  s.cmds.assign(2, std::vector<uint8_t>(32 * CMD_BYTES, 0));
  s.wheels.clear();
  s.kept.clear();
  for (auto& v : s.arrangement) v.clear();
  for (auto& l : s.automation) l.clear();
  for (uint8_t v = 0; v < 2; ++v) {
    ClipInst c;  // at tick 0, voice v plays pattern v
    c.seq = v;
    s.arrangement[v].push_back(c);
  }
  s.pool[0][0] = 30;  // voice 1's own note, instrument 0
  s.pool[1][0] = 30;
  s.pool[1][2] = 1;
  s.instruments[1][15] |= 0x20;  // the cutoff program restarts on every note
  s.instruments[1][13] = 40;
  if (s.lanes.empty()) s.lanes.emplace_back();  // (lane 0 names none)
  Lane l;
  l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}, CurveSet{120 * 16}};
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  s.lanes.push_back(l);
  return s;
}

TEST(AppCutoffWraps, ACtoThatWrapsAJumpShowsC03OnceAndAgainAfterUndoAndRedo) {
  Driver d;
  d.frames(2);
  lib::new_song(restarting_cutoff_song());
  d.frames(3);
  ASSERT_TRUE(lib::cutoff_wraps().empty()) << "no CTO yet";
  d.app().status.clear();
  d.frames(2);
  ASSERT_FALSE(d.app().status.message());

  // CTO $c8 on voice 1 at the note's tick moves after voice 2's restart: $c8 - $28 + $78 is past
  // $ff and lands on $18.
  lib::edit_song("CTO", [](Song& s) {
    uint8_t* c = s.cmds[0].data();
    c[0] = CMD_CTO, c[1] = 200, c[2] = 0;
  });
  ASSERT_TRUE(d.frames_until([] { return !lib::cutoff_wraps().empty(); }, 5000)) << "the pack saw no wrap";
  d.frames(2);
  const std::string text = "Voice 2, tick 0: CTO $c8 takes instrument 01's jump at $78 to $18.";
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C03);
  EXPECT_EQ(d.app().status.message()->text, text);
  EXPECT_NE(d.find("C03"), nullptr) << "the status bar shows the code";
  EXPECT_NE(d.find(text), nullptr) << "the status bar shows the sentence";

  // The same list on later packs does not raise it again, even once dismissed.
  d.app().status.clear();
  lib::edit_song("Markers", [](Song& s) { s.markers.push_back({4, "x"}); });
  d.frames(3);
  EXPECT_FALSE(d.app().status.message()) << "an unchanged list raised C03 again";

  // Undoing the CTO empties the list; C03 comes back when its redo brings the wrap back.
  d.app().queue_history_move(HistoryMove::Undo, 0);
  d.frames(1);
  d.app().queue_history_move(HistoryMove::Undo, 0);
  d.frames(3);
  EXPECT_TRUE(lib::cutoff_wraps().empty());
  EXPECT_FALSE(d.app().status.message());
  d.app().queue_history_move(HistoryMove::Redo, 0);
  d.frames(3);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C03);
  EXPECT_EQ(d.app().status.message()->text, text);

  // A list that becomes empty leaves the shown C03 in place.
  d.app().queue_history_move(HistoryMove::Undo, 0);
  d.frames(3);
  EXPECT_TRUE(lib::cutoff_wraps().empty());
  ASSERT_TRUE(d.app().status.message()) << "undoing the CTO cleared the shown C03";
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C03);
}

}  // namespace
}  // namespace app
