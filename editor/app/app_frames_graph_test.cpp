// The frames view's Graph and the SIGNAL PATH panel on the real App: the Graph's rows of a
// held-frame run checked against the registers the run's chip was given, moved through with the
// wheel, zoomed and clicked; the panel under the instrument editor opened from the toolbar and
// turned off by its own switch.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "views/instrument/instrument_page.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_lanes.h"
#include "sidcore/tables/freq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;

std::string graph_hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// Instrument 0 with a waveform program of four steps, two frames each, looping back to its
// second step, and a pitch program that goes an octave up, a fifth up and back to the note.
void graph_instrument() {
  lib::edit_song("Graph lanes", [](Song& s) {
    Lane wave;
    wave.data = {0x81, 0x41, 0x11, 0x21};
    wave.start = 0, wave.repeat = 1, wave.end = 3, wave.len = 4, wave.speed = 0x10;
    Lane pitch;
    pitch.data = {0, 12, 7, 0};
    pitch.start = 0, pitch.repeat = 3, pitch.end = 3, pitch.len = 4;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    s.lanes.push_back(pitch);
    s.instr_lanes[0][0] = uint16_t(s.lanes.size() - 1);
  });
}

// Opens the instrument editor and the frames view, waits for the run and switches to the Graph.
// The note is held `hold` steps (none: as long as the instrument's own note).
void graph_open(Driver& d, std::optional<uint32_t> hold = 12) {
  signal_host(d.app()).view.hold = hold;  // 12 steps: more frames than the Graph shows at once
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar);
  d.click_at(*d.app().toolbar->control("tb_frames"));
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(d.frames_until([&] { return h.frames_last.has_value() && !h.still_rx; })) << h.still_error.value_or("");
  ASSERT_TRUE(d.click("Graph"));
  ASSERT_TRUE(d.frames_until([&] { return h.graph_last.has_value(); }));
  EXPECT_TRUE(d.app().tabs.layout.framesform) << "the page keeps the Graph as its frames form";
  d.frames(2);
}

