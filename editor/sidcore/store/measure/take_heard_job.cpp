/*
 * Keeps measured tables for (voice, instrument) pairs in a shared cache. A request checks its list
 * against the cache and the last finished list, and starts a detached worker only when something
 * is left to measure. The worker copies the published image and the song, hands each pair to
 * measure_pair, and goes round again if the image serial moved during its pass. The serials stored
 * with an entry decide whether lookup still returns it.
 */
#include "sidcore/store/measure/take_heard_job.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "sidcore/engine/control.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/publish/publish.h"
#include "sidcore/render/analysis/take_heard_measure.h"
#include "sidcore/render/analysis/take_heard_runs.h"
#include "sidcore/store/state.h"

namespace takeheard {
namespace {

// The digest of a player image's memory from the blob on, its data bytes.
uint64_t data_digest(const pack3::PlayerImage& image) { return digest(image.blob); }

PlayerSettings settings_of(const Song& song) {
  const Params& p = song.params;
  return {p.multispeed, p.multispeed_mode, p.buffered_writes != 0, p.buffer_form};
}

}  // namespace

std::optional<HeardTable> lookup(uint64_t voice, uint8_t instrument, bool current) {
  // An edit that yields a new image ends a match by image serial, while the song serial goes on
  // matching until another song is installed.
  const uint32_t serial = current ? lib::PUBLISHED.image_serial.load() : lib::SONG_SERIAL.load();
  return HEARD_CACHE.with([&](std::optional<std::vector<HeardEntry>>& cache) -> std::optional<HeardTable> {
    if (!cache) return std::nullopt;
    for (const HeardEntry& e : *cache)
      if (e.voice == voice && e.instrument == instrument && (current ? e.image_serial : e.song_serial) == serial)
        return e.table;
    return std::nullopt;
  });
}

void request(std::vector<HeardPair> pairs) {
  // Sorted and without repeats, equal sets compare equal to the finished list: {2,3}, {0,1}, {2,3}
  // becomes {0,1}, {2,3}.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  const uint32_t serial = lib::PUBLISHED.image_serial.load();
  bool needed = false;
  for (const HeardPair& p : pairs)
    if (!lookup(p.voice, p.instrument, true)) {
      needed = true;
      break;
    }
  if (needed) {
    HEARD_DONE.with([&](std::optional<HeardDone>& done) {
      // A pair that failed has no table, so without this check each further request would start a
      // worker for it again.
      if (done && done->image_serial == serial && done->pairs == pairs) needed = false;
    });
  }
  // Stored even when no worker is needed, since a running one reads the latest list at the start
  // of its next pass.
  HEARD_REQUEST.with([&](std::optional<std::vector<HeardPair>>& r) { r = pairs; });
  // The order matters: the flag is raised only when a worker is needed, as nothing but the worker
  // lowers it. The exchange lets one caller alone go on to start the thread.
  if (!needed || HEARD_JOB_RUNNING.exchange(true)) return;
  try {
    std::thread([] {
      pthread_setname_np(pthread_self(), "take heard");
      take_heard_job();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

void take_heard_job() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint32_t song_serial = lib::SONG_SERIAL.load();
    // Read before the image is copied, so a serial raised from here on makes stale() true and
    // sends the loop round again.
    const uint32_t serial = lib::PUBLISHED.image_serial.load();
    const std::vector<HeardPair> pairs =
        HEARD_REQUEST.with([](std::optional<std::vector<HeardPair>>& r) { return r.value_or(std::vector<HeardPair>{}); });
    // Copied under the slot's lock, so that the long measurement runs on the worker's own image
    // with the lock released.
    std::optional<pack3::PlayerImage> packed = lib::PUBLISHED.packed_image.with(
        [](std::optional<std::shared_ptr<const lib::BuiltImage>>& v) -> std::optional<pack3::PlayerImage> {
          const auto* image = v && *v ? engine::player_image(v->get()) : nullptr;
          if (!image) return std::nullopt;
          return *image;
        });
    std::optional<Song> song = lib::SONG.with([](std::optional<Song>& s) { return s; });
    // With no image or no song nothing is measured, but the list is still marked done below and
    // waits for a new serial or a different list.
    if (packed && song) {
      const std::function<bool()> stale = [serial] { return lib::PUBLISHED.image_serial.load() != serial; };
      for (const HeardPair& p : pairs) {
        if (stale()) break;
        (void)measure_pair(*packed, *song, p, serial, song_serial, stale);  // a failed pair stays without a table
      }
    }
    if (lib::PUBLISHED.image_serial.load() == serial) {
      // Stored before the flag is lowered, so a request that comes after finds the finished list
      // and does not repeat the work.
      HEARD_DONE.with([&](std::optional<HeardDone>& done) { done = HeardDone{pairs, serial}; });
      HEARD_JOB_RUNNING.store(false);
      return;
    }
  }
}

std::optional<std::string> measure_pair(const pack3::PlayerImage& packed, const Song& song, HeardPair pair,
                                        uint32_t image_serial, uint32_t song_serial,
                                        const std::function<bool()>& cancel) {
  if (pair.voice > 2) return std::nullopt;
  const auto& records = packed.packed.images.records;
  // The record's position in the packed image, which need not equal the instrument's number: with
  // records for instruments 2 and 5, instrument 5 has index 1. The live run takes this index, the
  // test songs the number.
  std::optional<uint8_t> index;
  for (std::size_t i = 0; i < records.size() && !index; ++i)
    if (records[i].instrument == pair.instrument) index = uint8_t(i);
  if (!index) return std::nullopt;

  const uint8_t note = probe_note(song, pair.voice, pair.instrument);
  const uint16_t stick = lib::CONTROL.stick_vibrato.load();
  auto build = [&](bool delays) -> morvane::Result<std::pair<TestSongs, std::array<pack3::PlayerImage, 2>>> {
    TestSongs t = test_songs(song, pair.voice, note, pair.instrument, stick, delays);
    auto a = build_image(t.a);
    if (!a) return morvane::fail(a.error());
    auto b = build_image(t.b);
    if (!b) return morvane::fail(b.error());
    return std::make_pair(std::move(t), std::array<pack3::PlayerImage, 2>{std::move(*a), std::move(*b)});
  };
  const bool delays = packed.packed.delay_room != 0;
  auto built = build(delays);
  // A second try without delays, for test songs that cannot be built with them; if it fails too,
  // its error is the one returned.
  if (!built && delays) built = build(false);
  if (!built) return built.error();
  auto& [tests, images] = *built;

  HeardEntry entry;
  entry.packed_digest = data_digest(packed);
  entry.voice = uint8_t(pair.voice);
  entry.instrument = pair.instrument;
  entry.chip_model = song.params.sid_model;
  // Part of the cache key, so the test images are built even for a known pair. It has to be taken
  // before images[0] is moved into the song measurement.
  entry.test_digest = digest(images[0].memory);
  entry.image_serial = image_serial;
  entry.song_serial = song_serial;
  // The same content under newer serials needs no new run: the entry takes the new serials and
  // keeps its table and its place in the list.
  const bool known = HEARD_CACHE.with([&](std::optional<std::vector<HeardEntry>>& cache) {
    if (!cache) return false;
    for (HeardEntry& e : *cache)
      if (e.same_content(entry)) {
        e.image_serial = image_serial;
        e.song_serial = song_serial;
        return true;
      }
    return false;
  });
  if (known) return std::nullopt;

  const engine::ImageRef live = std::make_shared<const pack3::PlayerImage>(packed);
  auto rows = measure_live(live, song.params.sid_model, pair.voice, *index, note, cancel);
  if (!rows) return rows.error();
  auto values = measure_song(std::make_shared<const pack3::PlayerImage>(std::move(images[0])),
                             std::make_shared<const pack3::PlayerImage>(std::move(images[1])),
                             song.params.sid_model, tests.events, tests.kinds, cancel);
  if (!values) return values.error();
  // Catches a cancel that came after the runs' own checks, before anything is stored.
  if (cancel && cancel()) return std::string("stopped");

  HeardTable measured;
  measured.live = *rows;
  measured.song = *values;
  entry.table = fill_table(measured, settings_of(song));
  HEARD_CACHE.with([&](std::optional<std::vector<HeardEntry>>& cache) {
    if (!cache) cache.emplace();
    // The lock was released during the measurement, so an equal entry is dropped first. The new
    // one then goes to the front, and a full cache of 8 grows to 9 and loses its last.
    std::erase_if(*cache, [&](const HeardEntry& e) { return e.same_content(entry); });
    cache->insert(cache->begin(), entry);
    if (cache->size() > kCacheEntries) cache->resize(kCacheEntries);
  });
  return std::nullopt;
}

}  // namespace takeheard
