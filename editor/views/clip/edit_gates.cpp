/*
 * Turns clicks and drags on gate marks into edits that replace a pattern step's whole word. A
 * click is first decided from a read of the song, which yields an undo label and the new word, and
 * the edit follows only if there is one; a drag is likewise checked before it is written. The
 * plain writers check nothing about the step's content, so the click and drag functions are the
 * ones that keep the rules.
 */
#include <algorithm>

#include "sidcore/store/lib.h"
#include "views/clip/clip_edits.h"
#include "views/clip/edit_steps.h"

namespace clip {
// File-local helpers, named so that a unity batch never meets another file's.
namespace gates_parts {

bool gate_on_word(const PatternStep& s) { return s.note == 0 && (s.flags & PatternStep::TIE); }

// Clicking the kind of gate the step already holds removes it, and clicking the other kind
// replaces it.
std::optional<GateEdit> gate_edit_for(const PatternStep& s, bool gate_on) {
  if (s.note == PatternStep::NOTE_OFF) {
    if (gate_on) return GateEdit{"Gate on", kGateOnWord};
    return GateEdit{"Remove gate off", kEmptyWord};
  }
  // Gate offs were handled above, so a nonzero note here is a struck one, which a gate click
  // leaves alone.
  if (s.note != 0) return std::nullopt;
  if (!gate_on) return GateEdit{"Gate off", kGateOffWord};
  if (gate_on_word(s)) return GateEdit{"Remove gate on", kEmptyWord};
  return GateEdit{"Gate on", kGateOnWord};
}

}  // namespace gates_parts

std::optional<GateEdit> gate_click_edit(uint8_t pattern, uint64_t step, bool gate_on) {
  return lib::with_song([&](const Song* s) -> std::optional<GateEdit> {
    if (!s) return std::nullopt;
    const auto word = s->pattern_step(pattern, step);
    if (!word) return std::nullopt;
    return gates_parts::gate_edit_for(*word, gate_on);
  });
}

// The target needs no note and no TIE, but an instrument left on it does not block the move and is
// overwritten.
bool gate_off_can_move(uint8_t pattern, uint64_t from, uint64_t to) {
  return lib::with_song([&](const Song* s) {
    if (!s || from == to) return false;
    const auto a = s->pattern_step(pattern, from), b = s->pattern_step(pattern, to);
    return a && b && a->note == PatternStep::NOTE_OFF && b->note == 0 && !(b->flags & PatternStep::TIE);
  });
}

void put_step_word(std::string_view label, uint8_t pattern, uint64_t step, const PatternStep& word) {
  lib::edit_song(label, [&](Song& s) { edit_steps::put(s, pattern, step, word); });
}

void move_gate_off(uint8_t pattern, uint64_t from, uint64_t to) {
  // Both writes share one edit, so a single undo puts the gate off back.
  lib::edit_song("Move gate off", [&](Song& s) {
    edit_steps::put(s, pattern, from, kEmptyWord);
    edit_steps::put(s, pattern, to, kGateOffWord);
  });
}

void remove_lane_event(std::size_t lane, uint16_t tick) {
  lib::edit_song("Remove automation lane event", [&](Song& s) {
    if (lane >= s.automation.size()) return;
    // Takes out all events on the tick; the lane need not be sorted, and the rest keep their
    // order.
    std::erase_if(s.automation[lane], [&](const LaneEvent& e) { return e.tick == tick; });
  });
}

bool gate_click(uint8_t pattern, uint64_t step, bool gate_on) {
  const auto edit = gate_click_edit(pattern, step, gate_on);
  if (!edit) return false;
  put_step_word(edit->label, pattern, step, edit->word);
  return true;
}

bool drag_gate_off(uint8_t pattern, uint64_t from, uint64_t to) {
  if (!gate_off_can_move(pattern, from, to)) return false;
  move_gate_off(pattern, from, to);
  return true;
}

}  // namespace clip
