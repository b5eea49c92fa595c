// The play-along's MIDI ports over RtMidi: the input ports of every API the library was built
// with (ALSA's sequencer, then JACK), listed by name and opened by name.
//
// Threads: list and open on the UI thread; each open port calls its handler on the library's
// thread for that port.
#pragma once

#include "live/midi_input.h"

#include <memory>

namespace midi {

// A device over the library; no port is opened until asked.
std::unique_ptr<live::MidiDevice> make_rtmidi_device();

}  // namespace midi
