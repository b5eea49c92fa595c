// Bend points on the real store: a click on a bend line (values, refusals, a sliding note's
// conversion on the real measurement), the removal of one point, the drags of picked points and
// of one point, and the slide dots that become points when a drag starts.
#include <atomic>

#include "views/clip/edit_testing.h"

namespace {

using edit_testing::EditTest;
using mapping_testing::set_cell;
using mapping_testing::set_step;

class BendPoints : public EditTest {
 protected:
  // A clip of 16 steps on voice 1 from tick 0: C-3 on 0, E-3 on 8, a gate off on 12.
  Song song() {
    Song s = song_with_clip(16);
    set_step(s, p, 0, {37, 0, 0, 0});
    set_step(s, p, 8, {41, 0, 0, 0});
    set_step(s, p, 12, {96});
    return s;
  }
  clip::BendOutcome click(int64_t step, float pitch, const slides::SlideLines* measured = nullptr,
                          std::optional<uint8_t> lead_in = std::nullopt) {
    return clip::add_bend_point(app::clip_ref(0, 0), window(16), lead_in, step, pitch, measured);
  }
  std::array<uint8_t, 3> bnd(uint64_t k) const {
    const PatternCommand c = cell(k);
    return {c.kind, c.p1, c.p2};
  }
  static std::array<uint8_t, 3> point(uint8_t p1, uint8_t p2) { return {CMD_BND, p1, p2}; }
  static constexpr std::array<uint8_t, 3> kEmpty{0, 0, 0};
};

TEST_F(BendPoints, AClickStoresTheOffsetFromTheNoteItBends) {
  struct Case {
    int64_t step;
    float pitch;
    std::array<uint8_t, 3> stored;
  };
  const std::vector<Case> cases{
      {3, 38.5f, point(0x01, 0x80)},
      {3, 36.75f, point(0xFF, 0xC0)},  // a quarter semitone below C-3
      {3, 37.0f - 0.5f, point(0xFF, 0x80)},
      {3, 237.0f, point(0x7F, 0xFD)},  // 200 semitones up holds at 127.99
      {3, -200.0f, point(0x80, 0x00)},
      {0, 44.0f, point(0, 0)},          // on the note's own step: 0 whatever the pitch
      {9, 40.0f, point(0xFF, 0x00)},    // bends E-3 from step 8 on
      {-4, 44.0f, point(0, 0)},         // clamped onto the clip's first step
      {30, 41.25f, point(0x00, 0x40)},  // clamped onto the last step, still in E-3
  };
  for (const Case& c : cases) {
    open(song());
    const clip::BendOutcome out = click(c.step, c.pitch);
    EXPECT_TRUE(out.changed) << c.step << " " << c.pitch;
    EXPECT_FALSE(out.status);
    const uint64_t at = uint64_t(std::clamp<int64_t>(c.step, 0, 15));
    EXPECT_EQ(bnd(at), c.stored) << c.step << " " << c.pitch;
    EXPECT_EQ(labels().size(), 1u);  // quiet: the caller records "Edit command lane"
  }
}

TEST_F(BendPoints, AClickThatMeetsSomethingChangesNothing) {
  Song s = song();
  set_cell(s, p, 3, {CMD_TMP, 6, 0});
  s.automation[0] = {{5, CMD_VIB, 1, 2}};
  open(s);
  const auto before = cells();
  // Another command in the cell: silent.
  clip::BendOutcome out = click(3, 39);
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.status);
  // The voice's effect already taken there: C02 with its sentence.
  out = click(5, 39);
  EXPECT_FALSE(out.changed);
  ASSERT_TRUE(out.status);
  EXPECT_EQ(out.status->code, app::StatusCode::C02);
  EXPECT_EQ(out.status->text,
            "No bend point here: voice 1's lane's VIB at tick 5 sets the voice's one effect too.");
  EXPECT_EQ(cells(), before);
}

TEST_F(BendPoints, WithNoNoteToBendOnlyTheLeadInBends) {
  Song s = song_with_clip(16);
  set_step(s, p, 6, {50});
  open(s);
  EXPECT_FALSE(click(2, 40).changed);
  EXPECT_EQ(bnd(2), kEmpty);
  EXPECT_TRUE(click(2, 40, nullptr, uint8_t{38}).changed);
  EXPECT_EQ(bnd(2), point(0x02, 0x00));
}

