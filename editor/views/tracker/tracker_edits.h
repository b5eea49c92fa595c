// The edits the Tracker's keys and clicks run (inside the view's folder).
#pragma once

#include "views/tracker/tracker.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tracker {

void move_cursor_row(TrackerState& s, TrackerRequests& out, uint32_t row);
void advance_in_clip(TrackerState& s, TrackerRequests& out);
void tracker_gate(TrackerState& s, TrackerRequests& out, bool on);
void tracker_tie_or_glide(TrackerState& s, uint8_t flag);
uint8_t lane_of_column(const TrackerState& s);
void tracker_clear_cell(TrackerState& s);
void tracker_delete_block(TrackerState& s);
void remember_values(const TrackerContext& ctx, uint8_t kind, uint8_t p1, uint8_t p2);
// Writes a command's (p1, p2) into its cell or lane event on a copy of the song.
using PutValues = std::function<void(Song&, uint8_t, uint8_t)>;
// A parameter digit typed into a command of the kind: the digit rolls in from the right
// ((old AND 0x0F) x 16 + digit, the digit kept in the value memory leading instead where there is
// one for the cursor's cell). Where the player build cannot play that value
// (lib::command_value_refusal), the song would no longer play its tempos and swings, or the
// command would compete with another, the values are none with the refusal's status (C02), and the
// digit is kept to lead the next one. `put` writes (p1, p2) into the command's cell of a copy of
// the song; `competitor` gives the text of a command it would compete with at a new p1.
struct TypedValue {
  std::optional<std::pair<uint8_t, uint8_t>> values;
  std::optional<std::pair<StatusCode, std::string>> status;
};
TypedValue typed_command_value(TrackerState& s, uint8_t kind, uint8_t which, uint8_t p1, uint8_t p2,
                               uint8_t digit, const PutValues& put,
                               const std::function<std::optional<std::string>(uint8_t)>& competitor);
void tracker_set_command_value(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out,
                               uint8_t which, uint8_t digit);
void tracker_shift_rows(TrackerState& s, bool insert, bool both);
void tracker_step_value(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, int step);
void tracker_copy_block(TrackerState& s, TrackerRequests& out);
void tracker_paste(TrackerState& s, TrackerRequests& out, const std::string& text);
std::optional<std::string> song_command_refusal(uint8_t kind);
std::optional<std::string> step_competitor(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1);
// A step key on a command's p1 (`which` 0) or p2: the first value past the one there, in the
// step's direction, that the player build plays in the command (lib::command_value_refusal) and
// that leaves a song that plays its tempos and swings playing them (`put` writes the values into a
// copy of the song); none past the range, with the status (C02) of the first value passed over
// for the song's tempos.
struct SteppedValue {
  std::optional<std::pair<uint8_t, uint8_t>> values;
  std::optional<std::pair<StatusCode, std::string>> status;
};
SteppedValue step_value_step(uint8_t kind, uint8_t which, uint8_t p1, uint8_t p2, int step,
                             const PutValues& put);

}  // namespace tracker
