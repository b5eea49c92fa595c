/*
 * Decides which held key sounds on which voice and sends the engine the difference. live_apply
 * works out a target for the voices from the held keys and the published settings, compares it
 * with what is sounding, and starts, ties or releases notes. Arpeggio voices go through
 * apply_arp_voice, which turns their keys into one base note with offsets. Chord changes are
 * gathered in a strike window and logged when it closes. The functions taking Shared lock it
 * themselves, while those taking LiveState do no locking.
 */
#include "live/live_state.h"

#include "live/note_keys.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include <algorithm>
#include <cmath>

namespace live {

Shared& shared() {
  static Shared s;
  return s;
}

namespace {

uint8_t clamp_note(int n) { return uint8_t(std::clamp(n, 1, 94)); }
bool bit(uint8_t mask, uint8_t v) { return (mask >> v) & 1u; }
void set_bit(uint8_t& mask, uint8_t v, bool on) {
  mask = on ? uint8_t(mask | (1u << v)) : uint8_t(mask & ~(1u << v));
}

// The computer key's place on the piano; 12 (the entry octave's C) when it plays no note now.
uint8_t computer_note_index(HeldKey k) {
  return keys::note_of_key(keys::KeyChord{k.a, k.b}).value_or(12);
}

void log_note(LiveState& s, uint8_t voice, Moment moment, uint8_t tie, uint8_t note, uint8_t instrument) {
  if (!bit(s.log_mask, voice)) return;
  const lib::Heard h = lib::heard_tick(moment);
  s.log.push_back(NoteEvent{lib::live_event_serial(voice), moment, voice, h.tick, tie, h.frame, note, instrument});
}

void release_voice(LiveState& s, uint8_t v) {
  lib::live_note_off(v);
  s.sounding[v] = HeldKey::none();
}

// The live arpeggio a voice's next note starts with (none clears it); `now` applies it under the
// sounding note.
void send_arp(uint8_t voice, std::optional<std::span<const int8_t>> offsets, uint8_t speed, bool now) {
  std::array<uint8_t, 16> bytes{};
  std::size_t n = 0;
  if (offsets)
    for (int8_t o : *offsets) {
      // Past 16 offsets the rest are dropped. Negative offsets travel as two's complement bytes,
      // so -3 is sent as 253.
      if (n == bytes.size()) break;
      bytes[n++] = uint8_t(o);
    }
  lib::post_arp_chord(voice, std::span<const uint8_t>(bytes.data(), n), speed, offsets.has_value(), now);
}

// Starts a note on a voice: struck or tied on the UI thread, only when loaded from a MIDI thread
// (else left pending).
void start_note(LiveState& s, uint8_t v, uint8_t note, uint8_t instrument, bool tie, Moment moment,
                bool from_ui) {
  // Clamping follows the transpose: note 90 with a transpose of 12 goes out as 94. A pending note
  // keeps this final value, so whoever starts it later adds nothing.
  const uint8_t send = clamp_note(note + s.transpose);
  s.pending[v].reset();
  if (from_ui) {
    if (tie) lib::live_note_legato(v, send, instrument);
    else lib::live_note_strike(v, send, instrument);
  } else if (!lib::try_live_note(v, send, instrument, 1, tie)) {
    s.pending[v] = PendingNote{tie, send, instrument, moment};
  }
}

void post_bend(LiveState& s, Moment moment) {
  // midi_mask keeps a voice's bit after its key goes up, so the bend still reaches the voice until
  // its next note sets the bit anew.
  uint8_t mask = s.midi_mask;
  if (s.strip_held)
    for (uint8_t v = 0; v < 3; ++v)
      if (!s.sounding[v].is_none()) set_bit(mask, v, true);
  // A range of 2 and a bend of 4096 give 2 * 4096 / 8192 = 1 semitone.
  post_live_bend(s, mask, float(s.bend_range) * float(s.bend) / 8192.0f, moment);
}

bool same_keys(std::span<const HeldKey> a, std::span<const HeldKey> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](HeldKey x, HeldKey y) { return x.same(y); });
}
bool contains(std::span<const HeldKey> list, HeldKey k) {
  return std::any_of(list.begin(), list.end(), [&](HeldKey x) { return x.same(k); });
}

bool within_strike(const LiveState& s, uint8_t v, Moment moment) {
  if (s.sounding[v].is_none()) return true;
  return s.strike_at[v] && moment - *s.strike_at[v] <= std::chrono::milliseconds(s.strike_window_ms);
}

