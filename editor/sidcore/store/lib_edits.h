// Ready-made edits of the song store for the instrument, curve, arpeggio and Tracker views:
// each is one store entry point with one fixed change. Plain edits record their labelled step
// whenever a song is present (also when an argument was out of range); guarded edits check the
// pre-audition song first and return the refusal sentence, changing nothing; quiet changes
// record no step and republish quietly. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/store/lib.h"

namespace lib {

// ---- Plain labelled edits -----------------------------------------------------------------

// "Clone curve": the slot (2 to 4) gets a copy of its curve; whether it did (false: no song).
bool clone_slot_curve(std::size_t instr, uint8_t slot);
// "Shift rows": inserts or deletes one step of the clip's pattern, in its steps, cells or both.
void shift_rows(std::size_t voice, std::size_t clip, uint32_t step, bool insert, bool steps,
                bool cells);
// "Resize lane": resizes the slot's program to `length` steps.
void resize_lane(std::size_t instr, uint8_t slot, std::size_t length);
// "Assign curve": the slot (2 to 4) plays the curve lane, its generator switched off.
void assign_curve(std::size_t instr, uint8_t slot, uint16_t lane);
// "Rename curve": the lane's name becomes the text as given, when the lane exists.
void rename_curve(uint16_t lane, std::string_view text);
// "First frame": instr_fw of an instrument below 64 becomes the value.
void set_first_frame(std::size_t instr, uint8_t value);
// "Paste pattern": writes step bytes (4 a step) and cell bytes (3 a cell) from `step` on.
void paste_pattern(std::size_t voice, std::size_t clip, uint32_t step,
                   const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells);
// "Set lane loop": moves the slot program's loop handles, clamped into its window.
void set_lane_loop(std::size_t instr, uint8_t slot, uint8_t start, uint8_t repeat, uint8_t end);
// "Set lane rate": the instrument's rate for the slot's program; a refused rate changes nothing.
void set_lane_rate(std::size_t instr, uint8_t slot, uint8_t rate);
// "Add curve jump" (with a value) or "Make curve jump" (without).
void curve_jump(std::size_t instr, uint8_t slot, int64_t frame, bool with_value, int64_t value,
                bool absolute);
// Records a step under the caller's label for changes made quietly before.
void commit_step(std::string_view label);

// ---- Guarded labelled edits: a refusal sentence, or none when the edit ran ----------------

// "Clear lane": takes the slot off its program; slots 0 and 1 may be refused.
std::optional<std::string> clear_lane_slot(std::size_t instr, uint8_t slot);
// "Delete arpeggio": empties each lane of one arpeggio entry, refused while ARP commands play it.
std::optional<std::string> delete_arpeggio(std::vector<uint16_t> lanes);
// "Delete curve": deletes the curve lane unless something still names it.
std::optional<std::string> delete_curve(uint16_t lane);
// Puts item k of the list into slot first + k, all or none, under the caller's label.
std::optional<std::string> put_instruments(std::size_t first, const std::vector<InstrData>& list,
                                           std::string_view label);
// The trial of put_instruments on a copy of `song`: the refusal a paste would meet, or none.
std::optional<std::string> instruments_fit(const Song& song, std::size_t first,
                                           const std::vector<InstrData>& list);

// ---- Quiet changes: no undo step, a quiet republish ---------------------------------------

// The lane's byte at `position` becomes the value, when it lies inside the lane's data.
void set_lane_byte(uint16_t lane, std::size_t position, uint8_t value);
// The pattern's step becomes the four bytes, when the whole step lies inside its steps.
void set_pattern_step(uint8_t pattern, uint8_t step, uint8_t note, uint8_t flags, uint8_t instr,
                      uint8_t fourth);
// One move of a curve-dot drag, from the rows and cutoff start saved when the drag began.
void move_curve_dot_quietly(std::size_t instr, uint8_t slot, std::vector<CurveRow> rows,
                            uint8_t cutoff_start, std::size_t dot, bool jump, bool in_time,
                            int64_t frame, bool in_value, int64_t value);

}  // namespace lib
