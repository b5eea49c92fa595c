// The frames view's model: the chip's registers after each frame printed where they change, the
// filter's columns dimmed where the voice is not routed, the gate-off frame and the tooltip; and
// the signal path's window planning and readout texts.
#include "views/signal/frame_rows.h"
#include "views/signal/signal_path.h"
#include "views/signal/filter_mode_names.h"

#include <gtest/gtest.h>

namespace signal_view {
namespace {

RunFrame frame_with(std::initializer_list<std::pair<int, uint8_t>> regs, uint32_t tick = 0) {
  RunFrame f;
  for (auto [r, v] : regs) f.regs[size_t(r)] = v;
  f.tick = tick;
  return f;
}

TEST(FrameRowsModel, EachRegisterValueIsPrintedWhereItChanges) {
  // Voice 2 (registers from $D407): pulse then pulse + gate, the pulse width $1F00 read as F00.
  std::vector<RunFrame> frames{frame_with({{7 + 4, 0x41}, {7 + 3, 0x1F}, {7 + 2, 0x00}}),
                               frame_with({{7 + 4, 0x41}, {7 + 3, 0x1F}, {7 + 2, 0x00}}),
                               frame_with({{7 + 4, 0x40}, {7 + 3, 0x08}, {7 + 2, 0x08}}),
                               frame_with({{7 + 4, 0x41}, {7 + 3, 0x08}, {7 + 2, 0x08}})};
  const FrameRows m = build_frame_rows(frames, 1, false);
  ASSERT_EQ(m.columns.size(), 5u) << "no Arp column while the Arpeggio lane is off";
  EXPECT_EQ(m.columns[0].name, "Waveform");
  using T = std::vector<std::optional<std::string>>;
  EXPECT_EQ(m.columns[0].texts, (T{"41", std::nullopt, "40", "41"})) << "a value that changes back prints again";
  EXPECT_EQ(m.columns[2].texts, (T{"F00", std::nullopt, "808", std::nullopt})) << "the pulse's high nibble only";
  EXPECT_EQ(m.columns[1].texts, (T(4, std::nullopt))) << "no Pitch step text: nothing printed";
  EXPECT_EQ(gate_off_frame(m), 2u);
  EXPECT_EQ(build_frame_rows(frames, 1, true).columns.size(), 6u);
}

TEST(FrameRowsModel, FilterColumnsReadModeResonanceAndRouting) {
  struct Case {
    uint8_t d417, d418;
    const char* filter;
    uint8_t routed;  // for voice 1
  };
  const std::vector<Case> cases = {{0x00, 0x00, "-0", 0}, {0xF1, 0x70, "LBHF", 1}, {0x52, 0x30, "LB5", 0},
                                   {0x01, 0x40, "H0", 1}};
  for (const Case& c : cases) {
    const FrameRows m = build_frame_rows({frame_with({{21, 0x07}, {22, 0xFF}, {23, c.d417}, {24, c.d418}})}, 0, false);
    EXPECT_EQ(m.columns[4].texts[0], c.filter);
    EXPECT_EQ(m.columns[3].texts[0], "7FF") << "cutoff $D416 x 8 + low 3 bits";
    EXPECT_EQ(m.columns[3].routed[0], c.routed);
    EXPECT_EQ(m.columns[4].routed[0], c.routed);
    EXPECT_EQ(m.columns[0].routed[0], 1) << "Waveform is always live";
  }
}

TEST(FrameRowsModel, TheTooltipWalksBackToTheLastPrintedValue) {
  std::vector<RunFrame> frames;
  for (uint32_t f = 0; f < 40; ++f) frames.push_back(frame_with({{4, uint8_t(f < 4 ? 0x41 : 0x40)}}, 100 + f / 6));
  const FrameRows m = build_frame_rows(frames, 0, false);
  EXPECT_EQ(gate_off_frame(m), 4u);
  const std::string t = frame_tooltip(m, 5, 39);
  EXPECT_EQ(t.substr(0, t.find('\n')), "frames 5-39 of the note, ticks 0-6: nothing changes");
  EXPECT_NE(t.find("\nWaveform: 40, held"), std::string::npos) << t;
  EXPECT_NE(t.find("\nPitch: -, held"), std::string::npos) << t;
  EXPECT_NE(t.find("\nCutoff: 000, held, the voice is not routed through the filter"), std::string::npos) << t;
  const std::string at_gate = frame_tooltip(m, 4, 4);
  EXPECT_EQ(at_gate.substr(0, at_gate.find('\n')), "frame 4 of the note, tick 0, where the gate falls");
}

TEST(SignalWindowPlan, TheWindowIsLiveOrParkedInsideTheCapture) {
  // A capture shorter than the zoom starts at its first frame.
  Window w = plan_window(64, std::nullopt, 10, 20, 600, 512);
  EXPECT_EQ(w.left, 10 * kFrameCycles);
  EXPECT_EQ(w.first_frame, 10u);
  EXPECT_EQ(w.frames, 20u);
  // Live on a long capture: the window ends at the newest frame.
  w = plan_window(64, std::nullopt, 0, 3000, 600, 512);
  EXPECT_EQ(w.left, (3000 - 64) * kFrameCycles);
  // Parked beyond the end is pulled back to the default left edge; before the start, to it.
  EXPECT_EQ(plan_window(64, 5000 * kFrameCycles, 0, 3000, 600, 512).left, (3000 - 64) * kFrameCycles);
  EXPECT_EQ(plan_window(64, 0, 100, 3000, 600, 512).left, 100 * kFrameCycles);
  // The zoom clamps to 1 and the longest; about two samples a point.
  EXPECT_EQ(plan_window(2000, std::nullopt, 0, 3000, 500, 512).zoom, 512);
  w = plan_window(512, std::nullopt, 0, 3000, 500, 512);
  EXPECT_EQ(w.step, uint32_t(512 * 128 / 1000));
  EXPECT_EQ(samples_per_frame(3), 43u);
  EXPECT_EQ(samples_per_frame(4), 32u);
}

TEST(SignalReadoutTexts, NamesAndTheReadoutLine) {
  EXPECT_EQ(wave_name(0x41), "pulse");
  EXPECT_EQ(wave_name(0x51), "combined");
  EXPECT_EQ(wave_name(0x09), "test");
  EXPECT_EQ(note_label(49), "C-4");
  EXPECT_EQ(note_label(0), "---");
  EXPECT_EQ(note_name_cents(440), "A4 +0c");
  EXPECT_EQ(note_name_cents(0), "-");
  EXPECT_EQ(phase_between(0xFFFFF0, 0x000010, 0.5), 0u) << "the accumulator wraps at 2^24";
  // Two samples a frame; the cursor half-way through the first one.
  const std::vector<VoicePoint> s{{0x100000, 0x808, 200, 0x41, 1, 10}, {0x300000, 0x808, 200, 0x41, 1, 10}};
  Registers regs{};
  regs[21] = 7, regs[22] = 0xFF, regs[24] = 0x1F;
  EXPECT_EQ(readout_text(5 * kFrameCycles + 4914, 5, s, 2, regs, false),
            "f5 cy  4914  phase 200000  env 200  pulse  pw $808  cutoff 2047 lp  vol 15");
  EXPECT_EQ(readout_text(5 * kFrameCycles + 4914, 5, s, 2, regs, true),
            "f5 cy  4914  phase 200000  env  C8  pulse  pw $808  cutoff  7FF lp  vol  F");
  EXPECT_EQ(readout_text(4 * kFrameCycles, 5, s, 2, regs, false), std::nullopt) << "before the samples";
  EXPECT_EQ(readout_text(6 * kFrameCycles, 5, s, 2, regs, false), std::nullopt) << "past the last sample";
}

TEST(SignalReadoutTexts, FilterModeNamesGiveTheSetModeBitsOrOff) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, "off"}, {0x0F, "off"}, {0x80, "off"}, {0x10, "lp"}, {0x3F, "lp+bp"},
      {0x50, "lp+hp"}, {0x60, "bp+hp"}, {0x7F, "lp+bp+hp"}, {0xF0, "lp+bp+hp"},
  };
  for (const auto& [mode, text] : cases) EXPECT_EQ(app::filter_mode_names(mode), text) << int(mode);
}

