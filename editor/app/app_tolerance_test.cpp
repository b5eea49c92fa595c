// The Tolerance window of a take's bend dots in the real App: picking two dots of a pattern that
// keeps its played pitch wheel opens it by the last picked dot, dragging its value fits the dots
// between the first and the last again (fewer for a larger tolerance) and the drag is one undo
// step "Tolerance". The song is given a known wheel and the dots a take writes, fitted from it
// at 10 cents, so that the dots stand on known steps.
#include "app/app_clip_testing.h"
#include "app/windows/tolerance_window.h"

#include "mapping/refit.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace tolerance_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

constexpr uint32_t kFirstDot = 2, kLastDot = 14;

struct Take {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};

// The BND steps of the clip, counted from its first step.
std::vector<uint64_t> bend_steps(const Song& s, const Take& k) {
  std::vector<uint64_t> out;
  for (uint64_t i = 0; 3 * (k.offset + i) < s.cmds[k.pattern].size(); ++i)
    if (s.cmds[k.pattern][3 * (k.offset + i)] == CMD_BND) out.push_back(i);
  return out;
}

// Voice 1's first clip with C-3 on its first step, a played wheel (a slow swing of two
// semitones) and, when `wheel`, the dots fitted to it at 10 cents; else two dots of the user's.
Take open_take(Driver& d, bool wheel) {
  d.frames(2);
  Take k;
  lib::edit_song("Take", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    k = {c.seq, c.offset};
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    p[4 * c.offset] = 37, p[4 * c.offset + 2] = 1;
    for (uint32_t at : {kFirstDot, kLastDot}) {
      uint8_t* cell = s.cmds[c.seq].data() + 3 * (c.offset + at);
      cell[0] = CMD_BND, cell[1] = 0, cell[2] = 0;
    }
    if (!wheel) return;
    auto w = std::make_shared<TakeWheel>();
    for (double t = kFirstDot; t <= kLastDot; t += 0.125)
      w->points.emplace_back(c.offset + t, float(2.0 * std::sin((t - kFirstDot) * M_PI / 6.0)));
    w->tolerance = 10.0f;
    s.set_take_wheel(c.seq, w);
    app::refit_bend_dots(s, c.seq, c.offset, {kFirstDot, kLastDot}, 10.0f);
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  editor(d).pitch_bends = true;
  d.frames(3);
  return k;
}

TEST(AppTolerance, PickingTwoDotsOfATakeOpensTheWindowAboveTheLastOne) {
  Driver d;
  const Take k = open_take(d, true);
  const std::size_t dots = bend_steps(song_now(), k).size();
  ASSERT_GT(dots, 3u) << "the take's dots at 10 cents";
  testing::pick_bend_dot(d, kFirstDot, false);
  EXPECT_EQ(d.app().windows.tolerance_state, nullptr) << "one picked dot shows no window";
  testing::pick_bend_dot(d, kLastDot, true);
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  const ToleranceState& s = *d.app().windows.tolerance_state;
  ASSERT_TRUE(s.rect);
  EXPECT_FLOAT_EQ(s.tolerance, 10.0f);
  const ImVec2 dot = testing::bend_dot_centre(d, kLastDot);
  EXPECT_LT(s.rect->Max.y, dot.y) << "above the last picked dot";
  EXPECT_TRUE(editor(d).roll.grid_rect.Contains(s.rect->Min));
  EXPECT_LE(s.rect->Max.x, editor(d).roll.grid_rect.Max.x + 1);
}

TEST(AppTolerance, DotsDrawnByHandOpenNoWindow) {
  Driver d;
  open_take(d, false);
  testing::pick_bend_dot(d, kFirstDot, false);
  testing::pick_bend_dot(d, kLastDot, true);
  EXPECT_EQ(d.app().selection.picks[1].size(), 2u);
  EXPECT_EQ(d.app().windows.tolerance_state, nullptr);
}

TEST(AppTolerance, DraggingTheValueUpRefitsWithFewerDotsAsOneUndoStep) {
  Driver d;
  const Take k = open_take(d, true);
  testing::pick_bend_dot(d, kFirstDot, false);
  testing::pick_bend_dot(d, kLastDot, true);
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  const Song before = song_now();
  const std::vector<uint64_t> dots_before = bend_steps(before, k);
  const std::size_t steps = history().size();
  const ImVec2 from = d.app().windows.tolerance_state->field.GetCenter();
  d.move(from);
  d.frame();
  testing::press_at(d, from, true);
  std::vector<std::size_t> counts;
  for (int i = 1; i <= 8; ++i) {
    d.move(ImVec2(from.x + 12.5f * float(i), from.y));  // 0.4 cents a point: +40 cents in all
    d.frame();
    counts.push_back(bend_steps(song_now(), k).size());
    ASSERT_EQ(history().size(), steps) << "no step while the value is dragged";
  }
  testing::press_at(d, from, false);
  d.frames(2);
  const Song after = song_now();
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  const float tol = d.app().windows.tolerance_state->tolerance;
  EXPECT_GT(tol, 30.0f);
  EXPECT_LE(tol, 50.5f);
  EXPECT_FLOAT_EQ(after.wheels[k.pattern]->tolerance, tol);
  const std::vector<uint64_t> dots_after = bend_steps(after, k);
  EXPECT_LT(dots_after.size(), dots_before.size()) << "fewer dots for a larger tolerance";
  EXPECT_GE(counts.front(), counts.back());
  // The first and the last picked dots stay as they were; the picks are the dots left.
  for (uint32_t at : {kFirstDot, kLastDot})
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(after.cmds[k.pattern][3 * (k.offset + at) + b], before.cmds[k.pattern][3 * (k.offset + at) + b]);
  EXPECT_EQ(d.app().selection.picks[1], dots_after);
  // The same refit from the dots before the drag gives the song's dots.
  Song expect = before;
  refit_bend_dots(expect, k.pattern, k.offset, {kFirstDot, kLastDot}, tol);
  EXPECT_EQ(after.cmds[k.pattern], expect.cmds[k.pattern]);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Tolerance");
  ASSERT_TRUE(lib::undo());
  d.frames(2);
  EXPECT_EQ(song_now().cmds[k.pattern], before.cmds[k.pattern]) << "one undo gives the dots before the drag";
}

// 0.4 cents a point of drag, held within 1 and 200.
TEST(AppTolerance, TheValueStopsAtOneAndTwoHundredCents) {
  Driver d;
  const Take k = open_take(d, true);
  testing::pick_bend_dot(d, kFirstDot, false);
  testing::pick_bend_dot(d, kLastDot, true);
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  for (const auto& [dx, bound] : {std::pair{-400.0f, 1.0f}, std::pair{250.0f, 101.0f}, std::pair{250.0f, 200.0f}}) {
    const ImVec2 from = d.app().windows.tolerance_state->field.GetCenter();
    d.frames(30);  // far enough apart not to make a double-click, which types the value
    testing::drag(d, from, ImVec2(from.x + dx, from.y), 10);
    ASSERT_NE(d.app().windows.tolerance_state, nullptr);
    EXPECT_FLOAT_EQ(d.app().windows.tolerance_state->tolerance, bound);
    EXPECT_FLOAT_EQ(song_now().wheels[k.pattern]->tolerance, bound);
    EXPECT_EQ(history().back(), "Tolerance");
  }
}

TEST(AppTolerance, UnpickingWhileAChangeIsPendingRecordsTheStepAtOnce) {
  Driver d;
  const Take k = open_take(d, true);
  testing::pick_bend_dot(d, kFirstDot, false);
  testing::pick_bend_dot(d, kLastDot, true);
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  const std::size_t steps = history().size();
  const std::size_t dots = bend_steps(song_now(), k).size();
  const ImVec2 from = d.app().windows.tolerance_state->field.GetCenter();
  d.move(from);
  d.frame();
  testing::press_at(d, from, true);
  d.move(ImVec2(from.x + 120, from.y));
  d.frame();
  ASSERT_LT(bend_steps(song_now(), k).size(), dots);
  // The picks go while the button is still down (Escape or a click elsewhere does this too).
  d.app().selection.picks[1].clear();
  d.frame();
  EXPECT_EQ(d.app().windows.tolerance_state, nullptr);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Tolerance");
  testing::press_at(d, from, false);
}

}  // namespace tolerance_in_app
}  // namespace app
