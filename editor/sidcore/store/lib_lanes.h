// The LANES panel's song access: what it reads of an instrument's lane slots each frame (the
// shown steps, who plays a lane, its rate, its reach, the first-frame byte, the FIXED flags and
// filter controls) and the quiet and labelled writes of table programs that the other store
// files do not already hold. UI thread only.
#pragma once

#include "sidcore/store/lib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib {

// One slot of an instrument as the lane editors show it: the lane it plays, the first data
// index shown (the lower of start and loop point), the lane's start, end, loop point and speed
// byte, and the steps from the first shown one to the program's last cell (none when the lane
// is out of range or has no data).
struct SlotSteps {
  uint16_t lane = 0;
  std::size_t first = 0;
  uint8_t start = 0, end = 0, loop = 0, speed = 0;
  std::vector<int32_t> steps;
  bool curve = false;  // the lane holds curve rows
};
// The six slots of the instrument; none without a song. An instrument above 63 has six empty ones.
std::optional<std::array<SlotSteps, 6>> slot_steps(std::size_t instr);

// Who plays a lane: the (instrument, slot) pairs, one line a user ("{:02X}  {name}" and
// " (other slot)" when the user's slot differs from `slot`), the lane's label (an unnamed
// table: the slot's name and the lane's number) and why the
// instrument's slot may not be cleared.
struct LaneUsers {
  std::vector<std::pair<uint8_t, uint8_t>> users;
  std::string text;
  std::string label;
  std::optional<std::string> clear_refusal;
};
std::optional<LaneUsers> lane_users(uint16_t lane, std::size_t instr, uint8_t slot);

// A slot's rate (0 the voice's, 1 to 16 steps a frame), the reason the Rate field is greyed and
// the lowest rate the field offers (1 when the rate is 1 or a voice runs faster than 1x, else 2).
struct LaneRate {
  uint8_t rate = 0;
  std::optional<std::string> greyed;
  uint8_t lowest = 1;
};
std::optional<LaneRate> lane_rate(std::size_t instr, uint8_t slot);

// How many steps of the lane the song's notes reach in that slot; none when no instrument that
// plays it has notes.
std::optional<uint32_t> lane_reach(uint16_t lane, uint8_t slot);
// The instrument's first-frame byte (0 Shared, $FE/$FF Carry, else Own); 0 without a song.
uint8_t first_frame(std::size_t instr);
// The byte at the lane's start: none when the lane or its start lies outside the song.
std::optional<uint8_t> lane_first_byte(uint16_t lane);
// The FIXED flag (bit 0 of `fixed`) of `count` steps from `first`; none without a song.
std::optional<std::vector<bool>> fixed_flags(uint16_t lane, std::size_t count, std::size_t first);
// The filter-control bytes of `count` steps from `first`; none when the lane sets none.
std::optional<std::vector<uint8_t>> lane_ctl(uint16_t lane, std::size_t count, std::size_t first);
// The instrument's filter program (slot 3) as its filter rows read it: whether it has a filter
// control (one byte a row of a curve or a step of a table), whether it is a curve, the song's
// filter rule (per program: any voice with routing per program), the lane's routing AND 7, the
// song's own routing (its low four bits) and a copy of the control bytes.
struct FilterControlInfo {
  bool has_control = false, is_curve = false, per_program = false, any_voice = false;
  uint8_t routing = 0, song_routing = 0;
  std::vector<uint8_t> control;
};
// None without a song or for an instrument above 63.
std::optional<FilterControlInfo> filter_control_info(std::size_t instr);
// Whether a lane's control bytes match its rows (a curve) or steps (a table), and are not none.
bool has_filter_control(const Lane& lane);
// Whether the instrument plays its pulse (slot 2) or filter (slot 3) program; true elsewhere.
bool slot_in_use(std::size_t instr, uint8_t slot);

// ---- Writes ------------------------------------------------------------------------------

// Quiet: one filter-control byte of the lane, when the index lies inside its controls.
void set_lane_ctl_byte(uint16_t lane, std::size_t index, uint8_t byte);
// Quiet: control bytes `from` to `to` (cut to the controls) of the instrument's slot-3 lane
// become (value AND mask) OR (byte AND NOT mask); only for a lane with a filter control.
void set_filter_controls_quietly(std::size_t instr, uint8_t slot, std::size_t from, std::size_t to, uint8_t mask,
                                 uint8_t value);
// Labelled: pitch step `index` of the instrument's pitch lane becomes the offset, not fixed.
void set_pitch_step_relative(std::size_t instr, std::size_t index, uint16_t lane, int8_t offset,
                             std::string_view label);
// Quiet: control bytes `from` to `to` (cut to the controls) of the instrument's slot-3 lane
// become (value AND mask) OR (byte AND NOT mask); only for a lane with a filter control.
void set_filter_controls_quietly(std::size_t instr, uint8_t slot, std::size_t from, std::size_t to, uint8_t mask,
                                 uint8_t value);
// Labelled: pitch step `index` becomes fixed on the note (1 to 95).
void set_pitch_step_note(std::size_t instr, std::size_t index, uint8_t note, std::string_view label);

}  // namespace lib
