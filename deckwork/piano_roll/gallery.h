// A sample clip for the kit's gallery page and the benchmark: notes with ties, glides, tails
// and bends, a crowded command lane, neighbours and shadow notes. Fixed seed.
#pragma once

#include "deckwork/piano_roll/piano_roll.h"

namespace piano_roll {

struct SampleClip {
  std::vector<RollNote> notes;
  std::vector<LaneMark> marks;
  std::vector<uint64_t> gate_offs, gate_ons;
  BendOverlay bends;
  RollContext context;
  double clip_len = 0;
  RollFrame frame() const {
    return {notes, clip_len, clip_len * 0.3, 0, marks, gate_offs, gate_ons, &bends, &context};
  }
};

// `count` notes, one a step when `dense`, else 1 to 6 ticks apart, and lane marks on most steps.
SampleClip sample_clip(size_t count, uint32_t seed = 1, bool dense = false);

}  // namespace piano_roll
