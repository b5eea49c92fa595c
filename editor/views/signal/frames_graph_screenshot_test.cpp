// The frames Graph in a real window under the X display, shot to a picture (frames_graph.png in
// the test program's picture folder under TMPDIR) to look at: an instrument with pitch,
// waveform, pulse-curve and vibrato-curve programs over a note whose gate falls on frame 30.
#include "views/signal/frames_graph.h"

#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace signal_view {
namespace {

TEST(FramesGraphScreenshot, TheRowsInAWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  Song s = Song::new_blank();
  auto add = [&](uint8_t slot, Lane l) {
    s.lanes.push_back(std::move(l));
    s.instr_lanes[0][slot] = uint16_t(s.lanes.size() - 1);
  };
  Lane wave;
  wave.data = {0x81, 0x41, 0x41, 0x21};
  wave.start = 0, wave.repeat = 1, wave.end = 3, wave.len = 4, wave.speed = 0x20;
  add(kLaneWaveform, wave);
  Lane pitch;
  pitch.data = {0, 12, 7, 0};
  pitch.start = 0, pitch.repeat = 1, pitch.end = 3, pitch.len = 4, pitch.speed = 0x30;
  add(kLanePitch, pitch);
  Lane pulse;
  pulse.rows = {CurveSet{0x400}, CurveRamp{40, 60}};
  add(kLanePulse, pulse);
  s.instruments[0][15] |= 0x10;  // the pulse program on, not the sweep
  Lane vib;
  vib.rows = {CurveRamp{0, 8}, CurveRamp{2, 5}, CurveRamp{-2, 10}, CurveRamp{2, 5}, CurveRamp{2, 5},
              CurveRamp{-2, 10}, CurveRamp{2, 5}, CurveRamp{2, 5}, CurveRamp{-2, 10}};
  add(kLaneVibrato, vib);
  s.instr_vibrato[0][0] = 0;  // the vibrato from the curve
  constexpr size_t kFrames = 60;
  const GraphModel g = build_graph_model(s, 0, 49, kFrames, false);
  // What a chip might have been given: the pitch program's offsets, the pulse curve, the gate.
  FrameRows m;
  const std::vector<FrameLaneSteps> steps = g.lane_steps;
  for (size_t f = 0; f < kFrames; ++f) {
    FrameChip c;
    c.tick = uint32_t(f / 6);
    const int semis = *lane_value_at(g, m, kLanePitch, f).or_else([] { return std::optional<int32_t>(0); });
    c.freq = f == 0 ? 0 : uint16_t(double(g.note_freq) * std::pow(2.0, semis / 12.0));
    c.pulse = uint16_t(std::min<size_t>(0x400 + 40 * f, 0xFFF));
    c.control = uint8_t((f < 30 ? 1 : 0) | 0x40);
    m.chip.push_back(c);
  }
  constexpr int kW = 900, kH = 520;
  deckwork::ShellOptions o;
  o.title = "Morvane - Frames graph";
  o.size = ImVec2(kW, kH);
  o.min_size = ImVec2(480, 300);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  GraphState st;
  GraphResult r;
  for (int i = 0; i < 8; ++i) {
    if (i == 1) SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), int(r.plot_left + r.frame_width * 12.5f), 200);
    (*shell)->pump_events();
    (*shell)->begin_frame();
    (*shell)->set_clear_color(theme.panel);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kW, kH));
    ImGui::Begin("graph", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
    GraphInputs in;
    in.rows = &m;
    in.model = &g;
    in.open_lane = kLaneWaveform;
    in.hovered_frame = r.hovered_frame;
    in.height = kH - 16;
    r = draw_frames_graph(st, in, theme);
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  const auto shot = deckwork::testing::shoot_window(kW, kH, morvane_testing::picture_path("frames_graph_root.png"),
                                                    morvane_testing::picture_path("frames_graph.png"));
  ASSERT_TRUE(shot) << shot.error();
  // The pointer over frame 12: the line under the rows names it, after the tick it belongs to.
  ASSERT_EQ(r.hovered_frame, 12u);
  EXPECT_EQ(r.line1, "frame 12 of the note, tick 2");
  EXPECT_NE(r.line2.find("Waveform 41 (step"), std::string::npos) << r.line2;
  EXPECT_NE(r.line2.find("Pulse 5E0 (row 2)"), std::string::npos) << r.line2;
}

}  // namespace
}  // namespace signal_view
