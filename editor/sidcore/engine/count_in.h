// The silent count-in: the clicks the control side plans before playback starts, which the audio
// callback plays frame by frame while the song holds, then starts the song.
//
// Thread contract: the plan is stored by the control side (any thread but the audio thread)
// under COUNT_IN_PLAN and COUNT_IN raised last; the callback only try-locks the slot, takes the
// plan out (fixed size: nothing is allocated or freed on the audio thread) and clears COUNT_IN
// and COUNT_IN_LEFT when the count-in ends.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "sidcore/publish/publish.h"

namespace engine {

struct CountInClick {
  uint32_t frame = 0;  // the frame of the count-in it sounds in
  uint8_t call = 0;    // the play call of that frame it lines up with
  uint8_t accent = 0;  // the first beat of a bar: an octave up
};

struct CountInPlan {
  static constexpr std::size_t kClicks = 128;
  std::array<CountInClick, kClicks> clicks{};
  uint32_t count = 0;   // clicks used, at most kClicks
  uint32_t frames = 0;  // frames the count-in lasts
};

inline Slot<CountInPlan> COUNT_IN_PLAN;
inline std::atomic<uint8_t> COUNT_IN{0};        // a silent count-in is waiting or clicking
inline std::atomic<uint32_t> COUNT_IN_LEFT{0};  // clicks still to come
inline std::atomic<uint32_t> TAKE_WAIT{0};      // the tick a take waits for; cleared once passed

}  // namespace engine
