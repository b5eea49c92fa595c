// How learned MIDI bindings read: one binding's text, the bindings of one action across the
// controllers, and their hover lines. The bindings themselves are the MIDI input's (midi.txt);
// the views are handed them as a MidiBindingsView and never open a device.
#pragma once

#include "ui/actions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keys {

// One learned control: a key (type 1) or a control change (type 0) on a channel (0 to 15).
struct MidiBinding {
  uint8_t type = 0;
  uint8_t channel = 0;
  uint8_t number = 0;
  Action action;
  friend constexpr bool operator==(const MidiBinding&, const MidiBinding&) = default;
};

// The MIDI settings as the views read them: each controller (numbered from 1 in list order)
// with its label and bindings, and the bindings every controller sets off.
struct MidiBindingsView {
  struct Controller {
    std::string label;  // the short port name, or the full one when another shares it
    std::vector<MidiBinding> bindings;
  };
  std::vector<Controller> controllers;
  std::vector<MidiBinding> any;
};

// A binding with its controller's index (none: the every-controller list).
struct OwnedMidiBinding {
  MidiBinding binding;
  std::optional<std::size_t> controller;
};

// One action a control can be taught over MIDI, with the suffix its learn menu names it by
// ("Learn MIDI: octave up").
struct LearnEntry {
  Action action;
  const char* suffix = "";
};
// The App's MIDI-learn hook for a drawn control (its rectangle, whether it was right-clicked
// this frame, its entries): notes where the waiting control is and opens its learn menu.
using LearnHook = std::function<void(const ImRect& control, bool right_clicked, std::span<const LearnEntry> entries)>;

// The bindings of the action: the controllers in order, each list in its order, then the
// every-controller list.
std::vector<OwnedMidiBinding> midi_bindings_of(const MidiBindingsView& midi, Action a);

}  // namespace keys

namespace app {

// "key C-4, channel 1" for a note key (the note clamped to 12..106, less 12), "CC 7, channel 1"
// for a control change.
std::string midi_binding_text(uint8_t type, uint8_t channel, uint8_t number);
// One label per binding: "{binding}, on controller {n} ({label})" or "{binding}, on any
// controller", in the order given.
std::vector<std::string> binding_labels(const keys::MidiBindingsView& midi,
                                        const std::vector<keys::OwnedMidiBinding>& bindings);
// The short text of a Keys row's MIDI column: "Key 60" or "CC 7" for the first binding.
std::string midi_short_text(const keys::MidiBinding& b);

}  // namespace app
