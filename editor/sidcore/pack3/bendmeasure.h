// The bend line measurement: a probe packing whose bend lines all crawl by one a call, run on
// the 6502 frame by frame, tells how many calls each line really gets and where it starts.
//
// Thread contract: runs on its caller's thread with a CPU of its own; shares nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/image.h"

namespace pack3 {

// One bend line as the measurement reads it: voice 0..2, start and end tick, start frequency.
struct LineSpan {
  uint8_t voice = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint16_t f0 = 0;
};

// The lines of a packing. The packed record does not carry the lines' voices and end ticks yet
// (its bend_lines are the player's rate rows), so this gives none and no song is measured.
std::vector<LineSpan> line_spans(const Packed& packed);

// One traced frame: the song tick, and per voice the frequency and the effect code after it.
struct TraceFrame {
  uint32_t tick = 0;
  std::array<uint16_t, 3> freq{};
  std::array<uint8_t, 3> fx{};
};

// Plays the image from init, at most `max_frames` frames of `calls` play calls, and stops before
// a frame whose tick is `tick_limit` or more. The tick of a frame is counted from the player's own
// speed counter (a frame that starts with it at 0 starts a tick), which stands in for the live
// player's position until the engine lands. Refuses without v_fx, v_freqlo or v_freqhi.
morvane::Result<std::vector<TraceFrame>> trace_voices(const PlayerImage& image, uint32_t tick_limit,
                                                      uint32_t max_frames, uint8_t calls);

// For each traced tick, the first frame that has it.
std::map<uint32_t, std::size_t> first_frames(const std::vector<TraceFrame>& trace);

// Steps 8-9 of the measurement: each line's crawl steps and start from the trace.
LineTimings time_lines(const std::vector<TraceFrame>& trace, const std::vector<LineSpan>& lines,
                       uint8_t bend_code, uint32_t tolerance);

// A refusal; none (the packing with the measured timings was refused); or the options with the
// timings and the song packed again with them.
using Measured = std::optional<std::pair<PackOptions, Packed>>;
morvane::Result<Measured> measure_bend_lines(const Song& song, const PackOptions& options,
                                             uint16_t player_addr, CapacitySlot* report,
                                             const MainPass& main);

}  // namespace pack3
