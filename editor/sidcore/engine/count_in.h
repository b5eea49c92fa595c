// The silent count-in: the clicks the control side plans before playback starts, which the audio
// callback plays frame by frame while the song holds, then starts the song.
//
// Thread contract: COUNT_IN_STATE.running is raised by the control side (any thread but the audio thread)
// when playback starts with a count-in, then the plan is stored under COUNT_IN_STATE.plan once the
// store's worker has worked it out. While COUNT_IN_STATE.running is set and no plan has come, the song holds.
// The callback only try-locks the slot, takes the plan out (fixed size: nothing is allocated or
// freed on the audio thread) and clears COUNT_IN_STATE.running and COUNT_IN_STATE.left when the count-in ends.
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
  bool operator==(const CountInClick&) const = default;
};

struct CountInPlan {
  static constexpr std::size_t kClicks = 128;
  std::array<CountInClick, kClicks> clicks{};
  uint32_t count = 0;   // clicks used, at most kClicks
  uint32_t frames = 0;  // frames the count-in lasts
  // Appends a click; false (nothing stored) when the plan is full.
  bool add(const CountInClick& c) noexcept {
    if (count >= kClicks) return false;
    clicks[count++] = c;
    return true;
  }
};

// The count-in the callback plays: its plan, whether it runs and the clicks still to come. One
// owned struct; reset() (UI thread) drops the plan and ends the count-in.
struct CountInState {
  Slot<CountInPlan> plan;
  ResetAtomic<uint8_t> running{0};   // a silent count-in is waiting or clicking
  ResetAtomic<uint32_t> left{0};     // clicks still to come
  void reset() {
    plan.reset();
    running.reset();
    left.reset();
  }
};
inline CountInState COUNT_IN_STATE;

}  // namespace engine
