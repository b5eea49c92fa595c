// When a live event was heard, for a take: the audio callback stamps every live event it handles
// into a small per-source log (lib::TIMELINE_READOUTS.heard_log); this finds an event's stamp, turns it into the
// output frames at which it sounded and was heard, and places it on the song's ticks (with the
// song's note delay, or on the nearest tick).
//
// Thread contract: UI thread (the take recorder, once an event). The stamps are read without a
// lock (each carries its serial twice); the timing ring's lock is taken once at a time for each
// short read and never held across a call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "sidcore/render/analysis/take_heard.h"

namespace lib {

struct EventTiming {
  enum class State : uint8_t { not_yet, lost, placed };
  State state = State::not_yet;
  uint8_t step_delay = 0;    // frames
  double position = 0;       // ticks: the tick plus the part of it that had passed
  double sounded = 0;        // output frame
  double heard = 0;          // output frame
  uint64_t tick_start = 0;   // output frame at which the placed tick began to be heard
  bool operator==(const EventTiming&) const = default;
};

// What the take's heard record can tell: its latency table, and the table of its simpler mode
// (asked only when forced and the first is missing).
struct TakeHeardRecord {
  std::optional<takeheard::HeardTable> table;
  std::optional<takeheard::HeardTable> simple;
};

// The tick heard at an output frame, as the timing ring tells it.
struct TickTiming {
  uint64_t start = 0;   // output frame at which the tick began to be heard
  double into = 0;      // frames heard since then
  double length = 0;    // the tick's length in output frames
  double frame = 0;     // output frames of one player frame
  uint32_t tick = 0;
  uint32_t next = 0;    // the tick that follows it (another when playback jumps)
};

// The output latency estimate, in microseconds, that events without a latency table use.
inline std::atomic<uint32_t> OUTPUT_LATENCY_US{0};

// UI thread: recomputes OUTPUT_LATENCY_US, at most 80 ms: one player frame (divided by the
// song's calls a frame when above 1) plus the output's own latency once it is measured.
void update_latency();
// UI thread: the newest run mark's output frame; none before one.
std::optional<uint64_t> last_output_mark();
// UI thread: the tick heard at output frame x; none before the first tick mark or before x.
std::optional<TickTiming> tick_timing_at(double x);

// Any thread: places an event heard `timing.into` frames into its tick. With a note delay the
// delay is at most `longest_delay` frames and only the distance decides a move to the next
// tick; on the nearest tick the second half of a tick after which playback jumps also moves.
EventTiming place_on_ticks(const TickTiming& timing, bool note_delay, uint32_t longest_delay);

// UI thread: the timing of live event `serial` of `source` (0-4; above 4 counts as 4) of the
// given kind; with `force` it is placed even before the output reached it and without a table.
EventTiming time_live_event(uint8_t source, uint32_t serial, uint8_t kind,
                            const TakeHeardRecord& heard, bool force);

// Where one logged event of a take was heard, as the take recorder asks for it.
struct EventHeard {
  // Pending: not logged (not sounded yet, or gone from the log), or not yet heard.
  enum class State : uint8_t { pending, heard };
  State state = State::pending;
  // The engine took it while the song held (a count-in): not played, so it has no place of its
  // own; `played` tells when.
  bool held = false;
  uint8_t frame = 0;    // the frame within the step
  double position = 0;  // steps, with fraction
  uint64_t played = 0;  // the output sample at which the frame it was played in began
  bool tied = false;    // a note the engine tied to the sounding one (not struck afresh)
  bool operator==(const EventHeard&) const = default;
};

// UI thread: the take timing of event `serial` on `channel` (0-2 a voice, 3 the stick, 4 the
// bend) of the given onset (0 struck note, 1 tied note, 2 gate off, 3 struck chord, 4 changed
// chord, 5 stick, 6 bend), played on `voice` with `instrument`. While that pair has a heard
// table for the present image, the voice and stick events are placed where the table hears
// them (time_live_event); otherwise, and for bends, at the start of the frame the engine
// played them in, once the listener has heard that frame and the next step has begun. With
// `force` a played event is placed at once.
EventHeard event_heard_at(uint8_t channel, uint32_t serial, uint8_t onset, uint64_t voice, uint8_t instrument,
                          bool force);

}  // namespace lib
