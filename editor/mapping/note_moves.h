// Note moves and copies with what they take along (the commands on the steps a note sounds and
// the voice lane events there, while the anchor is on), the bend dots that move with them, the
// small step writes they use, and the relative and absolute operand changes of several picked
// commands dragged as one.
//
// Thread contract: UI thread, inside the store's edit; the edit records one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/command_writes.h"
#include "sidcore/song/song.h"

namespace app {

struct CarriedCommand {
  uint64_t source = 0, target = 0;  // pattern steps
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const CarriedCommand&) const = default;
};

std::pair<std::vector<CarriedCommand>, std::vector<LaneEventMove>> anchor_carry(
    const Song& song, uint8_t pattern, const std::vector<uint64_t>& notes, uint64_t first, uint64_t length,
    int64_t offset, bool copy, const std::vector<uint64_t>& excluded);

struct NoteMove {
  uint8_t pattern = 0;
  uint64_t first = 0, length = 0;       // the clip window
  std::vector<uint64_t> notes;          // pattern steps, in the order picked
  std::vector<uint64_t> dots;           // picked BendDot ids
  std::vector<uint64_t> excluded;       // the stored dots' pattern steps
  int64_t offset = 0;
  int32_t semitones = 0;
  std::optional<uint8_t> lead_in_note;  // the note sounding into the window
  bool anchor = false, copy = false, snap = false;
};

// "Move notes", "Move bend points", "Copy notes": the whole edit. Gives the window steps where
// the picked dots now are.
std::vector<uint64_t> move_or_copy_notes(Song& song, const NoteMove& move);

// Step 4 of the edit: clears the sources, writes the notes, the carried commands and the dots.
void move_notes(Song& song, const NoteMove& move, const std::vector<CarriedCommand>& carried,
                std::vector<uint64_t>& out);

// ---- Step writes the clip editor's edits share ----

void clear_note(Song& song, uint8_t pattern, uint64_t s, uint64_t e);
void write_note(Song& song, uint8_t pattern, uint64_t s, const PatternStep& bytes, uint64_t n, uint64_t e);

struct DotPitch {
  uint64_t step = 0;  // window step
  float pitch = 0;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const DotPitch&) const = default;
};
std::vector<DotPitch> picked_dot_pitches(const std::vector<uint64_t>& ids, const Song& song, uint8_t pattern,
                                         uint64_t first, std::optional<uint8_t> lead_in_note);
// The note struck at the window step or the nearest before it, else the lead-in note.
std::optional<uint8_t> base_note(const Song& song, uint8_t pattern, uint64_t first, uint64_t step,
                                 std::optional<uint8_t> lead_in_note);
// "No bend point here: {}." when a bend point at the clip step would compete.
std::optional<std::string> bend_point_tooltip(const Song& song, uint8_t pattern, uint32_t step);
// A BND's (p1, p2) for a value in semitones.
std::pair<uint8_t, uint8_t> bnd_operands(double value);

// ---- Several picked commands dragged as one ----

using Operands = std::pair<uint8_t, uint8_t>;
Operands relative_operand_change(uint8_t kind, Operands edited_before, Operands edited_now, Operands other_before,
                                 const Song& song);
Operands absolute_operand_change(uint8_t kind, Operands edited_before, Operands edited_now, Operands other_before);

}  // namespace app
