// Texts of learned MIDI bindings.
#include "ui/midi_texts.h"

#include <algorithm>
#include <array>

namespace keys {

// The stored index c counts from 0; binding_labels adds the 1 when it names the controller.
std::vector<OwnedMidiBinding> midi_bindings_of(const MidiBindingsView& midi, Action a) {
  std::vector<OwnedMidiBinding> out;
  for (std::size_t c = 0; c < midi.controllers.size(); ++c)
    for (const MidiBinding& b : midi.controllers[c].bindings)
      if (b.action == a) out.push_back({b, c});
  for (const MidiBinding& b : midi.any)
    if (b.action == a) out.push_back({b, std::nullopt});
  return out;
}

}  // namespace keys

namespace app {

// Any type other than 1 reads as a control change. Channels are held from 0 and shown from 1.
std::string midi_binding_text(uint8_t type, uint8_t channel, uint8_t number) {
  const std::string ch = ", channel " + std::to_string(int(channel) + 1);
  if (type != 1) return "CC " + std::to_string(number) + ch;
  static constexpr std::array<const char*, 12> kPitch = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  // Clamping before the subtraction keeps n within 0..94, so the table index is never negative.
  // Number 60 gives 48, which is pitch 0 of octave 4, "C-4"; number 5 is held at 12 and reads
  // "C-0".
  const int n = std::clamp(int(number), 12, 106) - 12;
  return std::string("key ") + kPitch[std::size_t(n % 12)] + std::to_string(n / 12) + ch;
}

std::vector<std::string> binding_labels(const keys::MidiBindingsView& midi,
                                        const std::vector<keys::OwnedMidiBinding>& bindings) {
  std::vector<std::string> out;
  for (const keys::OwnedMidiBinding& o : bindings) {
    std::string s = midi_binding_text(o.binding.type, o.binding.channel, o.binding.number);
    // An index past this view's controllers falls back to the any-controller text instead of
    // reading beyond the list.
    if (o.controller && *o.controller < midi.controllers.size())
      s += ", on controller " + std::to_string(*o.controller + 1) + " (" +
           midi.controllers[*o.controller].label + ")";
    else
      s += ", on any controller";
    out.push_back(std::move(s));
  }
  return out;
}

// The number is shown raw, neither clamped nor named, and the channel is left out.
std::string midi_short_text(const keys::MidiBinding& b) {
  return (b.type == 1 ? "Key " : "CC ") + std::to_string(b.number);
}

}  // namespace app
