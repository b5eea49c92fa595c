/*
 * Decides which MIDI message ends a waiting learn, makes the binding and edits the lists and voice
 * masks in settings the caller owns. A message goes through completes_learn first, then
 * learned_binding, and bind_learned puts the result in one controller's list. The range learn is
 * separate: toggle_range_learn arms a RangeLearn, and range_learn_key fills it and hands the voice
 * over through give_voice_keys.
 */
#include "live/midi_learn.h"

#include <algorithm>

namespace live {

// Rests on the numeric order of the kinds: a new one numbered at or below Instr is learned as a
// value.
bool value_kind(uint8_t kind) { return kind <= keys::kind::Instr || kind == keys::kind::ArpSpeed; }

std::string_view learn_hint(keys::Action target) { return value_kind(target.kind) ? kMoveHint : kPressHint; }

std::string_view learn_menu_hint(keys::Action target) {
  return value_kind(target.kind) ? "Then move a knob, fader or wheel on the controller"
                                 : "Then press a key or a button on the controller";
}

bool completes_learn(keys::Action target, MidiEventKind kind) {
  if (target.is_none()) return false;
  if (kind == MidiEventKind::Control) return true;
  return kind == MidiEventKind::NoteOn && !value_kind(target.kind);
}

bool learn_holds_keys(keys::Action target) { return !target.is_none() && !value_kind(target.kind); }

keys::MidiBinding learned_binding(keys::Action target, const MidiEvent& e) {
  // Whatever is not a control change becomes type 1, so a note-off has to be turned away
  // beforehand.
  return {uint8_t(e.kind == MidiEventKind::Control ? 0 : 1), e.channel, e.data1, target};
}

namespace {
bool same_key(const keys::MidiBinding& a, uint8_t type, uint8_t channel, uint8_t number) {
  return a.type == type && a.channel == channel && a.number == number;
}
}  // namespace

void bind_learned(std::vector<keys::MidiBinding>& list, const keys::MidiBinding& b) {
  // Erasing comes before the append, or the new binding would match itself and go too.
  std::erase_if(list, [&](const keys::MidiBinding& o) {
    return same_key(o, b.type, b.channel, b.number) || o.action == b.action;
  });
  list.push_back(b);
}

void forget_midi_binding(std::vector<keys::MidiBinding>& list, uint8_t type, uint8_t channel, uint8_t number,
                         keys::Action action) {
  std::erase_if(list, [&](const keys::MidiBinding& o) { return same_key(o, type, channel, number) && o.action == action; });
}

void remove_midi_binding(std::vector<keys::MidiBinding>& list, const keys::MidiBinding& b) { std::erase(list, b); }

KeysFrom keys_from(const MidiSettings& s, uint8_t voice) {
  const uint8_t bit = uint8_t(1u << voice);
  for (std::size_t c = 0; c < s.controllers.size(); ++c)
    if (s.controllers[c].voices & bit) return {KeysFrom::Controller, c};
  return {(s.computer_voices & bit) ? KeysFrom::Computer : KeysFrom::Any, 0};
}

void give_voice_keys(MidiSettings& s, uint8_t voice, KeysFrom source) {
  const uint8_t bit = uint8_t(1u << voice);
  // With the bit cleared first, Any or a controller index past the list leaves the voice with no
  // source, which keys_from reports as Any.
  for (ControllerSettings& c : s.controllers) c.voices = uint8_t(c.voices & ~bit);
  s.computer_voices = uint8_t(s.computer_voices & ~bit);
  if (source.kind == KeysFrom::Computer) s.computer_voices |= bit;
  if (source.kind == KeysFrom::Controller && source.controller < s.controllers.size())
    s.controllers[source.controller].voices |= bit;
}

void toggle_range_learn(RangeLearn& r, uint8_t voice) {
  if (r.voice == voice) {
    r = {};
    return;
  }
  r.voice = voice;
  // A first key played for another voice must not open this one's range.
  r.first.reset();
}

bool range_learn_key(RangeLearn& r, MidiSettings& s, std::size_t controller, uint8_t note) {
  if (r.idle() || controller >= s.controllers.size()) return false;
  if (!r.first || r.first->first != controller) {
    r.first = std::pair{controller, note};
    return false;
  }
  const uint8_t v = *r.voice;
  const uint8_t a = r.first->second;
  // Notes 40 then 36 store {36, 40}, and the same note twice stores a one-key range. The voice
  // indexes three ranges, so it must be 0 to 2.
  s.controllers[controller].keys[v] = {std::min(a, note), std::max(a, note)};
  give_voice_keys(s, v, {KeysFrom::Controller, controller});
  r = {};
  return true;
}

}  // namespace live
