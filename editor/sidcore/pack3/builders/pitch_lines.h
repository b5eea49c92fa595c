// Note pitch lines: each note's pitch through its bar (glide or slide, the bend lines and the
// slides that start within it, and the holds between), for the clip editor and the MIDI export.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/pack3/builders/bend.h"

namespace bend {

struct PitchPoint {
  double tick = 0;
  float semitones = 0;
  bool operator==(const PitchPoint&) const = default;
};

struct NoteLine {
  bool arrived = false;
  double arrival = 0;
  std::vector<PitchPoint> points;
  int32_t start = 0;
  int32_t end = 0;
};

struct SlideLine {
  uint8_t kind = 0;  // 2 from its own base, 3 a gliding note's own slide, others from the held pitch
  std::optional<double> arrival;  // steps
  std::vector<std::pair<double, float>> points;  // (steps from its tick, semitones)
  float base = 0;
};

using GlideQuery = std::function<std::pair<bool, double>(int32_t tick)>;
using SlideQuery = std::function<std::optional<SlideLine>(int32_t tick)>;

std::vector<NoteLine> note_pitch_lines(const std::vector<uint8_t>& steps,
                                       const std::vector<uint8_t>& cells, const FreqTable& table,
                                       int32_t top_note, const GlideQuery& glide,
                                       const SlideQuery& slide, bool straight);

}  // namespace bend
