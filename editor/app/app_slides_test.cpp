// A slide of the song (a portamento on an FX. mark) in the clip editor of the real App: the
// App measures where it goes on a worker of its own, a click on its note's bend line waits for
// that measurement (B02) and then turns the note's slides into bend points, and a drag of one of
// its hollow dots turns them into points and goes on moving the point; each is one undo step.
#include "app/app_clip_testing.h"

#include "app/hosts/slides_host.h"

#include "mapping/bend_lines.h"
#include "views/timeline/timeline.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace slides_in_app {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

constexpr uint8_t kC3 = 37, kE3 = 41;

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};

// Voice 1's first clip holds C-3 on clip step 0 and E-3 on step 8 (instrument 1), a gate off on
// 12; with `slide` a portamento up (FX. 1, speed-table entry 1) on step 2 inside C-3.
void lay_notes(bool slide) {
  lib::edit_song("Notes", [slide](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::vector<uint8_t>& cmds = s.cmds[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(cmds.begin(), cmds.end(), 0);
    for (auto [k, note] : {std::pair{0u, kC3}, std::pair{8u, kE3}}) p[4 * (c.offset + k)] = note, p[4 * (c.offset + k) + 2] = 1;
    p[4 * (c.offset + 12)] = PatternStep::NOTE_OFF;
    if (slide) {
      s.speeds = {{0x00, 0x40}};
      uint8_t* cell = cmds.data() + 3 * (c.offset + 2);
      cell[0] = CMD_FX, cell[1] = 1, cell[2] = 1;
    }
  });
}

// The clip opened from the timeline with its bend lines shown, once the App has measured the
// slides of the song as it stands.
Opened open_measured(Driver& d, bool slide) {
  d.frames(2);
  lay_notes(slide);
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  editor(d).pitch_bends = true;
  d.app().settings.snap = false;
  // Rows from C-5 down, so that the portamento's rise stays in view.
  editor(d).roll.top_pitch = 60;
  editor(d).roll.row_height = 10;
  EXPECT_TRUE(d.frames_until([&] { return current_slides(d.app()) != nullptr; })) << "the slides are measured";
  d.frames(2);
  const ClipInst c = song_now().arrangement[0][0];
  return {c.seq, c.offset};
}

PatternCommand cell_at(uint8_t pattern, uint32_t step) {
  return song_now().pattern_command(pattern, step).value_or(PatternCommand{});
}

TEST(AppSlides, AClickOnASlidingNotesLineWaitsForTheMeasurementThenTurnsItsSlidesIntoPoints) {
  Driver d;
  const Opened o = open_measured(d, false);
  const ImVec2 at = cell_point(d, 1, kC3);
  d.move(at);
  d.frame();
  // The slide comes in after the last measurement; the press is the first frame after it, and
  // no measurement starts while a button is down.
  lay_notes(true);
  const Song sliding = song_now();
  const std::size_t steps = history().size();
  testing::press_at(d, at, true);
  testing::press_at(d, at, false);
  d.frames(2);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::B02);
  EXPECT_EQ(d.app().status.message()->text, "No bend point yet: this note's slides are still being measured.");
  EXPECT_EQ(song_now().cmds[o.pattern], sliding.cmds[o.pattern]) << "nothing changes";
  EXPECT_EQ(history().size(), steps);

  ASSERT_TRUE(d.frames_until([&] { return current_slides(d.app()) != nullptr; })) << "the new song is measured";
  d.frames(30);  // the next click is no double-click
  d.click_at(at);
  d.frames(2);
  const PatternCommand slide = cell_at(o.pattern, o.offset + 2);
  EXPECT_NE(slide.kind, CMD_FX) << "the portamento became points";
  const PatternCommand point = cell_at(o.pattern, o.offset + 1);
  EXPECT_EQ(point.kind, CMD_BND) << "the clicked step holds its point";
  EXPECT_EQ(point.p1, 0);  // on C-3's own pitch
  EXPECT_EQ(point.p2, 0);
  EXPECT_EQ(cell_at(o.pattern, o.offset + 8).kind, CMD_BND) << "where the slide ends, on E-3's step, a point";
  ASSERT_EQ(history().size(), steps + 1) << "the conversion and the point are one step";
  EXPECT_EQ(history().back(), "Edit command lane");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().cmds[o.pattern], sliding.cmds[o.pattern]) << "one undo brings the slide back";
}

// A republish that changes nothing (a gesture's quiet republish with no move) keeps the
// measurement: the next click converts the slide at once, with no B02 wait (a real change
// measures again: the first test's B02).
TEST(AppSlides, ARepublishThatChangesNothingKeepsTheMeasurement) {
  Driver d;
  const Opened o = open_measured(d, true);
  const slides::SlideLines* measured = current_slides(d.app());
  ASSERT_NE(measured, nullptr);
  const ImVec2 at = cell_point(d, 1, kC3);
  d.move(at);
  d.frame();
  const uint32_t generation = lib::song_generation();
  lib::set_song_quietly([](Song&) {});
  ASSERT_NE(lib::song_generation(), generation) << "a new generation of the same song";
  d.frame();
  EXPECT_EQ(current_slides(d.app()), measured) << "no new run: the measurement stands for the new generation";
  const std::size_t steps = history().size();
  testing::press_at(d, at, true);
  testing::press_at(d, at, false);
  d.frames(2);
  EXPECT_FALSE(d.app().status.message() && d.app().status.message()->code == StatusCode::B02) << "no wait";
  EXPECT_EQ(cell_at(o.pattern, o.offset + 1).kind, CMD_BND) << "the click made its point";
  EXPECT_NE(cell_at(o.pattern, o.offset + 2).kind, CMD_FX) << "the portamento became points";
  EXPECT_EQ(history().size(), steps + 1);
}

