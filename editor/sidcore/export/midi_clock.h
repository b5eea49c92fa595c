// The MIDI export's beat clock: its settings, the values derived from them, and the mapping from
// a song position (song ticks with a fraction) to a MIDI tick. Every beat lasts the same number
// of MIDI ticks; within a beat a position lands in proportion to the real time that has passed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace midifile {

// Seconds in one PAL frame: 19,656 cycles at 985,248.6111111111 Hz.
inline constexpr double kFrameSeconds = 0.019950294553405162;

struct MidiSettings {
  uint8_t numerator = 4;    // as given; the file writes at least 1
  uint8_t denominator = 4;  // a power of two
  uint32_t beat_ticks = 4;  // at least 1
  uint8_t arps = 0;         // 0 as written, 1 note by note, 2 as chords
  // Derived values.
  uint32_t whole_note = 16;       // W = denominator x ticks a beat
  uint32_t sub_tick = 120;        // m, MIDI ticks in one song tick
  uint32_t beat_midi_ticks = 480;  // ticks a beat x m
  uint32_t division = 480;        // ticks a quarter note, W x m / 4
};

// The export's settings, each falling back to the song's parameters.
MidiSettings resolve_settings(const Params& params, const MidiExport& midi);
// The largest m from 120 down to 5 with W x m a multiple of 4 and W x m / 4 at most 32,767; else 4.
uint32_t sub_tick_factor(uint32_t whole_note);
// (end - start) / ticks a beat, rounded up; 0 when end is not after start.
uint32_t beats_in_stretch(uint32_t start, uint32_t end, uint32_t beat_ticks);
// Player calls a frame: 1 in multispeed mode 1, else the multispeed, at least 1.
uint32_t calls_per_frame(const Params& params);
// The player calls in tick t: C[t+1] - C[t], 1 when that is 0 or tick t + 1 lies past the table.
uint32_t calls_in_tick(const std::vector<uint32_t>& calls, uint64_t t);
// The tick time table: the second at which each tick starts, from the call numbers.
std::vector<double> tick_time_table(const std::vector<uint32_t>& calls, uint32_t calls_per_frame);

struct BeatClock {
  std::vector<double> tick_times;  // at least 2 entries
  uint32_t start_tick = 0;
  uint32_t beat_ticks = 1;
  uint32_t sub_tick = 1;

  // Fails unless the table has at least two entries.
  static morvane::Result<BeatClock> make(std::vector<double> tick_times, uint32_t start_tick,
                                         uint32_t beat_ticks, uint32_t sub_tick);
  double time_at(double x) const;
  std::pair<double, double> beat_times(uint64_t beat) const;
  uint32_t midi_tick(double x) const;
};

}  // namespace midifile
