// The metronome's click delays from the onset measurement: the cache key of a measured image,
// the cache of the last four measurements, the delay estimate of a song never measured, and the
// table of eight click delays (one for each set of voices) made from a measurement.
//
// Thread contract: the key, the estimate and the table are pure (any thread); the cache is the
// onset job's and the views' under its own lock; the click-delay table is atomics the metronome
// reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "sidcore/song/song.h"

namespace lib {

// Any thread: SipHash-1-3 with both keys 0 over the image's length (8 bytes, little-endian), its
// bytes, the chip model, beat_ticks, the first byte of time_sig and the end tick (4 bytes,
// little-endian).
uint64_t onset_cache_key(std::span<const uint8_t> image, uint8_t sid_model, uint8_t beat_ticks,
                         uint8_t time_sig, uint32_t end_tick);

// The last four measurements, newest first, found again by key.
template <class Table>
class OnsetCache {
 public:
  static constexpr std::size_t kEntries = 4;
  // Any thread: the measurement of a key, when it is among the last four.
  std::optional<Table> find(uint64_t key) {
    std::lock_guard lock(m_);
    for (const auto& [k, t] : entries_)
      if (k == key) return t;
    return std::nullopt;
  }
  // Any thread: a new measurement goes to the front; the fifth entry is dropped.
  void put(uint64_t key, Table table) {
    std::lock_guard lock(m_);
    entries_.emplace_front(key, std::move(table));
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  std::mutex m_;
  std::deque<std::pair<uint64_t, Table>> entries_;
};

// Any thread: the delay, in ms, a song's notes are estimated to sound after the beat when they
// were never measured: one frame (or one call of a multispeed frame) plus the output's start.
double onset_estimate_ms(const Params& p);

// Any thread: the click delays in whole microseconds for the voice sets 0 to 7 (bit 0 voice 1,
// bit 1 voice 2, bit 2 voice 3): each set's measured median, else the median of all three
// voices, else the estimate, plus the chip's output latency, held to 0 to 80 ms.
std::array<uint32_t, 8> click_delay_table(const std::array<std::optional<double>, 8>& medians,
                                          double estimate_ms, double latency_ms);

// The table the metronome reads, and whether it was measured for the current song.
inline std::array<std::atomic<uint32_t>, 8> CLICK_DELAY_TABLE{};
inline std::atomic<uint8_t> CLICK_DELAYS_MEASURED{0};
// Any thread: stores a table and marks it measured.
void store_click_delays(const std::array<uint32_t, 8>& table);

}  // namespace lib
