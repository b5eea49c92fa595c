// The metronome's click delays from the onset measurement: the cache key of a measured image,
// the cache of the last four measurements, the delay estimate of a song never measured, and the
// table of eight click delays (one for each set of voices) made from a measurement.
//
// Thread contract: the key, the estimate and the table are pure (any thread); the cache is the
// onset job's and the views' under its own lock; the click-delay table is atomics the metronome
// reads.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "sidcore/publish/publish.h"
#include "sidcore/render/analysis/onset_run.h"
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
  // Any thread: forgets every measurement (tests).
  void clear() {
    std::lock_guard lock(m_);
    entries_.clear();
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

// UI thread: the metronome's delay (engine::METRO.click_delay_us) for the voices heard now: the
// measured table's entry for them, else the estimate plus the chip's output delay.
void update_click_delay();

// ---- The onset job -------------------------------------------------------------------------

// One measurement: per voice set the median delay of the notes after the beat, in ms.
using OnsetTable = onsets::OnsetTable;
// Any thread: the median over beats of the onset records of the voices in a mask.
using onsets::beat_delay_median;
struct OnsetRequest {
  std::shared_ptr<const BuiltImage> image;
  Params params;
  uint32_t end_tick = 0;
};
// The measurement the job runs (it may take long; `cancelled` turns true as soon as a newer
// image or song comes, or the packer refuses the song); none when it fails. Installed by the program's start-up; without one
// the job measures nothing.
using OnsetMeasure =
    std::function<std::optional<OnsetTable>(const OnsetRequest&, const std::function<bool()>& cancelled)>;
void set_onset_measure(OnsetMeasure measure);
// The program's measurement: the onset run on the published image with the song's chip model,
// beat, time signature and length. A refused run (a player that cannot be built, a newer image)
// measures nothing.
OnsetMeasure real_onset_measure();
// UI thread, at start-up after the first song is installed: installs the program's measurement
// and asks for that song's onsets (request_onsets); the views ask again after each change.
void install_onset_measure();

inline OnsetCache<OnsetTable> ONSET_CACHE;
inline std::atomic<uint8_t> ONSETS_RUNNING{0};
// The (rate, image serial) the last pass analysed; ONSETS_ANALYSED_SET is 0 before any.
inline std::atomic<uint64_t> ONSETS_ANALYSED{0};
inline std::atomic<uint8_t> ONSETS_ANALYSED_SET{0};

// UI thread: starts the onset job on a detached thread named "onsets" unless the published image and output
// rate were analysed already or a job runs; then update_click_delay.
void request_onsets();
// UI thread: starts the onset job as request_onsets does, then recomputes the output latency
// estimate (update_latency) instead of the click delay.
void refresh_latency();
// The job's thread: measures the newest image until no newer image or song came meanwhile,
// waiting `wait` before each pass so a burst of edits costs one measurement. While the packer
// refuses the song it measures nothing: the image left published is an earlier song's.
void onsets_job(std::chrono::milliseconds wait = std::chrono::milliseconds(200));

}  // namespace lib
