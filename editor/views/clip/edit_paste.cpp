/*
 * Writes copied notes into a window of a pattern, each with its length cleared behind it and a
 * gate off at its end. Entries go in one after another, so a later one sees and can overwrite what
 * an earlier one wrote.
 */
#include "views/clip/clip_edits.h"

#include "sidcore/store/lib.h"
#include "views/clip/edit_steps.h"

namespace clip {

void paste_notes(Song& song, uint8_t pattern, const std::vector<NoteClipboardEntry>& entries, int64_t target,
                 int32_t pitch_shift, uint64_t offset, uint64_t len) {
  if (pattern >= song.pattern_count()) return;
  const uint64_t limit = edit_steps::limit(song, pattern, offset, len);
  for (const NoteClipboardEntry& e : entries) {
    const int64_t c = target + e.rel_step;
    // An entry outside the window is dropped alone; the others still paste.
    if (c < 0 || uint64_t(c) >= len) continue;
    const uint64_t step = offset + uint64_t(c);
    if (step >= limit) continue;
    const PatternStep word{edit_steps::held_note(int64_t(e.note) + pitch_shift), e.flags, e.instrument,
                           e.fourth};
    edit_steps::put(song, pattern, step, word);
    if (!e.has_end) continue;
    // Lengths are at least 1 and stop at the window: with len 8, a note at 6 of length 5 is cut to
    // 2.
    const uint64_t length = std::min<uint64_t>(std::max<uint64_t>(e.length, 1), len - uint64_t(c));
    const uint64_t end = step + length;
    bool met_note = false;
    for (uint64_t k = step + 1; k < std::min(limit, end); ++k) {
      if (edit_steps::strikes(edit_steps::at(song, pattern, k).note)) {
        met_note = true;
        break;
      }
      edit_steps::put(song, pattern, k, {});
    }
    // A note met on the way already ends this one, so no gate off is written then.
    if (!met_note && end < limit)
      if (const auto s = song.pattern_step(pattern, end); s && s->note == 0)
        edit_steps::put(song, pattern, end, {PatternStep::NOTE_OFF, 0, 0, 0});
  }
}

void paste_notes_edit(const EditWindow& window, const std::vector<NoteClipboardEntry>& entries,
                      int64_t target, int32_t pitch_shift) {
  lib::edit_song("Paste notes", [&](Song& s) {
    paste_notes(s, window.pattern, entries, target, pitch_shift, window.offset, window.len);
  });
}

}  // namespace clip
