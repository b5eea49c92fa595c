// The dimmed clips around an edited clip and the shadow notes of the other voices.
#include <gtest/gtest.h>

#include "mapping/mapping_testing.h"
#include "mapping/small_maps.h"
#include "mapping/voice_notes.h"

namespace {

using namespace mapping_testing;

const app::VoiceColours kColours{{{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}}};
const std::vector<app::CommandRow> kRows{app::ROW_CMD, app::ROW_VOICE_LANE, app::ROW_GLOBAL_LANE};

app::SpanNotes around(const Song& s, std::size_t voice, std::size_t clip, double a, double b) {
  return app::voice_notes_in_span(s, voice, clip, s.visible_spans(voice), a, b, nullptr, kRows, kColours, false);
}

TEST(VoiceNotes, OnlyTheEditedClipLeavesTheGapsMarks) {
  Song s = empty_song();
  add_clip(s, 0, 16, 8);
  s.automation[0] = {{4, CMD_MRK, 1, 0}, {30, CMD_MRK, 2, 0}, {20, CMD_MRK, 3, 0}};
  const auto out = around(s, 0, 0, 0, 40);
  EXPECT_TRUE(out.notes.empty());
  EXPECT_TRUE(out.bend_lines.empty());
  EXPECT_TRUE(out.spans.empty());
  ASSERT_EQ(out.marks.size(), 2u);  // the event inside the clip is the clip's own
  EXPECT_EQ(int64_t(out.marks[0].step), 4 - 16);
  EXPECT_EQ(out.marks[1].step, 30u - 16);
  EXPECT_EQ(out.marks[0].id, 4u * 4 + 1);  // ids stay as made
}

TEST(VoiceNotes, AVeryWideSpanListsOnlyTheEventsBetweenClips) {
  Song s = empty_song();
  add_clip(s, 0, 16, 8);
  s.automation[0] = {{65535, CMD_MRK, 1, 0}};
  const auto out = around(s, 0, 0, -1e12, 1e12);
  ASSERT_EQ(out.marks.size(), 1u);
  EXPECT_EQ(out.marks[0].step, 65535u - 16);
}

TEST(VoiceNotes, NeighboursAreShiftedAndReExpressed) {
  Song s = empty_song();
  const uint8_t before = add_clip(s, 0, 0, 8, 2, "Intro");
  set_step(s, before, 1, {40, 0, 1, 0});
  set_cell(s, before, 2, {CMD_VOL, 3, 0});
  add_clip(s, 0, 16, 8, -1);
  const auto out = around(s, 0, 1, -16, 40);
  ASSERT_EQ(out.notes.size(), 1u);
  EXPECT_EQ(out.notes[0].pitch, 43u);  // +2 against -1: three semitones higher
  EXPECT_EQ(out.notes[0].start, 1 - 16);
  EXPECT_EQ(out.notes[0].step, app::clip_ref(0, 0));
  ASSERT_EQ(out.spans.size(), 1u);
  EXPECT_EQ(out.spans[0].start, -16);
  EXPECT_EQ(out.spans[0].end, -8);
  EXPECT_EQ(out.spans[0].label, "03: Intro");
  ASSERT_EQ(out.marks.size(), 1u);
  EXPECT_EQ(int64_t(out.marks[0].step), 2 - 16);
  EXPECT_TRUE(out.bend_lines.empty());  // its only line is flat
}

TEST(VoiceNotes, ACoveredNeighbourShowsNothing) {
  Song s = empty_song();
  const uint8_t hidden = add_clip(s, 0, 0, 4);
  set_step(s, hidden, 0, {40, 0, 1, 0});
  add_clip(s, 0, 0, 4);  // covers it
  add_clip(s, 0, 8, 4);  // the edited clip
  const auto out = around(s, 0, 2, -8, 20);
  for (const auto& sp : out.spans) EXPECT_NE(sp.clip, app::clip_ref(0, 0));
  EXPECT_TRUE(out.notes.empty());
}

TEST(VoiceNotes, BendingNeighboursBringTheirLines) {
  Song s = empty_song();
  const uint8_t next = add_clip(s, 0, 8, 8);
  set_step(s, next, 0, {40, 0, 1, 0});
  set_cell(s, next, 2, {CMD_BND, 2, 0});
  add_clip(s, 0, 0, 8);
  const auto out = around(s, 0, 1, 0, 24);
  ASSERT_EQ(out.bend_lines.size(), 1u);
  EXPECT_DOUBLE_EQ(out.bend_lines[0].front().first, 8);
  EXPECT_FLOAT_EQ(out.bend_lines[0].front().second, 40);
  EXPECT_TRUE(app::voice_notes_in_span(s, 3, 0, {}, 0, 10, nullptr, kRows, kColours, false).notes.empty());
  EXPECT_TRUE(app::voice_notes_in_span(s, 0, 9, {}, 0, 10, nullptr, kRows, kColours, false).marks.empty());
}

TEST(ShadowNotes, ComeFromTheOtherVoicesInOrder) {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 8, 0, "Bass");
  set_step(s, a, 0, {30, 0, 1, 0});
  const uint8_t b = add_clip(s, 1, 4, 8);
  set_step(s, b, 0, {50, 0, 2, 0});
  s.instr_drum[2] = {1, 36, 0};
  add_clip(s, 2, 2, 8, 12);
  const auto out = app::shadow_notes(s, 2, 0, 0, 20, kColours, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].step, app::clip_ref(0, 0));
  EXPECT_EQ(out[0].pitch, 18u);  // 0 against +12
  EXPECT_EQ(out[0].start, -2);
  EXPECT_EQ(out[0].label, "Voice 1, clip 03: Bass: F-2  01\nClick to edit that clip.");
  EXPECT_EQ(out[0].colour, kColours[0]);
  EXPECT_EQ(out[1].colour, kColours[1]);
  EXPECT_TRUE(app::shadow_notes(s, 3, 0, 0, 20, kColours, false).empty());
}

