// Bend lines, their dots and the timeline's form of them.
#include <gtest/gtest.h>

#include "mapping/bend_lines.h"
#include "mapping/mapping_testing.h"

namespace {

using namespace mapping_testing;

struct Window {
  Song song = empty_song();
  uint8_t p = 0;
  uint64_t n = 0;
  explicit Window(uint32_t steps) : n(steps) { p = add_clip(song, 0, 0, steps); }
  app::BendInputs inputs() const {
    app::BendInputs in;
    in.notes = app::clip_notes(song, p, 0, n, false);
    in.glide_lengths = app::glide_map(in.notes);
    return in;
  }
  app::BendLines lines(const app::BendInputs& in) const { return app::bend_lines(song, p, 0, n, in); }
};

app::LeadSteps lead_of(uint8_t note, std::size_t ticks) {
  app::LeadSteps l;
  l.steps = {note, 0, 1, 0};
  l.steps.resize(4 * ticks, 0);
  l.cells.assign(3 * ticks, 0);
  return l;
}

TEST(BendLines, PlainNotesGiveFlatLinesAndNoDots) {
  Window w(8);
  set_step(w.song, w.p, 2, {40, 0, 1, 0});
  set_step(w.song, w.p, 5, {96});
  set_step(w.song, w.p, 6, {44, 0, 1, 0});
  auto in = w.inputs();
  auto out = w.lines(in);
  EXPECT_TRUE(out.dots.empty());
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[0], (app::BendLine{{2, 40}, {5, 40}}));  // to the gate off
  EXPECT_EQ(out.lines[1], (app::BendLine{{6, 44}, {8, 44}}));
  // A note sounding in from before the window gets a flat line from 0 to where it ends.
  in.lead_in = lead_of(30, 3);
  out = w.lines(in);
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[0], (app::BendLine{{0, 30}, {2, 30}}));
  EXPECT_TRUE(out.wheel_lines.empty());
}

TEST(BendLines, BendPointsOwnersOrphansAndLabels) {
  Window w(8);
  set_cell(w.song, w.p, 1, {CMD_BND, 1, 0});
  set_step(w.song, w.p, 3, {40, 0, 1, 0});
  set_cell(w.song, w.p, 5, {CMD_BND, 0xFF, 0x80});
  auto in = w.inputs();
  in.fallback_pitch = 20;
  auto out = w.lines(in);
  ASSERT_EQ(out.dots.size(), 2u);
  EXPECT_TRUE(out.dots[0].orphan);
  EXPECT_FALSE(out.dots[0].owner_present);
  EXPECT_EQ(out.dots[0].label, "+1.00, no note before it");
  EXPECT_FLOAT_EQ(out.dots[0].pitch, 41);  // the next clip note plus 1
  EXPECT_EQ(out.dots[0].id, 1u);
  EXPECT_EQ(out.dots[1].label, "-0.50");
  EXPECT_TRUE(out.dots[1].owner_present);
  EXPECT_EQ(out.dots[1].owner_step, 3u);
  EXPECT_FLOAT_EQ(out.dots[1].pitch, 39.5f);
  EXPECT_FALSE(out.dots[1].hollow);
  // No later note: the fallback pitch.
  set_step(w.song, w.p, 3, {});
  in = w.inputs();
  in.fallback_pitch = 20;
  out = w.lines(in);
  EXPECT_FLOAT_EQ(out.dots[0].pitch, 21);
  // With a lead-in the dot bends the note sounding in, and has no owner.
  set_step(w.song, w.p, 3, {40, 0, 1, 0});
  in = w.inputs();
  in.lead_in = lead_of(30, 2);
  out = w.lines(in);
  EXPECT_FALSE(out.dots[0].orphan);
  EXPECT_FALSE(out.dots[0].owner_present);
  EXPECT_EQ(out.dots[0].label, "+1.00");
  EXPECT_FLOAT_EQ(out.dots[0].pitch, 31);
}

TEST(BendLines, GlideArrivalsAreLabelledWithTheirRate) {
  struct Case {
    uint8_t flags, fourth, instrument_rate;
    std::vector<std::array<uint8_t, 2>> speeds;
    const char* label;
  };
  const std::vector<Case> cases{
      {0x10, 0x1C, 0, {}, "glide 2.5 steps, rate $1c"},
      {0x10, 0x00, 0x1C, {}, "glide 2.5 steps, the instrument's rate $1c"},
      {0x30, 0x01, 0, {{0x01, 0x23}}, "glide 2.5 steps, rate $0123"},
  };
  for (const Case& c : cases) {
    Window w(8);
    w.song.instr_glide[1] = c.instrument_rate;
    w.song.speeds = c.speeds;
    set_step(w.song, w.p, 0, {40, 0, 1, 0});
    set_step(w.song, w.p, 2, {52, c.flags, 1, c.fourth});
    auto in = w.inputs();
    in.glide_lengths = {{2, 2.5}};
    const auto out = w.lines(in);
    ASSERT_EQ(out.dots.size(), 1u) << c.label;
    EXPECT_EQ(out.dots[0].label, c.label);
    EXPECT_EQ(out.dots[0].id, app::kDotGlide | 2);
    EXPECT_EQ(out.dots[0].step, 5);  // 4.5 rounds away from zero
    EXPECT_TRUE(out.dots[0].hollow);
    EXPECT_FLOAT_EQ(out.dots[0].pitch, 52);
  }
}

