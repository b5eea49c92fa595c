// What sounds into a clip and what follows it.
#include <gtest/gtest.h>

#include "mapping/lead.h"
#include "mapping/mapping_testing.h"
#include "sidcore/render/analysis/slide_lines.h"

namespace {

using namespace mapping_testing;

std::vector<uint8_t> ticks(std::initializer_list<Step> steps) { return step_bytes(steps); }

TEST(LeadIn, AbsentAtTheStartAndWithoutAStruckNote) {
  Song s = empty_song();
  add_clip(s, 0, 0, 4);
  const uint8_t p = add_clip(s, 0, 4, 4);
  EXPECT_FALSE(app::lead_in_steps(s, 0, 0, s.visible_spans(0)).has_value());
  // Before the second clip only a gate off, a gate on, empty steps and a command.
  set_step(s, 3, 1, {96});
  set_step(s, 3, 2, {0, 0x80});
  set_cell(s, 3, 3, {CMD_VOL, 5, 0});
  EXPECT_FALSE(app::lead_in_steps(s, 0, 1, s.visible_spans(0)).has_value());
  (void)p;
  EXPECT_FALSE(app::lead_in_steps(s, 3, 0, {}).has_value());
  EXPECT_FALSE(app::lead_in_steps(s, 0, 9, s.visible_spans(0)).has_value());
  EXPECT_TRUE(app::lead_out_steps(s, 3, 0, {}).steps.empty());
}

TEST(LeadIn, RunsFromTheLastStruckNoteThroughTheGap) {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 4);
  add_clip(s, 0, 6, 4);
  set_step(s, a, 1, {40, 0, 2, 0});
  set_cell(s, a, 2, {CMD_BND, 1, 0});
  set_step(s, a, 3, {96});
  const auto in = app::lead_in_steps(s, 0, 1, s.visible_spans(0));
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->steps, ticks({{40, 0, 2, 0}, {}, {96}, {}, {}}));
  EXPECT_EQ(in->cells, (std::vector<uint8_t>{0, 0, 0, CMD_BND, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LeadIn, NotesAreReExpressedAgainstTheClip) {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 2, 12);
  add_clip(s, 0, 2, 2, 0);
  set_step(s, a, 0, {40, 0, 1, 0});
  auto in = app::lead_in_steps(s, 0, 1, s.visible_spans(0));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->steps[0], 52);
  set_step(s, a, 0, {40, 0x40, 1, 0});  // not transposed
  in = app::lead_in_steps(s, 0, 1, s.visible_spans(0));
  EXPECT_EQ(in->steps[0], 40);
  EXPECT_EQ(app::reexpress_note(96, 0, 12, -3), 96);
  EXPECT_EQ(app::reexpress_note(1, 0, -3, 0), 254);  // modulo 256, no clamping
}

TEST(LeadIn, AClipCoveringTheStartIsReadBeforeIt) {
  Song s = empty_song();
  const uint8_t under = add_clip(s, 0, 0, 8);
  set_step(s, under, 3, {30, 0, 1, 0});
  add_clip(s, 0, 4, 4);  // clip 1, from tick 4
  const uint8_t over = add_clip(s, 0, 2, 4);  // placed later: covers ticks 2 to 5
  set_step(s, over, 0, {50, 0, 1, 0});
  const auto in = app::lead_in_steps(s, 0, 1, s.visible_spans(0));
  ASSERT_TRUE(in);
  // Ticks 2 and 3 of the covering clip: its first step struck the note.
  EXPECT_EQ(in->steps, ticks({{50, 0, 1, 0}, {}}));
}

TEST(LeadOut, EndsAtTheNextStruckNoteOrBendPoint) {
  Song s = empty_song();
  add_clip(s, 0, 0, 4);
  EXPECT_TRUE(app::lead_out_steps(s, 0, 0, s.visible_spans(0)).steps.empty());
  const uint8_t b = add_clip(s, 0, 4, 4);
  set_step(s, b, 0, {40, 0, 1, 0});
  auto out = app::lead_out_steps(s, 0, 0, s.visible_spans(0));
  EXPECT_EQ(out.steps, ticks({{40, 0, 1, 0}}));
  set_step(s, b, 0, {96});
  set_cell(s, b, 2, {CMD_BND, 2, 0});
  out = app::lead_out_steps(s, 0, 0, s.visible_spans(0));
  EXPECT_EQ(out.ticks(), 3u);
  EXPECT_EQ(out.cells[6], CMD_BND);
  EXPECT_EQ(out.steps[0], 96);
}

TEST(LeadOut, ALengthZeroClipEndsAtItsPatternsEnd) {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 4);
  s.arrangement[0][0].offset = 6;  // past the pattern's end: length 0
  const uint8_t b = add_clip(s, 0, 0, 4);
  s.arrangement[0][1].start = 0;
  set_step(s, b, 1, {44, 0, 1, 0});
  (void)a;
  // Clip 0 has no length, so its lead-out starts at its own start tick.
  const auto out = app::lead_out_steps(s, 0, 0, s.visible_spans(0));
  EXPECT_EQ(out.steps, ticks({{}, {44, 0, 1, 0}}));
}

// Over the fixture songs: a clip's lead-in ends at its start, begins with the last note struck
// before it on its voice (as the voice plays its steps), and strikes nothing after that.
TEST(LeadIn, FixtureSongsLeadInsStartAtTheLastNoteBefore) {
  for (const std::string& name : gt_names()) {
    const auto song = gt_song(name);
    MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture " << name);
    SCOPED_TRACE(name);
    for (std::size_t v = 0; v < VOICES; ++v) {
      const auto spans = song->visible_spans(v);
      const auto played = slides::voice_steps(*song, v);
      for (std::size_t i = 0; i < song->arrangement[v].size(); ++i) {
        const ClipInst& c = song->arrangement[v][i];
        std::optional<uint32_t> last;
        for (const auto& st : played)
          if (st.tick < c.start && st.bytes.note != 0 && st.bytes.note != 96) last = st.tick;
        const auto in = app::lead_in_steps(*song, v, i, spans);
        ASSERT_EQ(in.has_value(), last.has_value()) << "voice " << v << " clip " << i;
        if (!in) continue;
        EXPECT_EQ(in->ticks(), c.start - *last);
        EXPECT_EQ(in->cells.size(), in->ticks() * 3);
        for (std::size_t t = 1; t < in->ticks(); ++t) {
          const uint8_t n = in->steps[4 * t];
          EXPECT_TRUE(n == 0 || n == 96) << "tick " << t;
        }
      }
    }
  }
}

}  // namespace
