// The step and cell writes the clip editor's edits share, on the song they are handed.
// Thread contract: inside the caller's edit or read; locks nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sidcore/song/song.h"

namespace clip::edit_steps {

// Where no edit writes: the smaller of the pattern's step count and offset + len.
inline uint64_t limit(const Song& song, uint8_t pattern, uint64_t offset, uint64_t len) {
  return std::min<uint64_t>(song.pattern_step_count(pattern), offset + len);
}

inline PatternStep at(const Song& song, uint8_t pattern, uint64_t step) {
  return song.pattern_step(pattern, step).value_or(PatternStep{});
}

inline bool strikes(uint8_t note) { return note != PatternStep::NOTE_EMPTY && note != PatternStep::NOTE_OFF; }

inline bool put(Song& song, uint8_t pattern, uint64_t step, const PatternStep& b) {
  if (pattern >= song.pool.size() || (step + 1) * STEP_BYTES > song.pool[pattern].size()) return false;
  uint8_t* p = song.pool[pattern].data() + step * STEP_BYTES;
  p[0] = b.note, p[1] = b.flags, p[2] = b.instr, p[3] = b.vel;
  return true;
}

inline bool put_cell(Song& song, uint8_t pattern, uint64_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
  if (pattern >= song.cmds.size() || (step + 1) * CMD_BYTES > song.cmds[pattern].size()) return false;
  uint8_t* c = song.cmds[pattern].data() + step * CMD_BYTES;
  c[0] = kind, c[1] = p1, c[2] = p2;
  return true;
}

inline uint8_t held_note(int64_t note) { return uint8_t(note < 1 ? 1 : note > 95 ? 95 : note); }

}  // namespace clip::edit_steps