TEST_F(BendPoints, ASlidingNoteWaitsForItsMeasurementThenBecomesPoints) {
  Song s = song();
  s.speeds = {{0x00, 0x40}};
  set_cell(s, p, 2, {CMD_FX, 1, 1});  // a portamento up inside C-3's span
  open(s);
  const auto before = cells();
  clip::BendOutcome out = click(4, 39);
  ASSERT_TRUE(out.status);
  EXPECT_EQ(out.status->code, app::StatusCode::B02);
  EXPECT_EQ(out.status->text, "No bend point yet: this note's slides are still being measured.");
  EXPECT_EQ(out.status->text.size(), 63u);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(cells(), before);

  std::atomic<bool> stop{false};
  auto measured = slides::slide_lines(current(), stop);
  ASSERT_TRUE(measured) << measured.error();
  clip::SlidesMeasurement m{std::make_shared<const slides::SlideLines>(std::move(*measured)),
                            lib::song_generation(), false};
  ASSERT_TRUE(clip::usable_slides(m));
  out = click(4, 39, clip::usable_slides(m));
  ASSERT_FALSE(out.status) << out.status->text;
  EXPECT_TRUE(out.changed);
  EXPECT_NE(cell(2).kind, CMD_FX);  // the slide became points
  EXPECT_EQ(bnd(4)[0], CMD_BND);
  // The click and its conversion are one step: one undo brings the slide back.
  lib::record_undo_step("Edit command lane");
  EXPECT_EQ(labels().back(), "Edit command lane");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(cells(), before);
  // A measurement of another song generation, or one still running, is not used.
  EXPECT_FALSE(clip::usable_slides(m));
  m.generation = lib::song_generation();
  m.running = true;
  EXPECT_FALSE(clip::usable_slides(m));
}

TEST_F(BendPoints, ASlideNotMeasuredWhereTheClipPlaysItIsRefusedWithItsReason) {
  Song s = song();
  s.speeds = {{0x00, 0x40}};
  set_cell(s, p, 2, {CMD_FX, 1, 1});
  open(s);
  std::atomic<bool> stop{false};
  const auto measured = slides::slide_lines(current(), stop);
  ASSERT_TRUE(measured) << measured.error();
  lib::edit_song("Move clip", [](Song& x) { x.arrangement[0][0].start = 16; });
  const auto before = cells();
  char clip_label[8];
  std::snprintf(clip_label, sizeof clip_label, "%02X", p);
  const clip::BendOutcome out = click(4, 39, &*measured);
  ASSERT_TRUE(out.status);
  EXPECT_EQ(out.status->code, app::StatusCode::B03);
  EXPECT_EQ(out.status->text,
            std::string("No bend point here: this note's slide cannot become points -- it was not "
                        "measured where this clip plays it, on clip ") +
                clip_label + " at tick 18.");
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(cells(), before);
}

TEST_F(BendPoints, RemovingOnePointIsItsOwnStep) {
  Song s = song();
  set_cell(s, p, 3, {CMD_BND, 1, 0});
  set_cell(s, p, 4, {CMD_VOL, 9, 0});
  open(s);
  EXPECT_FALSE(clip::remove_bend_point(window(16), 3 | uint64_t{1} << 40));
  EXPECT_FALSE(clip::remove_bend_point(window(16), 3 | uint64_t{1} << 41));
  EXPECT_FALSE(clip::remove_bend_point(window(16), 4));  // a VOL is not a point
  EXPECT_EQ(labels().size(), 1u);
  EXPECT_TRUE(clip::remove_bend_point(window(16), 3));
  EXPECT_EQ(bnd(3), kEmpty);
  EXPECT_EQ(cell(4).kind, CMD_VOL);
  EXPECT_EQ(labels().back(), "Remove bend point");
}

TEST_F(BendPoints, PickedPointsDragFromWhereTheDragBegan) {
  Song s = song();
  set_cell(s, p, 2, {CMD_BND, 1, 0});
  set_cell(s, p, 3, {CMD_BND, 2, 0});
  set_cell(s, p, 6, {CMD_VOL, 9, 0});
  open(s);
  std::optional<clip::DotsDrag> drag;
  const std::vector<uint64_t> ids{2, 3, 5 | uint64_t{1} << 41};
  // One step right: the left point's new cell is the right one's old cell.
  clip::DotsDragFrame f =
      clip::drag_bend_points(app::clip_ref(0, 0), window(16), std::nullopt, drag, ids, 1, 0.5f);
  ASSERT_TRUE(f.changed);
  EXPECT_EQ(f.picked_dots, (std::vector<uint64_t>{3, 4}));
  EXPECT_EQ(bnd(2), kEmpty);
  EXPECT_EQ(bnd(3), point(0x01, 0x80));
  EXPECT_EQ(bnd(4), point(0x02, 0x80));
  const auto accepted = cells();
  // Three right puts the second on the VOL: refused, the points stay.
  f = clip::drag_bend_points(app::clip_ref(0, 0), window(16), std::nullopt, drag, ids, 3, 0);
  EXPECT_FALSE(f.changed);
  EXPECT_EQ(cells(), accepted);
  // Left past the window's first step: refused.
  f = clip::drag_bend_points(app::clip_ref(0, 0), window(16), std::nullopt, drag, ids, -3, 0);
  EXPECT_FALSE(f.changed);
  EXPECT_EQ(cells(), accepted);
  // Two left: the first lands on C-3's own step and is 0.
  f = clip::drag_bend_points(app::clip_ref(0, 0), window(16), std::nullopt, drag, ids, -2, 0);
  ASSERT_TRUE(f.changed);
  EXPECT_EQ(bnd(0), point(0, 0));
  EXPECT_EQ(bnd(1), point(0x02, 0x00));
  EXPECT_EQ(bnd(3), kEmpty);
  EXPECT_EQ(bnd(4), kEmpty);
  EXPECT_EQ(labels().size(), 1u);
}

