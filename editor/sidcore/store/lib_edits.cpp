// The store's ready-made labelled edits, guarded edits and quiet changes.
#include "sidcore/store/lib_edits.h"

#include <utility>

namespace lib {

namespace {

// Turns a model check into what guarded_edit expects: none lets the edit run, a sentence stops it.
std::optional<std::string> refusal_of(const Result<void>& r) {
  if (r) return std::nullopt;
  return r.error();
}

}  // namespace

// ---- Plain labelled edits -----------------------------------------------------------------

bool clone_slot_curve(std::size_t instr, uint8_t slot) {
  // Stays false when the change never runs, which is how a missing song is answered.
  bool cloned = false;
  edit_song("Clone curve", [&](Song& s) { cloned = s.clone_slot_curve(instr, slot); });
  return cloned;
}

void shift_rows(std::size_t voice, std::size_t clip, uint32_t step, bool insert, bool steps,
                bool cells) {
  edit_song("Shift rows",
            [&](Song& s) { s.shift_steps(voice, clip, step, insert, steps, cells); });
}

void resize_lane(std::size_t instr, uint8_t slot, std::size_t length) {
  edit_song("Resize lane", [&](Song& s) { s.resize_lane(instr, slot, length); });
}

void assign_curve(std::size_t instr, uint8_t slot, uint16_t lane) {
  // The step is recorded also when the song model leaves the song as it was.
  edit_song("Assign curve", [&](Song& s) { (void)s.set_slot_curve(instr, slot, lane); });
}

void rename_curve(uint16_t lane, std::string_view text) {
  edit_song("Rename curve", [&](Song& s) {
    // The range check sits inside the change, so a missing lane leaves the song alone while the
    // step is still recorded.
    if (lane < s.lanes.size()) s.lanes[lane].name = std::string(text);
  });
}

void set_first_frame(std::size_t instr, uint8_t value) {
  edit_song("First frame", [&](Song& s) {
    if (instr < MAX_INSTRUMENTS) s.instr_fw[instr] = value;
  });
}

void paste_pattern(std::size_t voice, std::size_t clip, uint32_t step,
                   const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells) {
  edit_song("Paste pattern", [&](Song& s) { (void)s.write_steps(voice, clip, step, steps, cells); });
}

void set_lane_loop(std::size_t instr, uint8_t slot, uint8_t start, uint8_t repeat, uint8_t end) {
  edit_song("Set lane loop", [&](Song& s) { s.set_lane_loop(instr, slot, start, repeat, end); });
}

void set_lane_rate(std::size_t instr, uint8_t slot, uint8_t rate) {
  // A refused rate leaves the song unchanged; the sentence is not shown here.
  edit_song("Set lane rate", [&](Song& s) { (void)s.set_instr_rate(instr, slot, rate); });
}

void curve_jump(std::size_t instr, uint8_t slot, int64_t frame, bool with_value, int64_t value,
                bool absolute) {
  // Only the label depends on with_value here; the song model gets the flag as well and ignores
  // nothing silently recorded: a refused jump still leaves a step.
  edit_song(with_value ? "Add curve jump" : "Make curve jump", [&](Song& s) {
    (void)s.curve_add_jump(instr, slot, frame, with_value, value, absolute);
  });
}

// The change is empty because the quiet edits are already in the current song. Recording it now
// makes them one step, so a single Undo takes back the whole gesture.
void commit_step(std::string_view label) {
  const std::string own(label);
  edit_song(own, [](Song&) {});
}

// ---- Guarded labelled edits ---------------------------------------------------------------

std::optional<std::string> clear_lane_slot(std::size_t instr, uint8_t slot) {
  return guarded_edit(
      "Clear lane",
      [&](const Song* s) -> std::optional<std::string> {
        // Slots from 2 up have no re-point check and pass at once. A missing song passes too,
        // which keeps the null pointer from being used; the edit then has nothing to change.
        if (!s || slot > 1) return std::nullopt;
        return refusal_of(s->wave_repoint_conflict(instr, slot));
      },
      [&](Song& s) { (void)s.clear_instr_lane(instr, slot); });
}

std::optional<std::string> delete_arpeggio(std::vector<uint16_t> lanes) {
  return guarded_edit(
      "Delete arpeggio",
      [&](const Song* s) -> std::optional<std::string> {
        if (!s) return std::nullopt;
        // The whole list is checked before the first lane is emptied, so one lane in use keeps the
        // others as well.
        return refusal_of(s->arpeggio_deletable(lanes));
      },
      [&](Song& s) {
        for (uint16_t lane : lanes) s.delete_arpeggio_lane(lane);
      });
}

std::optional<std::string> delete_curve(uint16_t lane) {
  return guarded_edit(
      "Delete curve",
      [&](const Song* s) -> std::optional<std::string> {
        if (!s) return std::nullopt;
        // The check gives the refusal sentence, so the result of the deletion itself can be
        // dropped below.
        return refusal_of(s->curve_deletable(lane));
      },
      [&](Song& s) { (void)s.delete_curve(lane); });
}

std::optional<std::string> instruments_fit(const Song& song, std::size_t first,
                                           const std::vector<InstrData>& list) {
  // The items are put on one copy in turn, so a later item is tried against a song that already
  // holds the earlier ones. The caller's song is never touched.
  Song trial = song;
  for (std::size_t k = 0; k < list.size(); ++k) {
    // first + k cannot wrap for any list that fits in memory; put_instrument refuses 64 and up.
    auto r = trial.put_instrument(first + k, list[k]);
    if (r) continue;
    // A lone item needs no prefix, since the caller knows which one failed. In a list the name
    // comes first, or the position counted from 1 when the name is empty: k = 1 of two gives
    // "instrument 2 of the 2: ".
    if (list.size() == 1) return r.error();
    if (!list[k].name.empty()) return list[k].name + ": " + r.error();
    return "instrument " + std::to_string(k + 1) + " of the " + std::to_string(list.size()) +
           ": " + r.error();
  }
  return std::nullopt;
}

std::optional<std::string> put_instruments(std::size_t first, const std::vector<InstrData>& list,
                                           std::string_view label) {
  // Own copies: the edit must not lean on what the caller keeps.
  const std::vector<InstrData> items = list;
  const std::string own_label(label);
  return guarded_edit(
      own_label,
      [&](const Song* s) -> std::optional<std::string> {
        if (!s) return std::nullopt;
        // The trial makes the paste all or nothing: the first item that does not fit refuses the
        // list before the real song changes.
        return instruments_fit(*s, first, items);
      },
      [&](Song& s) {
        // The same items go into the same slots in the same order as in the trial, so the results
        // carry no news and are dropped.
        for (std::size_t k = 0; k < items.size(); ++k) (void)s.put_instrument(first + k, items[k]);
      });
}

// ---- Quiet changes ------------------------------------------------------------------------

void set_lane_byte(uint16_t lane, std::size_t position, uint8_t value) {
  set_song_quietly([&](Song& s) {
    // The lane number is tested first, as the second test already indexes with it. A write never
    // lengthens the data.
    if (lane < s.lanes.size() && position < s.lanes[lane].data.size())
      s.lanes[lane].data[position] = value;
  });
}

void set_pattern_step(uint8_t pattern, uint8_t step, uint8_t note, uint8_t flags, uint8_t instr,
                      uint8_t fourth) {
  set_song_quietly([&](Song& s) {
    if (pattern >= s.pool.size()) return;
    std::vector<uint8_t>& steps = s.pool[pattern];
    // Widened before multiplying, because a step number of 255 starts at byte 1020, far past what
    // uint8_t holds.
    const std::size_t at = std::size_t{step} * STEP_BYTES;
    // The whole step must fit: a pattern of 64 bytes takes step 15 (bytes 60 to 63) and leaves
    // step 16 alone.
    if (at + STEP_BYTES > steps.size()) return;
    steps[at] = note;
    steps[at + 1] = flags;
    steps[at + 2] = instr;
    steps[at + 3] = fourth;
  });
}

void move_curve_dot_quietly(std::size_t instr, uint8_t slot, std::vector<CurveRow> rows,
                            uint8_t cutoff_start, std::size_t dot, bool jump, bool in_time,
                            int64_t frame, bool in_value, int64_t value) {
  // The rows from the start of the drag go into each move, so a move is worked out from there and
  // not from the result of the move before it. Calling commit_step afterwards records the drag.
  const std::vector<CurveRow> saved = std::move(rows);
  set_song_quietly([&](Song& s) {
    (void)s.curve_move_dot(instr, slot, saved, cutoff_start, dot, jump, in_time, frame, in_value,
                           value);
  });
}

}  // namespace lib