// The Arp voice's keys in play order (a stable sort of the keys as they went down).
std::vector<HeldKey> arp_order(const LiveState& s, uint8_t v, std::vector<HeldKey> keys, Moment moment) {
  const uint8_t oct = s.octave[v];
  auto note = [&](HeldKey k) { return key_note(k, oct); };
  switch (s.arp_order[v]) {
    case 0: std::stable_sort(keys.begin(), keys.end(), [&](HeldKey a, HeldKey b) { return note(a) < note(b); }); break;
    case 1: std::stable_sort(keys.begin(), keys.end(), [&](HeldKey a, HeldKey b) { return note(a) > note(b); }); break;
    default: {
      // Keys of the struck chord come first by pitch, later ones follow in the order they went
      // down. Struck 25, 32, 29 with 27 added after the window play as 25, 29, 32, 27; inside the
      // window 27 is sorted in by pitch.
      const bool all_in = within_strike(s, v, moment);
      auto rank = [&](HeldKey k) {
        const bool in = all_in || contains(s.struck_chord[v], k);
        return std::pair<int, int>(in ? 0 : 1, in ? note(k) : 0);
      };
      std::stable_sort(keys.begin(), keys.end(), [&](HeldKey a, HeldKey b) { return rank(a) < rank(b); });
    }
  }
  return keys;
}

std::vector<int8_t> offsets_from(const LiveState& s, uint8_t v, std::span<const HeldKey> keys, uint8_t base) {
  std::vector<int8_t> out;
  for (HeldKey k : keys) out.push_back(int8_t(std::clamp(int(key_note(k, s.octave[v])) - int(base), -64, 63)));
  return out;
}

bool window_fresh(const LiveState& s, uint8_t v, Moment moment) {
  return s.windows[v] && moment - s.windows[v]->start <= std::chrono::milliseconds(s.strike_window_ms);
}

// Tick, frame and serial are taken now, so the event logged at closing carries the moment the
// change began. A window already open is overwritten unlogged.
void open_window(LiveState& s, uint8_t v, Moment moment, uint8_t change, uint8_t instrument) {
  const lib::Heard h = lib::heard_tick(moment);
  s.windows[v] = StrikeWindow{moment, h.tick, change, h.frame, instrument, lib::live_event_serial(v)};
}

// The spread of a struck chord: from its first key to its last within 250 ms.
void measure_spread(LiveState& s, uint8_t v, std::size_t n, Moment moment) {
  // m is the key count from the previous apply, so this must run before arp_keys and sounding are
  // updated.
  const std::size_t m = s.arp_keys[v].size();
  const bool sounds = !s.sounding[v].is_none();
  auto& g = s.spread_group[v];
  const auto limit = std::chrono::milliseconds(250);
  // Keys at 0, 30 and 60 ms close as a spread of 60; a single key gives 0. The list keeps the
  // newest 8.
  auto close = [&] {
    const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(g->second - g->first).count());
    s.chord_spreads.push_back(float(ms));
    if (s.chord_spreads.size() > 8) s.chord_spreads.erase(s.chord_spreads.begin());
    g.reset();
  };
  if (n > m) {
    if (!g) {
      if (!sounds) g = std::pair<Moment, Moment>(moment, moment);
    } else if (sounds) {
      if (moment - g->first <= limit) g->second = moment;
      else close();
    } else if (moment - g->first > limit) {
      close();
    }
    return;
  }
  if (!g) {
    if (n > 0 && !sounds) g = std::pair<Moment, Moment>(moment, moment);
  } else if (n < m || moment - g->first > limit) {
    close();
  }
}

