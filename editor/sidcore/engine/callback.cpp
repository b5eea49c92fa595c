#include "sidcore/engine/callback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <utility>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/engine/voice_state.h"

namespace engine {
namespace {

constexpr std::size_t kQueueCapacity = 1 << 15;
constexpr std::size_t kPiece = 8192;  // output frames rendered per pass of the frame loop
constexpr std::size_t kWritesReserve = LivePlayer::kLogReserve;

void set_status(PlaybackState& st, std::string_view text) noexcept {
  static constexpr std::string_view kPrefix = "preview: ";
  std::size_t n = 0;
  for (char c : kPrefix) st.status[n++] = c;
  for (char c : text)
    if (n + 1 < st.status.size()) st.status[n++] = c;
  st.status[n] = 0;
  st.status_serial.fetch_add(1, std::memory_order_release);
  std::fputs(st.status.data(), stderr);
  std::fputc('\n', stderr);
}

void retire(PlaybackState& st, ImageRef& image) noexcept {
  if (!image) return;
  if (lib::RETIRED_IMAGES.retire(image)) return;
  // The ring is full: keep one image back until the UI thread makes room; never free here.
  if (!st.retiring) st.retiring = std::move(image);
}

void queue_push(PlaybackState& st, const int16_t* s, int n) noexcept {
  for (int i = 0; i < n && st.q_len < kQueueCapacity; ++i) {
    st.queue[(st.q_head + st.q_len) % kQueueCapacity] = s[i];
    ++st.q_len;
  }
  for (int i = 0; i < n && st.frame_sample_count < st.frame_samples.size(); ++i)
    st.frame_samples[st.frame_sample_count++] = s[i];
}

void clock_cycles(PlaybackState& st, uint32_t n, bool keep) noexcept {
  const uint32_t chunk = std::max<uint32_t>(st.clock_chunk, 1);
  while (n > 0) {
    const uint32_t c = std::min(n, chunk);
    const int got = sid_clock(st.sid, static_cast<int>(c), st.scratch.data(),
                              static_cast<int>(st.scratch.size()));
    if (keep) queue_push(st, st.scratch.data(), std::max(got, 0));
    n -= c;
  }
}

void flush_clock(PlaybackState& st) noexcept {
  st.next = st.writes.size();
  st.cycle = kFrameCycles;
  st.q_len = 0;
  st.metro.drop();
}

// Sends every write to the chip in order and copies the values of registers below 25 into the
// shadow.
void write_regs(sid_chip* sid, std::span<const RegWrite> writes, std::array<uint8_t, 25>& shadow) noexcept {
  for (const RegWrite& w : writes) {
    sid_write(sid, w.reg, w.value);
    if (w.reg < 25) shadow[w.reg] = w.value;
  }
}

// The player's log to the chip and the shadow, and onto the pre-writes of the frame to come.
void write_log(PlaybackState& st) noexcept {
  write_regs(st.sid, st.player->writes(), st.regs);
  for (const RegWrite& w : st.player->writes())
    if (st.pre_pending_count < st.pre_pending.size()) st.pre_pending[st.pre_pending_count++] = w;
  st.player->clear_writes();
}

// Playback starting inside held notes: each voice whose note began before this step sounds it
// again, from a fresh attack; gives the voices started.
uint8_t chase_held_notes(PlaybackState& st) noexcept {
  LivePlayer& p = *st.player;
  uint8_t mask = 0;
  for (uint8_t v = 0; v < 3; ++v) {
    p.clear_writes();
    if (!p.retrigger_voice(v)) continue;
    sid_voice_env_reset(st.sid, v);
    write_log(st);
    mask = static_cast<uint8_t>(mask | (1u << v));
  }
  p.clear_writes();
  return mask;
}

// The playhead placed anew at `tick`: the timeline's marks start again from there. The restart
// is announced at once, so that the readers take its tick for the position while the shared
// marks are still the earlier run's (they are reset when the timeline's lock is next free).
void restart_timeline(PlaybackState& st, uint32_t tick) noexcept {
  st.tick_marks.clear();
  st.step_marks.clear();
  st.timeline_reset = true;
  st.start_tick = tick;
  st.restart_serial = lib::announce_timeline_restart(tick);
  st.run_begins = true;
  st.run_step = tick;
}

// A frame the song played, into the played frames' history. It begins a run after a start or a
// restart, on the restart's step (a seek to n plays the end of step n - 1 until n begins) or the
// step in progress, or when one of its steps neither repeats nor follows the one before, on that
// step. A loop back places the player on the loop point as the pass's last step begins, while
// that step still plays: the frames hold that step, and the run begins with the frame in which
// the step after the move begins (a loop of one step repeats it).
void push_played_frame(PlaybackState& st, uint64_t frame_sample, const LivePlayer& p) noexcept {
  const uint32_t tick = p.tick();
  const std::span<const std::pair<uint8_t, uint32_t>> steps = p.step_marks();
  // A new stream's clock starts again from 0: the history of an earlier one is dropped.
  if (!st.last_played_step) lib::TIMELINE_READOUTS.played_frames.reset();
  bool begins = st.run_begins || !st.last_played_step;
  if (begins) st.moved_to.reset();
  uint32_t step = tick;
  if (begins) step = !steps.empty() ? steps.front().second : st.run_step.value_or(tick);
  uint32_t prev = st.last_played_step.value_or(tick);
  if (st.run_begins) prev = steps.empty() ? tick : steps.front().second;
  for (const auto& [c, s] : steps) {
    if (!begins && ((s != prev && s != prev + 1) || st.moved_to == s)) begins = true, step = s;
    st.moved_to.reset();
    prev = s;
  }
  // The position moved without a step beginning: the step last begun plays on.
  const bool moved = !begins && tick != prev && tick != prev + 1;
  if (moved) step = prev, st.moved_to = p.steps_started();
  st.run_begins = false;
  st.run_step.reset();
  st.last_played_step = moved ? prev : tick;
  lib::TIMELINE_READOUTS.played_frames.push(frame_sample, step, begins, st.restart_serial);
}

// Under TIMELINE_READOUTS.timeline's lock: a pending reset of its marks.
void reset_marks(PlaybackState& st, lib::Timeline& t) noexcept {
  if (!st.timeline_reset) return;
  t.frames.count = 0;
  t.ticks.count = 0;
  t.start_tick = st.start_tick;
  t.restart = st.restart_serial;
  st.timeline_reset = false;
}

// A chip prepared off the audio thread for a new model or DAC leakage, swapped in for the
// callback's own; the registers the song last wrote are written to it again.
void take_prepared_chip(PlaybackState& st) noexcept {
  PREPARED_CHIP.try_with([&](std::optional<ChipSwap>& v) {
    if (!v || !v->fresh) {
      lib::CONTROL.chip_rebuild = 0;
      return;
    }
    if (v->old) return;  // the chip swapped out before is not freed yet: a later buffer
    lib::CONTROL.chip_rebuild = 0;
    if (v->rate != st.rate) return;  // made for another stream; this one was made afresh
    v->old = st.sid;
    st.sid = v->fresh;
    v->fresh = nullptr;
    for (int r = 0; r < 25; ++r) sid_write(st.sid, r, st.regs[static_cast<std::size_t>(r)]);
    SCOPE_READOUTS.chip_settled = 1;
    flush_clock(st);
  });
}

void silence_chip(PlaybackState& st) noexcept {
  for (int reg : {4, 6, 11, 13, 18, 20, 24}) sid_write(st.sid, reg, 0);
  clock_cycles(st, 78'624, false);
  flush_clock(st);
}

// Brings the chip to rest: the three voices on gated noise at the top frequency (the noise
// registers fill again), then every register 0 while the envelopes run down; the clock flushed.
void settle_chip(PlaybackState& st) noexcept {
  for (int v = 0; v < 3; ++v) {
    sid_write(st.sid, 7 * v, 0xFF);
    sid_write(st.sid, 7 * v + 1, 0xFF);
    sid_write(st.sid, 7 * v + 4, 0x81);
  }
  clock_cycles(st, 235'872, false);
  for (int reg = 0; reg < 25; ++reg) sid_write(st.sid, reg, 0);
  clock_cycles(st, 393'120, false);
  flush_clock(st);
}

// Drops the writes of `voices` (bits 0-2) not yet applied in the frame being clocked.
void drop_voice_writes(PlaybackState& st, uint8_t voices) noexcept {
  std::size_t keep = st.next;
  for (std::size_t i = st.next; i < st.writes.size(); ++i) {
    const RegWrite w = st.writes[i];
    if (w.reg >= 21 || !(voices & (1u << (w.reg / 7)))) st.writes[keep++] = w;
  }
  st.writes.resize(keep);
}

void drop_player(PlaybackState& st) noexcept {
  if (!st.has_player) return;
  ImageRef old;
  st.player->unload(old);
  retire(st, old);
  st.has_player = false;
}

// The frame's clock: applies the writes at their cycles, muting at the register level.
void clock_frame(PlaybackState& st, uint32_t budget) noexcept {
  const uint64_t end64 = uint64_t{st.cycle} + budget;
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(end64, UINT32_MAX));
  const uint32_t limit = std::min(end, kFrameCycles);
  auto clock_to = [&](uint32_t t) {
    if (t > st.cycle) clock_cycles(st, t - st.cycle, true);
    st.cycle = t;
  };
  for (;;) {
    if (st.next < st.writes.size()) {
      const RegWrite& w = st.writes[st.next];
      const uint32_t c = std::min<uint32_t>(static_cast<uint32_t>(w.cycle - st.base), kFrameCycles - 1);
      if (c <= st.cycle) {
        uint8_t value = w.value;
        if (w.reg == 4 || w.reg == 11 || w.reg == 18) {
          uint8_t mask = 0;
          for (std::size_t i = 0; i < st.mute_count; ++i)
            if (st.mutes[i].cycle >= w.cycle) {
              mask = st.mutes[i].mask;
              break;
            }
          if (mask & (1u << (w.reg / 7))) value &= 0x0E;
        }
        sid_write(st.sid, w.reg, value);
        ++st.next;
        continue;
      }
      if (st.cycle >= end) return;
      clock_to(std::min({c, limit, kFrameCycles - 1}));
      if (st.cycle >= limit) return;
    } else {
      if (st.cycle >= limit) return;
      clock_to(limit);
    }
  }
}

// The ended frame's record, once, to the readers that are on.
void publish_frame(PlaybackState& st) noexcept {
  if (st.published) return;
  st.published = true;
  const bool scope = FRAME_FEED.scope_frames_on.load(std::memory_order_relaxed) != 0;
  const bool replay = FRAME_FEED.signal_path_open.load(std::memory_order_relaxed) != 0 &&
                      FRAME_FEED.replay_paused.load(std::memory_order_relaxed) == 0;
  const std::span<const int16_t> samples(st.frame_samples.data(), st.frame_sample_count);
  if (!scope && !replay) {
    if (!samples.empty()) st.last_frame_sample = static_cast<uint16_t>(samples.back());
    return;
  }
  make_frame_record({st.frame_pre.data(), st.frame_pre_count}, st.writes, st.base, st.regs,
                    st.restart_mask, samples, st.last_frame_sample, st.record);
  publish_frame_record(st.record);
}

// The voices gated now, as the player's v_gate reads.
uint8_t gated_voices(const LivePlayer& p) noexcept {
  uint8_t gated = 0;
  for (uint8_t v = 0; v < 3; ++v)
    if (p.peek_voice(p.vars().v_gate, v) == 0xFF) gated = static_cast<uint8_t>(gated | (1u << v));
  return gated;
}

// Between the calls of a multispeed frame: the readouts follow each call, and the voices'
// instruments are noted for solo and mute.
void append_entry(LivePlayer& p, void* context) noexcept {
  auto& st = *static_cast<PlaybackState*>(context);
  publish_voice_now(read_voice_state(p), st.advancing ? 7 : st.idle_voices | gated_voices(p));
  if (st.entry_count >= st.entries.size()) return;
  VoiceEntry e;
  e.cycle = p.writes().empty() ? 0 : p.writes().back().cycle;
  for (uint8_t v = 0; v < 3; ++v) e.instr[v] = p.song_instrument(p.voice_sound()[v]);
  st.entries[st.entry_count++] = e;
}

// One frame of the count-in: queues the clicks planned for it (all the rest on its last frame),
// counts down and, after the last frame, lets the song start on the next buffer.
void count_in_step(PlaybackState& st, uint64_t frame_sample) noexcept {
  const CountInPlan& plan = st.count_in;
  const uint32_t c = st.count_frame;
  const double calls = std::max<uint8_t>(st.player->calls_per_frame(), 1);
  const uint64_t delay = uint64_t{metro::click_delay()} * st.rate / 1'000'000;
  uint32_t left = 0;
  const uint32_t n = std::min<uint32_t>(plan.count, CountInPlan::kClicks);
  for (uint32_t i = 0; i < n; ++i) {
    const CountInClick& e = plan.clicks[i];
    if (e.frame > c) ++left;
    if (e.frame != c && !(uint64_t{c} + 1 >= plan.frames && e.frame > c)) continue;
    Click k;
    k.start = frame_sample + delay +
              static_cast<uint64_t>((double(e.frame - c) + e.call / calls) * st.samples_per_frame);
    k.beat_tick = 0x7FFFFFFF;
    k.accent = e.accent != 0;
    k.frequency = click_frequency(k.accent);
    k.amplitude = click_amplitude();
    st.metro.push(k);
  }
  COUNT_IN_STATE.left = left;
  st.count_frame = c + 1;
  if (st.count_frame >= plan.frames) {
    st.counting = false;
    st.restarted = true;
    COUNT_IN_STATE.running = 0;
    COUNT_IN_STATE.left = 0;
  }
}

// A frame of the export audition: the PSID's play calls fill the clock; no readouts, bend,
// solo or instrument mutes, playhead or beat clicks, only the voice mutes.
void prepare_audition_frame(PlaybackState& st) noexcept {
  ExportAudition& a = st.audition;
  const uint64_t start = a.play_frame();
  if (!a.loaded) set_status(st, a.fault());
  st.writes.clear();
  const std::size_t n = std::min(a.mem.log.size(), st.writes.capacity());
  st.writes.insert(st.writes.end(), a.mem.log.begin(), a.mem.log.begin() + static_cast<std::ptrdiff_t>(n));
  for (const RegWrite& w : st.writes)
    if (w.reg < 25) st.audition_regs[w.reg] = w.value;
  st.mutes[0] = {UINT64_MAX, CALLBACK_REQUESTS.voice_mutes.load()};
  st.mute_count = 1;
  st.frame_pre_count = 0;
  st.base = start;
  st.next = 0;
  st.cycle = 0;
  st.frame_sample_count = 0;
  st.published = false;
  st.restart_mask = 0;
  st.regs = st.audition_regs;
  for (std::size_t r = 0; r < 25; ++r) CALLBACK_READOUTS.sid_now[r].store(st.regs[r], std::memory_order_relaxed);
  raster_update(static_cast<uint32_t>(std::min<uint64_t>(a.cpu.cycles - start, UINT32_MAX)));
}

// A frame while the song holds: the play-along voices whose envelope still sounds, and those
// the player holds gated (their entries go to the frame's list).
uint8_t idle_frame(PlaybackState& st, uint8_t keys) noexcept {
  uint8_t env = 0;
  for (uint8_t v = 0; v < 3; ++v)
    if (sid_voice_env3(st.sid, v) != 0) env = static_cast<uint8_t>(env | (1u << v));
  st.idle_voices = env & keys;
  return static_cast<uint8_t>(st.idle_voices | st.player->hold_frame(keys, &append_entry, &st));
}

void prepare_frame(PlaybackState& st, bool advance) noexcept {
  if (advance && AUDITION.export_audition.load() && st.audition.loaded) {
    prepare_audition_frame(st);
    return;
  }
  LivePlayer& p = *st.player;
  if (!advance && st.counting) count_in_step(st, st.samples_out + st.q_len);
  const std::array<uint8_t, 25> regs_before = p.regs();
  st.entry_count = 0;
  st.advancing = advance;
  uint8_t mask = 7;
  if (advance) {
    p.play_frame(&append_entry, &st);
  } else {
    mask = idle_frame(st, CALLBACK_REQUESTS.keys_voices.load());
  }
  publish_voice_now(read_voice_state(p), mask);
  if (st.entry_count < st.entries.size()) {
    VoiceEntry e;
    e.cycle = UINT64_MAX;
    for (uint8_t v = 0; v < 3; ++v) e.instr[v] = p.song_instrument(p.voice_sound()[v]);
    st.entries[st.entry_count++] = e;
  }
  const uint64_t frame_sample = st.samples_out + st.q_len;
  if (advance) {
    if (p.ended() && p.fault().empty() && lib::TRANSPORT_SHARED.transport_state.load() == 1) {
      // Stopped and rewound once the song has faded out, by the callback's own request: the
      // seek request's target is the UI's to write while it holds the position for an edit, so
      // a request through it could be overwritten by an edit made in the same instant.
      lib::TRANSPORT_SHARED.transport_state = 0;
      CALLBACK_REQUESTS.silence = 1;
      CALLBACK_REQUESTS.rewind = 1;
      CALLBACK_READOUTS.playback_ended = 1;
    }
    raster_update(p.frame_cycles_used());
    const uint32_t tick = p.playing_tick();
    lib::TRANSPORT_SHARED.play_pos = tick;
    CALLBACK_READOUTS.play_tick = tick;
    st.tick_marks.push({frame_sample, tick});
    push_played_frame(st, frame_sample, p);
    const double calls = std::max<uint8_t>(p.calls_per_frame(), 1);
    for (const auto& [c, step] : p.step_marks())
      st.step_marks.push({frame_sample + static_cast<uint64_t>(c * st.samples_per_frame / calls), step});
    const bool beats_on = metro::is_on();
    st.metro.schedule_beats(p.step_marks(), frame_sample, st.samples_per_frame,
                            p.calls_per_frame(), beats_on);
    uint32_t n = 0;
    if (tick == st.last_tick) {
      n = st.frames_in_tick;
    } else {
      if (tick == st.last_tick + 1) st.frames_per_tick = std::max<uint32_t>(st.frames_in_tick, 1);
      st.last_tick = tick;
      st.frames_in_tick = 0;
    }
    CALLBACK_READOUTS.tick_fraction = std::min(float(n) / float(st.frames_per_tick), 0.999f);
    st.frames_in_tick = n + 1;
    if (const uint32_t e = METRO.count_in_end.load(); e != 0 && tick > e) METRO.count_in_end = 0;
    if (const uint32_t w = lib::TRANSPORT_SHARED.record_start.load(); w != 0 && tick > w) lib::TRANSPORT_SHARED.record_start = 0;
  }
  st.regs = p.regs();
  st.mute_count = apply_solo_mute({st.entries.data(), st.entry_count}, CALLBACK_REQUESTS.voice_mutes.load(),
                                  CALLBACK_REQUESTS.instrument_solos.load(), CALLBACK_REQUESTS.instrument_mutes.load(), st.mutes);
  if (const uint32_t serial = lib::CONTROL.bend_serial.load(); serial != st.bend_serial_seen) {
    st.bend_serial_seen = serial;
    lib::log_heard_event(4, serial, frame_sample, static_cast<uint16_t>(kFrameCycles), 0x80);
  }
  apply_live_bend(st.bend_ratio, regs_before, p.writes(), p.frame_start(), st.writes);
  for (const RegWrite& w : st.writes)
    if (w.reg < 25) st.regs[w.reg] = w.value;
  for (std::size_t r = 0; r < 25; ++r) CALLBACK_READOUTS.sid_now[r].store(st.regs[r], std::memory_order_relaxed);
  st.base = p.frame_start();
  st.next = 0;
  st.cycle = 0;
  st.frame_pre = st.pre_pending;
  st.frame_pre_count = st.pre_pending_count;
  st.pre_pending_count = 0;
  st.frame_sample_count = 0;
  st.published = false;
  st.restart_mask = st.started_voices;
  st.started_voices = 0;
}

// Strikes a live note on voice v with the player's instrument: a chord the arpeggio takes
// starts with its own command and the stick's follows it; otherwise the note takes the stick's
// command. The envelope attacks from silence; the writes go to the chip and the pre-writes.
void start_live_note(PlaybackState& st, uint8_t v, uint8_t note, uint8_t instrument,
                     const ArpChord* chord, uint8_t stick) noexcept {
  LivePlayer& p = *st.player;
  std::optional<uint8_t> command;
  if (chord) command = p.set_arp_chord(v, {chord->notes.data(), chord->count}, chord->order);
  else p.drop_arp_chord(v);
  p.live_note(v, note, instrument, command.value_or(stick));
  sid_voice_env_reset(st.sid, v);
  write_log(st);
  if (command && stick != 0) {
    p.apply_command_row(v, stick);
    write_log(st);
  }
}

// The held live notes of `voices` are struck again by the next live input step.
void strike_again(uint8_t voices) noexcept {
  for (uint8_t v = 0; v < 3; ++v)
    if ((voices & (1u << v)) && CALLBACK_REQUESTS.live_note[v].held.load() != 0) {
      CALLBACK_REQUESTS.live_note[v].legato = 0;
      CALLBACK_REQUESTS.live_note[v].new_event = 1;
    }
}

// Live notes from the keyboard and MIDI, once a buffer; gives the struck voices.
uint8_t live_input_step(PlaybackState& st, bool held) noexcept {
  LivePlayer& p = *st.player;
  // The log still holds the frame being clocked, which the frame clock plays from its own copy
  // at the writes' cycles: only what this step makes the player write goes to the chip now.
  p.clear_writes();
  const bool pending = lib::TRANSPORT_SHARED.song_edited.load() || CALLBACK_REQUESTS.restart.load();
  // The vibrato stick (the mod wheel's switch): an image with its two command rows (stick up,
  // stick down) applies the change to the play-along and take voices now; without them a
  // change waits while an image is on its way, and is dropped otherwise.
  const auto& stick_rows = p.image()->packed.live_rows;
  const uint8_t stick_request = lib::CONTROL.stick_request.exchange(0);
  bool stick_heard = false;
  uint32_t stick_serial = 0;
  if (stick_rows && (stick_request == 1 || stick_request == 2)) {
    const uint8_t row = stick_request == 1 ? stick_rows->first : stick_rows->second;
    const uint8_t voices = static_cast<uint8_t>((CALLBACK_REQUESTS.keys_voices.load() | lib::CONTROL.take_voices.load()) & 7);
    stick_serial = lib::CONTROL.stick_serial.load();
    for (uint8_t v = 0; v < 3; ++v)
      if (voices & (1u << v)) {
        p.apply_command_row(v, row);
        write_log(st);
      }
    stick_heard = true;
  } else if (!stick_rows && stick_request != 0 && pending) {
    uint8_t zero = 0;
    lib::CONTROL.stick_request.compare_exchange_strong(zero, stick_request);
  }
  // The command every struck note takes while the stick is up.
  const uint8_t stick = stick_rows && lib::CONTROL.stick_on.load() ? stick_rows->first : 0;
  // What each voice's events did in this buffer, for the heard log: the newest serial, flags.
  struct Heard {
    bool any = false;
    uint32_t serial = 0;
    uint8_t flags = 0;
    void take(uint32_t s, uint8_t f) {
      if (!any || ((s - serial) & 0xFFFFFFu) < 0x800000u) serial = s;
      any = true;
      flags = static_cast<uint8_t>(flags | f);
    }
  };
  std::array<Heard, 3> heard{};
  const uint64_t sample = st.samples_out + st.q_len;
  std::array<ArpChord, 3> chords{};
  const bool readable = CALLBACK_REQUESTS.arp_chords.try_with([&](std::optional<std::array<ArpChord, 3>>& v) {
    if (v) chords = *v;
  });
  uint8_t started = 0;
  for (uint8_t v = 0; v < 3; ++v) {
    LiveNoteSlot& slot = CALLBACK_REQUESTS.live_note[v];
    const bool fresh = slot.new_event.exchange(0) != 0;
    const bool release = slot.release.exchange(0) != 0;
    const bool key_down = slot.held.load() != 0;
    const bool arp = slot.arp_request.exchange(0) != 0;
    if (arp && !fresh) {
      if (!readable) {
        slot.arp_request = 1;
      } else {
        if (chords[v].present)
          p.set_arp_chord(v, {chords[v].notes.data(), chords[v].count}, chords[v].order);
        heard[v].take(CALLBACK_REQUESTS.arp_serial[v].load(), 16);
      }
    }
    auto gate_off = [&] {
      p.poke(static_cast<uint16_t>(p.vars().v_gate + 7 * v), 0xFE);
      write_log(st);
    };
    if (release && key_down) {
      gate_off();
      heard[v].take(lib::CONTROL.release_serial[v].load(), 4 | 8);
    }
    if (fresh) {
      const uint16_t word = slot.note_instr.load();
      const uint8_t note = static_cast<uint8_t>(word >> 8), song = static_cast<uint8_t>(word);
      std::optional<uint8_t> packed;
      const auto& recs = p.image()->packed.images.records;
      for (std::size_t i = 0; i < recs.size() && !packed; ++i)
        if (recs[i].instrument == song) packed = static_cast<uint8_t>(i);
      if (!packed) {
        if (!release && pending) slot.new_event = 1;
      } else if (slot.legato.load() && p.live_tie(v, note)) {
        write_log(st);
        started |= static_cast<uint8_t>(1u << v);
        heard[v].take(lib::CONTROL.live_note_serial[v].load(), 2);
      } else if (!readable) {
        slot.new_event = 1;
      } else {
        heard[v].take(lib::CONTROL.live_note_serial[v].load(), 1);
        if (arp) heard[v].take(CALLBACK_REQUESTS.arp_serial[v].load(), 16);
        start_live_note(st, v, note, *packed, chords[v].present ? &chords[v] : nullptr, stick);
        started |= static_cast<uint8_t>(1u << v);
      }
    }
    if (release && !key_down) {
      gate_off();
      heard[v].take(lib::CONTROL.release_serial[v].load(), 4);
    }
  }
  if (started) {
    // Drop the started voices' writes not yet applied; a held song ends the frame now.
    drop_voice_writes(st, started);
    if (held) {
      st.next = st.writes.size();
      st.cycle = kFrameCycles;
    }
  }
  const uint16_t left = static_cast<uint16_t>(kFrameCycles - std::min(st.cycle, kFrameCycles));
  for (uint8_t v = 0; v < 3; ++v)
    if (heard[v].any)
      lib::log_heard_event(v, heard[v].serial, sample, left,
                           static_cast<uint8_t>(heard[v].flags | (held ? 0x80 : 0)));
  if (stick_heard)
    lib::log_heard_event(3, stick_serial, sample, left,
                         static_cast<uint8_t>(stick_request | (held ? 0x80 : 0)));
  return started;
}

// Under the try-lock of the shared ring: the pairs collected since the last publication
// (at most the newest 1,280 wait while it is busy).
void publish_peaks(PlaybackState& st) noexcept {
  PeakPairs& mine = st.peaks_pending;
  if (mine.count == 0) return;
  CALLBACK_READOUTS.output_peaks.try_with([&](std::optional<PeakPairs>& shared) {
    if (!shared) shared.emplace();
    const std::size_t n = mine.held();
    for (std::size_t i = 0; i < n; ++i) shared->push(mine.at[(mine.count - n + i) % PeakPairs::kSize]);
    CALLBACK_READOUTS.peak_pairs_total.fetch_add(n);
    mine.count = 0;
  });
}

// The wall-clock anchor, the smoothed latency and, under the timeline's try-lock, what this
// buffer played (s0 up to s1): kept marks wait (the newest 64 of each) while it is busy.
void publish_timeline(PlaybackState& st, lib::Instant entry, uint64_t s0, uint64_t s1,
                      bool latency_known, double latency_seconds) noexcept {
  using seconds = std::chrono::duration<double>;
  const double d_buf = double(s1 - s0) / st.rate_f;
  if (!st.anchor) {
    st.anchor = entry;
    st.resync_sample = s0;
  } else {
    const auto predicted = *st.anchor + std::chrono::duration_cast<lib::Instant::duration>(
                                            seconds(double(s0 - st.anchor_sample) / st.rate_f));
    const double error = seconds(entry - predicted).count();
    if (std::fabs(error) > d_buf) {
      st.anchor = entry;
      st.resync_sample = s0;
    } else {
      st.anchor = predicted + std::chrono::duration_cast<lib::Instant::duration>(seconds(error / 20));
    }
  }
  st.anchor_sample = s0;
  if (latency_known) {
    const double x = latency_seconds * st.rate_f;
    st.latency = st.latency ? *st.latency + (x - *st.latency) / 20 : x;
  }
  const bool took = lib::TIMELINE_READOUTS.timeline.try_with([&](std::optional<lib::Timeline>& t) {
    if (!t) t.emplace();
    reset_marks(st, *t);
    t->latency_known = st.latency.has_value();
    t->latency = st.latency.value_or(0);
    t->anchor = st.anchor;
    t->lo = st.resync_sample;
    t->base = s0;
    t->hi = s1;
    t->buffer_end = s1;
    t->rate = st.rate_f;
    t->pair_position = double(st.pairs_published) + double(st.pair_counter) / double(st.samples_per_pair);
    t->samples_per_pair = double(st.samples_per_pair);
    for (std::size_t i = 0; i < st.tick_marks.size; ++i) t->frames.push(st.tick_marks[i]);
    for (std::size_t i = 0; i < st.step_marks.size; ++i) {
      t->ticks.push(st.step_marks[i]);
      t->runs.push(st.step_marks[i]);
    }
    st.tick_marks.clear();
    st.step_marks.clear();
  });
  if (!took) {
    st.tick_marks.keep_newest(64);
    st.step_marks.keep_newest(64);
  }
}

// Silence in every format is all zero bits but unsigned 16-bit's midpoint.
void fill_silence(SampleFormat f, void* buffer, std::size_t samples) noexcept {
  if (f == SampleFormat::u16) std::fill_n(static_cast<uint16_t*>(buffer), samples, uint16_t{32768});
  else std::memset(buffer, 0, samples * (f == SampleFormat::i16 ? 2 : 4));
}

void output_frames(PlaybackState& st, SampleFormat f, void* buffer, std::size_t first,
                   std::size_t count, float& peak) noexcept {
  const uint32_t pair = CALLBACK_REQUESTS.output_pair.load();
  const uint64_t ch = st.channels;
  const bool scopes = lib::CONTROL.scopes_shown.load() != 0;
  for (std::size_t i = 0; i < count; ++i) {
    int16_t s = 0;
    if (st.q_len > 0) {
      s = st.queue[st.q_head];
      st.q_head = (st.q_head + 1) % kQueueCapacity;
      --st.q_len;
    }
    const float click = metro::render_click(st.metro, st.samples_out);
    ++st.samples_out;
    if (scopes) {
      st.pair_min = std::min(st.pair_min, s);
      st.pair_max = std::max(st.pair_max, s);
      if (++st.pair_counter >= st.samples_per_pair) {
        st.peaks_pending.push({st.pair_min, st.pair_max});
        ++st.pairs_published;
        st.pair_min = 32767;
        st.pair_max = -32768;
        st.pair_counter = 0;
      }
    }
    if (st.target > st.gain) st.gain = std::min(st.gain + st.fade_step, st.target);
    else if (st.target < st.gain) st.gain = std::max(st.gain - st.fade_step, st.target);
    float x = float(s) / 32768.0f * st.gain + (st.target > 0 ? click : click * st.gain);
    x = std::max(-1.0f, std::min(1.0f, x));
    peak = std::max(peak, std::fabs(x));
    const std::size_t at = (first + i) * ch;
    for (uint64_t c = 0; c < ch; ++c) {
      const bool on = ch <= pair || c == pair || c == uint64_t{pair} + 1;
      store_sample(f, buffer, at + c, on ? x : 0.0f);
    }
  }
}

}  // namespace

VoiceCut voices_to_cut(const std::array<VoiceSounding, 3>& voices, uint8_t mask) noexcept {
  VoiceCut r;
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(mask & (1u << v))) continue;
    const bool held = CALLBACK_REQUESTS.live_note[v].held.load() != 0;
    const uint16_t word = CALLBACK_REQUESTS.live_note[v].note_instr.load();
    const VoiceSounding& s = voices[v];
    if (held && s.note == (word >> 8) && s.instrument == (word & 0xFF) && s.gate == 0xFF) continue;
    r.cut = static_cast<uint8_t>(r.cut | (1u << v));
    if (held) r.restrike = static_cast<uint8_t>(r.restrike | (1u << v));
  }
  return r;
}

PlaybackState::~PlaybackState() {
  if (sid) sid_destroy(sid);
}

void post_arp_chord(uint8_t voice, std::span<const uint8_t> notes, uint8_t order, bool present,
                    bool notify) {
  if (voice > 2) return;
  CALLBACK_REQUESTS.arp_chords.with([&](std::optional<std::array<ArpChord, 3>>& v) {
    if (!v) v.emplace();
    ArpChord c;
    c.present = present;
    c.count = present ? static_cast<uint8_t>(std::min<std::size_t>(notes.size(), 16)) : 0;
    std::copy_n(notes.begin(), c.count, c.notes.begin());
    c.order = order;
    (*v)[voice] = c;
  });
  if (notify) {
    if (present) CALLBACK_REQUESTS.arp_serial[voice] = lib::CONTROL.live_serial[voice].fetch_add(1) + 1;
    CALLBACK_REQUESTS.live_note[voice].arp_request = 1;
  }
}

void store_sample(SampleFormat f, void* buffer, std::size_t i, float x) noexcept {
  switch (f) {
    case SampleFormat::f32:
      static_cast<float*>(buffer)[i] = x;
      break;
    case SampleFormat::i16:
    case SampleFormat::u16: {
      const float v = std::max(-32768.0f, std::min(32767.0f, x * 32768.0f));
      const auto s = static_cast<int16_t>(std::trunc(v));
      if (f == SampleFormat::i16) static_cast<int16_t*>(buffer)[i] = s;
      else static_cast<uint16_t*>(buffer)[i] = static_cast<uint16_t>(s + 32768);
      break;
    }
    case SampleFormat::i32: {
      const double v = std::trunc(double(x) * 2147483648.0);
      static_cast<int32_t*>(buffer)[i] =
          v > 2147483520.0 ? INT32_MAX : static_cast<int32_t>(std::max(v, -2147483648.0));
      break;
    }
    case SampleFormat::i24: {
      const double v = std::trunc(double(x) * 8388608.0);
      static_cast<int32_t*>(buffer)[i] = static_cast<int32_t>(std::min(v, 8388607.0));
      break;
    }
  }
}

void apply_live_bend(std::array<float, 3>& ratios, const std::array<uint8_t, 25>& before,
                     std::span<const RegWrite> writes, uint64_t base,
                     std::vector<RegWrite>& out) noexcept {
  out.clear();
  auto put = [&](uint64_t cycle, uint8_t reg, uint8_t value) {
    if (out.size() < out.capacity()) out.push_back({cycle, reg, value});
  };
  const float semis = lib::CONTROL.live_bend_semitones.load();
  const uint8_t voices = lib::CONTROL.live_bend_voices.load();
  const float r = semis != 0 ? static_cast<float>(std::exp2(double(semis) / 12.0)) : 1.0f;
  std::array<float, 3> ratio{1.0f, 1.0f, 1.0f};
  std::array<uint16_t, 3> freq{};
  for (uint8_t v = 0; v < 3; ++v) {
    if (voices & (1u << v)) ratio[v] = r;
    freq[v] = static_cast<uint16_t>(before[7 * v] | before[7 * v + 1] << 8);
  }
  auto bent = [&](uint8_t v) {
    const double f = std::round(double(freq[v]) * double(ratio[v]));
    return static_cast<uint16_t>(std::max(0.0, std::min(65535.0, f)));
  };
  for (uint8_t v = 0; v < 3; ++v) {
    if (ratio[v] != 1.0f || ratios[v] != 1.0f) {
      const uint16_t f = bent(v);
      put(base, static_cast<uint8_t>(7 * v), static_cast<uint8_t>(f));
      put(base, static_cast<uint8_t>(7 * v + 1), static_cast<uint8_t>(f >> 8));
    }
    ratios[v] = ratio[v];
  }
  for (const RegWrite& w : writes) {
    const uint8_t v = static_cast<uint8_t>(w.reg / 7);
    if (w.reg < 21 && w.reg % 7 < 2 && ratio[v] != 1.0f) {
      freq[v] = w.reg % 7 == 0 ? static_cast<uint16_t>((freq[v] & 0xFF00) | w.value)
                               : static_cast<uint16_t>((freq[v] & 0x00FF) | w.value << 8);
      const uint16_t f = bent(v);
      put(w.cycle, static_cast<uint8_t>(7 * v), static_cast<uint8_t>(f));
      put(w.cycle, static_cast<uint8_t>(7 * v + 1), static_cast<uint8_t>(f >> 8));
    } else {
      put(w.cycle, w.reg, w.value);
    }
  }
}

ChipSwap::~ChipSwap() {
  sid_destroy(fresh);
  sid_destroy(old);
}

void collect_old_chip() {
  sid_chip* old = nullptr;
  PREPARED_CHIP.with([&](std::optional<ChipSwap>& v) {
    if (v) std::swap(old, v->old);
  });
  sid_destroy(old);
}

morvane::Result<void> prepare_chip(int model, uint8_t dac_preference, uint64_t rate, uint64_t request) {
  collect_old_chip();
  sid_chip* chip = sid_create();
  if (!chip) return morvane::fail("the SID emulation could not be made (out of memory)");
  sid_set_noise_bits(chip, 2);
  sid_set_dac_flag(chip, dac_leaks(model, dac_preference));
  sid_set_chip_model(chip, model);
  if (sid_set_sampling(chip, kClockHz, double(std::max<uint64_t>(rate, 1)), 1) != 0) {
    sid_destroy(chip);
    return morvane::fail("the SID emulation refuses the sample rate " + std::to_string(rate));
  }
  sid_reset(chip);
  settle_sid(chip, settle_chunk(rate));
  sid_chip* superseded = nullptr;
  bool stored = false;
  PREPARED_CHIP.with([&](std::optional<ChipSwap>& v) {
    // Under the slot's lock: a later request's chip, stored or not yet, wins over this one.
    if (request != 0 && request != CHIP_REQUEST.load()) {
      superseded = chip;
      return;
    }
    if (!v) v.emplace();
    superseded = v->fresh;
    v->fresh = chip;
    v->rate = rate;
    stored = true;
  });
  sid_destroy(superseded);
  if (stored) lib::CONTROL.chip_rebuild = 1;
  return {};
}

morvane::Result<std::unique_ptr<PlaybackState>> make_playback_state(uint64_t rate,
                                                                    uint64_t channels,
                                                                    int chip_model) {
  auto st = std::make_unique<PlaybackState>();
  st->rate = std::max<uint64_t>(rate, 1);
  st->rate_f = double(st->rate);
  st->channels = channels;
  st->samples_per_frame = st->rate_f * kFrameCycles / kClockHz;
  st->fade_step = static_cast<float>(1.0 / (st->rate_f * 0.006));
  st->clock_chunk = settle_chunk(st->rate);
  st->sid = sid_create();
  if (!st->sid) return morvane::fail("the SID emulation could not be made (out of memory)");
  sid_set_chip_model(st->sid, chip_model);
  sid_set_dac_flag(st->sid, dac_leaks(chip_model, OUTPUT_STATE.dac_mode.load()));
  if (sid_set_sampling(st->sid, kClockHz, st->rate_f, 1) != 0)
    return morvane::fail("the SID emulation refuses the sample rate " + std::to_string(st->rate));
  sid_reset(st->sid);
  st->player = std::make_unique<LivePlayer>();
  st->writes.reserve(kWritesReserve);
  st->queue.assign(kQueueCapacity, 0);
  st->metro.rate = static_cast<uint32_t>(std::min<uint64_t>(st->rate, UINT32_MAX));
  st->samples_per_pair = std::max<uint64_t>(st->rate / 256, 1);
  st->pairs_published = CALLBACK_READOUTS.peak_pairs_total.load();
  STREAM_RATE = st->rate;
  return st;
}

std::string status_line(const PlaybackState& st) { return std::string(st.status.data()); }

namespace {

// A buffer of silence while nothing plays: the timeline's marks reset when asked, nothing else moves.
void rest_buffer(PlaybackState& st, SampleFormat format, void* buffer, std::size_t samples) noexcept {
  fill_silence(format, buffer, samples);
  CALLBACK_READOUTS.output_peak = 0;
  if (st.timeline_reset)
    lib::TIMELINE_READOUTS.timeline.try_with([&](std::optional<lib::Timeline>& t) {
      if (!t) t.emplace();
      reset_marks(st, *t);
    });
}

// Whether a key is held or on its way to a voice.
bool key_in_flight() noexcept {
  for (const LiveNoteSlot& n : CALLBACK_REQUESTS.live_note)
    if (n.held.load() != 0 || n.new_event.load() != 0 || n.release.load() != 0 || n.arp_request.load() != 0)
      return true;
  return false;
}

// Whether the voices standing by for keys give nothing to hear now: no key held, struck in this
// buffer or on its way, no write to the chip waiting for the next frame and every envelope at
// zero (what a silent envelope lets through is faded out, as a stop fades the song).
bool standby_silent(const PlaybackState& st, uint8_t struck) noexcept {
  if (struck != 0 || st.pre_pending_count != 0 || key_in_flight()) return false;
  for (uint8_t v = 0; v < 3; ++v)
    if (sid_voice_env3(st.sid, v) != 0) return false;
  return true;
}

}  // namespace

void stream_callback(PlaybackState& st, SampleFormat format, void* buffer, std::size_t samples,
                     bool latency_known, double latency_seconds) noexcept {
  const lib::Instant entry = std::chrono::steady_clock::now();
  const std::size_t frames = samples / std::max<uint64_t>(st.channels, 1);
  if (latency_known)
    CALLBACK_READOUTS.output_latency = static_cast<float>(double(frames) / st.rate_f * 0.5 + latency_seconds);
  float peak = 0;
  // The file preview owns the buffer while it plays.
  if (const uint8_t fp = CALLBACK_REQUESTS.file_preview.load(); fp != 0) {
    const uint32_t pair = CALLBACK_REQUESTS.output_pair.load();
    for (std::size_t i = 0; i < frames; ++i) {
      if (fp == 1) st.preview_gain = std::min(st.preview_gain + st.fade_step, 1.0f);
      else st.preview_gain = std::max(st.preview_gain - st.fade_step, 0.0f);
      int16_t s = 0;
      FILE_PREVIEW_QUEUE.pop(s);
      const float x = std::max(-1.0f, std::min(1.0f, float(s) / 32768.0f * st.preview_gain));
      peak = std::max(peak, std::fabs(x));
      for (uint64_t c = 0; c < st.channels; ++c) {
        const bool on = st.channels <= pair || c == pair || c == uint64_t{pair} + 1;
        store_sample(format, buffer, i * st.channels + c, on ? x : 0.0f);
      }
    }
    for (std::size_t i = frames * st.channels; i < samples; ++i) store_sample(format, buffer, i, 0);
    CALLBACK_READOUTS.output_peak = peak;
    uint8_t two = 2;
    if (fp == 2 && st.preview_gain == 0 && CALLBACK_REQUESTS.file_preview.compare_exchange_strong(two, 0))
      FILE_PREVIEW_QUEUE.clear();
    return;
  }
  if (st.retiring) {
    ImageRef r = std::move(st.retiring);
    st.retiring.reset();
    retire(st, r);
  }
  // A chip made for a new model or DAC leakage, swapped in before an image is taken so that a
  // restarted player's first writes reach it.
  if (lib::CONTROL.chip_rebuild.load()) take_prepared_chip(st);
  if (CALLBACK_REQUESTS.hard_stop.exchange(0)) {
    drop_player(st);
    silence_chip(st);
    CALLBACK_REQUESTS.rewind = 0;
  }
  // A new image, taken only when its slot's lock is free and the retire ring has room.
  if ((CALLBACK_REQUESTS.restart.load() || lib::TRANSPORT_SHARED.song_edited.load() || lib::TRANSPORT_SHARED.image_ready.load()) &&
      !st.retiring) {
    ImageRef image;
    bool restart = false, edited = false;
    const bool took = lib::take_pending_image(image, [&] {
      restart = CALLBACK_REQUESTS.restart.exchange(0) != 0;
      edited = lib::TRANSPORT_SHARED.song_edited.exchange(0) != 0;
      lib::TRANSPORT_SHARED.image_ready = 0;
    });
    if (took) {
      const bool rebuild = restart || !st.has_player;
      if (image && rebuild) {
        if (auto ok = st.player->load(image); ok) {
          st.has_player = true;
        } else {
          set_status(st, ok.error());
          drop_player(st);
        }
        retire(st, image);
      } else if (image) {
        if (auto ok = st.player->swap_image(image); ok) {
          edited = edited || *ok;
        } else {
          set_status(st, ok.error());
        }
        retire(st, image);
      }
      if (st.has_player && rebuild) {
        st.player->restart();
        // The fresh player's init ended the live notes: the keys still held sound again on it.
        strike_again(7);
        write_log(st);
        flush_clock(st);
        lib::CONTROL.voice_cut = 0;
        const uint32_t at = st.player->playing_tick();
        restart_timeline(st, at);
        lib::TRANSPORT_SHARED.play_pos = at;
        CALLBACK_READOUTS.play_tick = at;
        CALLBACK_READOUTS.tick_fraction = 0;
      } else if (st.has_player && edited) {
        LivePlayer& p = *st.player;
        // A re-sync at the song's start runs init again, which ends the live notes: the held
        // ones are struck again.
        if (p.resync()) strike_again(7);
        write_log(st);
        // Voices the new image no longer plays: their sounding notes are cut (gate off,
        // fastest release) and their writes still to come in this frame dropped, unless they
        // sound their held live note; a cut voice whose key is down strikes its note again.
        std::array<VoiceSounding, 3> sounding{};
        const PlayerVars& vars = p.vars();
        for (uint8_t v = 0; v < 3; ++v)
          sounding[v] = {p.peek_voice(vars.v_note, v), p.song_instrument(p.peek_voice(vars.v_snd, v)),
                         p.peek_voice(vars.v_gate, v)};
        const VoiceCut cut = voices_to_cut(sounding, lib::CONTROL.voice_cut.exchange(0) & 7);
        if (cut.cut != 0) {
          drop_voice_writes(st, cut.cut);
          p.clear_writes();
          p.release_voices(cut.cut);
          write_log(st);
          strike_again(cut.restrike);
        }
        lib::TRANSPORT_SHARED.play_pos = p.playing_tick();
        CALLBACK_READOUTS.play_tick = p.playing_tick();
      }
      if (edited) lib::TRANSPORT_SHARED.image_stale = 0;
    }
  }
  // The loop the store last synchronised: from CONTROL.loop_end the song carries on at CONTROL.loop_repeat
  // while the loop button or a clip loop is on; otherwise it stops there.
  if (st.has_player && lib::CONTROL.loop_changed.exchange(0)) {
    LivePlayer& p = *st.player;
    if (lib::CONTROL.loop_active.load() != 0)
      p.loop_range = std::make_pair(lib::CONTROL.loop_repeat.load(), lib::CONTROL.loop_end.load());
    else
      p.loop_range.reset();
    p.stop_at_end = lib::CONTROL.loop_on.load() == 0 && lib::CONTROL.clip_loop.load() == 0;
    if (!p.stop_at_end) p.clear_stop();
  }
  if (CALLBACK_REQUESTS.rewind.load() && (st.gain <= 0 || CALLBACK_REQUESTS.keys_voices.load() != 0)) {
    // Announced before the request is let go: a reader sees one or the other, never the
    // earlier run's marks alone.
    restart_timeline(st, 0);
    CALLBACK_REQUESTS.rewind = 0;
    PLAYBACK_READOUTS.raster_reset = 1;
    if (AUDITION.export_audition.load()) AUDITION.emu_image_load = 1;
    if (st.has_player) st.player->restart();
    lib::TRANSPORT_SHARED.play_pos = 0;
    CALLBACK_READOUTS.play_tick = 0;
    CALLBACK_READOUTS.tick_fraction = 0;
    silence_chip(st);
    // The rewound player's init ended the live notes: the keys still held sound again.
    strike_again(7);
  }
  // The export audition's file, loaded when its slot is free; the bytes stay in the slot.
  if (AUDITION.emu_image_load.load())
    AUDITION.emu_image.try_with([&](std::optional<std::vector<uint8_t>>& bytes) {
      if (bytes) {
        if (st.audition.load(*bytes)) {
          write_regs(st.sid, st.audition.mem.log, st.audition_regs);
        } else {
          set_status(st, st.audition.fault());
        }
        st.next = st.writes.size();
        st.cycle = kFrameCycles;
      }
      AUDITION.emu_image_load = 0;
    });
  // Edit > Reset chip: the chip reset and brought to rest, the clock flushed.
  if (lib::CONTROL.chip_reset.exchange(0)) {
    sid_reset(st.sid);
    settle_chip(st);
    SCOPE_READOUTS.chip_settled = 1;
  }
  uint8_t stuck = 0;
  for (uint8_t v = 0; v < 3; ++v)
    if (sid_voice_noise_lfsr(st.sid, v) == 0) stuck = static_cast<uint8_t>(stuck | (1u << v));
  PLAYBACK_READOUTS.noise_stuck.store(stuck, std::memory_order_relaxed);
  if (!st.has_player) {
    fill_silence(format, buffer, samples);
    CALLBACK_READOUTS.output_peak = 0;
    return;
  }
  LivePlayer& p = *st.player;
  // The transport is read before the seek: the views leave a seek before the play request
  // that goes with it, so a play seen here has its seek seen too, and no buffer plays from
  // the old place first.
  const uint8_t transport = lib::TRANSPORT_SHARED.transport_state.load();
  // The seek's restart is announced before its request is cleared, so that the readers, which
  // take a pending seek's target for the position, never fall back on the earlier run's marks
  // in between; the target read again after the clear is the one played (a newer seek may have
  // come meanwhile).
  if (lib::TRANSPORT_SHARED.seek_pending.load()) restart_timeline(st, lib::TRANSPORT_SHARED.resume_pos.load());
  if (lib::TRANSPORT_SHARED.seek_pending.exchange(0)) {
    const uint32_t to = lib::TRANSPORT_SHARED.resume_pos.load();
    if (to != 0 || st.prev_transport == 0) {
      restart_timeline(st, to);
      p.seek(to);
      PLAYBACK_READOUTS.raster_reset = 1;
      lib::TRANSPORT_SHARED.play_pos = to;
      CALLBACK_READOUTS.play_tick = to;
      CALLBACK_READOUTS.tick_fraction = 0;
      write_log(st);
      flush_clock(st);
      st.sought = true;
    } else {
      if (st.prev_transport == 1) CALLBACK_REQUESTS.silence = 1;
      CALLBACK_REQUESTS.rewind = 1;
    }
  }
  // A pause or stop silences the song before this buffer's live notes are taken, so that it
  // never releases a note struck in the same buffer; a voice whose key is held sounds on.
  if (CALLBACK_REQUESTS.silence.exchange(0)) {
    st.next = st.writes.size();
    st.cycle = kFrameCycles;
    uint8_t keys_held = 0;
    for (uint8_t v = 0; v < 3; ++v)
      if (CALLBACK_REQUESTS.live_note[v].held.load() != 0) keys_held = static_cast<uint8_t>(keys_held | (1u << v));
    p.release_voices(static_cast<uint8_t>(7 & ~keys_held));
    write_log(st);
  }
  const uint8_t struck = live_input_step(st, transport != 1);
  st.started_voices |= struck;
  if (transport == 1 && st.prev_transport != 1) {
    PLAYBACK_READOUTS.raster_reset = 1;
    if (st.prev_transport == 0) PLAYBACK_READOUTS.raster_peak_reset = 1;
  }
  if (PLAYBACK_READOUTS.cpu_stats_reset.exchange(0)) zero_raster_stats(true);
  const bool just_started = st.prev_transport != 1 || st.sought || st.restarted;
  if (just_started) st.run_begins = true;
  st.sought = st.restarted = false;
  st.prev_transport = transport;
  bool advance = false;
  if (transport != 1) st.counting = false;
  const bool standing_by =
      transport != 1 && CALLBACK_REQUESTS.keys_voices.load() != 0 && !CALLBACK_REQUESTS.rewind.load();
  if (!standing_by) st.standby_quiet = 0;
  if (transport == 1 && !CALLBACK_REQUESTS.rewind.load()) {
    // A planned count-in is taken when its slot is free; the song holds while it clicks.
    // A busy slot, or a plan the store is still working out, holds the song for this buffer
    // rather than start it without its count-in.
    // Starting inside held notes sounds them, unless a count-in leads in first.
    if (just_started && lib::CONTROL.chase_notes.load() != 0 && COUNT_IN_STATE.running.load() == 0)
      st.started_voices |= chase_held_notes(st);
    bool busy = false;
    if (!st.counting && COUNT_IN_STATE.running.load() != 0) {
      COUNT_IN_STATE.plan.try_with([&](std::optional<CountInPlan>& plan) {
        if (!plan) return;
        st.count_in = *plan;
        plan.reset();
        st.counting = true;
        st.count_frame = 0;
      });
      busy = !st.counting;
    }
    st.target = 1;
    advance = !st.counting && !busy;
  } else if (standing_by) {
    // Voices standing by for keys (a MIDI keyboard plugged in) with nothing to sound: once every
    // envelope has been silent a quarter second the output fades out and the chip, the player
    // and the views' feeds rest, so a keyboard at rest costs nothing. The next key is clocked in
    // the very buffer that takes it, fading in from silence as a play does (no click from the
    // chip's resting level).
    st.standby_quiet = standby_silent(st, struck) ? st.standby_quiet + frames : 0;
    if (st.standby_quiet < st.rate / 4) {
      st.target = 1;
    } else if (st.gain > 0) {
      st.target = 0;
    } else {
      rest_buffer(st, format, buffer, samples);
      return;
    }
  } else if (st.gain <= 0) {
    rest_buffer(st, format, buffer, samples);
    return;
  } else {
    st.target = 0;
  }
  const uint64_t s0 = st.samples_out;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = std::min(frames - done, kPiece);
    while (st.q_len < want) {
      if (st.cycle >= kFrameCycles) {
        publish_frame(st);
        prepare_frame(st, advance);
        if (!p.fault().empty()) {
          set_status(st, p.fault());
          drop_player(st);
          silence_chip(st);
          break;
        }
      }
      const uint64_t budget = (want - st.q_len) * 985'248ull / st.rate + 1;
      clock_frame(st, static_cast<uint32_t>(std::min<uint64_t>(budget, kFrameCycles)));
      if (st.cycle >= kFrameCycles) publish_frame(st);
    }
    output_frames(st, format, buffer, done, want, peak);
    done += want;
    if (!st.has_player) break;
  }
  for (std::size_t i = done * st.channels; i < samples; ++i) store_sample(format, buffer, i, 0);
  CALLBACK_READOUTS.output_peak = peak;
  publish_peaks(st);
  publish_timeline(st, entry, s0, st.samples_out, latency_known, latency_seconds);
}

}  // namespace engine
