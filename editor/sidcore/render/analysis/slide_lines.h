// Where the song's slides really go: the song played once on a live player of its own, each
// voice's frequency register recorded every frame, and from that run a pitch line for every
// portamento, tone portamento and glide on every voice, the frames' fractional tick positions and
// the three voices' envelope levels.
//
// Thread contract: runs on the caller's (worker) thread on the caller's song; the stop flag is
// the only shared state and is read before every frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/render/analysis/slide_bends.h"
#include "sidcore/render/analysis/trace.h"
#include "sidcore/song/song.h"

namespace slides {

// One played step of one voice.
struct VoiceStep {
  uint32_t step = 0;
  uint32_t tick = 0;
  PatternStep bytes;
  uint8_t pattern = 0;
  PatternCommand command;
  int8_t transpose = 0;
};

// The voice's played steps (voice 0 to 2) from its visible spans, in tick order.
std::vector<VoiceStep> voice_steps(const Song& song, std::size_t voice);

// One slide's line as drawn: points are (ticks from its start step, semitones from the frequency
// it started at); the first point is (0, 0).
struct SlideLine {
  bool arrived = false;
  double arrival = 0;
  std::vector<std::pair<double, float>> points;
  uint32_t start_tick = 0;
  float interval = 0;  // tone portamento and glide: 12 log2(start / target)
  uint8_t from_lane = 0;
  uint8_t kind = 0;  // 0 up, 1 down, 2 tone portamento, 3 glide
  // The step's flag bits 0x80, 0x20 and 0x10, the step's byte 3, and the command kind, p1, p2 of
  // the step or lane event that started the slide.
  std::array<uint8_t, 5> source{};
};

struct SlideFrame {
  double position = 0;  // fractional tick
  std::array<uint8_t, 3> levels{};
};

// The lines, the frames, and (from the bend conversion) places, fates and end_conflicts.
struct SlideLines : SlideBends {
  std::array<std::vector<SlideLine>, 3> lines;
  std::vector<SlideFrame> frames;
};

inline constexpr const char* kRunStopped = "the run was stopped";

// Each frame's fractional tick: frame k of a run of n frames at tick t is at t + k / n.
std::vector<double> frame_positions(const RunRecord& run);
// The slide lines of each voice from a recorded run of the song: `table` the note frequencies,
// `calls` the calls a frame that move a slide, `vib_offset` the player's vibrato-offset rule,
// `end_tick` where the run was to end.
std::array<std::vector<SlideLine>, 3> lines_of_run(const Song& song, const RunRecord& run,
                                                   const std::vector<uint32_t>& table, uint32_t calls,
                                                   bool vib_offset, uint32_t end_tick);

// The song's slide lines; the live player's refusal, or "the run was stopped".
morvane::Result<SlideLines> slide_lines(const Song& song, const std::atomic<bool>& stop);

}  // namespace slides
