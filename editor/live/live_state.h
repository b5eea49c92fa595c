// The play-along state: the keys held on the computer keyboard, on MIDI keyboards and on the
// drawn piano, the setup the UI publishes into it every frame, what each voice sounds, and the
// log of what was played for a take. live_apply turns the held keys into live notes on the
// voices through the engine's live-note requests (the same path for every key source).
//
// Threads: one mutex guards a LiveState (`Shared`); the UI thread and each MIDI callback thread
// lock it. live_apply and voice_takes_key expect the caller to hold it; the helpers at the end
// take it themselves. The engine's own short locks are taken inside it, never the other way.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace live {

using Clock = std::chrono::steady_clock;
using Moment = Clock::time_point;

// A held key: source 0 a computer key (key index, modifier bits), 1 a MIDI key (controller
// place, MIDI note), 2 a piano note (the note); 255 marks "no key" where a voice sounds none.
struct HeldKey {
  uint8_t source = 255;
  uint8_t a = 0;
  uint8_t b = 0;
  static constexpr HeldKey none() { return {}; }
  static constexpr HeldKey computer(uint8_t key, uint8_t mods) { return {0, key, mods}; }
  static constexpr HeldKey midi(uint8_t controller, uint8_t note) { return {1, controller, note}; }
  static constexpr HeldKey piano(uint8_t note) { return {2, note, 0}; }
  constexpr bool is_none() const { return source == 255; }
  // The same key: equal sources, and both bytes equal (only the note for a piano note).
  constexpr bool same(HeldKey o) const {
    return source == o.source && a == o.a && (source == 2 || b == o.b);
  }
};

// Where a voice takes its keys: 0 from any controller, 1 the computer's keys, 2 one
// controller's keys (its place in the list) within a key range.
struct KeySource {
  uint8_t kind = 0;
  uint8_t controller = 0;
};

// One controller as the play-along sees it: its port name, the (channel, note) pairs learned
// onto controls (those keys do not play), and whether its keys play notes.
struct LiveController {
  std::string name;
  std::vector<std::pair<uint8_t, uint8_t>> bound;
  bool notes = true;
};

// A note a MIDI thread left for the UI thread (its instrument not yet in the image).
struct PendingNote {
  bool tie = false;
  uint8_t note = 0;  // transpose included
  uint8_t instrument = 0;
  Moment at{};
};

// Logged play-along events for the take recorder.
struct NoteEvent {
  uint32_t serial = 0;
  Moment at{};
  uint8_t voice = 0;
  double heard = 0;     // steps, with fraction
  uint8_t tie = 0;      // 1 tied, 0 struck
  uint8_t frame = 0;    // heard frame within the step
  uint8_t note = 0;     // 96: the voice's note ended
  uint8_t instrument = 0;
};
struct ChordEvent {
  std::vector<int8_t> offsets;
  uint8_t speed = 0;
  std::optional<uint32_t> serial;
  Moment at{};
  uint8_t voice = 0;
  double heard = 0;
  uint8_t change = 0;
  uint8_t frame = 0;
  uint8_t base = 0;
  uint8_t instrument = 0;
};
// The pitch wheel's bend posted to the engine while a take logs: its serial on the bend channel,
// the bend in semitones and the voices it reaches.
struct BendEvent {
  uint32_t serial = 0;
  Moment at{};
  float semitones = 0;
  uint8_t mask = 0;
};
using LiveEvent = std::variant<NoteEvent, ChordEvent, BendEvent>;

// An Arp voice's open strike window: the keys that go down within it make one logged chord.
struct StrikeWindow {
  Moment start{};
  double heard = 0;
  uint8_t change = 0;  // 0 a fresh strike, 1 a change under a sounding note
  uint8_t frame = 0;
  uint8_t instrument = 0;
  std::optional<uint32_t> serial;
};

struct LiveState {
  std::vector<HeldKey> held;  // oldest first, each key at most once

  // ---- Published by the UI every frame (publish_play_along)
  std::vector<LiveController> controllers;
  int32_t transpose = 0;
  std::array<KeySource, 3> key_source{};
  std::array<std::pair<uint8_t, uint8_t>, 3> key_range{{{0, 127}, {0, 127}, {0, 127}}};
  uint16_t strike_window_ms = 40;
  uint8_t hold_back = 0;
  uint8_t strip_held = 0;
  uint8_t arp_lane = 1;
  uint8_t play_mask = 0;
  uint8_t legato_mask = 0;
  std::array<uint8_t, 3> instrument{};
  std::array<uint8_t, 3> octave{4, 4, 4};
  uint8_t log_mask = 0;
  uint8_t bend_range = 2;
  uint8_t arp_mask = 0;
  std::array<uint8_t, 3> arp_order{};  // 0 Up, 1 Down, 2 As played
  std::array<uint8_t, 3> arp_speed{};  // a step lasts speed + 1 frames