// An Arp voice's keys applied: a fresh strike starts the base note with its arpeggio; a change
// under the sounding note only sends the new arpeggio.
void apply_arp_voice(LiveState& s, uint8_t v, const std::vector<HeldKey>& keys, Moment moment, bool from_ui) {
  measure_spread(s, v, keys.size(), moment);
  if (keys.empty()) {
    // A chord released within its change window logs only the note's end.
    if (s.windows[v] && s.windows[v]->change == 1 && window_fresh(s, v, moment)) s.windows[v].reset();
    else close_strike_window(s, v);
    if (!s.sounding[v].is_none()) {
      // Note 96 lies above the playable 1 to 94 and stands for the note's end.
      log_note(s, v, moment, 0, 96, 0);
      s.pending[v].reset();
      release_voice(s, v);
    }
    // Cleared after close_strike_window, which builds the chord event from these keys and writes
    // nothing once they are gone.
    s.arp_keys[v].clear();
    s.struck_chord[v].clear();
    s.strike_at[v].reset();
    return;
  }
  const bool any_midi = std::any_of(keys.begin(), keys.end(), [](HeldKey k) { return k.source == 1; });
  set_bit(s.midi_mask, v, any_midi);
  if (!s.sounding[v].is_none()) {
    if (same_keys(keys, s.arp_keys[v]) && s.arp_speed[v] == s.sent_speed[v]) return;
    // Changes inside a fresh window are gathered in it. A stale one is closed before arp_keys is
    // overwritten below, so it logs the chord as it was.
    if (!window_fresh(s, v, moment)) {
      close_strike_window(s, v);
      if (s.arp_lane && bit(s.log_mask, v)) open_window(s, v, moment, 1, s.last_instrument[v]);
    }
    // Offsets stay relative to the base note still sounding, even when its key is up: base 25 with
    // 29 and 32 left gives 4 and 7.
    const std::vector<int8_t> offs = offsets_from(s, v, keys, s.arp_base[v]);
    send_arp(v, std::span<const int8_t>(offs), s.arp_speed[v], true);
    if (within_strike(s, v, moment)) s.struck_chord[v] = keys;
    s.arp_keys[v] = keys;
    s.sent_speed[v] = s.arp_speed[v];
    return;
  }
  const uint8_t base = key_note(keys.front(), s.octave[v]);
  const uint8_t instrument = s.instrument[v];
  if (bit(s.log_mask, v)) {
    if (!s.arp_lane) log_note(s, v, moment, 0, base, instrument);
    else open_window(s, v, moment, 0, instrument);
  }
  const std::vector<int8_t> offs = offsets_from(s, v, keys, base);
  // Sent before start_note and not applied at once, so the new note begins with it.
  send_arp(v, std::span<const int8_t>(offs), s.arp_speed[v], false);
  s.note_started = 1;
  s.started_note = base;
  start_note(s, v, base, instrument, false, moment, from_ui);
  s.last_instrument[v] = instrument;
  // One key stands for the whole chord here and is not replaced on later changes, so it can name a
  // key already up.
  s.sounding[v] = keys.front();
  s.struck_chord[v] = keys;
  s.arp_keys[v] = keys;
  s.arp_base[v] = base;
  s.sent_speed[v] = s.arp_speed[v];
  s.strike_at[v] = moment;
}

// The rank of an assignment of keys (positions in `held`, none for nothing) to the chord voices.
struct Rank {
  std::vector<std::size_t> used_newest_first;
  int keeps = 0;
  std::vector<std::size_t> per_voice;  // none counts above every position
};

// Whether rank a beats rank b strictly.
bool beats(const Rank& a, const Rank& b) {
  const std::size_t n = std::min(a.used_newest_first.size(), b.used_newest_first.size());
  // Newer keys win first, so {5, 3} beats {5, 2} and also {5}.
  for (std::size_t i = 0; i < n; ++i)
    if (a.used_newest_first[i] != b.used_newest_first[i]) return a.used_newest_first[i] > b.used_newest_first[i];
  if (a.used_newest_first.size() != b.used_newest_first.size())
    return a.used_newest_first.size() > b.used_newest_first.size();
  // With the same keys in use, the assignment leaving more sounding keys on their voices wins,
  // which avoids restarting them.
  if (a.keeps != b.keeps) return a.keeps > b.keeps;
  return a.per_voice < b.per_voice;  // smaller wins
}

}  // namespace

uint8_t key_note(HeldKey k, uint8_t octave) {
  switch (k.source) {
    // The octave is made signed so that octave 0 can go below zero: octave 3 and index 12 give 1 +
    // 24 + 12 = 37, octave 0 and index 5 give -6, clamped to 1.
    case 0: return clamp_note(1 + 12 * (int(octave) - 1) + computer_note_index(k));
    // A key of 60 with octave 2 gives 84 - 59 = 25; whatever lands below 60 becomes note 1.
    case 1: return clamp_note(std::max(int(k.b) + 12 * int(octave), 60) - 59);
    case 2: return clamp_note(k.a == 0 ? 1 : k.a);
    default: return 1;
  }
}

