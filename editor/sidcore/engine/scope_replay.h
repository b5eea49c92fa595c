// The frame records the audio callback publishes, and the two threads that turn them into what
// the views draw on chips of their own: the scope thread (per voice output, waveform tap and
// envelope rings) and the replay thread (the signal path's trace, 128 points a frame per voice).
//
// Thread contract: the callback only try-locks SCOPE_FRAMES and REPLAY_FRAMES (publish_frame);
// each thread takes one record at a time under the queue's lock and clocks its chips outside
// it; the views copy the rings under their locks. No chip is shared between threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/publish/slot.h"

struct sid_chip;

namespace engine {

// One played frame as the callback publishes it.
struct FrameRecord {
  std::array<uint16_t, 64> regval{};  // register in the low byte, value in the high byte
  std::array<uint16_t, 64> cycle{};   // cycle within the frame
  std::array<uint8_t, 25> regs{};     // the register file after the frame
  uint8_t count = 0;
  uint8_t restart_mask = 0;
  uint8_t pre_count = 0;
};

// A fixed ring of the newest N records: pushing never allocates.
template <std::size_t N>
struct RecordRing {
  std::array<FrameRecord, N> items{};
  std::size_t head = 0, len = 0;
  // Pushes at the back; gives how many records fell off the front (0 or 1).
  std::size_t push(const FrameRecord& r) {
    std::size_t dropped = 0;
    if (len == N) {
      head = (head + 1) % N;
      --len;
      dropped = 1;
    }
    items[(head + len) % N] = r;
    ++len;
    return dropped;
  }
  const FrameRecord& at(std::size_t i) const { return items[(head + i) % N]; }
  std::optional<FrameRecord> pop() {
    if (len == 0) return std::nullopt;
    FrameRecord r = items[head];
    head = (head + 1) % N;
    --len;
    return r;
  }
  void clear() { head = len = 0; }
};

inline constexpr std::size_t kScopeRecords = 16;
inline constexpr std::size_t kReplayRecords = 3000;
inline constexpr uint32_t SCOPE_RATE = 44'100;

inline std::atomic<uint8_t> SCOPE_FRAMES_ON{0};
inline std::atomic<uint8_t> SIGNAL_PATH_OPEN{0};
inline std::atomic<uint8_t> REPLAY_PAUSED{0};
inline std::atomic<uint8_t> CHIP_SETTLED{0};
inline std::atomic<uint64_t> REPLAY_DROPS{0};
inline std::atomic<uint64_t> REPLAY_GENERATION{0};
inline Slot<RecordRing<kScopeRecords>> SCOPE_FRAMES;
inline Slot<RecordRing<kReplayRecords>> REPLAY_FRAMES;

// Audio thread: publishes one frame (pre-writes first, then the frame's writes, at most 64) to
// the queues that are switched on; a busy queue misses the frame. Never waits or allocates.
void publish_frame(std::span<const cpu6502::RegWrite> pre, std::span<const cpu6502::RegWrite> writes,
                   uint64_t base, const std::array<uint8_t, 25>& regs, uint8_t restart_mask) noexcept;

// Published by the scope thread: per voice, newest first dropped from the front.
using VoiceSamples = std::array<std::deque<int16_t>, 3>;
inline Slot<VoiceSamples> SCOPE_WAVE;      // 1,024 a voice
inline Slot<VoiceSamples> SCOPE_OUT;       // 1,024 a voice
inline Slot<VoiceSamples> SCOPE_OUT_LONG;  // 4,096 a voice
inline Slot<std::array<std::deque<uint8_t>, 3>> ENVELOPE_HISTORY;  // 1,600 a voice, 8 a frame
inline Slot<std::array<uint8_t, 3>> ENVELOPE_STATES;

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

// Thread bodies, started once and never ending. scope_step and replay_step do one turn and say
// whether there was a record (tests drive them on their own thread).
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
};
bool scope_step(ScopeChips& s);

struct ReplayChip {
  ReplayChip();
  ~ReplayChip();
  ReplayChip(const ReplayChip&) = delete;
  ReplayChip& operator=(const ReplayChip&) = delete;
  sid_chip* chip = nullptr;
  std::array<uint8_t, 25> shadow{};
  std::array<int16_t, 4096> scratch{};
  uint64_t generation = 0, next = 0;
  bool contiguous = false;
};
enum class ReplayTurn : uint8_t { closed, idle, replayed };
ReplayTurn replay_step(ReplayChip& r);

// Gives a chip a fresh start as both threads do after a settings change.
void restart_view_chip(sid_chip* sid);

// Any thread but the audio thread: empties the replay queues and the trace and raises the
// generation.
void clear_frame_rings();

}  // namespace engine

namespace scope {
// Replays one frame's writes for one voice, 8 cycles apart, other voices' control registers
// stripped to SYNC/RING/TEST; gives the cycles clocked.
uint32_t render_voice_writes(sid_chip* sid, const std::array<uint8_t, 25>& regs,
                             const engine::FrameRecord& record, uint8_t voice,
                             std::vector<int16_t>& out, std::vector<int16_t>& wave);
}  // namespace scope

namespace lib {
// The chip's state at 128 points of a recorded frame, the writes at their recorded cycles;
// `samples` (optional) receives every sample the chip produced.
engine::ReplayFrame replay_frame(const engine::FrameRecord& record, sid_chip* sid,
                                 std::array<uint8_t, 25>& shadow, std::span<int16_t> scratch,
                                 uint32_t chunk, std::vector<int16_t>* samples);
// The first frame number of REPLAY_TRACE and how many frames it holds.
std::pair<uint64_t, uint64_t> replay_trace_span();
}  // namespace lib
