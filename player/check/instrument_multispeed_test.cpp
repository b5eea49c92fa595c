// The Instruments form of multispeed: a lane with a rate of its own steps that many times a frame,
// whatever its voice's rate. A vibrato curve held on a note, played by the preview's image and the
// compact export on the CPU, and heard on the chip: the oscillator's pitch each frame rises by
// the curve's step times the curve lane's rate. An arpeggio: its notes' writes a frame.
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/pack3/psid/layout.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

constexpr int kStep = 0x10;  // the curve's ramp: +$10 of frequency a step

// Instrument 0 with a vibrato curve of one ramp row that loops onto itself, held on voice 1 from
// the song's first tick through a 16-step clip; the voices at `voices`, the instrument's lanes at
// the rates given (0: the voice's rate).
Song held_curve(std::array<uint8_t, 3> voices, uint8_t wave, uint8_t pulse, uint8_t vibrato) {
  Song s = Song::new_blank();
  s.params.speed = 6;
  s.params.multispeed_mode = 1;
  s.params.voice_rates = voices;
  s.instr_vibrato[0] = {0, 0, 0};  // the vibrato is the curve in its slot
  EXPECT_TRUE(s.install_curve_rows(0, 4, {CurveRamp{kStep, 60}}, 0));
  for (const auto& [slot, rate] : {std::pair{uint8_t{1}, wave}, {uint8_t{2}, pulse}, {uint8_t{4}, vibrato}})
    if (rate) {
      EXPECT_TRUE(s.set_instr_rate(0, slot, rate));
    }
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0);
  steps[0] = 40;
  EXPECT_TRUE(s.add_clip(0, 0, steps, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "held"));
  s.loop_b = 16;
  return s;
}

// Voice 1's pitch as the chip runs it on each frame: the frame's register writes given to a
// chip, whose oscillator then adds its frequency register to its accumulator every cycle; the
// accumulator's advance over a short probe, divided by the probe's cycles, is the frequency.
// Also the first frame whose writes raise voice 1's gate.
struct HeardPitch {
  std::vector<int> freq;
  std::size_t gate_on = 0;
};

HeardPitch heard(const SongRun& run) {
  constexpr int kProbe = 128;  // (the largest frequency times 128 stays below 2^24)
  constexpr int kFrame = 19656;
  std::unique_ptr<sid_chip, void (*)(sid_chip*)> chip(sid_create(), sid_destroy);
  sid_set_chip_model(chip.get(), 2);
  sid_reset(chip.get());
  HeardPitch out;
  bool gated = false;
  for (std::size_t f = 0; f < run.frames.size(); ++f) {
    for (const cpu6502::RegWrite& w : run.frames[f]) {
      sid_write(chip.get(), w.reg, w.value);
      if (w.reg == 4 && (w.value & 1) && !gated) out.gate_on = f, gated = true;
    }
    const uint32_t before = sid_voice_accumulator(chip.get(), 0);
    sid_clock_silent(chip.get(), kProbe);
    const uint32_t after = sid_voice_accumulator(chip.get(), 0);
    out.freq.push_back(static_cast<int>(((after - before) & 0xFFFFFF) / kProbe));
    sid_clock_silent(chip.get(), kFrame - kProbe);
  }
  return out;
}

// The song's image as the preview builds it and as the compact export lays it out, each given to
// `check` under a trace that names it.
void on_preview_and_compact(const Song& s, const std::function<void(const pack3::PlayerImage&)>& check) {
  auto preview = song_image(s);
  ASSERT_TRUE(preview) << preview.error();
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(s, compact);
  ASSERT_TRUE(layout) << layout.error();
  for (const auto& [name, image] : {std::pair{"preview", &*preview}, {"compact export", &layout->image}}) {
    SCOPED_TRACE(name);
    check(*image);
  }
}