TEST(ShadowNotes, PercussiveNotesKeepTheirDrumShade) {
  Song s = empty_song();
  const uint8_t b = add_clip(s, 1, 0, 8);
  set_step(s, b, 0, {50, 0, 2, 0});
  set_step(s, b, 2, {52, 0, 1, 0});
  add_clip(s, 2, 0, 8);
  // Instrument 2 percussive with drum note 36.
  Song d = s;
  d.instr_drum[2][0] = 1;
  d.instr_drum[2][1] = 36;
  d.instr_drum[0] = {1, 30, 0};  // the first percussive instrument keeps the voice's own shade
  const auto out = app::shadow_notes(d, 2, 0, 0, 20, kColours, true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].drum_row, 36u);
  EXPECT_NE(out[0].colour, kColours[1]);
  EXPECT_EQ(out[1].colour, kColours[1]);
  EXPECT_FALSE(out[1].drum_row.has_value());
}

TEST(DrumView, ShadesTurnTheVoiceColour) {
  app::DrumTable t{};
  t[3] = {true, 36};
  t[5] = {true, 38};
  const app::VoiceColours c{{{59, 110, 165, 255}, {79, 157, 105, 255}, {165, 107, 59, 255}}};
  EXPECT_FALSE(app::drum_shade(t, 0, c, 4).has_value());
  EXPECT_FALSE(app::drum_shade(t, 0, c, 64).has_value());
  const auto first = app::drum_shade(t, 0, c, 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 36);
  EXPECT_EQ(first->second, c[0]);  // row 0: no turn, lightness 0.44 inside the band
  // Voice 5 is held to the third voice. Row 1 turns the hue 14 degrees and lightens by 0.14:
  // hsl(27.2, 0.473, 0.439) -> hsl(41.2, 0.473, 0.579) (Python's colorsys agrees).
  const auto second = app::drum_shade(t, 5, c, 5);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->second, (app::Rgba{198, 167, 97, 255}));
}

// HSL to RGB against Python's colorsys.hls_to_rgb, rounded: two of the voices' default colours
// (the first falls on a half, 76.5, where single precision rounds down), the hue sectors' edges
// and the grey of no saturation.
TEST(DrumView, HslToRgbIsTheStandardConversion) {
  struct Case {
    float h, s, l;
    app::Rgba rgb;
  };
  const Case cases[] = {
      {45, 0.95f, 0.62f, {250, 204, 66, 255}}, {140, 0.65f, 0.6f, {87, 219, 131, 255}},
      {0, 1, 0.5f, {255, 0, 0, 255}},          {120, 1, 0.25f, {0, 128, 0, 255}},
      {240, 1, 0.5f, {0, 0, 255, 255}},        {300, 0.5f, 0.25f, {96, 32, 96, 255}},
      {200, 0, 0.5f, {128, 128, 128, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::rgba_of_hsl(c.h, c.s, c.l), c.rgb) << c.h << " " << c.s << " " << c.l;
}

}  // namespace
