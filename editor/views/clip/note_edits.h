// The clip editor's note edits: the operations one labelled `lib::edit_song` call runs on the
// open clip's pattern (draw, free draw, delete, resize, quantize), the clip window they work in,
// and the step reads and selection collectors the note operations share.
//
// Thread contract: UI thread. The edits run on the song they are handed (inside the store's
// edit); the reads run inside `lib::with_song`. None locks anything itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "mapping/command_writes.h"
#include "sidcore/song/song.h"

namespace app {

// The open clip as the note edits see it: clip step c is pattern step offset + c.
struct ClipWindow {
  uint8_t pattern = 0;
  int64_t offset = 0;
  int64_t length = 0;  // steps shown (the clip's len, or to the pattern's end)
  bool lead_in = false;
  uint8_t lead_in_note = 0;  // the note sounding into the clip from before it
};

// No note edit writes at or past this pattern step: the pattern's end or the clip's.
uint64_t edit_limit(const Song& song, const ClipWindow& w);

// The step word of a drawn note: the pitch held to 1..95, no flags, no velocity.
PatternStep drawn_word(int32_t pitch, uint8_t instrument);

// Deletes a struck note, its held steps and the gate offs after it up to the next struck note,
// gate on or command.
void delete_note(Song& song, uint8_t pattern, uint64_t step, uint64_t limit);

// "Draw note": a note of `length` steps (at least 1) at a pattern step; a one-step note writes
// its word alone (no end).
void draw_note(Song& song, const ClipWindow& w, uint64_t step, uint64_t length, int32_t pitch, uint8_t instrument);
// "Draw notes": each (pattern step, pitch) of a free-draw stroke a one-step note, in order.
void draw_notes(Song& song, const ClipWindow& w, uint8_t instrument,
                const std::vector<std::pair<uint64_t, int32_t>>& cells);
// "Delete notes" / "Remove bend points": the notes at the pattern steps, then the BND cells at
// the dots' pattern steps.
void delete_notes(Song& song, const ClipWindow& w, const std::vector<uint64_t>& notes,
                  const std::vector<uint64_t>& dots);
// "Resize notes": each struck note at the pattern steps lifted, then laid again with its start
// (start grip) or its end (end grip) moved by `delta` steps.
void resize_notes(Song& song, const ClipWindow& w, const std::vector<uint64_t>& notes, int64_t delta,
                  bool from_start);
// "Quantize notes": the note delay bits (0x0E) of each step's flags cleared.
void quantize_notes(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps);

// "Remove commands": the command cells of the pattern steps cleared, bend dots (BND) kept.
void remove_commands(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps);
// The velocities (the fourth byte's high nibble) of the struck notes that do not glide cleared.
void remove_velocities(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps);

// ---- Quiet drag setters (each the change of one `lib::set_song_quietly`) ----

// Retimes the glide on a pattern step to arrive in `steps` steps, from the struck note before it
// (down to the window's first step) or else what sounds into the clip; nothing without either.
void set_glide_steps(Song& song, const ClipWindow& w, uint64_t step, uint8_t note, uint64_t steps);
// Puts a glide back as a drag found it: its step word and the whole speed table.
void restore_glide(Song& song, uint8_t pattern, uint64_t step, const PatternStep& word,
                   const std::vector<std::array<uint8_t, 2>>& speeds);

// Puts a command snapshot in place: the pattern's command cells and the four automation lanes.
void install_command_snapshot(Song& song, const CommandSnapshot& snapshot, uint8_t pattern);

// ---- Step reads and collectors ----

// The picked notes (clip steps) that are struck notes with a note delay, as pattern steps, each
// clip step held inside the clip.
std::vector<uint64_t> quantize_targets(const Song& song, const ClipWindow& w, const std::vector<uint64_t>& picked);
// The instrument heard on a clip step: that of the last struck note at or before it in the
// window that does not glide (a glide does not re-trigger); none before any note.
std::optional<uint8_t> heard_instrument_at(const Song& song, const ClipWindow& w, uint64_t clip_step);
// The first clip step after `clip_step` whose note is struck; none to the clip's end.
std::optional<uint64_t> next_note_after(const Song& song, const ClipWindow& w, uint64_t clip_step);
// Dot ids with both tag bits (40, 41) clear, as pattern steps.
std::vector<uint64_t> own_dot_steps(const ClipWindow& w, const std::vector<uint64_t>& dots);

}  // namespace app