TEST(PlayerInstrumentMultispeed, AVibratoCurveStepsAsOftenAFrameAsItsLanesRateSays) {
  struct Case {
    const char* what;
    std::array<uint8_t, 3> voices;
    uint8_t wave, pulse, vibrato;  // the instrument's own lane rates (0: the voice's)
    int steps;                     // the curve's steps a frame
    bool own_entry;                // the extra calls enter the voice for the curve alone (MS_VIBOWN)
  };
  const Case cases[] = {
      {"1x voices, the curve at its voice's rate", {1, 1, 1}, 0, 0, 0, 1, false},
      {"the curve at 1x", {1, 1, 1}, 0, 0, 1, 1, false},
      {"the curve at 2x", {1, 1, 1}, 0, 0, 2, 2, true},
      {"the curve at 4x", {1, 1, 1}, 0, 0, 4, 4, true},
      {"the curve at 4x beside the pulse at 2x", {1, 1, 1}, 0, 2, 4, 4, true},
      {"the curve at 3x beside the pulse at 2x", {1, 1, 1}, 0, 2, 3, 3, true},
      {"2x voices, the curve at its voice's rate", {2, 2, 2}, 0, 0, 0, 2, false},
      {"2x voices, the curve at 4x", {2, 2, 2}, 0, 0, 4, 4, true},
      {"2x voices, the pulse at 4x, the curve at its voice's rate", {2, 2, 2}, 0, 4, 0, 2, false},
      // (the voice's 2x class and the waveform's 3x meet on no extra call of the 6)
      {"2x voices, the waveform at 3x, the curve at its voice's rate", {2, 2, 2}, 3, 0, 0, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Song s = held_curve(c.voices, c.wave, c.pulse, c.vibrato);
    on_preview_and_compact(s, [&](const pack3::PlayerImage& image) {
      const auto defs = pack3::flag_defs(image.packed);
      EXPECT_EQ(std::any_of(defs.begin(), defs.end(),
                            [](const pack3::AxisDef& d) { return d.first == "MS_VIBOWN"; }),
                c.own_entry);
      const SongRun run = run_song(image, 40);
      ASSERT_TRUE(run.error.empty()) << run.error;
      const HeardPitch p = heard(run);
      ASSERT_GT(p.freq.size(), p.gate_on + 12);
      // (the note's first frame writes its control register, the second its frequency) From the
      // third frame on, each frame but a tick's (where the frame's own call steps no effect)
      // moves the pitch by the curve's steps of that frame.
      std::vector<int> moves;  // in the curve's steps
      for (std::size_t f = p.gate_on + 2; f < p.gate_on + 12; ++f)
        if (std::find(run.tick_frame.begin(), run.tick_frame.end(), f) == run.tick_frame.end())
          moves.push_back((p.freq[f] - p.freq[f - 1]) / kStep);
      ASSERT_GE(moves.size(), 8u);
      EXPECT_EQ(moves, std::vector<int>(moves.size(), c.steps));
    });
  }
}

// An arpeggio of the note and its octave, stepping a row each time it steps, on instrument 0's
// note held on voice 1; the instrument's waveform program at its voice's rate.
TEST(PlayerInstrumentMultispeed, AnArpeggioStepsAsOftenAFrameAsItsLanesRateSays) {
  struct Case {
    const char* what;
    std::array<uint8_t, 3> voices;
    uint8_t arp;  // the arpeggio lane's own rate (0: the voice's)
    int steps;    // the arpeggio's steps a frame
  };
  const Case cases[] = {
      {"1x voices, the arpeggio at its voice's rate", {1, 1, 1}, 0, 1},
      {"the arpeggio at 2x", {1, 1, 1}, 2, 2},
      {"the arpeggio at 4x", {1, 1, 1}, 4, 4},
      {"2x voices, the arpeggio at its voice's rate", {2, 2, 2}, 0, 2},
      {"2x voices, the arpeggio at 4x", {2, 2, 2}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song s = Song::new_blank();
    s.params.speed = 6;
    s.params.arp_lane = 2;
    s.params.multispeed_mode = 1;
    s.params.voice_rates = c.voices;
    const auto lane = s.arpeggio_for_chord({0, 12}, 0);
    ASSERT_TRUE(lane);
    s.instr_lanes[0][5] = *lane;
    if (c.arp) {
      ASSERT_TRUE(s.set_instr_rate(0, 5, c.arp));
    }
    std::vector<uint8_t> steps(16 * STEP_BYTES, 0);
    steps[0] = 40;
    ASSERT_TRUE(s.add_clip(0, 0, steps, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "held"));
    s.loop_b = 16;
    const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
    const std::array<int, 2> notes = {table.entry(40) >> 8, table.entry(52) >> 8};
    ASSERT_NE(notes[0], notes[1]);
    on_preview_and_compact(s, [&](const pack3::PlayerImage& image) {
      const SongRun run = run_song(image, 24);
      ASSERT_TRUE(run.error.empty()) << run.error;
      // Each frame's moves between the two notes, in voice 1's frequency writes, from the first
      // frame that writes one on.
      std::vector<int> moves;
      int sounding = -1;
      for (const auto& frame : run.frames) {
        int moved = 0;
        for (const cpu6502::RegWrite& w : frame)
          if (w.reg == 1) {
            EXPECT_TRUE(w.value == notes[0] || w.value == notes[1]) << "a note of the chord";
            moved += sounding >= 0 && w.value != sounding;
            sounding = w.value;
          }
        if (sounding >= 0) moves.push_back(moved);
      }
      ASSERT_GE(moves.size(), 16u);
      moves.erase(moves.begin());  // (the frame of the note's first frequency)
      EXPECT_EQ(moves, std::vector<int>(moves.size(), c.steps));
    });
  }
}

}  // namespace
}  // namespace player::testing
