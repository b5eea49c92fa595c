/*
 * Answers what is sounding now, which tick is heard and which frames were played, from what the
 * engine publishes. Simple values are atomics loaded one by one; the timeline, envelope history,
 * output peaks and frame history are reached through with(), under a lock. For a heard position,
 * timeline_sample turns a moment into an output sample, and tick or frame marks turn that sample
 * into a tick. A pending seek or rewind, or an announced restart, overrides marks of the run being
 * left. Recorded frames pass from a ring into a numbered history that frame_registers and
 * frame_writes search.
 */
#include "sidcore/engine/engine_readouts.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstdlib>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/publish/publish.h"

namespace lib {

namespace {

// The first value takes the low byte: 1, 2, 0 give 0x000201. Each value has to be below 256, or it
// spills into its neighbour.
uint32_t pack3_bytes(uint32_t a, uint32_t b, uint32_t c) { return a | b << 8 | c << 16; }

// The position used when no timeline can answer. One is taken off play_pos, so play_pos 5 with a
// tick fraction of 0.25 gives 4.25.
Heard fallback_position() {
  return {0, double(TRANSPORT_SHARED.play_pos.load()) + double(engine::CALLBACK_READOUTS.tick_fraction.load()) - 1.0};
}

// The delay is in microseconds: 10,000 at 48,000 Hz are 480 samples.
double click_delay_samples(double rate) {
  return double(metro::click_delay()) * rate / 1'000'000.0;
}

}  // namespace

uint32_t voice_notes() noexcept {
  const auto& n = engine::PLAYBACK_READOUTS.voice_notes;
  return pack3_bytes(n[0].load(), n[1].load(), n[2].load());
}

// The registers are loaded separately and without a lock, so one result can mix bytes of two
// successive updates.
std::array<uint8_t, 25> sid_registers_now() noexcept {
  std::array<uint8_t, 25> out{};
  for (std::size_t r = 0; r < 25; ++r) out[r] = engine::CALLBACK_READOUTS.sid_now[r].load(std::memory_order_relaxed);
  return out;
}

std::array<uint8_t, 21> voice_now() noexcept {
  std::array<uint8_t, 21> out{};
  const engine::VoiceNow& now = engine::PLAYBACK_READOUTS.voice_now;
  // Bytes 0 to 2 are the instruments, then come three bytes per lane: lane 2 of voice 1 is at 3 +
  // 6 + 1 = 10. Lane 5 of voice 2 fills the last byte, 20, so another lane needs a larger array.
  for (std::size_t v = 0; v < 3; ++v) {
    out[v] = now.instrument[v].load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < engine::kLanes; ++k)
      out[3 + 3 * k + v] = now.lane[k][v].load(std::memory_order_relaxed);
  }
  return out;
}

std::array<std::optional<uint16_t>, 3> lane_positions(uint8_t lane) noexcept {
  std::array<std::optional<uint16_t>, 3> out{};
  // An unknown lane gives three empty positions. A stored 0xFFFF also means no position and comes
  // out empty.
  if (lane > 5) return out;
  for (std::size_t v = 0; v < 3; ++v)
    if (const uint16_t p = engine::PLAYBACK_READOUTS.lane_positions.at[lane][v].load(); p != 0xFFFF) out[v] = p;
  return out;
}

uint32_t lane_states(uint8_t lane) noexcept {
  if (lane > 5) return 0;
  const uint8_t b = engine::PLAYBACK_READOUTS.lane_states[lane].load();
  // Each voice has two bits, voice 0 lowest, and code 3 is reported as 0. The byte 0x39 holds 1, 2
  // and 3, so the result is 0x000201.
  auto code = [&](int v) -> uint32_t {
    const uint32_t c = (b >> (2 * v)) & 3;
    return c == 3 ? 0 : c;
  };
  return pack3_bytes(code(0), code(1), code(2));
}

bool image_glide_flag() noexcept { return TIMELINE_READOUTS.image_glide_flag.load() != 0; }

