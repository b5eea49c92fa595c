// The three lookups that ask the bindings about the 29 note keys (the computer keyboard's
// piano): which note a chord plays, which note key a press hits, and whether a key is bound to
// any note key at all. Nothing is stored; each lookup holds the bindings' lock for its walk.
//
// Threads: any thread (the MIDI callback asks note_of_key while it holds the play-along lock,
// so the order is the play-along state first, then the bindings).
#pragma once

#include "ui/actions.h"

#include <cstdint>
#include <optional>

namespace keys {

// The parameter (0 to 28) of the first note-key binding, in binding order, whose chord is
// exactly `chord` (Place included) and whose section is on; none otherwise.
std::optional<uint8_t> note_of_key(KeyChord chord);

// The chord of the first note-key binding with no modifiers or Place alone that the key hits and
// whose section is on. A plain binding is hit by the logical key, or (a top-row digit) by the
// physical one; a Place binding by the physical key, or by the logical one when there is none.
std::optional<KeyChord> note_key_of(uint8_t logical, std::optional<uint8_t> physical);

// Whether the key hits any note-key binding, whatever the section switches and the binding's
// modifiers other than Place say (the release of a note key is always seen).
bool is_note_key(uint8_t logical, std::optional<uint8_t> physical);

}  // namespace keys
