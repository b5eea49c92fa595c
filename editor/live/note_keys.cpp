/*
 * Walks the binding list in order and copies the first match into a local result, so the answer
 * outlives the walk. The two lookups that heed the section switches read them once before walking,
 * so each judges its bindings by one state of the switches, while the third ignores them.
 */
#include "live/note_keys.h"

#include "ui/keys.h"

namespace keys {

namespace {

bool top_row_digit(uint8_t k) { return k >= key::Num0 && k <= key::Num9; }

// The key test shared by note_key_of and is_note_key.
bool hits(KeyChord chord, uint8_t logical, std::optional<uint8_t> physical) {
  if (chord.mods & kPlace) return physical ? chord.key == *physical : chord.key == logical;
  // A press with logical key A and physical key Num1 hits a plain binding on Num1, though its
  // logical key differs; without a physical key only the logical comparison can hit.
  return chord.key == logical || (top_row_digit(chord.key) && physical && chord.key == *physical);
}

}  // namespace

std::optional<uint8_t> note_of_key(KeyChord chord) {
  const uint8_t off = notes_off();
  std::optional<uint8_t> found;
  with_bindings([&](BindingList& list) {
    for (const Binding& b : list) {
      if (!b.action.is_note() || !(b.chord == chord)) continue;
      if (!note_section_on(b.action, off)) continue;
      // Parameter 0 is a real note, so a missing match is told by the empty optional, not by the
      // value.
      found = b.action.param;
      return;
    }
  });
  return found;
}

std::optional<KeyChord> note_key_of(uint8_t logical, std::optional<uint8_t> physical) {
  const uint8_t off = notes_off();
  std::optional<KeyChord> found;
  with_bindings([&](BindingList& list) {
    for (const Binding& b : list) {
      if (!b.action.is_note()) continue;
      if ((b.chord.mods & ~kPlace) != 0) continue;
      if (!hits(b.chord, logical, physical) || !note_section_on(b.action, off)) continue;
      found = b.chord;
      return;
    }
  });
  return found;
}

bool is_note_key(uint8_t logical, std::optional<uint8_t> physical) {
  bool found = false;
  with_bindings([&](BindingList& list) {
    for (const Binding& b : list)
      if (b.action.is_note() && hits(b.chord, logical, physical)) {
        found = true;
        return;
      }
  });
  return found;
}

}  // namespace keys
