#include "sidcore/store/measure/take_timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/measure/take_heard_job.h"

namespace lib {

namespace {

constexpr uint64_t kSerialShift = 40;
constexpr uint64_t kFrameMask = (uint64_t{1} << kSerialShift) - 1;
constexpr double kFrameMs = 19.950294;

// s lies at or after b in 24-bit serials.
bool at_or_after(uint32_t s, uint32_t b) { return ((s - b) & 0x800000u) == 0; }

struct Stamp {
  uint64_t frame = 0;  // output frame at which the event's frame started
  uint16_t cycle = 0;
  uint8_t flags = 0;
};

// A consistent stamp of a log slot: both words carry the same serial.
std::optional<std::pair<uint32_t, Stamp>> read_slot(const HeardChannel& c, std::size_t i) {
  const uint64_t a = c.at[i][0].load(), b = c.at[i][1].load();
  const uint32_t sa = static_cast<uint32_t>(a >> kSerialShift);
  if (sa != static_cast<uint32_t>(b >> kSerialShift)) return std::nullopt;
  return std::make_pair(sa, Stamp{a & kFrameMask, static_cast<uint16_t>(b), static_cast<uint8_t>(b >> 16)});
}

enum class Found : uint8_t { stamp, not_yet, lost };

// The event's stamp: the oldest consistent stamp of the newest run at or after its serial.
std::pair<Found, Stamp> find_stamp(uint8_t source, uint32_t serial) {
  const HeardChannel& c = TIMELINE_READOUTS.heard_log[std::min<uint8_t>(source, 4)];
  const std::size_t size = c.at.size();
  const uint32_t n = c.count.load();
  const uint32_t want = serial & 0xFFFFFFu;
  std::optional<Stamp> remembered;
  bool met_older = false;
  for (uint32_t i = 0; i < std::min<uint32_t>(n, uint32_t(size)); ++i) {
    auto slot = read_slot(c, (n - 1 - i) % size);
    if (!slot) continue;
    if (!at_or_after(slot->first, want)) {
      met_older = true;
      break;
    }
    remembered = slot->second;
  }
  if (remembered && (met_older || n <= size)) return {Found::stamp, *remembered};
  if (n > size && !met_older) {
    // The event may have been overwritten: the oldest slots tell, two at a time.
    for (uint32_t k = 0; k < 16; ++k)
      for (uint32_t j = 0; j < 2; ++j)
        if (auto slot = read_slot(c, (n + 2 * k + j) % size))
          return {at_or_after(slot->first, want) ? Found::lost : Found::not_yet, {}};
    return {Found::lost, {}};
  }
  return {Found::not_yet, {}};
}

// The latency row of an event kind.
std::size_t latency_row(uint8_t kind, uint8_t flags) {
  switch (kind) {
    case 1: return (flags & 2) ? 1 : 0;
    case 2: return 2;
    case 4: return 1;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
  }
}

double output_rate() {
  return TIMELINE_READOUTS.timeline.with([](std::optional<Timeline>& t) { return t ? t->rate : 48'000.0; });
}

uint8_t calls_a_frame(const Params& p) {
  return p.multispeed_mode == 1 ? 1 : std::max<uint8_t>(p.multispeed, 1);
}

}  // namespace

void update_latency() {
  const uint8_t calls = with_song([](const Song* s) -> uint8_t { return s ? calls_a_frame(s->params) : 1; });
  double ms = calls > 1 ? kFrameMs / calls : kFrameMs;
  if (auto device = output_latency()) ms += *device * 1000.0;
  OUTPUT_LATENCY_US = static_cast<uint32_t>(std::min(ms, 80.0) * 1000.0);
}

std::optional<uint64_t> last_output_mark() {
  return TIMELINE_READOUTS.timeline.with([](std::optional<Timeline>& t) -> std::optional<uint64_t> {
    if (!t || t->runs.count == 0) return std::nullopt;
    return t->runs.newest(0).sample;
  });
}

std::optional<TickTiming> tick_timing_at(double x) {
  struct Newest {
    uint64_t hi = 0;
  };
  std::optional<Newest> newest;
  std::optional<TickTiming> out = TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) -> std::optional<TickTiming> {
    if (!t || t->ticks.count == 0 || restart_awaited(t)) return std::nullopt;
    const MarkRing& m = t->ticks;
    const std::size_t held = m.held();
    std::size_t k = 0;
    while (k < held && double(m.newest(k).sample) > x) ++k;
    if (k == held) return std::nullopt;
    TickTiming tt;
    tt.start = m.newest(k).sample;
    tt.into = x - double(tt.start);
    tt.frame = t->rate * engine::kFrameCycles / engine::kClockHz;
    tt.tick = m.newest(k).tick;
    if (k > 0) {
      tt.length = double(m.newest(k - 1).sample - tt.start);
      tt.next = m.newest(k - 1).tick;
      return tt;
    }
    const bool playing = TRANSPORT_SHARED.transport_state.load() == 1;
    tt.next = playing && t->frames.count > 0 ? t->frames.newest(0).tick : tt.tick + 1;
    newest = Newest{t->hi};
    return tt;
  });
  if (!out || !newest) return out;
  const bool playing = TRANSPORT_SHARED.transport_state.load() == 1;
  const double least = double(newest->hi > out->start ? newest->hi - out->start : 0) + 1;
  if (auto frames = tick_frames_at(out->tick)) {
    out->length = *frames * out->frame;
    if (playing) out->length = std::max(out->length, least);
  } else {
    out->length = playing ? least : out->frame;
  }
  return out;
}

EventTiming place_on_ticks(const TickTiming& tt, bool note_delay, uint32_t longest_delay) {
  const double a = tt.into, b = tt.length, f = tt.frame;
  const double near_frames = std::max(std::floor(a / f + 0.5), 0.0);
  const double last_frame = std::max(std::ceil(b / f) - 1, 0.0);
  double L = std::min(near_frames, last_frame);
  if (note_delay) L = std::min(L, double(longest_delay));
  bool move = std::fabs(a - f * L) > b - a;
  if (!note_delay && 2 * a >= b && tt.next != tt.tick + 1) move = true;
  EventTiming out;
  out.state = EventTiming::State::placed;
  if (move) {
    out.step_delay = 0;
    out.position = tt.next;
    out.tick_start = tt.start + static_cast<uint64_t>(std::floor(b + 0.5));
  } else {
    out.step_delay = static_cast<uint8_t>(std::min(L, 255.0));
    out.tick_start = tt.start;
    out.position = tt.tick + (note_delay ? std::min(a / b, 0.499) : a / b);
  }
  return out;
}

EventTiming time_live_event(uint8_t source, uint32_t serial, uint8_t kind,
                            const TakeHeardRecord& heard, bool force) {
  using State = EventTiming::State;
  const auto [found, stamp] = find_stamp(source, serial);
  if (found == Found::lost) return {State::lost};
  if (found == Found::not_yet) return {State::not_yet};
  if (stamp.flags & 0x80) return {State::lost};
  std::optional<takeheard::HeardTable> table = heard.table;
  if (!table && force) table = heard.simple;
  if (!table && !force) return {State::not_yet};
  const double r = output_rate();
  const double o = double(stamp.frame), x = double(stamp.cycle);
  double C = o, H = o;
  if (table) {
    const std::size_t row = latency_row(kind, stamp.flags);
    const auto& values = table->live[row];
    const double e = std::min(8.0, x / engine::kFrameCycles * 8);
    const std::size_t i = static_cast<std::size_t>(std::floor(e));
    const double next = values[std::min<std::size_t>(i + 1, 8)];
    const double latency = values[i] + (e - double(i)) * (next - values[i]);
    C = o + r * latency / 1000;
    H = C - r * table->song[row] / 1000;
  } else if (kind != 6) {
    C = o + (x * 1000 / engine::kClockHz + 0.6) * r / 1000;
    H = C - (OUTPUT_LATENCY_US.load() / 1000.0) * r / 1000;
  }
  if (!force) {
    const std::optional<uint64_t> mark = last_output_mark();
    if (!mark || !(double(*mark) > H)) return {State::not_yet};
  }
  const std::optional<Params> params = song_transport_params();
  const bool delayed = params && params->note_delay == 1 && (kind == 0 || kind == 1 || kind == 3 || kind == 4);
  const uint32_t longest = delayed ? NOTE_DELAY_LIMIT.load() / calls_a_frame(*params) : 0;
  const std::optional<TickTiming> tt = tick_timing_at(H);
  if (!tt) return {State::lost};
  EventTiming out = place_on_ticks(*tt, delayed, longest);
  out.sounded = C;
  out.heard = H;
  return out;
}

namespace {

// The event at the start of the frame the engine played it in, on a copy of the timeline (an
// earlier run's marks dropped): once the listener has heard that frame and the next step has
// begun (till then the place within the step would be a guess), or at once with `force`.
EventHeard heard_at_frame_start(const HeardEvent& h, bool force) {
  std::optional<Timeline> timeline;
  TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) { timeline = t; });
  if (!timeline) return {};
  drop_stale_marks(*timeline);
  if (!force) {
    const std::optional<double> heard = heard_sample_at(std::chrono::steady_clock::now());
    const MarkRing& ticks = timeline->ticks;
    if (!heard || *heard < double(h.sample) || ticks.held() == 0 || ticks.newest(0).sample <= h.sample) return {};
  }
  const Heard at = heard_tick_at(*timeline, double(h.sample), TIMELINE_READOUTS.tick_frames_at.load());
  return {EventHeard::State::heard, false, at.frame, at.tick, h.sample};
}

