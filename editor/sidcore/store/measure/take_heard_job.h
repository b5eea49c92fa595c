// The heard tables of a take, measured on a worker: the UI thread asks each frame for the
// (voice, instrument) pairs live play can reach; one worker measures the pairs without a table
// for the present image and keeps the results in a cache of eight, newest first, which the
// take timing looks up.
//
// Thread contract: `request` and `lookup` on the UI thread (lookup also on any other);
// `take_heard_job` and `measure_pair` on the worker. Each lock is taken alone, never during a
// measurement; the image serial is the only link to the song edits.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/pack3/image/image.h"
#include "sidcore/publish/slot.h"
#include "sidcore/render/analysis/take_heard.h"
#include "sidcore/song/song.h"

namespace lib {
// Raised by one each time a song is installed (New, Load and the engine's start).
inline std::atomic<uint32_t> SONG_SERIAL{0};
}  // namespace lib

namespace takeheard {

struct HeardPair {
  uint64_t voice = 0;  // 0 to 2
  uint8_t instrument = 0;
  auto operator<=>(const HeardPair&) const = default;
};

struct HeardEntry {
  uint64_t packed_digest = 0;  // the packed song's data bytes
  uint8_t voice = 0;
  uint8_t instrument = 0;
  uint8_t chip_model = 0;
  uint64_t test_digest = 0;  // the first test image's bytes
  HeardTable table;
  uint32_t image_serial = 0;  // the serials it was last confirmed at
  uint32_t song_serial = 0;
  bool same_content(const HeardEntry& o) const {
    return packed_digest == o.packed_digest && voice == o.voice && instrument == o.instrument &&
           chip_model == o.chip_model && test_digest == o.test_digest;
  }
};

struct HeardDone {
  std::vector<HeardPair> pairs;
  uint32_t image_serial = 0;
};

inline constexpr std::size_t kCacheEntries = 8;

inline Slot<std::vector<HeardPair>> HEARD_REQUEST;
inline Slot<HeardDone> HEARD_DONE;
inline Slot<std::vector<HeardEntry>> HEARD_CACHE;  // newest first
inline std::atomic<bool> HEARD_JOB_RUNNING{false};

// UI thread, every frame while a voice is armed: makes the list the latest request and starts
// the worker (a detached thread named "take heard") when a pair lacks a table for the present
// image and no worker runs. Never waits for a measurement.
void request(std::vector<HeardPair> pairs);

// Any thread: the newest table of the pair confirmed at the present PUBLISHED.image_serial (`current`)
// or at the present SONG_SERIAL (a table of the same song measured on an earlier image).
std::optional<HeardTable> lookup(uint64_t voice, uint8_t instrument, bool current);

// The worker's body: passes after a 200 ms settle until one ends with the image unchanged.
void take_heard_job();

// Worker thread: measures one pair on copies of the packed song and the song and stores its
// entry (or re-confirms an entry of the same content). Nothing when the packed song does not
// hold the instrument; an error text when a test image cannot be built, a run fails, or the
// cancel check fires ("stopped").
std::optional<std::string> measure_pair(const pack3::PlayerImage& packed, const Song& song, HeardPair pair,
                                        uint32_t image_serial, uint32_t song_serial,
                                        const std::function<bool()>& cancel);

}  // namespace takeheard
