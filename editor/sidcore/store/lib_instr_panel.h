// The instrument page's song access: the list's reads and labelled edits, and the panels'
// reads and quiet sets over a list of target instruments. Thin wrappers over the song model,
// each taking the song's lock for its own closure. UI thread only.
#pragma once

#include "sidcore/store/lib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lib {

// ---- The instrument list ---------------------------------------------------------------------

// The instrument names, one a instrument (empty without a song).
std::vector<std::string> instrument_names();
// "Rename instrument": the name becomes the text exactly as typed.
void rename_instrument(std::size_t instr, std::string name);
// "Add instrument": the new instrument's number; none when the song already holds 64.
std::optional<std::size_t> add_instrument();
// "Sort instruments by name": the old-to-new map of instrument numbers (empty without a song).
std::vector<uint8_t> sort_instruments();
// Why the instrument cannot be removed, or none.
std::optional<std::string> remove_refusal(std::size_t instr);
// The 64 percussive records (marked, drum note, Auto).
std::array<std::array<uint8_t, 3>, 64> drum_marks();
// "Percussive": the mark flips (a first mark: note 37, Auto on).
void toggle_percussive(std::size_t instr);

// Per instrument whether each lane slot (pitch, waveform, pulse, filter, vibrato, arp) holds
// a program, and whether the song gives instruments an Arp lane (switched on, or left to the
// origin with an instrument playing an arpeggio).
struct LanePresence {
  std::vector<std::array<bool, 6>> slots;
  bool arp_lane = false;
};
LanePresence lane_presence();
// The instruments the packed song's notes play; none while the song does not pack.
std::optional<std::vector<uint8_t>> played_instruments_if_packed();

// ---- The panels' reads -----------------------------------------------------------------------

// The instrument's 19-byte record; zeros without a song or past the records.
std::array<uint8_t, 19> instrument_record(std::size_t instr);
// Attack, decay, sustain and release from record bytes 4 and 5.
std::array<uint8_t, 4> envelope_nibbles(std::size_t instr);

struct VibratoSettings {
  std::array<uint8_t, 3> vibrato{};  // Rate (bit 7: depth follows the note), Depth, Delay
  std::array<uint8_t, 5> vibgen{};   // the Generator's Rate, Depth, Delay, Ramp, flags
  uint8_t glide = 0;
};
VibratoSettings vibrato_settings(std::size_t instr);

// The sweep of slot 2 (pulse) or 3 (filter): what drives it (0 the sweep or nothing, 1 a
// table, 2 a curve), Min, Max, Rate and Start, and the direction and end flags (bits 1, 2).
struct SweepSettings {
  uint8_t source = 0;
  std::array<uint16_t, 4> values{};
  uint8_t flags = 0;
};
std::optional<SweepSettings> sweep_settings(std::size_t instr, uint8_t slot);

// Whether the filter program of the instrument begins from its Start: 1 yes, 0 no, 2 no song.
uint8_t cutoff_start_applies(std::size_t instr);

// The speed table and, for each entry, the glides and FX. commands that use it.
struct SpeedTable {
  std::vector<std::array<uint8_t, 2>> entries;
  std::vector<std::pair<uint32_t, uint32_t>> uses;
};
std::optional<SpeedTable> speed_table_and_uses();

// What the filter response plot shows of an instrument at rest: the filter program's first
// control when it carries one, else the song's own (pass band bits 0-2, resonance bits 4-7),
// the 11-bit cutoff a note starts from and the chip model (1 the 6581).
struct FilterInputs {
  uint8_t control = 0;
  uint16_t cutoff = 0;
  uint8_t sid_model = 0;
};
std::optional<FilterInputs> filter_response_inputs(std::size_t instr);

// ---- Quiet sets over targets (no undo step: the page records one when the gesture ends) ------

struct RecordEdit {
  uint8_t byte = 0, mask = 0, value = 0;
};
// For each target and edit: the masked bits of the byte cleared, the value ored in.
void set_record_bits(std::span<const uint8_t> targets, std::span<const RecordEdit> edits);

// Vibrato fields by mask: bit 0 Rate (byte 0 & 0x7F), bit 1 follows (byte 0 & 0x80), bit 2
// Depth, bit 3 Delay. Each target takes the changed fields over its own; the open
// instrument's refusal is returned, other targets' refusals are dropped.
std::optional<std::string> set_vibrato_fields(std::span<const uint8_t> targets, std::size_t open,
                                              std::array<uint8_t, 3> now, uint8_t changed);
// The Generator's four knobs by mask (bit k: knob k), regenerating the curve.
std::optional<std::string> set_vibgen_fields(std::span<const uint8_t> targets, std::size_t open,
                                             std::array<uint8_t, 4> now, uint8_t changed);
void set_glide(std::span<const uint8_t> targets, uint8_t glide);
// Each target takes the values that differ between old and now over its own and flips the
// flag bits that differ, then writes its curve; the open instrument's refusal.
std::optional<std::string> set_sweep_fields(std::span<const uint8_t> targets, uint8_t slot, std::size_t open,
                                            std::array<uint16_t, 4> old, std::array<uint16_t, 4> now,
                                            uint8_t old_flags, uint8_t new_flags);

// ---- Labelled edits over targets -------------------------------------------------------------

// "Vibrato: ..." : source 0 Vibrato, 1 Curve, 2 Generator; the open instrument's refusal.
std::optional<std::string> set_vibrato_source(std::string_view label, std::span<const uint8_t> targets,
                                              std::size_t open, uint8_t source);

// "{label}": every target's slot driven by the source (0 sweep, 1 table, 2 curve).
void set_sweep_source(std::string_view label, std::span<const uint8_t> targets, uint8_t slot, uint8_t source);
// "Add speed entry": $08 $08 appended.
void add_speed_entry();
// Both bytes of entry `index` (from 0) when it exists, quietly: the panel records "Speed table"
// once the drag is let go.
void set_speed_entry_quietly(std::size_t index, uint8_t first, uint8_t second);

}  // namespace lib