TEST(SignalReadoutTexts, WriteCards) {
  EXPECT_EQ(write_card({0, 23, 31}, 0, false),
            (std::vector<std::string>{"$d417  resonance / routing", "= $1f  (31)", "frame 0  cycle 0"}));
  EXPECT_EQ(write_card({kFrameCycles + 12, 4, 0x41}, 7, false)[1], "= $41   pulse + gate");
  EXPECT_EQ(write_card({0, 11, 0x00}, 0, false),
            (std::vector<std::string>{"$d40b  v2 control", "= $00   no waveform, gate off", "frame 0  cycle 0"}));
  EXPECT_EQ(write_card({kFrameCycles + 12, 5, 0x09}, 7, true)[1], "= $09");
  EXPECT_EQ(write_card({kFrameCycles + 12, 5, 0x09}, 7, true)[2], "frame 8  cycle 12");
}

TEST(WritesFan, CellsArePitchedToFitAndKeptInsideThePlot) {
  // Twenty-five writes within 10 points of a 300-point plot: 12.08 apart, and a strip wider
  // than the plot, whose left edge wins.
  FanLayout f = fan_layout(25, 150, 160, 0, 300, 1);
  EXPECT_NEAR(f.pitch, 290.0f / 24, 1e-4);
  EXPECT_EQ(f.left, 0);
  // On a wider plot the strip is centred on the cluster, and pushed inside near the ends.
  f = fan_layout(25, 295, 305, 0, 600, 1);
  EXPECT_EQ(f.pitch, 13);
  EXPECT_NEAR(f.left + f.width / 2, 300, 1e-3);
  EXPECT_EQ(fan_layout(25, 2, 12, 0, 600, 1).left, 0);
  f = fan_layout(25, 590, 600, 0, 600, 1);
  EXPECT_NEAR(f.left + f.width, 600, 1e-3);
  EXPECT_EQ(fan_layout(3, 100, 104, 0, 300, 1).pitch, 13) << "a few writes: 13 points apart";
}