std::array<uint8_t, 18> live_voice_bytes() noexcept {
  std::array<uint8_t, 18> out{};
  for (std::size_t slot = 0; slot < engine::kLanes; ++slot)
    for (std::size_t v = 0; v < 3; ++v) out[slot * 3 + v] = engine::PLAYBACK_READOUTS.lane_pointers[slot][v].load();
  return out;
}

uint64_t lane_live_records(uint8_t slot) noexcept {
  // Unlike lane_positions and lane_states, this one ends the program on an unknown slot, because
  // the packed result has no value set aside for it.
  if (slot > 5) {
    std::fprintf(stderr, "lane_live_records: no lane slot %u\n", unsigned(slot));
    std::abort();
  }
  // All 24 bits of a record set: position 0xFFFF and row 255.
  constexpr uint64_t kNone = 0xFFFF + 65536ull * 255;
  std::array<uint64_t, 2> records{kNone, kNone};
  std::size_t found = 0;
  const uint8_t states = engine::PLAYBACK_READOUTS.lane_states[slot].load();
  // Voices are taken in order and the search ends at two records, so a third live voice is left
  // out. Only codes 1 and 2 with a known position count.
  for (std::size_t v = 0; v < 3 && found < 2; ++v) {
    const uint8_t code = (states >> (2 * v)) & 3;
    if (code != 1 && code != 2) continue;
    const uint16_t position = engine::PLAYBACK_READOUTS.lane_positions.at[slot][v].load();
    if (position == 0xFFFF) continue;
    records[found++] = position + 65536ull * engine::PLAYBACK_READOUTS.lane_rows[slot][v].load();
  }
  // The first record takes bits 0 to 23, the second bits 24 to 47. Position 5 in row 2 with no
  // second voice gives 0xFFFFFF020005.
  return records[0] | records[1] << 24;
}
uint8_t noise_locked_voices() noexcept { return engine::PLAYBACK_READOUTS.noise_stuck.load() & 7; }

namespace {
// How long one voice's envelope has held its newest reading, oldest reading first.
float hold_seconds(const std::deque<uint8_t>& readings) noexcept {
  if (readings.empty()) return 0;
  const uint8_t newest = readings.back();
  // Counts back from the newest reading to the first that differs. A run of 200 equal readings
  // gives 200 / 400.99658, about 0.499; the time cannot grow past what the history holds.
  std::size_t n = 0;
  for (auto it = readings.rbegin(); it != readings.rend() && *it == newest; ++it) ++n;
  return static_cast<float>(double(n) / 400.99658);
}
}  // namespace

std::array<float, 3> envelope_hold_times() {
  std::array<float, 3> times{};
  engine::SCOPE_READOUTS.envelope_history.with([&](std::optional<std::array<std::deque<uint8_t>, 3>>& h) {
    if (!h) return;
    for (std::size_t v = 0; v < 3; ++v) times[v] = hold_seconds((*h)[v]);
  });
  return times;
}

// ---- Player load ---------------------------------------------------------------------------

std::optional<PlayerLoad> player_load() noexcept {
  // Read once, so that the count tested for zero is the one that divides the sum.
  const uint32_t n = engine::PLAYBACK_READOUTS.raster_count.load();
  if (n == 0) return std::nullopt;
  return PlayerLoad{float(engine::PLAYBACK_READOUTS.raster_last.load()), float(engine::PLAYBACK_READOUTS.raster_min.load()),
                    float(double(engine::PLAYBACK_READOUTS.raster_sum.load()) / n),
                    float(engine::PLAYBACK_READOUTS.raster_max.load())};
}

std::optional<PlayerLoad> player_load_lines() noexcept {
  auto l = player_load();
  if (!l) return l;
  return PlayerLoad{l->now / 63, l->min / 63, l->mean / 63, l->max / 63};
}

std::vector<uint32_t> player_load_history(std::size_t n) {
  const uint32_t count = engine::PLAYBACK_READOUTS.raster_count.load();
  const auto& history = engine::PLAYBACK_READOUTS.raster_history;
  // Limited by the count so that count - k cannot go below zero. With a count of 1000 and n = 3,
  // entries 997, 998 and 999 are returned, oldest first, each found modulo the ring's size.
  const std::size_t k = std::min<std::size_t>({n, count, 511});
  std::vector<uint32_t> out;
  out.reserve(k);
  for (std::size_t i = count - k; i < count; ++i)
    out.push_back(history[i % history.size()].load());
  return out;
}

