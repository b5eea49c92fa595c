// Bend lines: a clip's notes and BND dots as events, a dot's value as a frequency, the lines
// from dot to dot, and their packing into frequency, portamento, pitch or layered lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/packed.h"

namespace bend {

using FreqTable = std::vector<uint32_t>;

struct BendEvent {
  uint8_t kind = 0;  // 0 note, 1 dot
  uint8_t pitch = 0;
  uint8_t jumps = 0;
  uint8_t tie = 0;
  int32_t tick = 0;
  int32_t value = 0;
  bool operator==(const BendEvent&) const = default;
};

struct BendSegment {
  uint32_t start_tick = 0, end_tick = 0;
  int32_t end_value = 0;
  uint16_t start_freq = 0, end_freq = 0, base_freq = 0;
  uint8_t note = 0;
  uint8_t from_note = 0;
  uint8_t fresh = 0;
  uint8_t lands_on_note = 0;
  bool operator==(const BendSegment&) const = default;
};

struct BendCmd {
  enum Kind : uint8_t { Frequency = 0, Portamento = 1, Stop = 2, Pitch = 3, Layered = 4 };
  Kind kind = Frequency;
  uint16_t rate = 0;    // frequency and portamento lines
  uint16_t target = 0;  // frequency and pitch lines: the target frequency; layered: the offset
  uint8_t up = 0;
  uint16_t frames = 0;  // pitch and layered lines
  uint16_t slope = 0, step = 0;
  int32_t layered_rate = 0;  // signed 24 bits
  bool operator==(const BendCmd&) const = default;
};

// One non-layered moving line, for the image build's line measurement: the packed song keeps
// the list as its bend extras.
using BendLine = pack3::BendExtra;

struct PitchFit {
  bool found = false;
  uint16_t slope = 0, step = 0;
  double error = 0;
};

using Voices = std::array<std::vector<pack3::PatternWindow>, 3>;
using CmdMap = std::map<std::pair<uint8_t, uint32_t>, BendCmd>;

struct Packing {
  CmdMap commands;
  std::vector<BendLine> lines;
};

struct BendFlags {
  bool whole_frames = false;
  bool porta_skips_first = false;
  bool probe = false;
  bool pitch_mode = false;
  bool layered = false;
  // Frames at the start of a struck note, past the per-step count, on which a line
  // leaving from it does not move: 1 where one of the note's tick frame and the frame its pitch
  // is set on moves no line anyway, 2 where tick frames move lines but neither of those does.
  // A line from a tie or a glide loses none.
  uint8_t struck_note_frames = 1;
  // The player fetches an event in place of the effect on its fetch frame, so an event at a
  // line's end tick (the next line's command, the stop) takes a frame from the line.
  bool fetch_takes_frame = false;
};

// The frames before `tick` that the voice's event starting there takes from a line ending on
// it (a hard restart stops the effect at the fetch), 0 when no event starts there. Bend
// commands at the tick are not counted: the packer knows its own.
using EndFrames = std::function<uint32_t(uint8_t voice, uint32_t tick)>;

void note_events(const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells,
                 uint8_t transpose, int32_t first_tick, std::vector<BendEvent>& out);
double bend_value_at(const FreqTable& table, int32_t top_note, uint8_t note, int32_t value);
std::pair<std::vector<BendSegment>, std::vector<uint16_t>> segments(
    const std::vector<BendEvent>& events, const FreqTable& table, int32_t top_note);
Packing pack_bends(Voices& voices, const FreqTable& table, int32_t top_note,
                   const std::function<uint32_t(uint32_t)>& step_frames, const BendFlags& flags,
                   const std::shared_ptr<const pack3::LineTimings>& line_timings,
                   const EndFrames& end_frames = nullptr);
PitchFit fit_pitch_line(uint16_t start, uint16_t target, uint32_t frames, double tolerance);
// The frequencies a pitch line plays (one a frame), or none when the accumulator or the slope
// leave their range.
std::optional<std::vector<uint32_t>> simulate_pitch_line(uint16_t start, bool rising,
                                                         uint16_t slope, uint16_t step,
                                                         uint32_t frames);
std::optional<std::pair<int32_t, int32_t>> dot_value_range(const std::vector<uint8_t>& steps,
                                                           const std::vector<uint8_t>& cells,
                                                           uint8_t transpose,
                                                           const FreqTable& table,
                                                           int32_t top_note, int32_t tick);
std::vector<int32_t> glides_met_by_lines(const std::vector<uint8_t>& steps,
                                         const std::vector<uint8_t>& cells, uint8_t transpose,
                                         const FreqTable& table, int32_t top_note);

}  // namespace bend