// The cluster of writes the pointer opens: the first within reach, replaced only by a strictly
// nearer one; 0 inside a cluster.
TEST(WritesFan, TheClusterNearestThePointerWithinReachIsPickedTheEarlierOfEquals) {
  // Ticks at 10, 20 | 50, 60 | 80 | 100, 110.
  const std::vector<float> xs{10, 20, 50, 60, 80, 100, 110};
  const std::vector<TickSpan> spans{{0, 2}, {2, 4}, {4, 5}, {5, 7}};
  struct Case {
    const char* what;
    float x, limit;
    std::optional<size_t> picked;
    float distance;
  } const cases[] = {
      {"inside a cluster: distance 0, it wins over one found before it", 55, 40, 1, 0},
      {"equally near two clusters (70: 10 from 60 and from 80): the earlier", 70, 26, 1, 10},
      {"nearer to a later cluster", 76, 26, 2, 4},
      {"a single tick's cluster measured from its one tick", 84, 26, 2, 4},
      {"exactly at the limit is in reach", 136, 26, 3, 26},
      {"beyond the limit of every cluster: none", 137, 26, std::nullopt, 0},
      {"left of the first", 0, 26, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t next = 0;
    const auto found = first_span_within(spans, next, xs, c.x, c.limit);
    ASSERT_EQ(found.has_value(), c.picked.has_value());
    if (!found) {
      EXPECT_EQ(next, spans.size()) << "every cluster looked at";
      continue;
    }
    EXPECT_EQ(next, found->first + 1) << "left just past the one found";
    const auto [k, d] = nearest_span(spans, next, xs, c.x, c.limit, *found);
    EXPECT_EQ(k, *c.picked);
    EXPECT_FLOAT_EQ(d, c.distance);
  }
}

TEST(EnvelopeStalls, ADueCounterThatDoesNotMoveIsAStallUntilItMoves) {
  auto col = [](float x, uint8_t state, uint8_t env, uint8_t sustain = 0) {
    return std::pair<float, VoicePoint>{x, VoicePoint{0, 0, env, 0, state, sustain}};
  };
  struct Case {
    const char* what;
    std::vector<std::pair<float, VoicePoint>> columns;
    std::vector<std::pair<float, float>> stalls;
  };
  const std::vector<Case> cases = {
      {"attack waits, then steps", {col(0, 2, 0), col(1, 0, 0), col(2, 0, 0), col(3, 0, 0), col(4, 0, 1)}, {{1, 4}}},
      {"a counter that moves by the next column (dropped when narrower than two samples)",
       {col(0, 2, 0), col(1, 0, 3), col(2, 0, 9)},
       {{1, 2}}},
      {"release at 0 is not due", {col(0, 1, 0), col(1, 2, 0), col(2, 2, 0)}, {}},
      {"resting at the sustain level is not due", {col(0, 0, 255), col(1, 1, 160, 160), col(2, 1, 160, 160)}, {}},
      {"gate on and off again is one stall",
       {col(0, 2, 40), col(1, 0, 40), col(2, 2, 40), col(3, 2, 40), col(4, 2, 39)},
       {{1, 4}}},
      {"still open at the edge", {col(0, 2, 10), col(1, 0, 10), col(2, 0, 10)}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(envelope_stalls(c.columns), c.stalls) << c.what;
}

}  // namespace
}  // namespace signal_view