uint32_t player_peak() noexcept { return engine::PLAYBACK_READOUTS.raster_peak.load(); }

// ---- The timeline ------------------------------------------------------------------------------

TimelineRestart timeline_restart() noexcept {
  // Serial and tick share one atomic word, so a reader cannot pair a new serial with an old tick.
  const uint64_t r = TIMELINE_READOUTS.restart.load();
  return {static_cast<uint32_t>(r >> 32), static_cast<uint32_t>(r)};
}

uint32_t announce_timeline_restart(uint32_t tick) noexcept {
  // The load and the store are separate steps, which relies on one announcer at a time. After
  // 0xFFFFFFFF the serial goes on at 1.
  uint32_t serial = timeline_restart().serial + 1;
  if (serial == 0) serial = 1;  // 0 stays "no restart"
  TIMELINE_READOUTS.restart.store(uint64_t{serial} << 32 | tick);
  return serial;
}

std::optional<uint32_t> restart_awaited(const std::optional<Timeline>& t) noexcept {
  const TimelineRestart r = timeline_restart();
  // A restart is awaited until the timeline carries its serial. Having no timeline at all counts
  // as still waiting.
  if (r.serial == 0 || (t && t->restart == r.serial)) return std::nullopt;
  return r.tick;
}

void drop_stale_marks(Timeline& t) noexcept {
  const TimelineRestart r = timeline_restart();
  if (r.serial == 0 || t.restart == r.serial) return;
  // With both rings empty, heard_tick_at answers with start_tick, the step of the restart. Storing
  // the serial makes a second call do nothing.
  t.ticks.count = 0;
  t.frames.count = 0;
  t.start_tick = r.tick;
  t.restart = r.serial;
}

std::optional<double> timeline_sample(const Timeline& t, Instant at, bool signed_time) {
  if (!t.anchor) return std::nullopt;
  double e = std::chrono::duration<double>(at - *t.anchor).count();
  if (!signed_time && e < 0) e = 0;
  // An unknown latency is taken as the distance from base to hi. The inner min keeps the unsigned
  // subtraction from wrapping when base is past hi.
  const double latency = t.latency_known ? t.latency : double(t.hi - std::min(t.hi, t.base));
  // With base 48,000, 0.01 s elapsed at 48,000 Hz and a latency of 960, the result is 48,000 + 480
  // - 960 = 47,520. It is then held between lo and hi.
  const double p = double(t.base) + e * t.rate - latency;
  return std::max(double(t.lo), std::min(double(t.hi), p));
}

Heard heard_tick_at(const Timeline& t, double s, TickFramesAt tick_frames) noexcept {
  const MarkRing& m = t.ticks;
  const std::size_t held = m.held();
  if (held == 0) return {0, double(t.start_tick)};
  // Index 0 is the newest mark, so this stops at the newest one not after s. If s lies before them
  // all, the oldest tick is the answer.
  std::size_t k = 0;
  while (k < held && double(m.newest(k).sample) > s) ++k;
  if (k == held) return {0, double(m.newest(held - 1).tick)};
  const Mark mark = m.newest(k);
  // X is the length of one player frame in output samples, W how far s is into the tick, O the
  // tick's length and P the tick that follows.
  const double X = t.rate * double(engine::kFrameCycles) / engine::kClockHz;
  const double W = s - double(mark.sample);
  const uint32_t N = mark.tick;
  double O = 0;
  uint32_t P = 0;
  if (k > 0) {
    const Mark next = m.newest(k - 1);
    O = double(next.sample) - double(mark.sample);
    P = next.tick;
  } else {
    // The newest tick has no next mark to measure by. Its length reaches at least one sample past
    // the buffer's end, which keeps O above W there, and is stretched to the looked-up frame count
    // if that is longer.
    O = double(t.buffer_end) - double(mark.sample) + 1;
    if (tick_frames)
      if (auto f = tick_frames(N)) O = std::max(O, *f * X);
    P = t.frames.held() > 0 ? t.frames.newest(0).tick : N + 1;
  }
  // The number of the tick's last frame: a length of six frames gives 5. The frame nearest to W is
  // limited to it.
  const double frames_in = std::max(std::ceil(O / X) - 1, 0.0);
  const double kf = std::min(frames_in, std::max(std::round(W / X), 0.0));
  // When the next tick is not N + 1, a fraction would point at a step that is not played next, so
  // from half way on P is reported.
  const bool jump = P != N + 1 && 2 * W >= O;
  // Near its end a tick counts as the next one. With X = 960 and O = 5760, W = 5600 is 800 from
  // frame 5 but 160 from the end, so P is returned; W = 2900 gives frame 3 and N + 0.503.
  if (O - W < std::fabs(W - X * kf) || jump) return {0, double(P)};
  return {static_cast<uint8_t>(std::min(kf, 255.0)), double(N) + W / O};
}