  // ---- Kept by live_apply
  std::vector<LiveEvent> log;
  std::array<std::optional<PendingNote>, 3> pending{};
  uint8_t posted_bend_mask = 0;
  float posted_bend = 0;
  uint8_t note_started = 0;
  uint8_t started_note = 0;
  int16_t bend = 0;
  std::array<HeldKey, 3> sounding{};
  std::array<uint8_t, 3> last_instrument{};
  uint8_t midi_mask = 0;
  std::optional<Moment> last_key_event;
  // The MIDI channels each held MIDI key was pressed on: bit c of [controller][key] for channel c
  // (an All Notes Off lets go of the keys of its channel only).
  std::vector<std::array<uint16_t, 128>> key_channels;
  uint32_t phrase_count = 0;
  // Milliseconds from a MIDI note's arrival until the engine was handed its note, at most the
  // last 30; kept only while the debug flag is set.
  std::vector<float> note_waits;

  // ---- Arp voices
  std::array<std::vector<HeldKey>, 3> arp_keys{};
  std::array<std::vector<HeldKey>, 3> struck_chord{};
  std::array<std::optional<Moment>, 3> strike_at{};
  std::array<uint8_t, 3> arp_base{};
  std::array<uint8_t, 3> sent_speed{};
  std::array<std::optional<StrikeWindow>, 3> windows{};
  std::array<uint8_t, 3> chord_base{};
  std::array<std::optional<std::pair<Moment, Moment>>, 3> spread_group{};
  std::vector<float> chord_spreads;  // ms from the first to the last key of recent struck chords, at most 8
};

// A LiveState behind its lock.
struct Shared {
  std::mutex lock;
  LiveState state;
};
// The process-wide play-along state the UI and the MIDI threads share.
Shared& shared();

// The note (1 to 94) a held key plays on a voice at an octave: a computer key by its note key
// (1 + 12 (O - 1) + n; a key that plays no note any more counts as n = 12), a MIDI key as
// max(note + 12 O, 60) - 59, a piano note as itself (0 counts as 1).
uint8_t key_note(HeldKey key, uint8_t octave);

// Appends the milliseconds since `since` to `note_waits`, dropping the oldest beyond 30 (caller
// holds the lock).
void record_latency(LiveState& s, Moment since, Moment now = Clock::now());
// Whether one of the three voices sounds exactly this key with no note request waiting on it.
bool key_sounds_now(const LiveState& s, HeldKey key);

// Whether the voice takes the key by the key sources (caller holds the lock).
bool voice_takes_key(const LiveState& s, uint8_t voice, HeldKey key);

// Re-voices every voice from the held keys (caller holds the lock). `from_ui` on the UI thread:
// notes start at once (the engine brings a missing instrument into the image); from a MIDI
// thread a note whose instrument the image lacks waits as the voice's pending note.
void live_apply(LiveState& s, Moment moment, bool from_ui);

// ---- Strike windows (caller holds the lock) ---------------------------------------------------

// Closes the voice's window, logging its chord (the keys at closing, relative to the chord's
// base: its lowest note when the strike's first window closes).
void close_strike_window(LiveState& s, uint8_t voice);
// Closes every window opened more than the strike window before `moment`; all of them without.
void flush_strike_windows(LiveState& s, std::optional<Moment> moment);
// A take starts: an Arp voice sounding a key opens its window as if the chord had just been
// struck (true); otherwise nothing changes (false) and the caller logs the held note itself.
bool open_take_window(LiveState& s, uint8_t voice, double heard);

// ---- Small operations over held keys -----------------------------------------------------------

// The note of each held key at the octave, in order: a computer key through its note key, a MIDI
// key from its number, a piano note as stored (0 counting as 1); each within 1 to 94.
std::vector<uint8_t> held_key_notes(std::span<const HeldKey> keys, uint8_t octave);
// The positions in `held` of the newest keys the voice takes, walking back from the newest, at
// most `count`.
std::vector<std::size_t> newest_held_positions(const LiveState& s, std::size_t count, uint8_t voice);
// A combination number read in mixed radix over the slots' candidate counts (count + 1 digits
// each, the first slot the lowest digit): per slot none (digit 0) or the candidate digit - 1.
std::vector<std::optional<std::size_t>> decode_combination(uint64_t number,
                                                           std::span<const std::size_t> counts);

// ---- Locked helpers --------------------------------------------------------------------------

// Posts the bend to the engine when it changed, logging it while a take logs (caller holds the
// lock).
void post_live_bend(LiveState& s, uint8_t mask, float semitones, Moment moment);

// Releases the voice's live note whatever it plays.
void silence_voice(Shared& sh, uint8_t voice);
// Releases it only when the voice sounds no held key.
void silence_voice_if_free(Shared& sh, uint8_t voice);
// Clears the voice's live arpeggio and strikes the note with the instrument. A `played` note (one
// typed into the Tracker) is the next frame's last note played, as a key's note is; the signal
// path's audition, which plays that last note again, passes false.
void audition_note(Shared& sh, uint8_t voice, uint8_t note, uint8_t instrument, bool played = true);
// The same only while the voice sounds no held key; whether it did.
bool audition_clip_note(Shared& sh, uint8_t voice, uint8_t note, uint8_t instrument);
// A song opened or made new: the voices released and all that was played forgotten (held and
// Arp keys, pending notes, the last note started, the take's events); what the UI publishes
// every frame stays.
void reset(Shared& sh);

}  // namespace live
