#include "sidcore/engine/scope_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"

namespace engine {
namespace {

constexpr uint32_t kScopeChunk = 91'464;  // the settle chunk at 44,100 Hz
// Frames a restarted scope chip runs unheard on the song's registers: the output's step from
// the reset's silence decays by about a seventh a frame, so that after these it is a flat line.
constexpr uint32_t kRestartFrames = 40;

template <class T>
void append_bounded(std::deque<T>& q, const std::vector<T>& add, std::size_t bound) {
  q.insert(q.end(), add.begin(), add.end());
  while (q.size() > bound) q.pop_front();
}

void clock_tap(sid_chip* sid, uint32_t n, uint8_t voice, std::vector<int16_t>& out_buf,
               std::vector<int16_t>& wave_buf, std::vector<int16_t>& out,
               std::vector<int16_t>& wave) {
  while (n > 0) {
    const uint32_t c = std::min(n, kScopeChunk);
    const int got = sid_clock_wavtap(sid, static_cast<int>(c), out_buf.data(), wave_buf.data(), voice);
    if (got > 4096) {
      std::fputs("scope: the chip produced more samples than its buffer holds\n", stderr);
      std::abort();
    }
    out.insert(out.end(), out_buf.begin(), out_buf.begin() + got);
    wave.insert(wave.end(), wave_buf.begin(), wave_buf.begin() + got);
    n -= c;
  }
}

}  // namespace

void publish_frame(std::span<const cpu6502::RegWrite> pre, std::span<const cpu6502::RegWrite> writes,
                   uint64_t base, const std::array<uint8_t, 25>& regs, uint8_t restart_mask) noexcept {
  FrameRecord r;
  uint16_t last = 0;
  make_frame_record(pre, writes, base, regs, restart_mask, {}, last, r);
  publish_frame_record(r);
}

void restart_view_chip(sid_chip* sid) {
  const uint8_t mode = OUTPUT_STATE.dac_mode.load();
  const int dac = mode == 1 ? 1 : mode == 2 ? 0 : (lib::TRANSPORT_SHARED.chip_model.load() == 1 ? 1 : 0);
  sid_set_dac_flag(sid, dac);
  sid_set_chip_model(sid, lib::TRANSPORT_SHARED.chip_model.load());
  sid_reset(sid);
  settle_sid(sid, kScopeChunk);
}

void clear_frame_rings() {
  REPLAY_CLEAR_MARK = FRAME_FEED.replay_frames.pushed();
  REPLAY_TRACE.with([](std::optional<std::deque<ReplayFrame>>& t) {
    if (t) t->clear();
    REPLAY_TRACE_BASE = 0;
  });
  REPLAY_GENERATION.fetch_add(1);
}

ScopeChips::ScopeChips() : out(4096), wave(4096) {
  for (auto& c : chips) {
    c = make_engine_chip(SCOPE_RATE);
    if (!c) {
      std::fputs("scope: the SID emulation could not be made\n", stderr);
      std::abort();
    }
  }
}

ScopeChips::~ScopeChips() {
  for (auto* c : chips) sid_destroy(c);
}

bool scope_step(ScopeChips& s) {
  if (SCOPE_READOUTS.chip_settled.exchange(0)) {
    for (auto* c : s.chips) restart_view_chip(c);
    FRAME_FEED.scope_frames.clear();
    // What the old chips drew goes with them.
    for (Slot<VoiceSamples>* q : {&SCOPE_READOUTS.scope_wave, &SCOPE_READOUTS.scope_out, &SCOPE_READOUTS.scope_out_long})
      q->put(std::nullopt);
    SCOPE_READOUTS.envelope_history.put(std::nullopt);
    s.from_reset = true;
  }
  std::optional<FrameRecord> rec{FrameRecord{}};
  if (!FRAME_FEED.scope_frames.pop(*rec)) return false;
  if (s.from_reset) {
    // The restarted chips take the whole register file the song's chip holds after this frame
    // (the player writes only what changes: a held note's writes lie in the frames the restart
    // dropped), and run unheard until the output's step from the reset's silence to the song's
    // volume and filter has died away: the scopes start with the song as it sounds.
    s.from_reset = false;
    for (uint8_t v = 0; v < 3; ++v) {
      scope::write_voice_state(s.chips[v], rec->regs, v);
      for (uint32_t f = 0; f < kRestartFrames; ++f) {
        s.out_list[v].clear();
        s.wave_list[v].clear();
        clock_tap(s.chips[v], kFrameCycles, v, s.out, s.wave, s.out_list[v], s.wave_list[v]);
      }
    }
    return true;
  }
  for (uint8_t v = 0; v < 3; ++v) {
    sid_chip* chip = s.chips[v];
    s.out_list[v].clear();
    s.wave_list[v].clear();
    if (rec->restart_mask & (1u << v)) sid_voice_env_reset(chip, v);
    const uint32_t e =
        scope::render_voice_writes(chip, rec->regs, *rec, v, s.out_list[v], s.wave_list[v]);
    uint32_t rest = kFrameCycles > e ? kFrameCycles - e : 0;
    const uint32_t part = rest / 8;
    for (int k = 1; k <= 8; ++k) {
      const uint32_t n = k == 8 ? rest : std::min(part, rest);
      clock_tap(chip, n, v, s.out, s.wave, s.out_list[v], s.wave_list[v]);
      rest -= n;
      s.env_list[v].push_back(sid_voice_env3(chip, v));
    }
  }
  SCOPE_READOUTS.scope_wave.with([&](std::optional<VoiceSamples>& q) {
    if (!q) q.emplace();
    for (int v = 0; v < 3; ++v) append_bounded((*q)[v], s.wave_list[v], 1024);
  });
  SCOPE_READOUTS.scope_out.with([&](std::optional<VoiceSamples>& q) {
    if (!q) q.emplace();
    for (int v = 0; v < 3; ++v) append_bounded((*q)[v], s.out_list[v], 1024);
  });
  SCOPE_READOUTS.scope_out_long.with([&](std::optional<VoiceSamples>& q) {
    if (!q) q.emplace();
    for (int v = 0; v < 3; ++v) append_bounded((*q)[v], s.out_list[v], 4096);
  });
  SCOPE_READOUTS.envelope_history.with([&](std::optional<std::array<std::deque<uint8_t>, 3>>& q) {
    if (!q) q.emplace();
    for (int v = 0; v < 3; ++v) {
      append_bounded((*q)[v], s.env_list[v], 1600);
      s.env_list[v].clear();
    }
    std::array<uint8_t, 3> states{};
    for (int v = 0; v < 3; ++v) states[v] = static_cast<uint8_t>(sid_voice_env_state(s.chips[v], v));
    SCOPE_READOUTS.envelope_states.put(states);
  });
  return true;
}

void scope_thread() {
  name_this_thread(SCOPE_THREAD);
  ScopeChips s;
  // With nothing queued the thread sleeps until the callback rings (scopes not shown: no
  // records, so it sleeps for good); a chip restart asked meanwhile is made before the next
  // record is read.
  for (;;) {
    const uint32_t seen = FRAME_FEED.scope_bell.load(std::memory_order_acquire);
    if (!scope_step(s)) wait_for_records(FRAME_FEED.scope_bell, seen);
  }
}

ReplayChip::ReplayChip() : generation(REPLAY_GENERATION.load()), drops(FRAME_FEED.replay_frames.drops()) {
  chip = make_engine_chip(SCOPE_RATE);
  if (!chip) {
    std::fputs("replay: the SID emulation could not be made\n", stderr);
    std::abort();
  }
}

ReplayChip::~ReplayChip() { sid_destroy(chip); }

ReplayTurn replay_step(ReplayChip& r) {
  const uint64_t g = REPLAY_GENERATION.load();
  const bool same = g == r.generation;
  r.generation = g;
  if (FRAME_FEED.signal_path_open.load() == 0) {
    r.contiguous = false;
    return ReplayTurn::closed;
  }
  if (!same) {
    // Cleared on another thread: what was queued before the clear is dropped here, by the
    // ring's one consumer, and the trace starts again from frame 0.
    lib::skip_replay_frames(REPLAY_CLEAR_MARK.load());
    r.contiguous = false;
    r.next = 0;
  }
  // A frame the full ring turned away breaks the run: the trace starts again after it.
  const uint64_t drops = FRAME_FEED.replay_frames.drops();
  if (drops != r.drops) r.contiguous = false;
  r.drops = drops;
  std::optional<FrameRecord> rec{FrameRecord{}};
  if (!lib::take_replay_frame(*rec)) rec.reset();
  if (!rec) return ReplayTurn::idle;
  const uint64_t at = r.next;
  if (!r.contiguous) {
    restart_view_chip(r.chip);
    r.shadow = rec->regs;
    for (int reg = 0; reg < 25; ++reg) sid_write(r.chip, reg, r.shadow[reg]);
    REPLAY_TRACE.with([&](std::optional<std::deque<ReplayFrame>>& t) {
      if (!t) t.emplace();
      t->clear();
      REPLAY_TRACE_BASE = at;
    });
  }
  // A replay frame is 9 KB: it is built in place rather than on the stack of a small thread.
  auto frame = std::make_unique<ReplayFrame>(
      lib::replay_frame(*rec, r.chip, r.shadow, r.scratch, kScopeChunk, nullptr));
  REPLAY_TRACE.with([&](std::optional<std::deque<ReplayFrame>>& t) {
    if (!t) t.emplace();
    t->push_back(*frame);
    while (t->size() > kTraceFrames) {
      t->pop_front();
      REPLAY_TRACE_BASE.fetch_add(1);
    }
  });
  r.next = at + 1;
  r.contiguous = true;
  return ReplayTurn::replayed;
}

void replay_thread() {
  name_this_thread(REPLAY_THREAD);
  FRAME_FEED.replay_thread_on = 1;
  ReplayChip r;
  // Closed or with nothing queued, the thread sleeps until the callback rings: it queues records
  // only while the signal path is open and not paused. A clear made meanwhile is seen on the
  // next turn, before that record is read.
  for (;;) {
    const uint32_t seen = FRAME_FEED.replay_bell.load(std::memory_order_acquire);
    if (replay_step(r) != ReplayTurn::replayed) wait_for_records(FRAME_FEED.replay_bell, seen);
  }
}

}  // namespace engine

