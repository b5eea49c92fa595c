/*
 * Turns onset measurements of the published image into the delay the metronome waits before a
 * click. A request from the UI starts at most one detached job, which pairs the image with the
 * open song, looks its table up in ONSET_CACHE or measures it, and stores eight delays as atomics.
 * update_click_delay then picks one of them by voice set, or falls back to an estimate until a
 * first table is stored. The image serial and song generation tie a result to its song: when
 * either moves during a pass, the job runs another.
 */
#include "sidcore/store/onset_delays.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/base/siphash.h"
#include "sidcore/engine/metro.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/render/analysis/latency.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/measure/take_timing.h"

namespace lib {

namespace {

// One player frame in milliseconds: 19,656 cycles at about 985,248.6 Hz.
constexpr double kFrameMs = 19.950294;

}  // namespace

// These are the same inputs real_onset_measure hands to the measurement. One more input there must
// join the key too, or the cache would return a table measured under other settings.
uint64_t onset_cache_key(std::span<const uint8_t> image, uint8_t sid_model, uint8_t beat_ticks,
                         uint8_t time_sig, uint32_t end_tick) {
  std::vector<uint8_t> m;
  // The 15 extra bytes are 8 of length, three single parameters and 4 of end tick.
  m.reserve(image.size() + 15);
  const uint64_t len = image.size();
  for (int i = 0; i < 8; ++i) m.push_back(static_cast<uint8_t>(len >> (8 * i)));
  m.insert(m.end(), image.begin(), image.end());
  m.push_back(sid_model);
  m.push_back(beat_ticks);
  m.push_back(time_sig);
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(end_tick >> (8 * i)));
  return morvane::siphash13(m);
}

double onset_estimate_ms(const Params& p) {
  // Testing for less than 2 also keeps a multispeed of 0 out of the division below.
  const bool single = p.multispeed_mode == 1 || p.multispeed < 2;
  const double frame = single ? kFrameMs : kFrameMs / p.multispeed;
  const double base = single ? 33.85861 : frame + 0.6;
  // Buffered writes in any form but 1 add one more call. At multispeed 2 with mode 0, a call is
  // 9.975 ms, so the estimate is 10.575 ms, or 20.550 ms when buffered.
  return base + (p.buffered_writes != 0 && p.buffer_form != 1 ? frame : 0.0);
}

std::array<uint32_t, 8> click_delay_table(const std::array<std::optional<double>, 8>& medians,
                                          double estimate_ms, double latency_ms) {
  // With no median for set 1, 12.0 ms for set 7 and a latency of 0.5 ms, entry 1 becomes 12,500
  // microseconds.
  const double fallback = medians[7].value_or(estimate_ms);
  std::array<uint32_t, 8> out{};
  for (std::size_t m = 0; m < 8; ++m) {
    double d = medians[m].value_or(fallback) + latency_ms;
    // Written as a negation so that NaN also becomes 0; converting NaN or a negative value to an
    // unsigned integer is undefined.
    if (!(d > 0)) d = 0;  // a negative sum (or none at all) clicks on the beat
    d = std::min(d, 80.0);
    out[m] = static_cast<uint32_t>(d * 1000.0);
  }
  return out;
}

void store_click_delays(const std::array<uint32_t, 8>& table) {
  // The entries go in before the flag, so a reader that sees the flag set does not find the table
  // still at its initial zeros.
  for (std::size_t m = 0; m < 8; ++m) CLICK_DELAY_TABLE[m] = table[m];
  CLICK_DELAYS_MEASURED = 1;
}

namespace {

std::mutex g_measure_lock;
OnsetMeasure g_measure;

// Returns a copy, so the long measurement runs without the lock and set_onset_measure need not
// wait for it.
OnsetMeasure measure_fn() {
  std::lock_guard lock(g_measure_lock);
  return g_measure;
}

// Packing rate and serial into one word lets a single atomic load compare both.
uint64_t analysed_pair(uint32_t rate, uint32_t serial) { return uint64_t{rate} << 32 | serial; }

}  // namespace

void set_onset_measure(OnsetMeasure measure) {
  std::lock_guard lock(g_measure_lock);
  g_measure = std::move(measure);
}

OnsetMeasure real_onset_measure() {
  return [](const OnsetRequest& r, const std::function<bool()>& cancelled) -> std::optional<OnsetTable> {
    const Params& p = r.params;
    auto table = onsets::measure_onsets(r.image, p.sid_model, p.beat_ticks, p.time_sig[0], r.end_tick, cancelled);
    if (!table) return std::nullopt;
    return *table;
  };
}

void install_onset_measure() {
  set_onset_measure(real_onset_measure());
  request_onsets();
}

