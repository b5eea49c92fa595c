// The frame records the audio callback publishes, and the two threads that turn them into what
// the views draw on chips of their own: the scope thread (per voice output, waveform tap and
// envelope rings) and the replay thread (the signal path's trace, 128 points a frame per voice).
//
// Thread contract: the callback pushes records on the fixed rings of frame_record.h without
// waiting; each thread is the one consumer of its ring and clocks its chips on its own; the
// views copy the published rings under their locks. No chip is shared between threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sidcore/engine/frame_record.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/publish/slot.h"

struct sid_chip;

namespace engine {

inline constexpr uint32_t SCOPE_RATE = 44'100;

inline std::atomic<uint64_t> REPLAY_GENERATION{0};
// FRAME_FEED.replay_frames.pushed() when the rings were last cleared; the replay thread skips to it.
inline std::atomic<std::size_t> REPLAY_CLEAR_MARK{0};

// The names the two threads carry (as the system shows them).
inline constexpr const char* SCOPE_THREAD = "scope";
inline constexpr const char* REPLAY_THREAD = "signal-replay";

// Any thread: makes the record of one frame (pre-writes first, then the frame's writes, at most
// 64) and publishes it as the callback does; never waits or allocates.
void publish_frame(std::span<const cpu6502::RegWrite> pre, std::span<const cpu6502::RegWrite> writes,
                   uint64_t base, const std::array<uint8_t, 25>& regs, uint8_t restart_mask) noexcept;

// Published by the scope thread: per voice, newest first dropped from the front.
using VoiceSamples = std::array<std::deque<int16_t>, 3>;

// What the scope thread publishes, and its chips' restart request (raised with the callback's
// chip rebuild). One owned struct; reset() empties the published rings. The replay thread's
// generation, clear mark and trace base stand apart: they move only with clear_frame_rings.
struct ScopeReadouts {
  ResetAtomic<uint8_t> chip_settled{0};
  Slot<VoiceSamples> scope_wave;      // 1,024 a voice
  Slot<VoiceSamples> scope_out;       // 1,024 a voice
  Slot<VoiceSamples> scope_out_long;  // 4,096 a voice
  Slot<std::array<std::deque<uint8_t>, 3>> envelope_history;  // 1,600 a voice, 8 a frame
  Slot<std::array<uint8_t, 3>> envelope_states;
  void reset() {
    chip_settled.reset();
    for (Slot<VoiceSamples>* s : {&scope_wave, &scope_out, &scope_out_long}) s->reset();
    envelope_history.reset();
    envelope_states.reset();
  }
};
inline ScopeReadouts SCOPE_READOUTS;

struct ReplaySample {
  uint32_t accumulator = 0;
  uint16_t pulse_width = 0;
  uint8_t envelope = 0;
  uint8_t control = 0;
  uint8_t envelope_state = 0;
  uint8_t sustain = 0;
  bool operator==(const ReplaySample&) const = default;
};
using ReplayFrame = std::array<std::array<ReplaySample, 128>, 3>;

inline constexpr std::size_t kTraceFrames = 3000;
inline Slot<std::deque<ReplayFrame>> REPLAY_TRACE;
inline std::atomic<uint64_t> REPLAY_TRACE_BASE{0};

// Thread bodies, started once (by start_engine_threads, supervisor.h) and never ending; each
// names its thread first (SCOPE_THREAD, REPLAY_THREAD). scope_step and replay_step do one turn
// and say whether there was a record (tests drive them on their own thread).
[[noreturn]] void scope_thread();
[[noreturn]] void replay_thread();

struct ScopeChips {
  ScopeChips();
  ~ScopeChips();
  ScopeChips(const ScopeChips&) = delete;
  ScopeChips& operator=(const ScopeChips&) = delete;
  std::array<sid_chip*, 3> chips{};
  std::vector<int16_t> out, wave;
  std::array<std::vector<int16_t>, 3> out_list, wave_list;
  std::array<std::vector<uint8_t>, 3> env_list;
  // Set when the chips were reset: the next record's whole register file is written first.
  bool from_reset = true;
};
// The scope thread (or a test's thread, the only one driving `s`): one turn.
bool scope_step(ScopeChips& s);

struct ReplayChip {
  ReplayChip();
  ~ReplayChip();
  ReplayChip(const ReplayChip&) = delete;
  ReplayChip& operator=(const ReplayChip&) = delete;
  sid_chip* chip = nullptr;
  std::array<uint8_t, 25> shadow{};
  std::array<int16_t, 4096> scratch{};
  uint64_t generation = 0, next = 0;  // next: frames replayed since the rings were cleared
  uint64_t drops = 0;                  // the ring's drops when it was last read
  bool contiguous = false;
};
enum class ReplayTurn : uint8_t { closed, idle, replayed };
// The replay thread (or a test's thread, the only one driving `r`): one turn.
ReplayTurn replay_step(ReplayChip& r);

// The thread that owns `sid` (the scope or replay thread): a fresh start, as both threads give
// their chips after a settings change.
void restart_view_chip(sid_chip* sid);

// Any thread but the audio thread: empties the replay queues and the trace and raises the
// generation.
void clear_frame_rings();

}  // namespace engine

namespace scope {
// Any thread, on a chip of its own: the song chip's 25 registers as one voice's scope hears
// them, the other voices' control registers stripped to SYNC/RING/TEST.
void write_voice_state(sid_chip* sid, const std::array<uint8_t, 25>& regs, uint8_t voice);
// Any thread, on a chip of its own: replays one frame's writes for one voice, 8 cycles apart, other voices' control registers
// stripped to SYNC/RING/TEST; gives the cycles clocked.
uint32_t render_voice_writes(sid_chip* sid, const std::array<uint8_t, 25>& regs,
                             const engine::FrameRecord& record, uint8_t voice,
                             std::vector<int16_t>& out, std::vector<int16_t>& wave);
}  // namespace scope

namespace lib {
// Any thread, on a chip of its own: the chip's state at 128 points of a recorded frame, the writes at their recorded cycles;
// `samples` (optional) receives every sample the chip produced.
engine::ReplayFrame replay_frame(const engine::FrameRecord& record, sid_chip* sid,
                                 std::array<uint8_t, 25>& shadow, std::span<int16_t> scratch,
                                 uint32_t chunk, std::vector<int16_t>* samples);
// Any thread but the audio thread (takes REPLAY_TRACE's lock): the first frame number of
// REPLAY_TRACE and how many frames it holds.
std::pair<uint64_t, uint64_t> replay_trace_span();
}  // namespace lib
