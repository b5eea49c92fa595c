/*
 * Edits notes, command cells and glides straight in a pattern's bytes, four per step and three per
 * command cell, on a Song the caller has already opened for editing. The window edits take their
 * upper bound from edit_limit and write through helpers that skip steps the pattern does not have.
 * Positions come in two kinds: the edits take pattern steps, while quantize_targets,
 * heard_instrument_at, next_note_after and own_dot_steps take clip steps and add the window's
 * offset. quantize_targets and own_dot_steps return pattern steps that the edits can use as they
 * are.
 */
#include "views/clip/note_edits.h"

#include <algorithm>

#include "mapping/clip_notes.h"
#include "mapping/note_moves.h"
#include "views/clip/clip_edits.h"

namespace app {
namespace {

constexpr uint8_t kDelayBits = 0x0E, kBnd = 15;
constexpr uint64_t kDotTags = (uint64_t(1) << 40) | (uint64_t(1) << 41);

// Null unless all four bytes of the step lie inside the pattern: step 11 needs 48 bytes. The
// pointer goes stale once the pattern's storage is resized.
uint8_t* step_bytes(Song& song, uint8_t pattern, uint64_t s) {
  if (pattern >= song.pool.size() || 4 * (s + 1) > song.pool[pattern].size()) return nullptr;
  return song.pool[pattern].data() + 4 * s;
}
uint8_t* cell_bytes(Song& song, uint8_t pattern, uint64_t s) {
  if (pattern >= song.cmds.size() || 3 * (s + 1) > song.cmds[pattern].size()) return nullptr;
  return song.cmds[pattern].data() + 3 * s;
}
void write_word(Song& song, uint8_t pattern, uint64_t s, const PatternStep& w) {
  if (uint8_t* p = step_bytes(song, pattern, s)) p[0] = w.note, p[1] = w.flags, p[2] = w.instr, p[3] = w.vel;
}

// The distance from a note to the next step below the limit whose note byte is not 0.
uint64_t held_length(const Song& song, uint8_t pattern, uint64_t s, uint64_t limit) {
  // Never less than 1. A note on 4 with a gate off on 7 is held for 3 steps, or for 2 if the limit
  // is 6.
  uint64_t k = s + 1;
  while (k < limit) {
    const auto st = song.pattern_step(pattern, k);
    if (!st || st->note != 0) break;
    ++k;
  }
  return k - s;
}

}  // namespace

uint64_t edit_limit(const Song& song, const ClipWindow& w) {
  // A negative offset or length counts as 0. Offset 4 and length 20 end at 24, which a 12-step
  // pattern cuts to 12.
  const uint64_t end = uint64_t(std::max<int64_t>(w.offset, 0) + std::max<int64_t>(w.length, 0));
  return std::min<uint64_t>(song.pattern_step_count(w.pattern), end);
}

PatternStep drawn_word(int32_t pitch, uint8_t instrument) {
  PatternStep s{};
  s.note = uint8_t(std::min<int32_t>(std::max<int32_t>(pitch, 1), PatternStep::NOTE_MAX));
  s.instr = instrument;
  return s;
}

void delete_note(Song& song, uint8_t pattern, uint64_t s, uint64_t limit) {
  const auto head = song.pattern_step(pattern, s);
  if (!head || head->note == 0 || head->note == PatternStep::NOTE_OFF) return;
  // Measured before anything is cleared, because the note bytes are what mark the end.
  const uint64_t stop = s + held_length(song, pattern, s, limit);
  for (uint64_t k = s; k < stop; ++k) write_word(song, pattern, k, {});
  // The held steps are blank by now, so the scan passes over them and wipes the gate offs that
  // follow. A command stops it even on a held step, and a gate off sharing its step with a command
  // stays. With gate offs on 7 and 9 and a struck note on 12, both gate offs go and the note
  // remains.
  for (uint64_t k = s + 1; k < limit; ++k) {
    const auto st = song.pattern_step(pattern, k);
    if (!st || strikes(st->note) || (st->note == 0 && (st->flags & 0x80))) break;
    if (const auto c = song.pattern_command(pattern, k); c && c->kind != 0) break;
    if (st->note == PatternStep::NOTE_OFF) write_word(song, pattern, k, {});
  }
}

void draw_note(Song& song, const ClipWindow& w, uint64_t step, uint64_t length, int32_t pitch, uint8_t instrument) {
  const uint64_t limit = edit_limit(song, w);
  const PatternStep word = drawn_word(pitch, instrument);
  // A length of 0 is treated as 1: just the word is written, and the steps after it keep what they
  // hold.
  if (length <= 1) {
    if (step < limit) write_word(song, w.pattern, step, word);
    return;
  }
  write_note(song, w.pattern, step, word, length, limit);
}

void draw_notes(Song& song, const ClipWindow& w, uint8_t instrument,
                const std::vector<std::pair<uint64_t, int32_t>>& cells) {
  // When a stroke crosses the same step twice, the later pitch wins. Steps at or past the limit
  // are skipped.
  const uint64_t limit = edit_limit(song, w);
  for (const auto& [step, pitch] : cells)
    if (step < limit) write_word(song, w.pattern, step, drawn_word(pitch, instrument));
}

void delete_notes(Song& song, const ClipWindow& w, const std::vector<uint64_t>& notes,
                  const std::vector<uint64_t>& dots) {
  const uint64_t limit = edit_limit(song, w);
  // Notes go before dots, so the BND cells are still there to stop delete_note's scan for gate
  // offs.
  for (uint64_t s : notes) delete_note(song, w.pattern, s, limit);
  for (uint64_t s : dots)
    if (uint8_t* c = cell_bytes(song, w.pattern, s); c && c[0] == kBnd) c[0] = c[1] = c[2] = 0;
}

void resize_notes(Song& song, const ClipWindow& w, const std::vector<uint64_t>& notes, int64_t delta,
                  bool from_start) {
  const uint64_t limit = edit_limit(song, w);
  struct Gathered {
    uint64_t step = 0, length = 0;
    PatternStep bytes;
  };
  // Every length and word is read before any note is lifted, and every note is lifted before any
  // is laid. Handling them one at a time would let a moved note change the measured length of its
  // neighbour or be wiped when that neighbour is lifted.
  std::vector<Gathered> gathered;
  for (uint64_t s : notes)
    if (const auto st = song.pattern_step(w.pattern, s); st && strikes(st->note) && s < limit)
      gathered.push_back({s, held_length(song, w.pattern, s, limit), *st});
  for (const Gathered& g : gathered) clear_note(song, w.pattern, g.step, limit);
  const int64_t first = std::max<int64_t>(w.offset, 0);
  for (const Gathered& g : gathered) {
    int64_t start = int64_t(g.step), length = int64_t(g.length);
    if (!from_start) {
      // The end grip never shrinks a note below one step: length 3 with delta -5 gives 1.
      length = std::max<int64_t>(length + delta, 1);
    } else {
      const int64_t last = start + length - 1;
      // The start grip keeps the last step fixed and holds the start between the window's first
      // step and that last step. A note on 4 of length 3 ends on 6: delta -2 gives start 2 and
      // length 5, delta 5 gives start 6 and length 1.
      const int64_t moved = std::min(std::max(start + delta, first), last);
      length = start + length - moved;
      start = moved;
    }
    write_note(song, w.pattern, uint64_t(start), g.bytes, uint64_t(length), limit);
  }
}

void quantize_notes(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps) {
  for (uint64_t s : steps)
    if (uint8_t* p = step_bytes(song, pattern, s)) p[1] = uint8_t(p[1] & ~kDelayBits);
}

void remove_commands(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps) {
  for (uint64_t s : steps)
    if (uint8_t* c = cell_bytes(song, pattern, s); c && c[0] != 0 && c[0] != kBnd) c[0] = c[1] = c[2] = 0;
}

void remove_velocities(Song& song, uint8_t pattern, const std::vector<uint64_t>& steps) {
  // Gliding steps are passed over because their byte 3 is a rate or an entry number; masking it
  // would turn entry 18 into entry 2. On the others the low nibble is kept, so 0x75 becomes 0x05.
  for (uint64_t s : steps)
    if (uint8_t* p = step_bytes(song, pattern, s); p && strikes(p[0]) && !(p[1] & PatternStep::GLIDE))
      p[3] = uint8_t(p[3] & 0x0F);
}

void set_glide_steps(Song& song, const ClipWindow& w, uint64_t step, uint8_t note, uint64_t steps) {
  std::optional<uint8_t> from;
  // The test comes before the decrement, so the body sees step - 1 down to the offset: for step 6
  // and offset 4 that is 5, then 4. The nearest struck note wins.
  for (uint64_t k = step; k-- > uint64_t(w.offset);)
    if (const auto s = song.pattern_step(w.pattern, k); s && strikes(s->note)) {
      from = s->note;
      break;
    }
  if (!from && w.lead_in) from = w.lead_in_note;
  if (!from) return;
  const uint32_t rate = glide_rate_for_steps(song, *from, note, steps, glide_moves_first_frame());
  // set_glide_rate also sets the glide flag and may append or drop a speed entry, which is why
  // restore_glide puts the whole table back.
  clip::set_glide_rate(song, w.pattern, step, uint16_t(std::min<uint32_t>(rate, 32767)));
}

void restore_glide(Song& song, uint8_t pattern, uint64_t step, const PatternStep& word,
                   const std::vector<std::array<uint8_t, 2>>& speeds) {
  // Checked first so that the word and the table are restored together or not at all; write_word
  // alone would skip a missing step silently.
  if (!step_bytes(song, pattern, step)) return;
  write_word(song, pattern, step, word);
  song.speeds = speeds;
}

void install_command_snapshot(Song& song, const CommandSnapshot& snapshot, uint8_t pattern) {
  restore_commands(snapshot, song, pattern);
}

std::vector<uint64_t> quantize_targets(const Song& song, const ClipWindow& w, const std::vector<uint64_t>& picked) {
  std::vector<uint64_t> out;
  // An empty clip has no last step to hold picks to, and length - 1 would wrap to a huge unsigned
  // value.
  if (w.length <= 0) return out;
  for (uint64_t c : picked) {
    // With offset 4 and length 8, a pick of 9 is held to clip step 7, which is pattern step 11.
    // Several picks past the end can yield the same step more than once; quantize_notes only
    // clears bits, so repeats change nothing.
    const uint64_t s = uint64_t(w.offset) + std::min<uint64_t>(c, uint64_t(w.length - 1));
    if (const auto st = song.pattern_step(w.pattern, s); st && strikes(st->note) && (st->flags & kDelayBits))
      out.push_back(s);
  }
  return out;
}

std::optional<uint8_t> heard_instrument_at(const Song& song, const ClipWindow& w, uint64_t clip_step) {
  std::optional<uint8_t> heard;
  // Scans forward from the window's first step, so the last match is the one returned. If the
  // pattern ends early, the instrument found so far stands.
  for (uint64_t c = 0; c <= clip_step && int64_t(c) < w.length; ++c) {
    const auto st = song.pattern_step(w.pattern, uint64_t(w.offset) + c);
    if (!st) break;
    if (strikes(st->note) && !glides_untied(st->flags)) heard = st->instr;
  }
  return heard;
}

std::optional<uint64_t> next_note_after(const Song& song, const ClipWindow& w, uint64_t clip_step) {
  // The search starts one past clip_step, so a note on that step is not its own successor. The
  // result is a clip step, without the offset.
  for (uint64_t c = clip_step + 1; int64_t(c) < w.length; ++c) {
    const auto st = song.pattern_step(w.pattern, uint64_t(w.offset) + c);
    if (!st) break;
    if (strikes(st->note)) return c;
  }
  return std::nullopt;
}

std::vector<uint64_t> own_dot_steps(const ClipWindow& w, const std::vector<uint64_t>& dots) {
  std::vector<uint64_t> out;
  for (uint64_t d : dots)
    if ((d & kDotTags) == 0) out.push_back(uint64_t(w.offset) + d);
  return out;
}

}  // namespace app