// The event's place: by the heard table of the voice's instrument, else at the start of the
// frame the engine played it in.
EventHeard heard_event_placed(const HeardEvent& h, uint8_t channel, uint32_t serial, uint8_t onset,
                              uint64_t voice, uint8_t instrument, bool force) {
  // The bend channel's stamps always carry bit 7; on the others it marks an event taken while
  // the song held.
  if (channel < 4 && (h.flags & 0x80)) return {EventHeard::State::heard, true, 0, 0, h.sample};
  if (channel < 4) {
    if (std::optional<takeheard::HeardTable> table = takeheard::lookup(voice, instrument, true)) {
      const EventTiming t = time_live_event(channel, serial, onset, TakeHeardRecord{std::move(table), std::nullopt}, force);
      if (t.state == EventTiming::State::not_yet) return {};
      if (t.state == EventTiming::State::placed) return {EventHeard::State::heard, false, t.step_delay, t.position, h.sample};
      // Lost to the tick marks only (the stamp was found): placed as without a table.
    } else if (!force && takeheard::HEARD_JOB_RUNNING.load()) {
      // The table may be on its way (each armed voice's is measured in turn): wait for it, so
      // that notes played together on two voices are placed alike.
      return {};
    }
  }
  return heard_at_frame_start(h, force);
}

}  // namespace

EventHeard event_heard_at(uint8_t channel, uint32_t serial, uint8_t onset, uint64_t voice, uint8_t instrument,
                          bool force) {
  const HeardEvent h = heard_event(channel, serial);
  if (!h.found) return {};
  EventHeard out = heard_event_placed(h, channel, serial, onset, voice, instrument, force);
  out.tied = channel < 3 && (h.flags & 2);
  return out;
}

}  // namespace lib