void record_latency(LiveState& s, Moment since, Moment now) {
  const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(now - since).count());
  if (s.note_waits.size() >= 30) s.note_waits.erase(s.note_waits.begin(), s.note_waits.end() - 29);
  s.note_waits.push_back(float(ms));
}

bool key_sounds_now(const LiveState& s, HeldKey key) {
  for (uint8_t v = 0; v < 3; ++v)
    if (s.sounding[v].same(key) && !s.pending[v]) return true;
  return false;
}

bool voice_takes_key(const LiveState& s, uint8_t voice, HeldKey key) {
  if (voice > 2) return false;
  const KeySource& src = s.key_source[voice];
  if (key.source == 1) {
    // A voice that names a controller reserves it: voices of kind 0 then get none of its keys, and
    // a key outside the given ranges plays nowhere. With ranges 0 to 59 and 60 to 127, key 60 goes
    // to the second.
    const bool given = std::any_of(s.key_source.begin(), s.key_source.end(),
                                   [&](const KeySource& k) { return k.kind == 2 && k.controller == key.a; });
    if (given)
      return src.kind == 2 && src.controller == key.a && s.key_range[voice].first <= key.b &&
             key.b <= s.key_range[voice].second;
    return src.kind == 0;
  }
  const bool computer = std::any_of(s.key_source.begin(), s.key_source.end(), [](const KeySource& k) { return k.kind == 1; });
  return computer ? src.kind == 1 : src.kind == 0;
}

// The target is computed afresh from the held keys each time, so calling it again with nothing
// changed starts no note.
void live_apply(LiveState& s, Moment moment, bool from_ui) {
  std::vector<uint8_t> chord_voices, arp_voices;
  for (uint8_t v = 0; v < 3; ++v)
    if (bit(s.play_mask, v)) (bit(s.arp_mask, v) ? arp_voices : chord_voices).push_back(v);

  // Arp voices take their keys first, oldest key first; a taken key is out of play below.
  std::vector<bool> taken(s.held.size(), false);
  std::array<std::vector<HeldKey>, 3> arp_take{};
  for (uint8_t v : arp_voices)
    for (std::size_t i = 0; i < s.held.size(); ++i)
      if (!taken[i] && voice_takes_key(s, v, s.held[i])) {
        taken[i] = true;
        arp_take[v].push_back(s.held[i]);
      }

  // Candidates of each chord voice: its N newest keys, newest first.
  const std::size_t n = chord_voices.size();
  // N candidates are enough: the other N - 1 voices can take at most N - 1 of them, so one remains
  // and an older key is not needed.
  std::vector<std::vector<std::size_t>> cand(n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = s.held.size(); i-- > 0 && cand[k].size() < n;)
      if (!taken[i] && voice_takes_key(s, chord_voices[k], s.held[i])) cand[k].push_back(i);

  // Tries each combination, with "no key" as a choice for each voice: at most 4 * 4 * 4 = 64 with
  // three voices, and a single empty one without chord voices.
  uint64_t total = 1;
  std::vector<std::size_t> radix(n);
  for (std::size_t k = 0; k < n; ++k) total *= (radix[k] = cand[k].size()) + 1;
  std::vector<std::optional<std::size_t>> best(n);
  std::optional<Rank> best_rank;
  for (uint64_t j = 0; j < total; ++j) {
    const auto digits = decode_combination(j, radix);
    std::vector<std::optional<std::size_t>> pick(n);
    Rank r;
    bool clash = false;
    for (std::size_t k = 0; k < n && !clash; ++k) {
      if (digits[k]) {
        const std::size_t pos = cand[k][*digits[k]];
        for (std::size_t q = 0; q < k; ++q)
          if (pick[q] == pos) clash = true;
        pick[k] = pos;
        r.used_newest_first.push_back(pos);
        if (s.sounding[chord_voices[k]].same(s.held[pos])) ++r.keeps;
      }
      r.per_voice.push_back(pick[k] ? *pick[k] : SIZE_MAX);
    }
    if (clash) continue;
    std::sort(r.used_newest_first.rbegin(), r.used_newest_first.rend());
    // Take held positions 0, 1, 2 and two voices accepting them all: 2 and 1 are used. If the
    // first voice already sounds 1, giving it 1 and the second 2 keeps one key and wins.
    if (!best_rank || beats(r, *best_rank)) {
      best_rank = std::move(r);
      best = pick;
    }
  }

  std::array<HeldKey, 3> target{};
  for (std::size_t k = 0; k < n; ++k)
    if (best[k]) target[chord_voices[k]] = s.held[*best[k]];

  for (uint8_t v = 0; v < 3; ++v) {
    if (bit(s.play_mask, v) && bit(s.arp_mask, v)) {
      apply_arp_voice(s, v, arp_order(s, v, arp_take[v], moment), moment, from_ui);
      continue;
    }
    s.arp_keys[v].clear();
    const HeldKey t = target[v];
    // The same key means no change, even if the octave or instrument was switched meanwhile. A
    // voice outside play_mask has no target, so its note ends here.
    if ((t.is_none() && s.sounding[v].is_none()) || (!t.is_none() && t.same(s.sounding[v]))) continue;
    if (t.is_none()) {
      log_note(s, v, moment, 0, 96, 0);
      s.pending[v].reset();
      release_voice(s, v);
      continue;
    }
    const uint8_t note = key_note(t, s.octave[v]);
    const uint8_t instrument = s.instrument[v];
    bool shared_key = false;
    for (uint8_t o = 0; o < 3; ++o)
      if (o != v && bit(s.play_mask, o) && voice_takes_key(s, o, t)) shared_key = true;
    // Legato needs a sounding note to continue on the same instrument; a key that another playing
    // voice accepts too is struck.
    const bool tie = !shared_key && bit(s.legato_mask, v) && !s.sounding[v].is_none() &&
                     instrument == s.last_instrument[v];
    log_note(s, v, moment, tie ? 1 : 0, note, instrument);
    s.note_started = 1;
    s.started_note = note;
    // Clears an earlier arpeggio, which the new note would start with otherwise.
    send_arp(v, std::nullopt, 0, false);
    start_note(s, v, note, instrument, tie, moment, from_ui);
    s.last_instrument[v] = instrument;
    set_bit(s.midi_mask, v, t.source == 1);
    s.sounding[v] = t;
  }
  post_bend(s, moment);
}

