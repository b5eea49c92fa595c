// The frame trace the bend line measurement reads: the probe image played frame by frame on the
// live player, each voice's frequency and effect code after every frame. The packer cannot run
// the live player itself, so the caller hands the trace in as a function.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sidcore/base/result.h"

namespace pack3 {

struct PlayerImage;

// One traced frame: the song tick of the frame, and per voice the frequency (`v_freqhi` x 256 +
// `v_freqlo`) and the effect code (`v_fx`) after it.
struct TraceFrame {
  uint32_t tick = 0;
  std::array<uint16_t, 3> freq{};
  std::array<uint8_t, 3> fx{};
  bool operator==(const TraceFrame&) const = default;
};

// Plays the probe image from its `init`, at most 60,000 frames, and stops before recording a
// frame whose tick is `tick_limit` or more, or below the tick of the frame before it (the song
// started over); a refusal when no live player can run the image.
using FrameTrace = std::function<morvane::Result<std::vector<TraceFrame>>(
    const PlayerImage& probe, uint32_t tick_limit)>;

}  // namespace pack3