TEST(FramesGraph, TheRowsPlotTheRunsStepsAsTheChipPlayedThemAndTheWheelMovesAlong) {
  Driver d;
  testing::SignalPathReset reset;
  graph_instrument();
  graph_open(d);
  SignalHost& h = *d.app().signal_host;
  const still::StillRun& run = *h.still_run;
  const signal_view::GraphModel& g = *h.frames_cache->graph;
  const signal_view::FrameRows& m = *h.frames_cache->rows;
  const size_t N = signal_view::graph_frames(g, m);
  ASSERT_GT(N, 12u);
  for (const char* title : {"Pitch", "Waveform", "Pulse", "Filter", "Vibrato"}) EXPECT_NE(d.find(title), nullptr) << title;
  EXPECT_EQ(d.find("Arp"), nullptr) << "the default song's Arpeggio lane is off";
  EXPECT_NE(d.find("no program"), nullptr) << "the instrument has no filter program";

  // The chip's register file after each frame of the note, on the run's voice.
  auto regs = [&](size_t f) { return run.frames[size_t(run.note_frame) + f].regs; };
  const size_t v = size_t(run.voice) * 7;

  // Waveform: each block's step byte is the waveform the chip was given on every frame it spans;
  // the steps run 1, 2, 3, 4 and then round the loop from 2, the second pass marked a repeat.
  const std::vector<signal_view::LaneSpan> wave = signal_view::lane_spans(g, 1);
  ASSERT_GE(wave.size(), 6u);
  const std::vector<uint16_t> order{0, 1, 2, 3, 1, 2};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(wave[i].position, order[i]) << "span " << i;
    EXPECT_EQ(wave[i].repeat, i >= 4) << "span " << i;
  }
  const std::array<uint8_t, 4> bytes{0x81, 0x41, 0x11, 0x21};
  for (const signal_view::LaneSpan& s : wave)
    for (uint64_t f = s.first; f <= s.last; ++f)
      EXPECT_EQ(regs(size_t(f))[v + 4] & 0xF0, bytes[s.position] & 0xF0) << "frame " << f << " step " << s.position;

  // Pitch: the step the row shows is the pitch the chip plays, in semitones from the note.
  const std::vector<signal_view::LaneSpan> pitch = signal_view::lane_spans(g, 0);
  ASSERT_GE(pitch.size(), 2u);
  const uint16_t note_freq = g.note_freq;
  for (const signal_view::LaneSpan& s : pitch)
    for (uint64_t f = std::max<uint64_t>(s.first, 1); f <= s.last; ++f) {  // frame 0 sets no frequency
      const uint16_t freq = uint16_t(regs(size_t(f))[v] | regs(size_t(f))[v + 1] << 8);
      const auto value = signal_view::lane_value_at(g, m, 0, size_t(f));
      ASSERT_TRUE(value);
      EXPECT_NEAR(signal_view::chip_semitones(freq, note_freq), double(*value), 0.3) << "frame " << f;
    }
  ASSERT_GE(pitch.size(), 3u);
  EXPECT_EQ(signal_view::lane_value_at(g, m, 0, size_t(pitch[1].first)), 12);
  EXPECT_EQ(signal_view::lane_value_at(g, m, 0, size_t(pitch[2].first)), 7);

  // Pointing at a frame: the lines under the rows name it, its tick and what each lane plays.
  const signal_view::GraphResult& r = *h.graph_last;
  const float mid = (r.rows_top + r.rows_bottom) / 2;
  auto frame_x = [&](size_t f) {
    const signal_view::GraphResult& now = *h.graph_last;
    return now.plot_left + now.frame_width * (float(f) - h.graph.scroll) + now.frame_width / 2;
  };
  const size_t k = size_t(wave[2].first);
  d.move(ImVec2(frame_x(k), mid));
  d.frames(2);
  ASSERT_EQ(h.hovered_frame, k);
  const uint32_t tick = run.lanes[size_t(run.note_frame) + k].step - run.lanes[size_t(run.note_frame)].step;
  EXPECT_EQ(h.graph_last->line1.rfind("frame " + std::to_string(k) + " of the note, tick " + std::to_string(tick), 0), 0u)
      << h.graph_last->line1;
  EXPECT_NE(h.graph_last->line2.find("Waveform " + graph_hex2(bytes[2]) + " (step"), std::string::npos)
      << h.graph_last->line2;
  EXPECT_NE(d.find(h.graph_last->line1), nullptr) << "the line is drawn";

  // The wheel moves along the frames, and only the Graph scrolls.
  ASSERT_GT(float(N), (r.plot_right - r.plot_left) / r.frame_width) << "more frames than fit";
  EXPECT_EQ(h.graph_last->first_drawn, 0u);
  d.wheel(-3);
  d.frames(2);
  EXPECT_GT(h.graph.scroll, 0.0f);
  EXPECT_GT(h.graph_last->first_drawn, 0u);
  EXPECT_EQ(h.graph_last->first_drawn, size_t(std::floor(h.graph.scroll)));

  // Ctrl and the wheel zoom about the frame under the pointer.
  const float width_before = h.graph_last->frame_width;
  const size_t under = size_t(*h.hovered_frame);
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.wheel(2);
  d.frames(2);
  d.push_key_event(false, SDLK_LCTRL);
  d.frame();
  EXPECT_GT(h.graph_last->frame_width, width_before);
  EXPECT_LE(h.graph_last->frame_width, 48.0f);
  EXPECT_EQ(h.hovered_frame, under) << "the frame under the pointer stays under it";

  // Zoomed in as far as it goes and moved back to the second pass through the loop: its first
  // block is marked "loop".
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.wheel(12);
  d.frames(2);
  d.push_key_event(false, SDLK_LCTRL);
  d.frame();
  EXPECT_FLOAT_EQ(h.graph_last->frame_width, 48.0f) << "at most 48 points a frame";
  const float back = (h.graph.scroll - float(wave[4].first)) * 48.0f / 40.0f;
  d.wheel(back);
  d.frames(2);
  EXPECT_NEAR(h.graph.scroll, float(wave[4].first), 0.01f);
  EXPECT_NE(d.find("loop"), nullptr) << "the first pass round the loop is marked";

  // The lane view pointing at the waveform's second step (the first of its loop): the line under
  // the rows lists the frames that play it, the frames the blocks of that step span.
  const instrument::PageState& page = *d.app().instrument_page;
  for (const auto& [name, rect] : std::vector(page.lanes.rects)) {
    if (name.rfind("box ", 0) != 0 || name.rfind("box x", 0) == 0) continue;
    d.move(rect.GetCenter());
    d.frames(2);
    if (page.hovered_lane_step && page.hovered_lane_step->position == 1) break;
  }
  ASSERT_TRUE(page.hovered_lane_step && page.hovered_lane_step->position == 1) << "a box of the waveform's second step";
  EXPECT_EQ(h.hovered_lane_step->lane, g.lanes[1]->lane);
  EXPECT_FALSE(h.hovered_frame);
  std::string ranges;
  size_t count = 0;
  for (const signal_view::LaneSpan& s : wave)
    if (s.position == 1 && count++ < 8) ranges += (ranges.empty() ? "" : ", ") + signal_view::range_label({s.first, s.last});
  EXPECT_EQ(h.graph_last->line1.rfind("Waveform step 1 (41) plays on frames " + ranges, 0), 0u) << h.graph_last->line1;
  EXPECT_EQ(h.graph_last->line2.rfind("with it: Pitch step", 0), 0u) << h.graph_last->line2;

  // A click on the Pitch row opens that lane.
  const auto& tops = h.graph_last->row_tops;
  d.click_at(ImVec2(frame_x(h.graph_last->first_drawn + 1), (tops[0] + tops[1]) / 2));
  EXPECT_EQ(h.open_lane, signal_view::kLanePitch);

  // Back to the List.
  ASSERT_TRUE(d.click("List"));
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.framesform);
  EXPECT_TRUE(h.frames_last.has_value());
  d.click_at(*d.app().toolbar->control("tb_frames"));
  d.frames(2);
}