void close_strike_window(LiveState& s, uint8_t v) {
  if (v > 2 || !s.windows[v]) return;
  const StrikeWindow w = *s.windows[v];
  s.windows[v].reset();
  if (s.arp_keys[v].empty()) return;
  const std::vector<uint8_t> notes = held_key_notes(s.arp_keys[v], s.octave[v]);
  // Notes 29, 25, 32 log as base 25 with offsets 4, 0, 7. A later change keeps that base, so an
  // added 37 is 12. chord_base is the lowest note, while arp_base is the first in play order.
  if (w.change == 0) s.chord_base[v] = *std::min_element(notes.begin(), notes.end());
  ChordEvent e;
  for (uint8_t n : notes) e.offsets.push_back(int8_t(std::clamp(int(n) - int(s.chord_base[v]), -64, 63)));
  e.speed = s.sent_speed[v];
  e.serial = w.serial;
  e.at = w.start;
  e.voice = v;
  e.heard = w.heard;
  e.change = w.change;
  e.frame = w.frame;
  e.base = s.chord_base[v];
  e.instrument = w.instrument;
  s.log.push_back(std::move(e));
}

void flush_strike_windows(LiveState& s, std::optional<Moment> moment) {
  for (uint8_t v = 0; v < 3; ++v)
    if (s.windows[v] && (!moment || *moment - s.windows[v]->start > std::chrono::milliseconds(s.strike_window_ms)))
      close_strike_window(s, v);
}

// Gives a chord that already sounds a strike event, timed at its strike but placed at the caller's
// heard position. If the strike window is over, the event is written at once.
bool open_take_window(LiveState& s, uint8_t v, double heard) {
  if (v > 2 || !bit(s.arp_mask, v) || s.sounding[v].is_none() || !s.arp_lane) return false;
  const Moment now = Clock::now();
  const Moment start = s.strike_at[v].value_or(now);
  s.windows[v] = StrikeWindow{start, heard, 0, 0, s.last_instrument[v], std::nullopt};
  if (now - start > std::chrono::milliseconds(s.strike_window_ms)) close_strike_window(s, v);
  return true;
}

std::vector<uint8_t> held_key_notes(std::span<const HeldKey> keys, uint8_t octave) {
  std::vector<uint8_t> out;
  out.reserve(keys.size());
  for (HeldKey k : keys) out.push_back(key_note(k, octave));
  return out;
}