Heard heard_tick_by_frames_at(const Timeline& t, double s) noexcept {
  const MarkRing& m = t.frames;
  const std::size_t held = m.held();
  std::size_t k = 0;
  while (k < held && double(m.newest(k).sample) > s) ++k;
  if (k == held) return fallback_position();
  const uint32_t p = m.newest(k).tick;
  // c counts the frames of this tick up to s, and is at least 1 because mark k itself matches, so
  // c - 1 below cannot wrap.
  std::size_t c = 0;
  std::size_t i = k;
  while (i < held && m.newest(i).tick == p) ++c, ++i;
  std::size_t before = 0;
  if (i < held) {
    const uint32_t q = m.newest(i).tick;
    while (i < held && m.newest(i).tick == q) ++before, ++i;
  }
  // The tick before serves as the expected length, unless this one is already longer. For p = 8, c
  // = 3 and six frames before, the answer is frame 2 at 7 + 2/6.
  const double d = double(std::max(c, before));
  const double start = p == 0 ? 0.0 : double(p) - 1.0;
  return {static_cast<uint8_t>(std::min<std::size_t>(c - 1, 255)), start + double(c - 1) / d};
}

std::optional<uint32_t> tick_asked_for() noexcept {
  // A pending seek wins over a pending rewind, whose step is 0.
  if (TRANSPORT_SHARED.seek_pending.load()) return TRANSPORT_SHARED.resume_pos.load();
  if (engine::CALLBACK_REQUESTS.rewind.load()) return 0;
  return std::nullopt;
}

Heard heard_tick(Instant moment) {
  // A seek or rewind not taken yet: its step (the marks are still the run it leaves).
  if (const auto asked = tick_asked_for()) return Heard{0, double(*asked)};
  // A copy, so that the tick length lookup runs with the lock let go again.
  std::optional<Timeline> t;
  TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& now) { t = now; });
  if (!t) {
    if (const auto tick = restart_awaited(t)) return {0, double(*tick)};
    return fallback_position();
  }
  // Works on the copy, so the shared timeline keeps its marks. It has to come before the lookup,
  // or a tick of the old run would be returned after a restart.
  drop_stale_marks(*t);
  if (auto s = timeline_sample(*t, moment))
    return heard_tick_at(*t, *s - click_delay_samples(t->rate), TIMELINE_READOUTS.tick_frames_at.load());
  return fallback_position();
}

Heard heard_tick_by_frames(Instant moment) {
  // A seek or rewind not taken yet: its step (the marks are still the run it leaves).
  if (const auto asked = tick_asked_for()) return Heard{0, double(*asked)};
  std::optional<Heard> out;
  // The whole lookup runs under the lock here, on the shared marks. If nothing is found, the
  // fallback is worked out after the lock is released.
  TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) {
    if (const auto tick = restart_awaited(t)) {
      out = Heard{0, double(*tick)};
      return;
    }
    if (!t) return;
    if (auto s = timeline_sample(*t, moment))
      out = heard_tick_by_frames_at(*t, *s - click_delay_samples(t->rate));
  });
  return out ? *out : fallback_position();
}

// Output latency is taken off but the click delay is not; heard_sample_at takes off both.
std::optional<double> frames_heard_at(Instant at) {
  return TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) -> std::optional<double> {
    return t ? timeline_sample(*t, at) : std::nullopt;
  });
}