namespace scope {

void write_voice_state(sid_chip* sid, const std::array<uint8_t, 25>& regs, uint8_t voice) {
  for (int reg = 0; reg < 25; ++reg) {
    uint8_t value = regs[static_cast<std::size_t>(reg)];
    if ((reg == 4 || reg == 11 || reg == 18) && reg / 7 != voice) value &= 0x0E;
    sid_write(sid, reg, value);
  }
}

uint32_t render_voice_writes(sid_chip* sid, const std::array<uint8_t, 25>& regs,
                             const engine::FrameRecord& record, uint8_t voice,
                             std::vector<int16_t>& out, std::vector<int16_t>& wave) {
  for (int reg : {5, 6, 12, 13, 19, 20, 21, 23, 24}) sid_write(sid, reg, regs[reg]);
  std::array<int16_t, 16> o{}, w{};
  uint32_t groups = 0;
  std::size_t i = 0;
  const std::size_t count = record.count;
  std::size_t group = std::size_t{record.pre_count} + 1;
  while (i < count) {
    std::size_t done = 0;
    for (; done < group && i < count; ++done, ++i) {
      const uint8_t reg = static_cast<uint8_t>(record.regval[i] & 0xFF);
      uint8_t value = static_cast<uint8_t>(record.regval[i] >> 8);
      if ((reg == 4 || reg == 11 || reg == 18) && reg / 7 != voice) value &= 0x0E;
      sid_write(sid, reg, value);
    }
    if (done < group) break;  // the entries ran out inside a group
    const int got = sid_clock_wavtap(sid, 8, o.data(), w.data(), voice);
    out.insert(out.end(), o.begin(), o.begin() + got);
    wave.insert(wave.end(), w.begin(), w.begin() + got);
    ++groups;
    group = 1;
  }
  return 8 * groups;
}

}  // namespace scope

