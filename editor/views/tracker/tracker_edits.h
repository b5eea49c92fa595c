// The edits the Tracker's keys and clicks run (inside the view's folder).
#pragma once

#include "views/tracker/tracker.h"

namespace tracker {

void move_cursor_row(TrackerState& s, TrackerRequests& out, uint32_t row);
void advance_in_clip(TrackerState& s, TrackerRequests& out);
void tracker_gate(TrackerState& s, TrackerRequests& out, bool on);
void tracker_tie_or_glide(TrackerState& s, uint8_t flag);
uint8_t lane_of_column(const TrackerState& s);
void tracker_clear_cell(TrackerState& s);
void tracker_delete_block(TrackerState& s);
void remember_values(const TrackerContext& ctx, uint8_t kind, uint8_t p1, uint8_t p2);
void tracker_set_command_value(TrackerState& s, const TrackerContext& ctx, uint8_t which, uint8_t digit);
void tracker_shift_rows(TrackerState& s, bool insert, bool both);
void tracker_step_value(TrackerState& s, const TrackerContext& ctx, int step);
void tracker_copy_block(TrackerState& s, TrackerRequests& out);
void tracker_paste(TrackerState& s, TrackerRequests& out, const std::string& text);
std::optional<std::string> song_command_refusal(uint8_t kind);
std::optional<std::string> step_competitor(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1);
std::optional<std::pair<uint8_t, uint8_t>> step_value_step(uint8_t kind, uint8_t which, uint8_t p1, uint8_t p2,
                                                           int step);

}  // namespace tracker
