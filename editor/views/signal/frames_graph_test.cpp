// The frames Graph's data: spans of frames that play one step and their passes round the loop,
// a row's values (offsets from the played note for Pitch and Arp), the texts that name a step,
// the row heights, and the rows a song's instrument gives.
#include "views/signal/frames_graph.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace signal_view {
namespace {

// A model of one table row of `kind` on lane 7 with `data`, whose frames play `positions`
// (-1: nothing on that frame), over a FrameRows of as many frames.
struct OneRow {
  // g.lane_steps and m.chip grow together in the constructor, one entry per position, so a frame
  // number is valid in both.
  GraphModel g;
  FrameRows m;
  OneRow(uint8_t kind, std::vector<uint8_t> data, std::vector<int> positions, uint64_t first = 0) {
    // Five rows stand ready, all without a program, and only the row of `kind` is filled below. A
    // kind of 5 or more would index past the end of g.lanes.
    for (uint8_t k = 0; k < 5; ++k) {
      g.kinds.push_back(k);
      g.lanes.push_back(std::nullopt);
    }
    GraphLane lane;
    lane.data = std::move(data);
    // Sized from lane.data because the parameter has been moved from by now. Each byte gets its
    // own flag, all relative until a test sets one.
    lane.fixed.assign(lane.data.size(), false);
    lane.lane = 7;
    // Step labels count from here: a position reads as position - first + 1. With first 0,
    // position 3 is step 4; with first 1, position 1 is step 1 and position 0 is step 0.
    lane.first = first;
    g.lanes[kind] = lane;
    for (int p : positions) {
      FrameLaneSteps s{};
      // State 0 marks a table step, and the 7 must equal lane.lane above or the row would not own
      // the frame. For -1 the entry stays as initialised, which stands for nothing played.
      if (p >= 0) s[kind] = LaneStep{0, 7, uint16_t(p), 0};
      g.lane_steps.push_back(s);
      m.chip.push_back({});
    }
  }
};

// A span is its first frame, its last frame (inclusive), the step, and whether that step comes
// round again. In the first case the position falls from 2 back to 1 at frame 4, so the spans from
// there on carry the flag. In the second, the pause at frame 2 cuts step 3 in two, and its return
// counts as a repeat.
TEST(FramesGraphData, SpansSplitWherePositionsChangeOrPauseAndMarkThePassesRoundTheLoop) {
  struct Case {
    const char* what;
    std::vector<int> positions;
    std::vector<LaneSpan> spans;
  };
  const std::vector<Case> cases{
      {"one pass, then round the loop", {0, 1, 1, 2, 1, 1, 2}, {{0, 0, 0, false}, {1, 2, 1, false}, {3, 3, 2, false},
                                                               {4, 5, 1, true}, {6, 6, 2, true}}},
      {"a frame that plays nothing between", {3, 3, -1, 3}, {{0, 1, 3, false}, {3, 3, 3, true}}},
      {"a program that plays on no frame", {-1, -1}, {}},
  };
  for (const Case& c : cases) {
    const OneRow r(kLaneWaveform, {0x41, 0x21, 0x11, 0x81}, c.positions);
    EXPECT_EQ(lane_spans(r.g, kLaneWaveform), c.spans) << c.what;
  }
  // Another lane in the same slot kind does not count for this row.
  OneRow other(kLaneWaveform, {0x41}, {0, 0});
  // Frame 1 keeps the same kind and position, so only the comparison of lane numbers can end the
  // span at frame 0.
  other.g.lane_steps[1][kLaneWaveform].lane = 8;
  EXPECT_EQ(lane_spans(other.g, kLaneWaveform), (std::vector<LaneSpan>{{0, 0, 0, false}}));
}

// With the played note at 49, a fixed byte is an absolute note, so 49 gives 49 - 49 = 0. A
// relative byte is signed: 0xF4 is 244 - 256 = -12. A relative 127 is special and gives 0, not
// 127.
TEST(FramesGraphData, PitchValuesAreOffsetsFromThePlayedNoteAndOtherTablesTheirBytes) {
  OneRow r(kLanePitch, {49, 127, 0xF4, 3}, {0, 1, 2, 3, -1});
  r.g.note = 49;
  // Only step 1 is fixed. That is why its text below is a note name while step 4 shows a signed
  // offset.
  r.g.lanes[kLanePitch]->fixed[0] = true;
  EXPECT_EQ(lane_value_at(r.g, r.m, kLanePitch, 0), 0) << "a fixed step on the played note";
  EXPECT_EQ(lane_value_at(r.g, r.m, kLanePitch, 1), 0) << "a relative 127";
  EXPECT_EQ(lane_value_at(r.g, r.m, kLanePitch, 2), -12);
  EXPECT_EQ(lane_value_at(r.g, r.m, kLanePitch, 3), 3);
  EXPECT_EQ(lane_value_at(r.g, r.m, kLanePitch, 4), std::nullopt) << "nothing played";
  EXPECT_EQ(lane_frame_text(r.g, r.m, kLanePitch, 3), "Pitch +3 (step 4)");
  EXPECT_EQ(lane_frame_text(r.g, r.m, kLanePitch, 0), "Pitch C-4 (step 1)");
  // The switch changes only how numbers are written: the -12 of step 3 becomes a sign and two hex
  // digits, 0C.
  r.g.hex = true;
  EXPECT_EQ(lane_frame_text(r.g, r.m, kLanePitch, 2), "Pitch -0C (step 3)");

  // first is 1 here, so the second byte is the loop's first step and the one before it becomes
  // step 0.
  const OneRow w(kLaneWaveform, {0x41, 0x81}, {0, 1}, 1);
  EXPECT_EQ(lane_value_at(w.g, w.m, kLaneWaveform, 1), 0x81);
  EXPECT_EQ(lane_frame_text(w.g, w.m, kLaneWaveform, 1), "Waveform 81 (step 1)") << "numbered from the loop's first";
  EXPECT_EQ(lane_frame_text(w.g, w.m, kLaneWaveform, 0), "Waveform 41 (step 0)") << "the lead step before it";
  // With first at 2, position 0 would be numbered -1. Only the single step just before the first
  // has a number, so the label is empty.
  const OneRow late(kLaneWaveform, {0x41, 0x81, 0x11}, {0, 2}, 2);
  EXPECT_EQ(lane_step_label(late.g, late.m, kLaneWaveform, 0), std::nullopt) << "more than one step before the first";
}

TEST(FramesGraphData, StepListsStopAtSixNumbersAndRangesReadAsFrames) {
  // All eight bytes are equal, yet the steps are listed one by one, since spans follow positions
  // and not values. The frame ranges passed in include both ends, so {0, 7} covers all eight
  // frames.
  const OneRow eight(kLaneWaveform, std::vector<uint8_t>(8, 0x41), {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(lane_steps_text(eight.g, eight.m, kLaneWaveform, {{0, 7}}), "Waveform steps 1, 2, 3, 4, 5, 6, ...");
  EXPECT_EQ(lane_steps_text(eight.g, eight.m, kLaneWaveform, {{3, 3}}), "Waveform step 4");
  // OneRow filled only the Waveform row, so Pitch has no lane to take step numbers from and the
  // text is absent, not empty.
  EXPECT_EQ(lane_steps_text(eight.g, eight.m, kLanePitch, {{0, 7}}), std::nullopt) << "a row with no program";
  EXPECT_EQ(range_label({7, 7}), "7");
  EXPECT_EQ(range_label({3, 40}), "3-40");
}

// The empty rows are taken off first: 298 - 3 * 16 = 250. The factors 1.5 and 1.0 add up to 2.5,
// so the playing rows get 150 and 100, and the five heights fill the 298 exactly.
TEST(FramesGraphData, RowsWithSpansShareTheBandByTheirFactors) {
  const OneRow r(kLaneWaveform, {0x41}, {0});
  // Pitch (1.5) and Waveform (1.0) play; three rows get the empty height of 16.
  const std::vector<float> h = graph_row_heights(r.g, {true, true, false, false, false}, 298, 16);
  ASSERT_EQ(h.size(), 5u);
  EXPECT_FLOAT_EQ(h[0], 1.5f * 250 / 2.5f);
  EXPECT_FLOAT_EQ(h[1], 1.0f * 250 / 2.5f);
  EXPECT_FLOAT_EQ(h[2], 16);
  // A doubled frequency register is one octave, 12 semitones. The result comes through floating
  // point, hence the tolerance.
  EXPECT_NEAR(chip_semitones(0x2000, 0x1000), 12.0, 1e-9);
}

TEST(FramesGraphData, TheSongsInstrumentGivesTheRowsAndTheirPrograms) {
  Song s = Song::new_blank();
  Lane arp;
  arp.data = {0, 4, 7};
  arp.end = 2, arp.len = 3;
  s.lanes.push_back(arp);
  // A slot holds an index into s.lanes, so the lane has to be pushed before its index is taken
  // from the size.
  s.instr_lanes[0][kLaneArp] = uint16_t(s.lanes.size() - 1);
  Lane pitch;
  pitch.data = {0, 12, 0};
  // The loop starts at step 1, which the model must report as `first` below. The arp lane leaves
  // start and repeat at their defaults and is expected to report 0.
  pitch.start = 0, pitch.repeat = 1, pitch.end = 2, pitch.len = 3;
  s.lanes.push_back(pitch);
  s.instr_lanes[0][kLanePitch] = uint16_t(s.lanes.size() - 1);

  // The last argument says whether the Arpeggio lane is on. The song is the same in both models,
  // so the sixth row depends on that flag alone and not on the arp program being present.
  const GraphModel off = build_graph_model(s, 0, 49, 10, false);
  EXPECT_EQ(off.kinds.size(), 5u) << "no Arp row while the Arpeggio lane is off";
  const GraphModel on = build_graph_model(s, 0, 49, 10, true);
  ASSERT_EQ(on.kinds.size(), 6u);
  ASSERT_TRUE(on.lanes[kLaneArp]);
  EXPECT_FALSE(on.lanes[kLanePulse]) << "no pulse program: \"no program\"";
  ASSERT_TRUE(on.lanes[kLanePitch]);
  EXPECT_EQ(on.lanes[kLanePitch]->first, 1u) << "a pitch lane whose loop starts after its first step";
  EXPECT_EQ(on.lanes[kLaneArp]->first, 0u);
  EXPECT_EQ(on.lane_steps.size(), 10u);
  // An instrument number past the end still gives a model whose rows can be indexed; they just
  // hold no programs.
  EXPECT_FALSE(build_graph_model(s, 64, 49, 10, true).lanes[kLanePitch]) << "no instrument 64";
  EXPECT_GT(on.note_freq, 1u);
}

// Each ramp adds its first number once a frame for as many frames as its second. From 0, {1, 3}
// gives 1, 2, 3 and {-1, 3} gives 2, 1, 0, so the curve is six frames long and the nine asked for
// reach past its end.
TEST(FramesGraphData, AVibratoCurveGivesItsValuesRoundItsLoopOrStops) {
  for (const bool loops : {true, false}) {
    Song s = Song::new_blank();
    Lane vib;
    vib.rows = {CurveRamp{1, 3}, CurveRamp{-1, 3}};
    // Row 0 sends the curve back to its start. 2 equals the number of rows, so it points past the
    // last one and the curve ends there.
    vib.repeat = loops ? 0 : 2;
    s.lanes.push_back(vib);
    s.instr_lanes[0][kLaneVibrato] = uint16_t(s.lanes.size() - 1);
    // This has to run before instr_vibrato is cleared below: the lane already sits in the slot,
    // and the check shows that the slot alone does not make it play.
    EXPECT_TRUE(lane_spans(build_graph_model(s, 0, 49, 9, false), kLaneVibrato).empty())
        << "the instrument's vibrato comes from its knobs: the curve does not play";
    s.instr_vibrato[0][0] = 0;  // from the curve
    const GraphModel g = build_graph_model(s, 0, 49, 9, false);
    FrameRows m;
    m.chip.resize(9);
    std::vector<std::optional<int32_t>> want{1, 2, 3, 2, 1, 0, 1, 2, 3};
    // Without a loop, the frames from 6 on have no value at all; the last value, 0, is not held.
    if (!loops) std::fill(want.begin() + 6, want.end(), std::nullopt);
    EXPECT_EQ(lane_values(g, m, kLaneVibrato, 0, 9), want) << (loops ? "round the loop" : "no loop");
    std::vector<LaneSpan> spans{{0, 2, 0, false}, {3, 5, 1, false}};
    // A curve's span carries its row where a table's carries its step, and coming back to row 0
    // sets the repeat flag.
    if (loops) spans.push_back({6, 8, 0, true});
    EXPECT_EQ(lane_spans(g, kLaneVibrato), spans);
    EXPECT_EQ(lane_frame_text(g, m, kLaneVibrato, 4), "Vibrato +1 (row 2)");
  }
}

// Reading f names the curve frame that note frame f plays, but it counts only once reading f + 1
// exists. In the second case readings 2 and 3 are both (1, 1), so frame 2 repeats curve frame 1
// and frame 3 goes on to 2.
TEST(FramesGraphData, APulseCurveWithTheRunsReadingsPlaysTheFramesThePlayerStoodOn) {
  Song s = Song::new_blank();
  Lane pulse;
  pulse.rows = {CurveSet{0x200}, CurveRamp{8, 5}};  // frame 0 the set, frames 1 to 5 the ramp
  s.lanes.push_back(pulse);
  const uint16_t x = uint16_t(s.lanes.size() - 1);
  s.instr_lanes[0][kLanePulse] = x;
  s.instruments[0][15] |= 0x10;  // the pulse program on, not the sweep
  // Per frame of the note, the reading after it (row, frames played of it); -1: none.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> readings;
    std::vector<int> frames;  // the curve frame each note frame plays; -1: nothing
  };
  // The curve has six frames, 0 to 5. A reading of row 1 with 1 frame played is curve frame 1 + 1
  // = 2. With 9 played it would be 10, past the ramp, so it is held at 5.
  const std::vector<Case> cases{
      {"one a frame, the last frame with no next reading placing nothing",
       {{-1, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 2}}, {-1, 0, 1, 2, -1}},
      {"a reading that stands still is a frame the player held: the frame before's again",
       {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 2}, {1, 3}}, {0, 1, 1, 2, 3, -1}},
      {"frames played past the row's end stand on its last",
       {{1, 9}, {1, 10}}, {5, -1}},
      {"a row the lane does not have places nothing", {{4, 0}, {0, 0}}, {-1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<FrameCurveReadings> readings;
    for (const auto& [row, elapsed] : c.readings) {
      FrameCurveReadings r{};
      // Entry 0 feeds the pulse row. The reading carries the lane number x so that one left by
      // another lane can be told apart, as the check after this loop does.
      if (row >= 0) r[0] = CurveReading{x, uint16_t(row), uint32_t(elapsed)};
      readings.push_back(r);
    }
    const std::vector<FrameLaneSteps> steps = frame_lane_steps(s, 0, readings.size(), &readings);
    std::vector<int> got;
    // State 1 marks a curve. value_index is the frame within the whole curve, not within the row.
    for (const FrameLaneSteps& f : steps)
      got.push_back(f[kLanePulse].state == 1 && f[kLanePulse].lane == x ? int(f[kLanePulse].value_index) : -1);
    EXPECT_EQ(got, c.frames) << c.what;
  }
  // Another lane's reading on the slot places nothing; without readings a curve plays one frame
  // a note frame.
  const std::vector<FrameCurveReadings> other{{CurveReading{uint16_t(x + 1), 0, 0}, std::nullopt}, {}};
  EXPECT_EQ(frame_lane_steps(s, 0, 2, &other)[0][kLanePulse].state, 2);
  // On note frame 2 the set has used curve frame 0, so the step is row 1 at curve frame 2.
  EXPECT_EQ(frame_lane_steps(s, 0, 3)[2][kLanePulse], (LaneStep{1, x, 1, 2}));
}

TEST(FramesGraphData, APulseOrFilterWithNoProgramIsDrawnFromTheChipWhereItReachesTheSound) {
  // A filter table in the slot that the instrument's record leaves off: the sweep plays instead.
  Song s = Song::new_blank();
  Lane table;
  table.data = {0x40, 0x60};
  table.end = 1, table.len = 2;
  s.lanes.push_back(table);
  s.instr_lanes[0][kLaneFilter] = uint16_t(s.lanes.size() - 1);
  // The cases below need both programs off. If a blank song switched the filter program on, the
  // table would own the row and the chip would not be consulted.
  ASSERT_EQ(s.instruments[0][15] & 0x30, 0) << "neither the pulse nor the filter program is on";
  struct Case {
    const char* what;
    // In the initialisers the third value is the pulse width, the fourth the cutoff, the fifth the
    // control register and the last the filter routing. Control 0x11 is a gated triangle and 0x41
    // a gated pulse.
    FrameChip chip;  // on frames 1 to 3; frame 0 all 0
    bool pulse_row, filter_row;
  };
  const std::vector<Case> cases{
      {"nothing reaches the chip", {0, 0x1000, 0, 0, 0x11, 0}, false, false},
      {"a width on a triangle voice", {0, 0x1000, 0x800, 0, 0x11, 0}, true, false},
      {"the pulse waveform at width 0", {0, 0x1000, 0, 0, 0x41, 0}, true, false},
      {"a cutoff, not routed", {0, 0x1000, 0, 0x3FF, 0x11, 0}, false, true},
      {"routed at cutoff 0", {0, 0x1000, 0, 0, 0x11, 1}, false, true},
  };
  for (const Case& c : cases) {
    FrameRows m;
    // Frame 0 stays all zero, so a row must appear even though its first frame gives no reason for
    // one.
    m.chip = {FrameChip{}, c.chip, c.chip, c.chip};
    const GraphModel g = build_graph_model(s, 0, 49, 4, false, nullptr, &m.chip);
    for (const uint8_t kind : {kLanePulse, kLaneFilter}) {
      const bool want = kind == kLanePulse ? c.pulse_row : c.filter_row;
      ASSERT_EQ(g.lanes[kind].has_value(), want) << c.what << ": " << kLaneNames[kind];
      // A row drawn from the chip adds no steps, so state 2, nothing played, has to hold on all
      // four frames whether or not the row appears.
      for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(g.lane_steps[f][kind].state, 2) << "the bypassed table plays nothing";
      if (!want) continue;
      EXPECT_TRUE(g.lanes[kind]->chip);
      // The value changes at frame 1 but the span does not split, because there are no steps to
      // split it by.
      EXPECT_EQ(lane_spans(g, kind), (std::vector<LaneSpan>{{0, 3, 0, false}})) << c.what << ": every frame";
      const int32_t v = kind == kLanePulse ? c.chip.pulse : c.chip.cutoff;
      EXPECT_EQ(lane_values(g, m, kind, 0, 4), (std::vector<std::optional<int32_t>>{0, v, v, v})) << c.what;
      EXPECT_EQ(lane_step_label(g, m, kind, 1), std::nullopt) << "no step to name";
      char text[32];
      // Three hex digits, zero-filled: a cutoff of 0x3FF reads 3FF and a width of 0 reads 000.
      std::snprintf(text, sizeof text, "%s %03X (sweep)", kLaneNames[kind], unsigned(v));
      EXPECT_EQ(lane_frame_text(g, m, kind, 1), text);
    }
  }
  // Switched on, the table plays and its row is the table's.
  s.instruments[0][15] |= 0x20;
  const GraphModel on = build_graph_model(s, 0, 49, 4, false);
  ASSERT_TRUE(on.lanes[kLaneFilter]);
  EXPECT_TRUE(on.lanes[kLaneFilter]->table);
  EXPECT_EQ(on.lane_steps[0][kLaneFilter].state, 0);
}

TEST(FramesGraphData, StepTextsFollowTheLaneView) {
  struct Case {
    uint8_t byte;
    bool fixed, hex;
    const char* text;
  };
  // Fixed bytes are absolute notes: 49 is C-4, while 0 and 200 lie outside the range and read as
  // its ends, C-0 and A#7. Relative bytes show a sign except for 0, and 127 reads FIX although its
  // value on the graph is 0.
  for (const Case& c : {Case{49, true, false, "C-4"}, Case{0, true, false, "C-0"}, Case{200, true, false, "A#7"},
                        Case{0, false, false, "0"}, Case{127, false, false, "FIX"}, Case{3, false, false, "+3"},
                        Case{0xF4, false, false, "-12"}, Case{3, false, true, "+03"}, Case{0xF4, false, true, "-0C"}})
    EXPECT_EQ(pitch_step_text(c.byte, c.fixed, c.hex), c.text) << int(c.byte);
}

}  // namespace
}  // namespace signal_view