std::optional<double> heard_sample_at(Instant at) {
  return TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) -> std::optional<double> {
    if (!t) return std::nullopt;
    const std::optional<double> s = timeline_sample(*t, at);
    if (!s) return std::nullopt;
    return *s - click_delay_samples(t->rate);
  });
}

// ---- The output wave ------------------------------------------------------------------------

OutputWave output_wave(Instant now) {
  OutputWave out;
  engine::CALLBACK_READOUTS.output_peaks.with([&](std::optional<engine::PeakPairs>& r) {
    // Set before the early return, so that a wave without peaks still reports its total.
    out.total = engine::CALLBACK_READOUTS.peak_pairs_total.load();
    if (!r) return;
    const std::size_t n = r->held();
    out.values.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& p = r->at[(r->count - n + i) % engine::PeakPairs::kSize];
      out.values.push_back(p.first);
      out.values.push_back(p.second);
    }
  });
  out.position = double(out.total);
  TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) {
    if (!t) return;
    const auto p = timeline_sample(*t, now, false);
    if (!p) return;
    // pair_position belongs to sample hi, so the distance back to the heard sample is converted to
    // pairs. With 1000, hi 48,000, p 47,520 and 48 samples a pair, the position is 990. The floor
    // of 1.0 keeps the division valid when the pair length is zero.
    const double heard = t->pair_position - (double(t->hi) - *p) / std::max(t->samples_per_pair, 1.0);
    out.position = std::min(heard, double(out.total));
  });
  return out;
}

// ---- Heard live events ----------------------------------------------------------------------

namespace {

constexpr uint64_t kSerialShift = 40;
// Channels above 4 share the last log.
HeardChannel& heard_channel(uint8_t channel) { return TIMELINE_READOUTS.heard_log[std::min<uint8_t>(channel, 4)]; }
// s lies at or after b in 24-bit serials.
bool at_or_after(uint32_t s, uint32_t b) { return ((s - b) & 0x800000u) == 0; }

}  // namespace

void log_heard_event(uint8_t channel, uint32_t serial, uint64_t sample, uint16_t cycle,
                     uint8_t flags) noexcept {
  HeardChannel& c = heard_channel(channel);
  const uint32_t n = c.count.load();
  auto& rec = c.at[n % c.at.size()];
  const uint64_t tag = uint64_t{serial & 0xFFFFFFu} << kSerialShift;
  // Both words carry the 24-bit serial, so a reader that meets a half-written record sees two
  // different serials and passes over it. The count is raised last, once the record is complete.
  rec[1] = tag | uint64_t{flags} << 16 | cycle;
  rec[0] = tag | (sample & ((uint64_t{1} << kSerialShift) - 1));
  c.count = n + 1;
}

HeardEvent heard_event(uint8_t channel, uint32_t serial) noexcept {
  HeardChannel& c = heard_channel(channel);
  const uint32_t n = c.count.load();
  const uint32_t want = serial & 0xFFFFFFu;
  const uint32_t look = std::min<uint32_t>(n, 32);
  HeardEvent last;
  bool remembered = false, met_older = false;
  // Goes from the newest event to older ones and overwrites last at each match, so it ends with
  // the earliest event at or after the wanted serial. Wanting 10 among 8, 9, 11, 12 meets 12, then
  // 11, and stops at 9.
  for (uint32_t i = 0; i < look; ++i) {
    const auto& rec = c.at[(n - 1 - i) % c.at.size()];
    const uint64_t a = rec[0].load(), b = rec[1].load();
    const uint32_t sa = static_cast<uint32_t>(a >> kSerialShift);
    if (sa != static_cast<uint32_t>(b >> kSerialShift)) continue;  // being overwritten
    if (!at_or_after(sa, want)) {
      met_older = true;
      break;
    }
    remembered = true;
    last.sample = a & ((uint64_t{1} << kSerialShift) - 1);
    last.cycle = static_cast<uint16_t>(b);
    last.flags = static_cast<uint8_t>(b >> 16);
  }
  // The match is certain only if an older event was met or everything logged was looked at.
  // Otherwise an earlier match may lie beyond the 32 newest.
  last.found = remembered && (met_older || n <= 32);
  return last;
}