// The chip's 12-bit pulse width and 11-bit cutoff after frame f of the run's note.
uint16_t run_pulse(const still::StillRun& run, size_t f) {
  const auto& r = run.frames[size_t(run.note_frame) + f].regs;
  const size_t v = size_t(run.voice) * 7;
  return uint16_t((r[v + 3] & 0x0F) << 8 | r[v + 2]);
}
uint16_t run_cutoff(const still::StillRun& run, size_t f) {
  const auto& r = run.frames[size_t(run.note_frame) + f].regs;
  return uint16_t(r[0x16] << 3 | (r[0x15] & 7));
}

// The texts painted between two heights.
std::vector<const deckwork::PaintRecord*> texts_between(const Driver& d, std::string_view text, float top,
                                                        float bottom) {
  std::vector<const deckwork::PaintRecord*> out;
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if ((r->a.y + r->b.y) / 2 >= top && (r->a.y + r->b.y) / 2 < bottom) out.push_back(r);
  return out;
}

TEST(FramesGraph, APulseOrFilterWithNoProgramIsDrawnAsTheValueTheChipWasGiven) {
  struct Case {
    const char* what;
    std::function<void(Song&)> edit;     // on a new song's instrument 0
    uint8_t kind;                        // the row drawn from the chip
    std::optional<uint16_t> at_frame_1;  // the value the panel's knobs give the chip
  };
  const std::vector<Case> cases{
      {"a new song: the PULSE panel's sweep at rate 0 sets PW $800", [](Song&) {}, signal_view::kLanePulse,
       0x800},
      {"a pulse curve the panel's sweep bypasses",
       [](Song& s) {
         s.add_slot_curve(0, 2);
         Lane& l = s.lanes[s.instr_lanes[0][2]];
         l.rows = {CurveSet{0x100}, CurveRamp{64, 20}};
         s.set_slot_source(0, 2, 0);  // back to Sweep: the curve stays in the slot
         (void)s.set_instr_sweep(0, 2, {0x200, 0xE00, 0, 0x600}, 0);
       },
       signal_view::kLanePulse, 0x600},
      {"the voice routed through the filter with no filter program",
       [](Song& s) { s.instruments[0][15] |= 0x80; }, signal_view::kLaneFilter, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    testing::SignalPathReset reset;
    lib::edit_song("Instrument", c.edit);
    ASSERT_FALSE(lib::slot_in_use(0, c.kind)) << "no program of the row's kind plays";
    graph_open(d, std::nullopt);
    SignalHost& h = *d.app().signal_host;
    const still::StillRun& run = *h.still_run;
    const signal_view::GraphModel& g = *h.frames_cache->graph;
    const signal_view::FrameRows& m = *h.frames_cache->rows;
    const size_t N = signal_view::graph_frames(g, m);
    ASSERT_GT(N, 4u);
    const bool pulse = c.kind == signal_view::kLanePulse;
    if (c.at_frame_1) {
      EXPECT_EQ(run_pulse(run, 1), *c.at_frame_1) << "the chip plays the sweep's start";
    }

    // The row plots the chip's value on every frame of the note, and takes its share of the band.
    std::vector<std::optional<int32_t>> chip;
    for (size_t f = 0; f < N; ++f) chip.push_back(pulse ? run_pulse(run, f) : run_cutoff(run, f));
    EXPECT_EQ(signal_view::lane_values(g, m, c.kind, 0, N), chip);
    const signal_view::GraphResult& r = *h.graph_last;
    const float top = r.row_tops[c.kind], bottom = r.row_tops[size_t(c.kind) + 1];
    EXPECT_GT(bottom - top, 17.0f) << "a row with something drawn is taller than an empty one";
    EXPECT_TRUE(texts_between(d, "no program", top, bottom).empty());
    EXPECT_TRUE(texts_between(d, "does not play", top, bottom).empty());
    if (!pulse) {
      EXPECT_TRUE(texts_between(d, "not routed", top, bottom).empty()) << "the voice goes through the filter";
    }
    uint16_t hi = 0;
    for (size_t f = 0; f < N; ++f) hi = std::max(hi, pulse ? run_pulse(run, f) : run_cutoff(run, f));
    char label[8];
    std::snprintf(label, sizeof label, "%03X", hi);
    EXPECT_FALSE(texts_between(d, label, top, bottom).empty()) << "the row's top value " << label;

    // Pointing at frame 2: the line under the rows says what the chip holds there.
    d.move(ImVec2(r.plot_left + r.frame_width * (2.5f - h.graph.scroll), (top + bottom) / 2));
    d.frames(2);
    ASSERT_EQ(h.hovered_frame, 2u);
    std::snprintf(label, sizeof label, "%03X", pulse ? run_pulse(run, 2) : run_cutoff(run, 2));
    const std::string want = std::string(pulse ? "Pulse " : "Filter ") + label + " (sweep)";
    EXPECT_NE(h.graph_last->line2.find(want), std::string::npos) << h.graph_last->line2;
  }
}

TEST(FramesGraph, TheGateOffLabelCoversNoFrameNumberOfTheRuler) {
  Driver d;
  testing::SignalPathReset reset;
  graph_open(d, std::nullopt);  // a new song's note: the gate falls a few frames in
  SignalHost& h = *d.app().signal_host;
  const still::StillRun& run = *h.still_run;
  const size_t v = size_t(run.voice) * 7;
  std::optional<size_t> gate;
  for (size_t f = 1; !gate && size_t(run.note_frame) + f < run.frames.size(); ++f)
    if ((run.frames[size_t(run.note_frame) + f - 1].regs[v + 4] & 1) &&
        !(run.frames[size_t(run.note_frame) + f].regs[v + 4] & 1))
      gate = f;
  ASSERT_TRUE(gate);
  // Wide enough frames that every other frame is numbered, the gate frame among them.
  h.graph.zoom = deckwork::scaled(22) + 0.5f;
  h.graph.scroll = 0;
  d.frames(2);
  ASSERT_EQ(*gate % 2, 0u) << "the ruler numbers every other frame here";
  const signal_view::GraphResult& r = *h.graph_last;
  const deckwork::PaintRecord* label = d.find("gate off");
  ASSERT_NE(label, nullptr);
  const float header_top = r.rows_top - deckwork::scaled(16);
  EXPECT_GE(label->a.x, r.plot_left + r.frame_width * float(*gate)) << "right of the gate line";
  size_t numbers = 0;
  bool gate_number = false;
  for (size_t f = 0; f <= r.last_drawn; f += 2)
    for (const deckwork::PaintRecord* n : texts_between(d, std::to_string(f), header_top, r.rows_top)) {
      if (n->a.x < r.plot_left) continue;
      ++numbers;
      gate_number = gate_number || f == *gate;
      // The label's box reaches 3 past its text on either side.
      EXPECT_TRUE(n->b.x <= label->a.x - 3 || n->a.x >= label->b.x + 3)
          << "frame " << f << "'s number at " << n->a.x << "-" << n->b.x << " under the label at "
          << label->a.x << "-" << label->b.x;
    }
  EXPECT_TRUE(gate_number) << "the gate frame keeps its number";
  EXPECT_GE(numbers, 4u);
}

TEST(SignalPathPanel, TheToolbarSwitchShowsItUnderTheInstrumentEditorAndItsOwnSwitchTurnsItOff) {
  Driver d;
  testing::SignalPathReset reset;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  d.click_at(*d.app().toolbar->control("tb_signal"));
  d.frames(2);
  EXPECT_TRUE(d.app().tabs.layout.signal);
  EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load(), 1) << "the song capture runs while the song source shows";
  const deckwork::PaintRecord* title = d.find("SIGNAL PATH");
  ASSERT_NE(title, nullptr) << "the panel sits at the foot of the instrument editor";
  EXPECT_NE(d.find("instr $00 -> voice 1"), nullptr) << "its body is the strip";

  // A held key: the strip's rows come from the replay thread's trace of what the engine played.
  SignalHost& h = *d.app().signal_host;
  d.push_key_event(true, SDLK_z);
  const bool drawn = d.frames_until([&] { return h.last && h.window.frames > 8 && (lib::sid_registers_now()[4] & 1); });
  d.push_key_event(false, SDLK_z);
  ASSERT_TRUE(drawn);
  for (const char* label : {"writes", "gate", "envelope", "oscillator", "out"}) EXPECT_NE(d.find(label), nullptr) << label;
  EXPECT_EQ(d.find("not enough height -- make the window taller or close a panel"), nullptr);

  // The title bar's switch: the panel goes, the capture's replay stops.
  title = d.find("SIGNAL PATH");
  ASSERT_NE(title, nullptr);
  d.click_at(ImVec2(title->a.x - 13.5f, (title->a.y + title->b.y) / 2));
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.signal);
  EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load(), 0);
  EXPECT_EQ(d.find("SIGNAL PATH"), nullptr);
  EXPECT_EQ(d.find("writes"), nullptr);

  // On again from the toolbar: live, not parked; on the still source the capture stays off.
  h.view.park = 5;
  d.click_at(*d.app().toolbar->control("tb_signal"));
  d.frames(2);
  EXPECT_TRUE(d.app().tabs.layout.signal);
  EXPECT_FALSE(h.view.park);
  EXPECT_NE(d.find("SIGNAL PATH"), nullptr);
  d.click_at(*d.app().toolbar->control("tb_signal"));
  h.view.still = true;
  d.click_at(*d.app().toolbar->control("tb_signal"));
  EXPECT_TRUE(d.app().tabs.layout.signal);
  EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load(), 0) << "a held-frame run is read, not the song capture";
  ASSERT_TRUE(d.frames_until([&] { return h.still_run || h.still_error; }));
  d.frames(2);
  EXPECT_NE(d.find("instr $00 still v1"), nullptr);
  d.click_at(*d.app().toolbar->control("tb_signal"));
  h.view.still = false;
  d.frames(2);
}

}  // namespace
}  // namespace app
