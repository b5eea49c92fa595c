// The Inspector's reads and changes of the song: a clip's pattern window, the picked notes'
// steps with their velocities and instruments, the commands at picked places and the writing of
// one operand part into all of them, and the instrument fields the Inspector shows with their
// changes. Each read takes the song's lock for one call; each change is one store entry (an undo
// step, or quiet for a drag the host records at release). UI thread only.
#pragma once

#include "sidcore/store/lib_instr_panel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib {

// ---- Notes of the open clip

// A clip's pattern, its first step (the clip's offset) and how many steps it shows.
struct PatternWindow {
  uint8_t pattern = 0;
  uint32_t first = 0;
  uint32_t steps = 0;
  uint32_t start = 0;  // the clip's start tick
};
// None for a voice above 2, an index past the voice's clips, or no song.
std::optional<PatternWindow> pattern_window(std::size_t voice, std::size_t index);

// The pattern steps first + id of the ids whose step exists and holds a note (1..95), in the
// ids' order.
std::vector<uint64_t> picked_note_steps(std::span<const uint64_t> ids, uint32_t first, uint8_t pattern);

// Per step its velocity (the high nibble of byte 3 for a note without the glide flag, else 0)
// and its instrument byte (0 for a step that does not exist).
struct NoteValues {
  uint8_t velocity = 0, instrument = 0;
  bool operator==(const NoteValues&) const = default;
};
std::vector<NoteValues> note_velocities_and_instruments(std::span<const uint64_t> steps, uint8_t pattern);

// The edit "Set instrument": each listed step holding a note takes the instrument; other steps
// keep their bytes.
void set_note_instrument(std::span<const uint64_t> steps, uint8_t pattern, uint8_t instrument);
// Quietly: each listed note without the glide flag takes the velocity (held within 1..15) in the
// high nibble of byte 3; true when a byte changed.
bool set_note_velocities_quietly(uint8_t pattern, std::span<const uint64_t> steps, int32_t value);

// ---- Commands at picked places

// An automation lane event (kind 1: lane 0..3, tick) or a pattern's command cell (any other
// kind: pattern, step).
struct CommandPlace {
  uint64_t kind = 0, index = 0, position = 0;
  static CommandPlace lane(uint64_t lane, uint64_t tick) { return {1, lane, tick}; }
  static CommandPlace cell(uint64_t pattern, uint64_t step) { return {0, pattern, step}; }
  bool operator==(const CommandPlace&) const = default;
};
struct PickedCommand {
  CommandPlace place;
  uint8_t kind = 0, p1 = 0, p2 = 0;
};
// The command of every place that holds one, in the places' order.
std::vector<PickedCommand> picked_commands(std::span<const CommandPlace> places);
// The range of an operand of a command kind, with p1 as context; the fixed ranges without a song.
std::pair<uint8_t, uint8_t> operand_range(uint8_t kind, uint8_t operand, uint8_t p1);

// The parts of the operands a row edits: 0 plain operand, 1 VIB leg, 2 VIB depth, 3 VIB follows,
// 4 SWG steps, 5 one SWG offset, 6 BND semitones, 7 BND fine.
enum class PartKind : uint8_t { Plain, VibLeg, VibDepth, VibFollows, SwgSteps, SwgOffset, BndSemitones, BndFine };
// The new p1 and p2 with value v written into the part (`index`: the operand of a plain part,
// the offset 0..3 of a swing offset).
std::pair<uint8_t, uint8_t> set_operand_part(PartKind part, uint64_t index, int32_t v, uint8_t p1, uint8_t p2);
// Quietly writes v into the part of the command at every place; places holding none are skipped.
// A plain operand is held within the kind's range. Where the player build would refuse one of the
// commands so written (lib::command_value_refusal_text), nothing is written and that is the
// refusal given, worded for the status line (C02).
std::optional<std::string> set_command_operands(PartKind part, uint64_t index, uint8_t kind,
                                                std::span<const CommandPlace> places, int32_t v);

// ---- Instruments

// The instrument fields the Inspector shows (see instrument_field_value for each one's bytes).
enum class InstrumentField : uint8_t {
  Attack, Decay, Sustain, Release, HardRestart, ReAttack, GateLead, PitchAccumulates, ArpHolds,
  RoutesFilter, Percussive, Glide, VibRate, VibDepth, VibDelay, GenRate, GenDepth, GenDelay, GenRamp, Sweep
};
// The field of instrument i for sweep kind 2 (pulse) or 3 (filter) and index 0..3; none when the
// instrument has no value for it, or without a song.
std::vector<std::pair<uint8_t, int32_t>> instrument_row_values(InstrumentField field, uint8_t sweep_kind,
                                                               uint8_t sweep_index,
                                                               std::span<const uint64_t> instruments);
struct InspectorSongRules {
  bool hard_restart = false;
  bool arp_holds_row = false;  // SID Factory II origin with a hard-restart window, not low raster
};
std::optional<InspectorSongRules> inspector_song_rules();
// Bit 7 of vibrato byte 0 is set for every listed instrument.
bool vibrato_depth_limited(std::span<const uint64_t> instruments);

// Quiet changes (the host records `label` at release): envelope nibbles, hard restart,
// re-attack, glide, vibrato parts, generator parts, sweep values.
void set_instrument_field_quietly(InstrumentField field, uint8_t sweep_kind, uint8_t sweep_index,
                                  std::span<const uint64_t> instruments, int32_t v);
// The edit labelled `label`: sets (on) or clears one bit of record byte `byte` of each instrument.
void set_instrument_flag(std::string_view label, std::span<const uint64_t> instruments, std::size_t byte,
                         uint8_t mask, bool set);
// Quietly: the drum mark on or off (an instrument marked for the first time gets note 37, Auto on).
void set_percussive(std::span<const uint64_t> instruments, bool on);
// The edit "Gate lead": the low 6 bits of each instrument's gate-lead byte.
void set_gate_lead(std::span<const uint64_t> instruments, uint8_t value);

}  // namespace lib