// ---- Played frames -------------------------------------------------------------------------

void PlayedFrames::push(uint64_t clock, uint32_t step, bool begins, uint32_t restart) noexcept {
  const uint64_t n = count.load();
  Entry& e = at[n % kSize];
  // The stamp marks the entry as unfinished until clock and info are both stored. held() reads the
  // stamp before and after them and accepts the entry only if both equal its frame number.
  e.stamp = kWriting;
  e.clock = clock;
  // The step takes bits 0 to 31, the begin flag bit 32, and the low 31 bits of the restart serial
  // the rest.
  e.info = uint64_t{step} | uint64_t{begins ? 1u : 0u} << 32 | uint64_t{restart & 0x7FFFFFFFu} << 33;
  e.stamp = n;
  count = n + 1;
}

std::vector<PlayedFrame> PlayedFrames::held() const {
  const uint64_t n = count.load();
  const uint64_t first = n > kSize ? n - kSize : 0;
  std::vector<PlayedFrame> out;
  out.reserve(std::size_t(n - first));
  for (uint64_t i = first; i < n; ++i) {
    const Entry& e = at[i % kSize];
    const uint64_t before = e.stamp.load();
    const uint64_t clock = e.clock.load(), info = e.info.load();
    // Being overwritten by a newer frame: the frames before it are older still, and go too, so
    // that the list stays unbroken.
    if (before != i || e.stamp.load() != i) {
      out.clear();
      continue;
    }
    out.push_back(PlayedFrame{i, clock, static_cast<uint32_t>(info), (info >> 32 & 1) != 0,
                              static_cast<uint32_t>(info >> 33)});
  }
  return out;
}

std::optional<double> audio_clock_at(Instant at) { return heard_sample_at(at); }

namespace {

// The held frames, or none while they are a run the engine is leaving: a seek or rewind not
// taken yet, or a restart announced whose frames have not been played.
std::optional<std::vector<PlayedFrame>> current_frames() {
  if (tick_asked_for()) return std::nullopt;
  const TimelineRestart r = timeline_restart();
  std::vector<PlayedFrame> frames = TIMELINE_READOUTS.played_frames.held();
  // Frames keep only 31 bits of the serial, so the announced one is cut down the same way before
  // they are compared.
  if (frames.empty() || frames.back().restart != (r.serial & 0x7FFFFFFFu)) return std::nullopt;
  return frames;
}

PlayJump jump_of(const PlayedFrame& f) { return PlayJump{f.clock, f.number, f.step}; }

}  // namespace

std::optional<double> audio_clock_played() {
  const auto frames = current_frames();
  if (!frames) return std::nullopt;
  return double(frames->back().clock);
}

std::optional<PlayJump> last_play_jump() {
  const auto frames = current_frames();
  if (!frames) return std::nullopt;
  const std::vector<PlayedFrame>& f = *frames;
  // If no held frame begins a run, this ends at the oldest one. current_frames does not return an
  // empty list, so size() - 1 is valid.
  std::size_t k = f.size() - 1;
  while (k > 0 && !f[k].begins) --k;
  return jump_of(f[k]);
}

std::optional<PlayJump> play_jump_after(double clock) {
  // Reads the held frames directly, so a jump is still found while a seek or restart is pending.
  // They are in playing order, so the first match is the earliest.
  const std::vector<PlayedFrame> f = TIMELINE_READOUTS.played_frames.held();
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (double(f[k].clock) >= clock && f[k].begins) return jump_of(f[k]);
  }
  return std::nullopt;
}

// ---- Recorded frames ----------------------------------------------------------------------

void FrameHistory::push(const engine::FrameRecord& r) noexcept {
  // A frame's number is its place in the order of pushes, and dropped is the number of the oldest
  // one held. Dropping one leaves dropped + held unchanged, so the new frame gets the next number
  // and its slot is that number modulo kSize.
  if (held == kSize) {
    ++dropped;
    --held;
  }
  at[(dropped + held) % kSize] = r;
  ++held;
}