namespace lib {

engine::ReplayFrame replay_frame(const engine::FrameRecord& record, sid_chip* sid,
                                 std::array<uint8_t, 25>& shadow, std::span<int16_t> scratch,
                                 uint32_t chunk, std::vector<int16_t>* samples) {
  engine::ReplayFrame frame{};
  if (chunk == 0) chunk = 1;
  for (uint8_t v = 0; v < 3; ++v)
    if (record.restart_mask & (1u << v)) sid_voice_env_reset(sid, v);
  uint32_t now = 0;
  std::size_t w = 0;
  auto clock_to = [&](uint32_t c) {
    while (now < c) {
      const uint32_t n = std::min(c - now, chunk);
      const int got = sid_clock(sid, static_cast<int>(n), scratch.data(), static_cast<int>(scratch.size()));
      if (samples) samples->insert(samples->end(), scratch.begin(), scratch.begin() + got);
      now += n;
    }
  };
  for (int j = 0; j < 128; ++j) {
    const uint32_t p = j == 127 ? engine::kFrameCycles : 153u * uint32_t(j + 1);
    while (w < record.count && record.cycle[w] < p) {
      clock_to(record.cycle[w]);
      const uint8_t reg = static_cast<uint8_t>(record.regval[w] & 0xFF);
      const uint8_t value = static_cast<uint8_t>(record.regval[w] >> 8);
      if (reg < 25) shadow[reg] = value;
      sid_write(sid, reg, value);
      ++w;
    }
    clock_to(p);
    for (uint8_t v = 0; v < 3; ++v) {
      engine::ReplaySample& s = frame[v][j];
      s.accumulator = sid_voice_accumulator(sid, v);
      s.pulse_width = static_cast<uint16_t>((shadow[7 * v + 3] * 256 + shadow[7 * v + 2]) & 0x0FFF);
      s.envelope = sid_voice_env3(sid, v);
      s.control = shadow[7 * v + 4];
      s.envelope_state = static_cast<uint8_t>(sid_voice_env_state(sid, v));
      s.sustain = sid_voice_sustain(sid, v);
    }
  }
  return frame;
}

std::pair<uint64_t, uint64_t> replay_trace_span() {
  uint64_t len = 0;
  uint64_t base = 0;
  engine::REPLAY_TRACE.with([&](std::optional<std::deque<engine::ReplayFrame>>& t) {
    len = t ? t->size() : 0;
    base = engine::REPLAY_TRACE_BASE.load();
  });
  return {base, len};
}

}  // namespace lib
