// Lane walks: the order in which a lane's rows play frame by frame (a lead played once and a
// cycle that repeats), the pitch each frame produces, and the merge of an instrument's pitch
// and waveform walks into one frame program for the wave table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace pack3 {

// A lane program's playing order: `lead` once from the note's first frame, then `cycle` for as
// long as the note lasts. One entry a frame.
template <class T>
struct LaneWalk {
  std::vector<T> lead;
  std::vector<T> cycle;
  bool operator==(const LaneWalk&) const = default;

  // The entry of frame f (the cycle is never empty in a walk that has a frame past its lead).
  const T* at(uint64_t f) const {
    if (f < lead.size()) return &lead[f];
    if (cycle.empty()) return nullptr;
    return &cycle[(f - lead.size()) % cycle.size()];
  }
};

using LaneOrder = LaneWalk<uint16_t>;

// The walk's lead shortened from its end while each entry equals the one a cycle later: the
// earliest frame the walk's loop could start at.
template <class T>
std::size_t shortest_lead_in(const LaneWalk<T>& w) {
  std::size_t n = w.lead.size();
  if (w.cycle.empty()) return n;
  while (n > 0 && *w.at(n - 1) == *w.at(n - 1 + w.cycle.size())) --n;
  return n;
}

struct PitchStep {
  uint8_t value = 0;
  uint8_t flags = 0;  // bit 0 a fixed note, bit 1 always a new row that writes its pitch
  bool operator==(const PitchStep&) const = default;
};

struct MergedFrame {
  uint8_t value = 0;
  uint8_t flags = 0;
  uint8_t wave = 0;
  bool operator==(const MergedFrame&) const = default;
};

struct MergedProgram {
  std::vector<MergedFrame> frames;  // frame 0 is the note's first frame
  std::optional<std::size_t> loop;  // none: the last frame holds
  bool operator==(const MergedProgram&) const = default;
};

// The row numbers of frames a to b - 1 (empty when b <= a); a walk with an empty cycle has no
// frames past its lead, so the list stops there.
std::vector<uint16_t> walk_frames(const LaneOrder& walk, uint64_t a, uint64_t b);

// A lane's order; none for a lane with no rows.
morvane::Result<std::optional<LaneOrder>> lane_order(const Lane& lane);
// The pitch lane's steps in playing order; no lane, or no rows, plays offset 0.
morvane::Result<LaneWalk<PitchStep>> lane_walk(const Lane* lane);
// The waveform lane's control bytes in playing order; no lane, or no rows, plays 0.
morvane::Result<LaneWalk<uint8_t>> wave_walk(const Lane* lane);
// The pitch of frames 0 to n - 1; an accumulating pitch starts every lap where the last ended.
std::vector<PitchStep> pitch_frames(const LaneWalk<PitchStep>& walk, std::size_t n,
                                    bool accumulates);
// Whether accumulating changes what the pitch lane plays.
morvane::Result<bool> accumulation_matters(const Lane& lane);
// The two walks as one frame program, `unroll` (0 or 1) cycles unrolled into the lead.
morvane::Result<MergedProgram> merge_program(const LaneWalk<PitchStep>& pitch,
                                             const LaneWalk<uint8_t>& wave, bool accumulates,
                                             unsigned unroll, std::size_t frame_limit);

}  // namespace pack3