const engine::FrameRecord* FrameHistory::find(uint64_t frame) const noexcept {
  // The first test also protects the subtraction, which would wrap for a frame already dropped.
  if (frame < dropped || frame - dropped >= held) return nullptr;
  return &at[frame % kSize];
}

namespace {

// Under REPLAY_HISTORY's lock: the history, made on first use, with the ring drained into it.
FrameHistory& drained(std::optional<FrameHistory>& h) {
  if (!h) h.emplace();
  engine::FrameRecord r;
  // With replay_thread_on set the ring is left alone, and the history has only what
  // take_replay_frame moved into it.
  if (!engine::FRAME_FEED.replay_thread_on.load())
    while (engine::FRAME_FEED.replay_frames.pop(r)) h->push(r);
  return *h;
}

}  // namespace

void drain_replay_frames() {
  REPLAY_HISTORY.with([](std::optional<FrameHistory>& h) { drained(h); });
}

bool take_replay_frame(engine::FrameRecord& out) noexcept {
  return REPLAY_HISTORY.with([&](std::optional<FrameHistory>& h) {
    if (!h) h.emplace();
    // The pop and the copy into the history share one lock, so frame_registers cannot miss a
    // record between the two.
    if (!engine::FRAME_FEED.replay_frames.pop(out)) return false;
    h->push(out);
    return true;
  });
}

void skip_replay_frames(std::size_t mark) noexcept {
  // The lock only keeps other takers off the ring. Skipped records do not enter the history and
  // use up no frame numbers.
  REPLAY_HISTORY.with([&](std::optional<FrameHistory>&) { engine::FRAME_FEED.replay_frames.skip_to(mark); });
}

void clear_signal_rings() {
  REPLAY_HISTORY.with([](std::optional<FrameHistory>& h) {
    engine::FRAME_FEED.replay_frames.clear();
    if (!h) h.emplace();
    // Numbering starts again at 0, so a frame number kept from before now means another frame.
    // SIGNAL_GENERATION changes with it.
    h->dropped = 0;
    h->held = 0;
  });
  SIGNAL_GENERATION.fetch_add(1);
  // The replay thread's own trace goes too, and it skips what was queued before now.
  engine::clear_frame_rings();
}

void set_signal_hold(bool on) {
  // The exchange returns the old value, so the rings are cleared only when a hold ends. Switching
  // off twice clears once.
  const uint8_t was = engine::FRAME_FEED.replay_paused.exchange(on ? 1 : 0);
  if (!on && was) clear_signal_rings();
}

std::optional<std::array<uint8_t, 25>> frame_registers(uint64_t frame) {
  return REPLAY_HISTORY.with(
      [&](std::optional<FrameHistory>& h) -> std::optional<std::array<uint8_t, 25>> {
        // The pointer refers to a slot that later pushes reuse, so the registers are copied out
        // while the lock is held.
        const engine::FrameRecord* r = drained(h).find(frame);
        return r ? std::optional(r->regs) : std::nullopt;
      });
}

std::vector<uint64_t> frame_writes(uint64_t first, uint64_t count) {
  std::vector<uint64_t> out;
  REPLAY_HISTORY.with([&](std::optional<FrameHistory>& h) {
    const FrameHistory& history = drained(h);
    // If the first frame is already dropped, the result is empty. Past the newest frame the loop
    // ends early with the writes found so far.
    if (first < history.dropped) return;
    for (uint64_t j = 0; j < count; ++j) {
      const engine::FrameRecord* r = history.find(first + j);
      if (!r) break;
      for (std::size_t k = 0; k < r->count && k < engine::FrameRecord::kEntries; ++k) {
        // Cycles are counted from the start of the first frame and cut to 32 bits. Writing 0x21 to
        // register 4 at cycle 100 of that frame gives 0x0000210400000064.
        const uint64_t low = j * engine::kFrameCycles + r->cycle[k];
        const uint64_t high = uint64_t{r->reg(k)} + 256u * r->value(k);
        out.push_back((high << 32) | (low & 0xFFFFFFFFu));
      }
    }
  });
  return out;
}

}  // namespace lib