void update_click_delay() {
  struct Seen {
    uint8_t no_clips = 0;
    Params params;
  };
  const std::optional<Seen> seen = with_song([](const Song* s) -> std::optional<Seen> {
    if (!s) return std::nullopt;
    Seen out;
    for (std::size_t v = 0; v < VOICES; ++v)
      if (s->arrangement[v].empty()) out.no_clips = static_cast<uint8_t>(out.no_clips | (1u << v));
    out.params = s->params;
    return out;
  });
  // Without a song the metronome keeps its last delay.
  if (!seen) return;
  if (CLICK_DELAYS_MEASURED.load()) {
    // A voice without clips is left out only while its keys_voices bit is also set; taking,
    // recording or muted voices are left out regardless.
    const uint8_t excluded = static_cast<uint8_t>((seen->no_clips & engine::CALLBACK_REQUESTS.keys_voices.load()) |
                                                  CONTROL.take_voices.load() | CONTROL.record_voices.load() |
                                                  voice_mutes());
    // The complement gives the voices that remain: excluding voice 2 (binary 010) reads entry 5,
    // voices 1 and 3.
    engine::METRO.click_delay_us = CLICK_DELAY_TABLE[~excluded & 7].load();
    return;
  }
  const double chip = onsets::cached_latency(engine::OUTPUT_STATE.output_rate.load()).value_or(0.46f);
  const double d = std::clamp(onset_estimate_ms(seen->params) + chip, 0.0, 80.0);
  engine::METRO.click_delay_us = static_cast<uint32_t>(std::floor(d * 1000.0));
}

namespace {

void start_onsets_unless_analysed() {
  const uint64_t now = analysed_pair(engine::OUTPUT_STATE.output_rate.load(), PUBLISHED.image_serial.load());
  const bool analysed = ONSETS_ANALYSED_SET.load() && ONSETS_ANALYSED.load() == now;
  // The exchange lets one caller win when several ask at once, and it is reached only if work is
  // due, so the flag is not left set without a job to clear it.
  if (!analysed && ONSETS_RUNNING.exchange(1) == 0)
    std::thread([] {
      pthread_setname_np(pthread_self(), "onsets");
      onsets_job();
    }).detach();
}

}  // namespace

void request_onsets() {
  start_onsets_unless_analysed();
  update_click_delay();
}

void refresh_latency() {
  start_onsets_unless_analysed();
  update_latency();
}

namespace {

// Any thread: whether the packer refused the current song (the published image is then an
// earlier song's, never the one open).
bool song_refused() {
  return PUBLISHED.pack_error.with([](const std::optional<std::string>& e) { return e.has_value(); });
}

// What one pass measures: the published image with the serial and song generation it stands for.
struct OnsetPass {
  uint32_t serial = 0;
  uint32_t generation = 0;
  bool refused = false;
  std::shared_ptr<const BuiltImage> image;
  // A newer image, a newer song or a refusal: the image no longer plays the open song.
  bool stale() const {
    return PUBLISHED.image_serial.load() != serial || PUBLISHED.song_generation.load() != generation || song_refused();
  }
};

// The republish publishes the image, its serial and the refusal under PUBLISH_LOCK: read
// together they agree. The generation is counted before the republish packs, so it is read first.
OnsetPass onset_pass() {
  OnsetPass pass;
  // If a new song arrives between this read and the lock, the pass holds the older generation, so
  // stale() reports it and the pass is repeated.
  pass.generation = PUBLISHED.song_generation.load();
  std::lock_guard publish(PUBLISH_LOCK);
  pass.serial = PUBLISHED.image_serial.load();
  pass.refused = song_refused();
  // The shared pointer keeps this image alive through the measurement even if a newer one is
  // published.
  pass.image = PUBLISHED.packed_image.get().value_or(nullptr);
  return pass;
}

}  // namespace

void onsets_job(std::chrono::milliseconds wait) {
  for (;;) {
    std::this_thread::sleep_for(wait);
    const OnsetPass pass = onset_pass();
    const uint32_t rate = engine::OUTPUT_STATE.output_rate.load();
    OnsetRequest req;
    req.image = pass.image;
    const bool song = with_song([&](const Song* s) {
      if (!s) return false;
      req.params = s->params;
      req.end_tick = s->end_tick();
      return true;
    });
    // Null for a missing image as well as for another image type; either way nothing is measured.
    const auto* player = dynamic_cast<const pack3::PlayerImage*>(req.image.get());
    const OnsetMeasure measure = measure_fn();
    // A refused song has no image of its own: the one published plays another song.
    if (player && song && measure && !pass.refused) {
      const Params& p = req.params;
      const uint64_t key = onset_cache_key(player->memory, p.sid_model, p.beat_ticks, p.time_sig[0], req.end_tick);
      std::optional<OnsetTable> table = ONSET_CACHE.find(key);
      if (!table) {
        table = measure(req, [&pass] { return pass.stale(); });
        // Stored even if the pass has gone stale: the key comes from the measured content, so the
        // table is right again after an undo.
        if (table) ONSET_CACHE.put(key, *table);
      }
      if (pass.stale()) continue;  // a newer image or song: measure that one
      if (table) {
        const double latency = onsets::output_latency(rate, p.sid_model, dac_leakage());
        store_click_delays(click_delay_table(*table, onset_estimate_ms(p), latency));
        update_click_delay();
      }
    }
    // Also recorded when nothing could be measured, so later requests do not restart the job for
    // the same pair. It precedes clearing ONSETS_RUNNING, or a request in between could start a
    // needless second job.
    ONSETS_ANALYSED = analysed_pair(rate, pass.serial);
    ONSETS_ANALYSED_SET = 1;
    // Requests made during the pass started no thread of their own, so a change since then has to
    // be picked up by looping here.
    if (PUBLISHED.image_serial.load() == pass.serial && PUBLISHED.song_generation.load() == pass.generation) {
      ONSETS_RUNNING = 0;
      return;
    }
  }
}

}  // namespace lib
