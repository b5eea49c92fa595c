// MIDI learn over the MIDI settings: which message completes a waiting learn, the binding it
// makes (one MIDI key drives one action on a controller, one action has one binding there),
// forgetting bindings, where a voice takes its keys from, and the key-range learn that gives a
// voice a stretch of one controller's keys.
//
// Threads: any (pure functions over values); the App calls them on the UI thread.
#pragma once

#include "live/midi_input.h"
#include "live/midi_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace live {

// The kinds a knob, fader or wheel turns over their range: the Vibrato and Envelope knobs, Oct,
// Instr and a voice's Arp speed. Every other kind is a step or a button.
bool value_kind(uint8_t kind);

// What a waiting learn asks the musician to do.
inline constexpr std::string_view kMoveHint = "Move a knob, fader or wheel on the controller";
inline constexpr std::string_view kPressHint = "Press a key or a button on the controller";
std::string_view learn_hint(keys::Action target);
// The menu entry's hover text for "Learn MIDI".
std::string_view learn_menu_hint(keys::Action target);

// Whether a message completes a learn for the target: a control change for any target, a
// note-on only for a step or button; a note-off never.
bool completes_learn(keys::Action target, MidiEventKind kind);
// Whether a waiting learn keeps MIDI keys from playing (a step or button target: the key that
// completes it does not sound).
bool learn_holds_keys(keys::Action target);

// The binding the message makes for the target.
keys::MidiBinding learned_binding(keys::Action target, const MidiEvent& e);
// Stores a learned binding in one controller's list: every binding with its MIDI key or its
// action goes, the new one is appended.
void bind_learned(std::vector<keys::MidiBinding>& list, const keys::MidiBinding& b);
// Removes every binding of the list with this MIDI key (type, channel, number) and action.
void forget_midi_binding(std::vector<keys::MidiBinding>& list, uint8_t type, uint8_t channel, uint8_t number,
                         keys::Action action);
// Removes every binding of the list equal to `b`.
void remove_midi_binding(std::vector<keys::MidiBinding>& list, const keys::MidiBinding& b);

// Where a voice takes its keys from.
struct KeysFrom {
  enum Kind : uint8_t { Any = 0, Computer = 1, Controller = 2 };
  Kind kind = Any;
  std::size_t controller = 0;  // for Controller: its place in the list
  bool operator==(const KeysFrom&) const = default;
};
// The first controller whose voice mask has the voice's bit, else the computer's keys when its
// mask has it, else Any.
KeysFrom keys_from(const MidiSettings& s, uint8_t voice);
// The voice's bit cleared everywhere, then set in the one place the source names.
void give_voice_keys(MidiSettings& s, uint8_t voice, KeysFrom source);

// The key-range learn: the voice learned (none: idle) and the first key when one came.
struct RangeLearn {
  std::optional<uint8_t> voice;
  std::optional<std::pair<std::size_t, uint8_t>> first;  // controller, note
  bool idle() const { return !voice; }
};
// Starts a range learn on the voice, or ends the one running on it.
void toggle_range_learn(RangeLearn& r, uint8_t voice);
// A note-on from a controller while a range learn runs: the first key is kept; a second from
// the same controller completes it, giving the voice that controller's keys over the two notes
// sorted. Whether it completed.
bool range_learn_key(RangeLearn& r, MidiSettings& s, std::size_t controller, uint8_t note);

}  // namespace live
