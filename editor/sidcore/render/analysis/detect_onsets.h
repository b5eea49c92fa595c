// A measurement run for the heard tables: the image played on a live player of its own for a
// number of frames, with live input events (note on, tied change, release, vibrato stick) made
// at their frame and cycle and song steps watched as the player starts them, the voices' writes
// clocked into a chip of its own. For every event: whether and when it took effect, and whether
// and how late the voice was heard doing what the event asks; for every voice its register and
// gate histories. A live event is made before the first play call after its cycle (between the
// calls of a multispeed frame), its writes reaching the chip together as live play sends them.
//
// Thread contract: runs on the caller's worker thread; the cancel check (asked before every
// frame) is its only shared read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/analysis/take_heard.h"
#include "sidcore/render/analysis/take_heard_measure.h"

namespace takeheard {

inline constexpr uint64_t kFrameCycles = 19'656;

struct OnsetRun {
  struct Heard {
    bool heard = false;
    float delay_ms = 0;  // from the event (a step: the call that starts it) to the moment heard
  };
  struct Effect {
    bool took = false;
    uint64_t cycle = 0;  // from the run's start
  };
  std::vector<Heard> heard;    // per event
  std::vector<Effect> effect;  // per event
  // Per voice: its register writes as (cycle, register 0-6 << 8 | value), and its control
  // register writes as (cycle, control byte).
  std::array<History, 3> registers;
  std::array<History, 3> gates;
};

// Plays `frames` frames of the image with the events. The player's error, "the image has no
// tie" when a tied change is asked of a player without tie support, or "stopped" when the
// cancel check answers true.
//
// Heard: a note start when, after its gate opens and the player writes its frequency, the
// voice's envelope has risen and its oscillator runs (a frequency, a waveform, no test bit); a
// tied change
// when the voice's frequency first changes; a release when its gate closes; a command or stick
// when any of the voice's registers first takes a new value.
morvane::Result<OnsetRun> detect_onsets(engine::ImageRef image, uint8_t chip_model,
                                        std::span<const ProbeEvent> events, uint64_t frames,
                                        const std::function<bool()>& cancel);

}  // namespace takeheard