TEST_F(BendPoints, ADraggedPointStopsWhereItsPitchWouldLeaveTheChip) {
  Song s = song();
  set_cell(s, p, 3, {CMD_BND, 1, 0});
  open(s);
  const auto ctx = clip::clip_pitch_context(0, 0, p, 0, 16);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->steps.size(), 16u * 4);
  EXPECT_EQ(ctx->cells.size(), 16u * 3);
  std::optional<clip::DotsDrag> drag;
  ASSERT_TRUE(
      clip::drag_bend_points(app::clip_ref(0, 0), window(16), std::nullopt, drag, {3}, 0, 100).changed);
  // C-3 plus 100 semitones is far past the chip's highest frequency: held below it.
  const double value = double(int8_t(cell(3).p1)) + cell(3).p2 / 256.0;
  EXPECT_GT(value, 1.0);
  EXPECT_LT(value, 100.0);
  const auto span = clip::bend_value_span(*ctx, 3);
  ASSERT_TRUE(span);
  EXPECT_EQ(int32_t(std::lround(value * 256)), span->second);
}

TEST_F(BendPoints, OnePointDraggedFollowsThePointerAndLandsAtZeroOnANote) {
  Song s = song();
  set_cell(s, p, 8, {CMD_BND, 1, 0});  // a value that bends, on E-3's own step
  s.automation[0] = {{10, CMD_VIB, 1, 2}};
  open(s);
  std::optional<clip::BendDotDrag> drag;
  const auto frame = [&](int64_t target, float pitch) {
    return clip::drag_bend_point(app::clip_ref(0, 0), window(16), std::nullopt, drag, 8, target, pitch);
  };
  EXPECT_TRUE(frame(8, 43).changed);  // it began here with a value: it keeps following
  EXPECT_EQ(bnd(8), point(0x02, 0x00));
  EXPECT_TRUE(frame(9, 41.5f).changed);
  EXPECT_EQ(bnd(8), kEmpty);
  EXPECT_EQ(bnd(9), point(0x00, 0x80));
  const clip::BendOutcome refused = frame(10, 42);
  ASSERT_TRUE(refused.status);
  EXPECT_EQ(refused.status->code, app::StatusCode::C02);
  EXPECT_EQ(bnd(9), point(0x00, 0x80));
  EXPECT_TRUE(frame(0, 40).changed);  // onto C-3's step: 0
  EXPECT_EQ(bnd(0), point(0, 0));
  EXPECT_EQ(bnd(9), kEmpty);
  EXPECT_TRUE(frame(8, 43).changed);  // back on its first step it follows again
  EXPECT_EQ(bnd(8), point(0x02, 0x00));
  EXPECT_EQ(labels().size(), 1u);
}

TEST_F(BendPoints, AGlidesLandingDotGoesOnAsABendWithoutTakingTheNotesCell) {
  Song s = song();
  set_step(s, p, 8, {41, 0x10, 0, 0});  // E-3 glides from C-3
  set_cell(s, p, 8, {CMD_VOL, 9, 0});
  open(s);
  std::optional<clip::BendDotDrag> drag;
  const uint64_t dot = 8 | uint64_t{1} << 40;
  const auto frame = [&](int64_t target, float pitch) {
    return clip::drag_bend_point(app::clip_ref(0, 0), window(16), std::nullopt, drag, dot, target, pitch);
  };
  EXPECT_TRUE(frame(9, 42).changed);
  EXPECT_EQ(cell(8).kind, CMD_VOL);  // the landing dot has no cell of its own to clear
  EXPECT_EQ(bnd(9), point(0x01, 0x00));
  EXPECT_TRUE(frame(10, 42).changed);
  EXPECT_EQ(bnd(9), kEmpty);  // from then on the point it became moves
  EXPECT_EQ(bnd(10), point(0x01, 0x00));
}

TEST_F(BendPoints, ASlideDotBecomesPointsOnlyWithAMeasurementThatListsIt) {
  Song s = song();
  s.speeds = {{0x00, 0x40}};
  set_cell(s, p, 2, {CMD_FX, 1, 1});
  open(s);
  const auto before = cells();
  EXPECT_FALSE(clip::slides_to_dots_for_drag(nullptr, p, 2));
  std::atomic<bool> stop{false};
  auto measured = slides::slide_lines(current(), stop);
  ASSERT_TRUE(measured) << measured.error();
  EXPECT_FALSE(clip::slides_to_dots_for_drag(&*measured, p, 11));
  EXPECT_EQ(cells(), before);
  const auto dots = slides::clip_slides(*measured);
  ASSERT_FALSE(dots.empty());
  EXPECT_TRUE(clip::slides_to_dots_for_drag(&*measured, p, dots.front().dot.step));
  EXPECT_NE(cell(2).kind, CMD_FX);
  EXPECT_EQ(labels().size(), 1u);  // quiet: the drag's own step takes it
}

}  // namespace
