// One played frame as the audio callback hands it to the scope and replay threads: the frame's
// SID writes at their cycles (the writes made outside the play routine first), the register file
// after it and how jagged its output was; and the fixed rings that carry the records.
//
// Thread contract: each ring has one producer, the audio callback, which never waits and never
// allocates (a full ring drops the new record and counts it), and one consumer thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/publish/slot.h"

namespace engine {

struct FrameRecord {
  static constexpr std::size_t kEntries = 64;
  std::array<uint16_t, kEntries> regval{};  // register in the low byte, value in the high byte
  std::array<uint16_t, kEntries> cycle{};   // cycle within the frame, saturating at 65,535
  std::array<uint8_t, 25> regs{};           // $D400-$D418 after the frame
  uint8_t count = 0;                        // entries used
  uint8_t restart_mask = 0;                 // voices whose notes the callback started
  uint8_t pre_count = 0;                    // entries that are writes made outside the play routine
  uint8_t left_out = 0;                     // writes that did not fit, saturating at 255
  uint16_t largest_step = 0;                // the largest step between two output samples
  uint16_t half_steps = 0;                  // steps reaching half of it, saturating at 65,535

  uint8_t reg(std::size_t i) const noexcept { return static_cast<uint8_t>(regval[i] & 0xFF); }
  uint8_t value(std::size_t i) const noexcept { return static_cast<uint8_t>(regval[i] >> 8); }
};

// Fixed single-producer single-consumer ring of frame records.
template <std::size_t N>
class FrameRing {
 public:
  static constexpr std::size_t kCapacity = N;
  // Audio thread: appends a copy; false (and one more drop counted) when the ring is full.
  bool push(const FrameRecord& r) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= N) {
      drops_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    cells_[head % N] = r;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Consumer thread: the oldest record, or false when empty.
  bool pop(FrameRecord& out) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = cells_[tail % N];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Consumer thread: drops every queued record.
  void clear() noexcept { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }
  // Consumer thread, the producer idle: drops every queued record and forgets the drops; the
  // push count (the marks of pushed()) goes on.
  void reset() noexcept {
    clear();
    drops_.store(0, std::memory_order_relaxed);
  }
  // Any thread: how many records were ever pushed (a mark for skip_to).
  std::size_t pushed() const noexcept { return head_.load(std::memory_order_acquire); }
  // Consumer thread: drops the records pushed before `mark` (taken with pushed() on any thread).
  void skip_to(std::size_t mark) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (mark > tail) tail_.store(mark < head ? mark : head, std::memory_order_release);
  }
  // Any thread.
  std::size_t size() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }
  uint64_t drops() const noexcept { return drops_.load(std::memory_order_relaxed); }

 private:
  std::array<FrameRecord, N> cells_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::atomic<uint64_t> drops_{0};
};

// The callback's frame records and who wants them: the scopes (FRAME_FEED.scope_frames_on) and the signal
// path window (FRAME_FEED.signal_path_open, unless FRAME_FEED.replay_paused), written by the views (any thread), read
// by the callback. One owned struct; reset() (the rings' consumers idle) closes both feeds and
// empties both rings, their drop counts too. FRAME_FEED.replay_thread_on is the replay thread's own and stays as it is.
struct FrameFeed {
  ResetAtomic<uint8_t> scope_frames_on{0};
  ResetAtomic<uint8_t> signal_path_open{0};
  ResetAtomic<uint8_t> replay_paused{0};
  // Set once the replay thread runs: from then on it alone takes FRAME_FEED.replay_frames' records
  // (keeping each in the signal path's history as well); before, the history's readers take them.
  ResetAtomic<uint8_t> replay_thread_on{0};
  // The scope thread keeps the newest 16 of what it pops; the replay thread up to 3,000 frames.
  FrameRing<32> scope_frames;
  FrameRing<4096> replay_frames;
  // Rung (a count raised, then a wake that never blocks) after each record handed to its ring:
  // the ring's consumer thread waits on it while it has nothing to do (wait_for_records).
  // reset() leaves them, since a consumer may be waiting on one.
  std::atomic<uint32_t> scope_bell{0};
  std::atomic<uint32_t> replay_bell{0};
  void reset() noexcept {
    for (auto* a : {&scope_frames_on, &signal_path_open, &replay_paused}) a->reset();
    scope_frames.reset();
    replay_frames.reset();
  }
};
inline constinit FrameFeed FRAME_FEED;

// Audio thread: the record of one frame: `pre` first, then `writes`, cycles relative to `base`
// (0 below it); the output samples the frame made give its step figures.
void make_frame_record(std::span<const cpu6502::RegWrite> pre,
                       std::span<const cpu6502::RegWrite> writes, uint64_t base,
                       const std::array<uint8_t, 25>& regs, uint8_t restart_mask,
                       std::span<const int16_t> samples, uint16_t& last_sample,
                       FrameRecord& out) noexcept;

// Audio thread: hands a finished frame's record to whichever readers are on and rings their
// bells; never waits, locks or allocates.
void publish_frame_record(const FrameRecord& record) noexcept;

// The consumer thread of a ring: waits until `bell` moves from `seen` (taken before the ring
// was found empty, so a record pushed in between is not missed). Any thread may ring a bell
// with ring_bell.
void wait_for_records(const std::atomic<uint32_t>& bell, uint32_t seen) noexcept;
void ring_bell(std::atomic<uint32_t>& bell) noexcept;

}  // namespace engine
