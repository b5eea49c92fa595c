// What the engine publishes for the views, and the readers the views call every frame: the
// notes and registers of the last frame, the lanes' positions, the player's load, the timeline
// that turns a moment into the tick heard then, and the recorded frames of the signal path.
// None of the readers waits on the callback: each is an atomic load or a short copy under a
// ring's lock, which the callback only ever try-locks.
//
// Thread contract: the `record_*` and `push_*` writers run on the audio thread (noexcept, no
// allocation: every ring is fixed storage); every reader runs on the UI thread (the heard
// position also on the thread that builds a take).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sidcore/engine/frame_record.h"
#include "sidcore/engine/playback_readouts.h"
#include "sidcore/publish/slot.h"

namespace lib {

using Instant = std::chrono::steady_clock::time_point;

// The frame length and chip clock are the live player's: engine::kFrameCycles, engine::kClockHz.

// ---- The last frame, written by the callback -----------------------------------------------

// The notes, per-voice lanes and noise registers are the callback's own slots
// (engine::PLAYBACK_READOUTS.voice_notes, PLAYBACK_READOUTS.voice_now, PLAYBACK_READOUTS.lane_positions, PLAYBACK_READOUTS.lane_states, PLAYBACK_READOUTS.noise_stuck in
// playback_readouts.h); the readers below unpack them.
// TIMELINE_READOUTS.image_glide_flag (below, with the timeline): each published image's
// Packed::glide_moves_first_frame().

// Any thread (UI): voice 1 | voice 2 << 8 | voice 3 << 16.
uint32_t voice_notes() noexcept;
// UI thread: $D400-$D418 after the last frame played.
std::array<uint8_t, 25> sid_registers_now() noexcept;
// UI thread: engine::PLAYBACK_READOUTS.voice_now as 21 bytes: the three instruments (255 none), then for each of
// the six lanes the three voices' values (a reading may mix two frames).
std::array<uint8_t, 21> voice_now() noexcept;
// UI thread: a lane's positions per voice, none where 0xFFFF; a lane above 5 gives none.
std::array<std::optional<uint16_t>, 3> lane_positions(uint8_t lane) noexcept;
// UI thread: a lane's codes per voice (3 reads as 0), voice 1 | voice 2 << 8 | voice 3 << 16.
uint32_t lane_states(uint8_t lane) noexcept;
bool image_glide_flag() noexcept;
// UI thread: engine::PLAYBACK_READOUTS.noise_stuck, bit v set when voice v's noise register reads all zeros.
uint8_t noise_locked_voices() noexcept;
// UI thread: where each voice's player stands in the program of each lane slot (pitch,
// waveform, pulse, filter, vibrato, arpeggio), byte slot x 3 + voice: the raw table pointer the
// callback publishes in engine::PLAYBACK_READOUTS.lane_pointers after every frame, 0 none. Pitch and waveform
// share one program, so their triples are equal.
std::array<uint8_t, 18> live_voice_bytes() noexcept;
// UI thread: a lane slot's two live records, the first in bits 0-23 and the second in bits
// 24-47, each value + 65536 x byte: per voice in order, the first two voices on which the slot's
// lane sounds now (taken or held over) with a lane position, each as (that position: the lane
// program's number, its row); a missing record is (0xFFFF, 255). Only the pulse, filter and
// vibrato slots carry positions, so the others give two missing records. A slot above 5 ends
// the program.
uint64_t lane_live_records(uint8_t slot) noexcept;

// UI thread (takes the history's lock): for each voice, how long in seconds its envelope has
// held its newest value in SCOPE_READOUTS.envelope_history (400.99658 readings a second); 0 without readings.
std::array<float, 3> envelope_hold_times();

// ---- Player load ---------------------------------------------------------------------------

// The player's load is the callback's raster statistics (engine::RASTER_* in
// playback_readouts.h, written by engine::raster_update once a played frame and reset by
// PLAYBACK_READOUTS.raster_reset, PLAYBACK_READOUTS.raster_peak_reset and PLAYBACK_READOUTS.cpu_stats_reset); the readers below read them.

struct PlayerLoad {
  float now = 0, min = 0, mean = 0, max = 0;
};
// UI thread: none before the first measured frame; cycles, or raster lines (63 cycles each).
std::optional<PlayerLoad> player_load() noexcept;
std::optional<PlayerLoad> player_load_lines() noexcept;
// UI thread: the last min(n, count, 511) frames' cycles, oldest first.
std::vector<uint32_t> player_load_history(std::size_t n);
uint32_t player_peak() noexcept;

// ---- The timeline ------------------------------------------------------------------------------

struct Mark {
  uint64_t sample = 0;
  uint32_t tick = 0;
};

// A ring of the newest 128 marks, with a count of all ever pushed.
struct MarkRing {
  static constexpr std::size_t kSize = 128;
  std::array<Mark, kSize> at{};
  uint64_t count = 0;
  void push(Mark m) noexcept { at[count++ % kSize] = m; }
  std::size_t held() const noexcept { return count < kSize ? std::size_t(count) : kSize; }
  // k = 0 the newest.
  const Mark& newest(std::size_t k) const noexcept { return at[(count - 1 - k) % kSize]; }
};

// The callback's record of what it played where: the audible clock (the output sample heard at
// an instant), the tick-change marks, the per-frame playhead marks and the run marks.
struct Timeline {
  std::optional<Instant> anchor;  // the instant of the last report
  uint64_t base = 0;              // the output sample at the anchor
  uint64_t lo = 0, hi = 0;        // the bounds a heard sample lies within
  double rate = 48'000;           // output samples a second
  bool latency_known = false;
  double latency = 0;  // output samples between playing and hearing, when known
  uint32_t start_tick = 0;
  uint64_t buffer_end = 0;  // the output sample after the last buffer
  double pair_position = 0;     // output peak pairs published, plus the fraction collected
  double samples_per_pair = 1;  // output samples a peak pair spans
  MarkRing ticks;           // (sample where a tick began, tick)
  MarkRing frames;          // (sample where a frame began, TRANSPORT_SHARED.play_pos of that frame)
  MarkRing runs;            // (sample, tick) as ticks start, kept over restarts: how far the output played
  uint32_t restart = 0;     // the serial of the restart (seek, rewind, new player) the marks follow
};

// The newest restart of the timeline's marks the callback made: its serial (counting from 1)
// and the tick the song was placed at. It is announced before the callback lets go of the seek
// or rewind that caused it, and the marks catch up only when the callback next gets the
// timeline's lock: till then the marks are an earlier run's and the restart's tick is the
// position.
struct TimelineRestart {
  uint32_t serial = 0;
  uint32_t tick = 0;
};

// Any thread: the restart the callback announced last (serial 0: none yet).
TimelineRestart timeline_restart() noexcept;
// Any thread: the tick of the restart whose marks have not reached `t` yet (none: t's marks
// are current). No timeline counts as marks of no restart.
std::optional<uint32_t> restart_awaited(const std::optional<Timeline>& t) noexcept;
// Any thread, on a copy of the timeline: an earlier run's marks dropped, the restart's tick
// the start, as the callback will leave them (the runs keep their jump).
void drop_stale_marks(Timeline& t) noexcept;

// Any thread: the output sample heard at `at`, clamped into [lo, hi]; none before a report.
// With `signed_time` an instant before the anchor counts back from it, else it counts as the
// anchor.
std::optional<double> timeline_sample(const Timeline& t, Instant at, bool signed_time = true);

// The length in frames of tick n in the published image, when known (set by the store).
using TickFramesAt = std::optional<double> (*)(uint32_t tick);

struct Heard {
  uint8_t frame = 0;  // the frame within the tick
  double tick = 0;    // the tick with its fraction
  bool operator==(const Heard&) const = default;
};
// Any thread: where the song was, as heard, at output sample `sample` (delay already taken off).
Heard heard_tick_at(const Timeline& t, double sample, TickFramesAt tick_frames) noexcept;
Heard heard_tick_by_frames_at(const Timeline& t, double sample) noexcept;
// UI thread: the same for a moment, from TIMELINE_READOUTS.timeline (the click delay taken off); without an anchor
// (0, TRANSPORT_SHARED.play_pos + CALLBACK_READOUTS.tick_fraction - 1). A seek the callback has
// not taken yet gives its step, a rewind step 0, as the playhead does.
Heard heard_tick(Instant moment);
Heard heard_tick_by_frames(Instant moment);
// Any thread: the step of a seek the callback has not taken yet, 0 for a rewind it has not
// taken yet; none when neither waits (the marks and the play position are then the run's own).
std::optional<uint32_t> tick_asked_for() noexcept;
// UI thread: the output sample heard at an instant (the audible clock's estimate).
std::optional<double> frames_heard_at(Instant at);
// UI thread: the output sample whose song position is heard at an instant: the audible
// clock's estimate less the click delay, as heard_tick places it.
std::optional<double> heard_sample_at(Instant at);

// ---- The output wave ------------------------------------------------------------------------

struct OutputWave {
  std::vector<int16_t> values;  // the held peak pairs oldest first, min then max of each
  uint64_t total = 0;           // pairs ever published (engine::CALLBACK_READOUTS.peak_pairs_total)
  double position = 0;          // the pair heard at `now`, fraction included; total without a timeline
};
// UI thread: engine::CALLBACK_READOUTS.output_peaks and the position heard now, from TIMELINE_READOUTS.timeline's pair position
// (each lock taken in turn, never both).
OutputWave output_wave(Instant now);

// ---- Heard live events ----------------------------------------------------------------------

// Per input channel (0-2 the voices, 3 the vibrato stick, 4 the bend; above 4 counts as 4) the
// newest 32 events the callback handled. A record is two words, each carrying the event's
// 24-bit serial in its top bits: a record being overwritten shows two different serials. The
// first word holds the output sample (40 bits) where the event's frame started, the second the
// cycle within the frame (16 bits) and a flags byte (bits 16-23; bit 7: not played).
struct HeardChannel {
  std::array<std::array<std::atomic<uint64_t>, 2>, 32> at{};
  std::atomic<uint32_t> count{0};
  // Any thread, the callback not running: nothing logged.
  void reset() noexcept {
    for (auto& record : at) reset_all(record);
    count = 0;
  }
};

// ---- Played frames -------------------------------------------------------------------------

// The newest 128 frames the song played (frames while the song holds, for a count-in or while
// stopped, are not among them), written by the callback without a lock: each entry is stamped
// with its frame's number while complete and with kWriting while being written, so a reader
// that sees the same stamp before and after its reads has a whole entry. A frame's clock is the
// output sample at which it begins, the clock the heard log's events and the timeline's marks
// use. `begins` marks the first frame of a run of consecutively played steps: of a start, a
// seek or a restart of the player, or of a jump (a step that neither repeats nor follows the
// one before, as at a loop); `step` is then the step the run begins with, else the frame's
// last step.
struct PlayedFrame {
  uint64_t number = 0;  // frames played since the engine began, counting from 0
  uint64_t clock = 0;   // output sample where the frame begins
  uint32_t step = 0;
  bool begins = false;
  uint32_t restart = 0;  // the timeline restart (TimelineRestart's serial) the frame follows
  bool operator==(const PlayedFrame&) const = default;
};

struct PlayedFrames {
  static constexpr std::size_t kSize = 128;
  static constexpr uint64_t kWriting = ~uint64_t{0};
  struct Entry {
    std::atomic<uint64_t> stamp{kWriting};
    std::atomic<uint64_t> clock{0};
    std::atomic<uint64_t> info{0};  // step | begins << 32 | restart (low 31 bits) << 33
  };
  std::array<Entry, kSize> at{};
  std::atomic<uint64_t> count{0};  // frames ever pushed
  // Audio thread only.
  void push(uint64_t clock, uint32_t step, bool begins, uint32_t restart) noexcept;
  // Any thread: the held frames, oldest first (a frame overwritten while read is left out).
  std::vector<PlayedFrame> held() const;
  // The audio thread (a new stream), or any thread while the callback is not running: nothing
  // played.
  void reset() noexcept {
    count = 0;
    for (Entry& e : at) e.stamp = kWriting;
  }
};

// What the callback writes for the views' clock and latency readings: the wall-clock timeline,
// the heard log, and the image's glide flag and tick lengths. One owned struct; reset() (UI
// thread, the callback not running) back to nothing played.
struct TimelineReadouts {
  ResetAtomic<uint8_t> image_glide_flag{0};
  Slot<Timeline> timeline;
  // The newest restart (TimelineRestart's serial in the high half, its tick in the low).
  ResetAtomic<uint64_t> restart{0};
  ResetAtomic<TickFramesAt> tick_frames_at{nullptr};
  std::array<HeardChannel, 5> heard_log;
  PlayedFrames played_frames;
  void reset() {
    image_glide_flag.reset();
    timeline.reset();
    restart.reset();
    tick_frames_at.reset();
    for (HeardChannel& c : heard_log) c.reset();
    played_frames.reset();
  }
};
inline TimelineReadouts TIMELINE_READOUTS;

// Audio thread: a new restart of the marks at `tick` announced; gives its serial.
uint32_t announce_timeline_restart(uint32_t tick) noexcept;

// Audio thread: logs an event the callback handled (the second word first, the count last).
void log_heard_event(uint8_t channel, uint32_t serial, uint64_t sample, uint16_t cycle,
                     uint8_t flags) noexcept;

struct HeardEvent {
  bool found = false;
  uint64_t sample = 0;
  uint16_t cycle = 0;
  uint8_t flags = 0;
  bool operator==(const HeardEvent&) const = default;
};
// Any thread: the oldest logged event at or after `serial` (24-bit wrap-around); found only
// when the search met an older event or nothing was overwritten.
HeardEvent heard_event(uint8_t channel, uint32_t serial) noexcept;

// A place in the played frames: the frame's clock and number, and its step.
struct PlayJump {
  uint64_t clock = 0;
  uint64_t number = 0;
  uint32_t step = 0;
  bool operator==(const PlayJump&) const = default;
};

// Any thread: the output clock whose song position is heard at `at` (the timeline's estimate
// less the click delay, clamped to its known range); none before the callback's first report.
std::optional<double> audio_clock_at(Instant at);
// Any thread: the clock of the newest played frame; none before one, and while the newest
// frames are a run the engine is leaving (a seek or rewind asked for or announced and not yet
// played).
std::optional<double> audio_clock_played();
// Any thread: the frame and step where the newest run of consecutively played steps began
// (the oldest held frame when the whole history is one run); none when audio_clock_played is.
std::optional<PlayJump> last_play_jump();
// Any thread: the first jump (start, seek or loop) among the held frames whose clock is at or
// after `clock`; none when there is none.
std::optional<PlayJump> play_jump_after(double clock);

// ---- Recorded frames (the signal path) ------------------------------------------------------

// The callback hands each played frame's engine::FrameRecord to engine::FRAME_FEED.replay_frames
// (frame_record.h) while engine::FRAME_FEED.signal_path_open is set and engine::FRAME_FEED.replay_paused is not.
// The reading side drains that ring into the history below, numbering the frames from the
// last clear; the readers drain before they read. Only one thread drains (under the history's
// lock): the views' thread, or the replay thread once it runs.
struct FrameHistory {
  static constexpr std::size_t kSize = 3000;  // the newest frames held
  std::array<engine::FrameRecord, kSize> at{};
  uint64_t dropped = 0;  // the number of the oldest held frame
  std::size_t held = 0;
  void push(const engine::FrameRecord& r) noexcept;
  const engine::FrameRecord* find(uint64_t frame) const noexcept;
};
// Allocated once, at the first drain or clear: its storage is large.
inline Slot<FrameHistory> REPLAY_HISTORY;
inline std::atomic<uint32_t> SIGNAL_GENERATION{0};

// The reading thread: moves the frames the callback recorded into REPLAY_HISTORY (nothing
// once the replay thread runs: it keeps them itself).
void drain_replay_frames();
// Replay thread: takes the oldest recorded frame and keeps it in REPLAY_HISTORY too; false
// when none waits. Under the history's lock, so no reader takes records at the same time.
bool take_replay_frame(engine::FrameRecord& out) noexcept;
// Replay thread: drops the records recorded before `mark` (FRAME_FEED.replay_frames.pushed() of a clear).
void skip_replay_frames(std::size_t mark) noexcept;
// UI thread: empties the recorded frames and numbers them from 0 again.
void clear_signal_rings();
// UI thread: the hold switch (engine::FRAME_FEED.replay_paused: no frame is recorded while held);
// releasing it starts the recording afresh.
void set_signal_hold(bool on);
// UI thread: the register file after frame `frame`, when still held.
std::optional<std::array<uint8_t, 25>> frame_registers(uint64_t frame);
// UI thread: the writes of `count` frames from `first`, each cycle (from frame `first`'s start)
// in the low 32 bits and register + 256 x value in the high; empty when `first` was dropped.
std::vector<uint64_t> frame_writes(uint64_t first, uint64_t count);

}  // namespace lib
