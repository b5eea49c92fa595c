/*
 * Packs one frame's register writes and sample statistics into a fixed-size record and hands it to
 * up to two feeds. make_frame_record fills the record, and publish_frame_record pushes it to each
 * feed that is switched on, then rings that feed's bell. A reader sleeps in wait_for_records until
 * the bell's count changes.
 */
#include "sidcore/engine/frame_record.h"

#include <algorithm>

namespace engine {

void make_frame_record(std::span<const cpu6502::RegWrite> pre,
                       std::span<const cpu6502::RegWrite> writes, uint64_t base,
                       const std::array<uint8_t, 25>& regs, uint8_t restart_mask,
                       std::span<const int16_t> samples, uint16_t& last_sample,
                       FrameRecord& out) noexcept {
  out.regs = regs;
  out.restart_mask = restart_mask;
  out.count = 0;
  out.pre_count = static_cast<uint8_t>(std::min<std::size_t>(pre.size(), FrameRecord::kEntries));
  std::size_t left_out = 0;
  // Once the record is full, further writes are only counted. pre is added first, so its entries
  // are the first pre_count ones and the last to be dropped.
  auto add = [&](const cpu6502::RegWrite& w) {
    if (out.count == FrameRecord::kEntries) {
      ++left_out;
      return;
    }
    // Register in the low byte, value in the high: register 0x18 with value 0x0F gives 0x0F18.
    out.regval[out.count] = static_cast<uint16_t>(w.reg | (uint16_t{w.value} << 8));
    // Writes before base become cycle 0, which also avoids unsigned underflow; late ones stop at
    // 65,535.
    out.cycle[out.count] =
        static_cast<uint16_t>(w.cycle < base ? 0 : std::min<uint64_t>(w.cycle - base, 65'535));
    ++out.count;
  };
  for (const auto& w : pre) add(w);
  for (const auto& w : writes) add(w);
  out.left_out = static_cast<uint8_t>(std::min<std::size_t>(left_out, 255));
  // Steps between successive samples as 16-bit patterns, counted on from the previous frame.
  auto step = [](uint16_t a, uint16_t b) { return static_cast<uint16_t>(a > b ? a - b : b - a); };
  uint16_t largest = 0, prev = last_sample;
  for (int16_t s : samples) {
    const auto u = static_cast<uint16_t>(s);
    largest = std::max(largest, step(u, prev));
    prev = u;
  }
  uint32_t half = 0;
  if (largest != 0) {
    // The threshold needs the final largest step, hence a second pass from the same starting
    // sample. From 0, samples 100, 150, 160 step by 100, 50 and 10, so two reach half.
    prev = last_sample;
    for (int16_t s : samples) {
      const auto u = static_cast<uint16_t>(s);
      if (step(u, prev) >= largest / 2 && half < 65'535) ++half;
      prev = u;
    }
  }
  last_sample = prev;
  out.largest_step = largest;
  out.half_steps = static_cast<uint16_t>(half);
}

void ring_bell(std::atomic<uint32_t>& bell) noexcept {
  // notify_one on a 32-bit atomic is a futex wake, made only while a thread waits: no lock.
  bell.fetch_add(1, std::memory_order_release);
  bell.notify_one();
}

// seen must be read before checking for records: a ring after that read makes the wait return at
// once.
void wait_for_records(const std::atomic<uint32_t>& bell, uint32_t seen) noexcept {
  bell.wait(seen, std::memory_order_acquire);
}

void publish_frame_record(const FrameRecord& record) noexcept {
  if (FRAME_FEED.scope_frames_on.load(std::memory_order_relaxed)) {
    // Push before ringing, so a woken reader finds the record.
    FRAME_FEED.scope_frames.push(record);
    ring_bell(FRAME_FEED.scope_bell);
  }
  if (FRAME_FEED.signal_path_open.load(std::memory_order_relaxed) && !FRAME_FEED.replay_paused.load(std::memory_order_relaxed)) {
    FRAME_FEED.replay_frames.push(record);
    ring_bell(FRAME_FEED.replay_bell);
  }
}

}  // namespace engine