std::vector<std::size_t> newest_held_positions(const LiveState& s, std::size_t count, uint8_t voice) {
  std::vector<std::size_t> out;
  for (std::size_t i = s.held.size(); i-- > 0 && out.size() < count;)
    if (voice_takes_key(s, voice, s.held[i])) out.push_back(i);
  return out;
}

// Reads the number as mixed-radix digits, first count lowest, 0 meaning none. Counts {2, 1} and
// number 5: 5 % 3 = 2 gives 1, then 1 % 2 = 1 gives 0.
std::vector<std::optional<std::size_t>> decode_combination(uint64_t number, std::span<const std::size_t> counts) {
  std::vector<std::optional<std::size_t>> out;
  out.reserve(counts.size());
  for (std::size_t c : counts) {
    const uint64_t radix = uint64_t(c) + 1;
    const uint64_t digit = number % radix;
    number /= radix;
    out.push_back(digit == 0 ? std::nullopt : std::optional<std::size_t>(digit - 1));
  }
  return out;
}

void post_live_bend(LiveState& s, uint8_t mask, float semitones, Moment moment) {
  if (mask == s.posted_bend_mask && semitones == s.posted_bend) return;
  const uint32_t serial = lib::live_event_serial(4);
  lib::set_live_bend(mask, semitones);
  s.posted_bend_mask = mask;
  s.posted_bend = semitones;
  if (s.log_mask) s.log.push_back(BendEvent{serial, moment, semitones, mask});
}

// sounding stays as it is, so a key still held counts as playing and the next live_apply does not
// start it again.
void silence_voice(Shared& sh, uint8_t voice) {
  if (voice > 2) return;
  std::lock_guard<std::mutex> g(sh.lock);
  lib::live_note_off(voice);
}

// Test and note-off share one lock, so no key can take the voice in between.
void silence_voice_if_free(Shared& sh, uint8_t voice) {
  if (voice > 2) return;
  std::lock_guard<std::mutex> g(sh.lock);
  if (sh.state.sounding[voice].is_none()) lib::live_note_off(voice);
}

// sounding is not set, so live_apply does not see this note and will not release it; the transpose
// is not added either.
void audition_note(Shared& sh, uint8_t voice, uint8_t note, uint8_t instrument, bool played) {
  if (voice > 2) return;
  std::lock_guard<std::mutex> g(sh.lock);
  send_arp(voice, std::nullopt, 0, false);
  lib::live_note_strike(voice, note, instrument);
  if (played) sh.state.note_started = 1, sh.state.started_note = note;
}

bool audition_clip_note(Shared& sh, uint8_t voice, uint8_t note, uint8_t instrument) {
  if (voice > 2) return false;
  std::lock_guard<std::mutex> g(sh.lock);
  if (!sh.state.sounding[voice].is_none()) return false;
  send_arp(voice, std::nullopt, 0, false);
  lib::live_note_strike(voice, note, instrument);
  return true;
}

// held is not carried over, so keys still down no longer count, and events not yet taken from the
// log are gone.
void reset(Shared& sh) {
  std::lock_guard<std::mutex> g(sh.lock);
  LiveState& s = sh.state;
  for (uint8_t v = 0; v < 3; ++v) lib::live_note_off(v);
  // Everything played is forgotten at once (a field added later is forgotten too); only what
  // the UI publishes every frame stays, until its next publish.
  LiveState fresh;
  // A published setting missing from this list would fall back to its default until the next
  // publish.
  fresh.controllers = std::move(s.controllers);
  fresh.transpose = s.transpose;
  fresh.key_source = s.key_source;
  fresh.key_range = s.key_range;
  fresh.strike_window_ms = s.strike_window_ms;
  fresh.hold_back = s.hold_back;
  fresh.strip_held = s.strip_held;
  fresh.arp_lane = s.arp_lane;
  fresh.play_mask = s.play_mask;
  fresh.legato_mask = s.legato_mask;
  fresh.instrument = s.instrument;
  fresh.octave = s.octave;
  fresh.log_mask = s.log_mask;
  fresh.bend_range = s.bend_range;
  fresh.arp_mask = s.arp_mask;
  fresh.arp_order = s.arp_order;
  fresh.arp_speed = s.arp_speed;
  s = std::move(fresh);
}

}  // namespace live
