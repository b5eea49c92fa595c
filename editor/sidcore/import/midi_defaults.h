// The options the Import page starts on for a MIDI file, from the parts its probe found.
#pragma once

#include <vector>

#include "sidcore/import/midi.h"

namespace import::midi {

// The first three parts on the three voices; with fewer parts the voices left over play the part
// that sounds the most notes at once among those striking chords (the later one on a tie), split
// over them as an arpeggio. Chord parts arpeggiate, the others keep their top note.
MidiImportOptions default_options(const std::vector<MidiPart>& parts);

}  // namespace import::midi
