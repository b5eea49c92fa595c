// The instrument editor's lane, program and curve edits, the instrument list's Remove and two
// reads of the export page: each is one store entry point with one fixed song change and one
// fixed undo label. A plain edit records its step whenever a song is present, also when its
// arguments were out of range and the song did not change; the quiet changes record none.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/store/lib.h"

namespace lib {

// ---- Plain labelled edits -----------------------------------------------------------------

// "Set lane speed": an empty slot first gets a lane of its own; the speed goes in the high
// nibble when that lane has steps.
void set_lane_speed(std::size_t instr, uint8_t slot, uint8_t speed);
// "Toggle fixed note" (slot 0 only).
void toggle_fixed_note(std::size_t instr, uint8_t slot, std::size_t step, bool fixed, uint8_t note);
// "Hold curve": the curve holds its value from the row on.
void hold_curve(std::size_t instr, uint8_t slot, std::size_t row);
// "Make curve ramp".
void make_curve_ramp(std::size_t instr, uint8_t slot, std::size_t row);
// "Add lane program": the slot gets a program of `length` steps.
void add_lane_program(std::size_t instr, uint8_t slot, std::size_t length);
// "Delete step".
void delete_lane_step(uint16_t lane, std::size_t step);
// "Set curve loop": the loop comes back to the row.
void set_curve_loop(std::size_t instr, uint8_t slot, std::size_t row);
// "Filter routing": bits 0-2 of the lane's routing become the argument's, bit 3 stays.
void set_filter_routing(std::size_t instr, uint8_t slot, uint8_t routing);
// "Add curve program" (slots 2 to 4).
void add_curve_program(std::size_t instr, uint8_t slot);
// "Remove curve row" (one row) or "Remove curve dots": tried on a copy first; (removed, joining
// dots added). Nothing removable: (false, 0), no step.
std::pair<bool, unsigned> remove_curve_rows(std::size_t instr, uint8_t slot,
                                            std::vector<std::size_t> rows, bool relative);
// "Remove instrument": refused, with the sentence, when a wave re-point would be orphaned.
std::optional<std::string> remove_instrument(std::size_t instr);
// "Curve start value": whether the curve changed.
bool curve_start_value(std::size_t instr, uint8_t slot);
// "Insert curve joint": the ramp across the frame splits there.
void insert_curve_joint(std::size_t instr, uint8_t slot, int64_t frame);
// "Curve row type": a ramp becomes a jump (to_jump), or a jump a one-frame ramp.
void set_curve_row_type(std::size_t instr, uint8_t slot, std::size_t row, bool to_jump);
// "Add filter control" / "Remove filter control" (slot 3 only).
void set_filter_control(std::size_t instr, uint8_t slot, bool on);
// "New arpeggio": the instrument gets an arpeggio lane of its own.
void new_arpeggio(std::size_t instr);
// "Pick arpeggio": slot 5 plays the lane (not 0, below the pool's length).
void pick_arpeggio(std::size_t instr, uint16_t lane);
// "Name arpeggio": a table lane's name and kind 5; a curve lane drops the text.
void name_arpeggio(uint16_t lane, std::string name);
// "Clone lane": the slot plays a copy of its lane (slot 5's copy unnamed); the new lane, 0 when
// nothing was cloned.
uint16_t clone_lane(std::size_t instr, uint8_t slot);
// "Join waveform program": slot 1 plays the lane; with set_first, instr_fw becomes first.
void join_waveform_program(std::size_t instr, uint16_t lane, bool set_first, uint8_t first);

// ---- Quiet changes while a gesture runs -----------------------------------------------------

// A dot drag from the lane and cutoff start saved when it began; the dots it leaves.
std::vector<Song::CurvePick> drag_curve_dots(std::size_t instr, uint8_t slot, const Lane& saved,
                                             uint8_t saved_start,
                                             std::vector<Song::CurvePick> dots, int64_t frames,
                                             int64_t value, bool relative);
void set_curve_value_quietly(std::size_t instr, uint8_t slot, std::size_t row, bool set_row,
                             int64_t value);
void set_curve_row_quietly(std::size_t instr, uint8_t slot, std::size_t row, bool set_row,
                           int64_t frames);

// ---- Reads ---------------------------------------------------------------------------------

// A copy of the song's export settings; none without a song.
std::optional<ExportSettings> export_settings();
// The PSID layout's text for these settings, or its refusal; none without a song.
std::optional<std::string> psid_layout(const ExportSettings& settings);

}  // namespace lib