TEST(AppSlides, ADraggedSlideDotBecomesABendPointThatFollowsThePointer) {
  Driver d;
  const Opened o = open_measured(d, true);
  const Song before = song_now();
  // The slide's last hollow dot: where the portamento has taken C-3 by E-3's step.
  std::optional<piano_roll::IdRect> dot;
  for (const piano_roll::IdRect& r : editor(d).roll.point_rects)
    if ((r.id & kDotSlide) && (!dot || r.id > dot->id)) dot = r;
  ASSERT_TRUE(dot) << "the measured slide shows its dots";
  const int64_t step = int64_t(dot->id & ((uint64_t{1} << 40) - 1));
  ASSERT_EQ(step, 8) << "the portamento runs until E-3 strikes";
  const ImVec2 from = dot->rect.GetCenter();
  const int32_t target = kE3 + 4;
  const std::size_t steps = history().size();
  testing::drag(d, from, ImVec2(from.x, cell_point(d, double(step), target).y));
  d.frames(2);
  EXPECT_NE(cell_at(o.pattern, o.offset + 2).kind, CMD_FX) << "the portamento became points";
  const PatternCommand point = cell_at(o.pattern, o.offset + uint32_t(step));
  EXPECT_EQ(point.kind, CMD_BND);
  EXPECT_EQ(point.p1, 4) << "the point followed the pointer to 4 semitones above E-3, whose step it stands on";
  EXPECT_EQ(point.p2, 0);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]) << "one undo brings the slide back";
}

TEST(AppSlides, ASlideThatCannotBecomePointsIsRefusedWithItsWholeSentenceAndChangesNothing) {
  Driver d;
  open_measured(d, true);
  // E-3 comes on step 3 with a tempo change: the portamento from step 2 stops there, and its
  // end point can go neither on that step (it holds TMP, which cannot move to the lane) nor on
  // the step before (the slide's own).
  lib::edit_song("Tempo", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    p[4 * (c.offset + 8)] = 0, p[4 * (c.offset + 8) + 2] = 0;
    p[4 * (c.offset + 3)] = kE3, p[4 * (c.offset + 3) + 2] = 1;
    uint8_t* cell = s.cmds[c.seq].data() + 3 * (c.offset + 3);
    cell[0] = CMD_TMP, cell[1] = 6, cell[2] = 0;
  });
  ASSERT_TRUE(d.frames_until([&] { return current_slides(d.app()) != nullptr; })) << "the new song is measured";
  d.frames(30);
  const Song before = song_now();
  const std::vector<std::string> steps = history();
  d.click_at(cell_point(d, 1, kC3));
  d.frames(2);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::B03);
  EXPECT_EQ(d.app().status.message()->text,
            "No bend point here: this note's slide cannot become points -- it ends on clip 00 at tick " +
                std::to_string(before.arrangement[0][0].start + 3) + ", a step holding TMP.");
  EXPECT_TRUE(song_now() == before) << "the song is as it was";
  EXPECT_EQ(history(), steps) << "no undo step";
}

// A slide's hollow dot is no bend point: a double-click on it leaves the slide, the song and the
// history as they were.
TEST(AppSlides, ADoubleClickOnASlidesDotChangesNothing) {
  Driver d;
  const Opened o = open_measured(d, true);
  std::optional<ImVec2> dot;
  for (const piano_roll::IdRect& r : editor(d).roll.point_rects)
    if (r.id & kDotSlide) dot = r.rect.GetCenter();
  ASSERT_TRUE(dot) << "the measured slide shows its dots";
  const Song before = song_now();
  const std::size_t steps = history().size();
  testing::double_click_at(d, *dot);
  d.frames(30);
  EXPECT_EQ(cell_at(o.pattern, o.offset + 2), (PatternCommand{CMD_FX, 1, 1})) << "the portamento stays";
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]);
  EXPECT_EQ(history().size(), steps);
}

TEST(AppSlides, TheTimelinesMiniatureOfASlidingClipBendsOnceMeasured) {
  Driver d;
  open_measured(d, true);
  ASSERT_TRUE(d.app().timeline);
  d.frames(2);
  // C-3 and E-3 alone draw flat: only the measured portamento bends the clip's miniature.
  EXPECT_TRUE(d.app().timeline->song_view.view.thumb_lines.contains(clip_ref(0, 0)));
  lay_notes(false);
  ASSERT_TRUE(d.frames_until([&] { return current_slides(d.app()) != nullptr; }));
  d.frames(2);
  EXPECT_FALSE(d.app().timeline->song_view.view.thumb_lines.contains(clip_ref(0, 0)));
}

}  // namespace slides_in_app
}  // namespace app
