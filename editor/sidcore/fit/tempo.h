// The song tempo nearest a BPM: a base tick length in player calls, a swing cycle of up to
// four ticks and the calls a frame, packed in one word.
#pragma once

#include <cstdint>
#include <vector>

namespace tempo {

// Player calls a minute at one call a frame (60 x the PAL frame rate).
inline constexpr double kCallsAMinute = 3007.4743928910593;
// 6 calls a tick, no swing, one call a frame.
inline constexpr uint32_t kDefaultTempo = 0x1060000;

// Bits 0-15 the swing word, 16-23 calls a tick, 24-31 calls a frame.
uint32_t fit_bpm(double bpm, uint32_t ticks_per_quarter, uint32_t ticks_per_beat, uint8_t max_calls);

// Every BPM within [lo, hi] that a one-call-a-frame tempo plays exactly and that fit_bpm itself
// would choose for it, ascending.
std::vector<double> tempo_choices(uint32_t ticks_per_quarter, uint32_t ticks_per_beat, double lo, double hi);

// The BPM a packed tempo plays at with `ticks_per_quarter` ticks a quarter note.
double packed_bpm(uint32_t packed, uint32_t ticks_per_quarter);

}  // namespace tempo
