/*
 * Merges report sentences with identical text into one counted entry by linear search, and formats
 * an entry with its count in front.
 */
#include "sidcore/import/report.h"

namespace import {

void tally(std::vector<Note>& notes, std::string_view what, uint32_t count) {
  for (Note& n : notes)
    if (n.what == what) {
      n.count += count;  // unsigned: wraps at 32 bits
      return;
    }
  notes.push_back(Note{std::string(what), count});
}

std::string display_text(const Note& note) {
  if (note.count == 0) return note.what;
  return std::to_string(note.count) + " x " + note.what;
}

}  // namespace import