TEST(BendLines, ADotPastANotesEndCarriesItsLineOn) {
  Window w(10);
  set_step(w.song, w.p, 0, {40, 0, 1, 0});
  set_step(w.song, w.p, 2, {96});
  set_cell(w.song, w.p, 4, {CMD_BND, 1, 0});
  auto out = w.lines(w.inputs());
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(out.lines[0].back().first, 4);
  // A next note before the dot: the dot is the next note's, and the line ends with its note.
  set_step(w.song, w.p, 3, {45, 0, 1, 0});
  out = w.lines(w.inputs());
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(out.lines[0].back().first, 2);
  // Without the gate off the note runs to the next note, never past it.
  set_step(w.song, w.p, 2, {});
  out = w.lines(w.inputs());
  EXPECT_DOUBLE_EQ(out.lines[0].back().first, 3);
}

TEST(BendLines, AFirstNoteGlidesFromTheNoteSoundingIn) {
  Window w(8);
  w.song.instr_glide[1] = 0xA0;  // an octave up in about 3.3 steps
  set_step(w.song, w.p, 1, {52, 0x10, 1, 0});
  auto in = w.inputs();
  in.lead_in = lead_of(40, 2);
  auto out = w.lines(in);
  // The first note's line starts at the lead-in's pitch and arrives at its own.
  const app::BendLine* line = nullptr;
  for (const auto& l : out.lines)
    if (l.front().first == 1) line = &l;
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->front().second, 40, 0.01);
  EXPECT_NEAR(line->back().second, 52, 0.01);
  ASSERT_EQ(out.dots.size(), 1u);
  EXPECT_EQ(out.dots[0].label.rfind("glide ", 0), 0u);
  // With the tie flag also set, no glide is made.
  set_step(w.song, w.p, 1, {52, 0x90, 1, 0});
  in = w.inputs();
  in.lead_in = lead_of(40, 2);
  out = w.lines(in);
  EXPECT_TRUE(out.dots.empty());
}

TEST(BendLines, PatternsTheSongDoesNotHoldGiveNothing) {
  Window w(4);
  EXPECT_EQ(app::bend_lines(w.song, 200, 0, 4, {}), app::BendLines{});
}

TEST(BendLines, LayeredPitchMovesInFrequency) {
  Window w(8);
  set_step(w.song, w.p, 0, {40, 0, 1, 0});
  set_cell(w.song, w.p, 4, {CMD_BND, 12, 0});
  w.song.params.bend_rule = 0;
  const auto by_frequency = w.lines(w.inputs());
  w.song.params.bend_rule = 1;
  const auto by_pitch = w.lines(w.inputs());
  EXPECT_NE(by_pitch.lines, by_frequency.lines);
  w.song.params.pitch_layer = 1;
  EXPECT_EQ(w.lines(w.inputs()).lines, by_frequency.lines);
}

TEST(BendLines, WheelLinesFollowTheTakeAsPlayed) {
  Window w(8);
  set_step(w.song, w.p, 1, {40, 0, 1, 0});
  set_step(w.song, w.p, 5, {44, 0, 1, 0});
  auto wheel = std::make_shared<TakeWheel>();
  wheel->points = {{0.5, 0.25f}, {2.0, 1.0f}, {6.0, -1.0f}};
  w.song.set_take_wheel(w.p, wheel);
  const auto out = w.lines(w.inputs());
  ASSERT_EQ(out.wheel_lines.size(), 2u);
  EXPECT_EQ(out.wheel_lines[0], (app::BendLine{{1, 40.25f}, {2, 41}, {5, 41}}));
  EXPECT_EQ(out.wheel_lines[1], (app::BendLine{{5, 45}, {6, 43}, {8, 43}}));
}

TEST(BendLines, TheTimelineKeepsLinesThatBendFoldedIntoBands) {
  std::vector<app::ClipNote> notes(2);
  notes[0].start = 0, notes[0].pitch = 40;
  notes[1].start = 4, notes[1].pitch = 66;
  const std::vector<app::BendLine> lines{{{0, 40}, {2, 42}}, {{4, 66}, {6, 66}}, {{8, 50}, {9, 51}}};
  const auto out = app::timeline_bend_lines(lines, notes, std::nullopt, 40);
  ASSERT_EQ(out.size(), 1u);  // a flat line and a line without its note are left out
  EXPECT_EQ(out[0], (std::vector<std::pair<float, float>>{{0, 25.5f}, {2, 23.5f}}));
  // 26 semitones above the base folds to row 2 of its band.
  const auto up = app::timeline_bend_lines({{{4, 66}, {5, 67}}}, notes, std::nullopt, 40);
  EXPECT_EQ(up[0], (std::vector<std::pair<float, float>>{{4, 23.5f}, {5, 22.5f}}));
  // A lead-in line starts at 0 and takes the lead-in's pitch.
  const auto in = app::timeline_bend_lines({{{0, 30}, {1, 31}}}, {}, uint8_t{30}, 30);
  EXPECT_EQ(in[0], (std::vector<std::pair<float, float>>{{0, 25.5f}, {1, 24.5f}}));
}

}  // namespace
