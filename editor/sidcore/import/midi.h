// The Standard MIDI file import: the file reader, the parts it finds, the options of one import,
// the notes put onto the step grid and shared out to the voices, and the conversion itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/import/report.h"

namespace import::midi {

// ---- The Standard MIDI file, as chunks and events ---------------------------------------------

enum class EventKind : uint8_t {
  NoteOff, NoteOn, KeyPressure, Controller, Program, ChannelPressure, PitchBend,
  SysEx,       // a system-exclusive or escape block
  TrackName,   // meta 3; `text` holds its bytes
  Tempo,       // meta 81; `value` microseconds a quarter note
  TimeSig,     // meta 88; `a` numerator, `b` denominator as a power of two
  OtherMeta,
};

struct SmfEvent {
  uint32_t delta = 0;
  EventKind kind = EventKind::OtherMeta;
  uint8_t channel = 0;
  uint8_t a = 0;       // key, controller number, program, pressure; time-signature numerator
  uint8_t b = 0;       // velocity, controller value; time-signature denominator power
  uint32_t value = 0;  // pitch-bend 14-bit value, tempo
  std::string text;    // track name bytes
};

struct SmfFile {
  uint16_t format = 0;
  bool timecode = false;
  uint16_t division = 0;  // ticks a quarter note (metrical timing)
  std::vector<std::vector<SmfEvent>> tracks;
};

// The chunks and events of a file, or the reason it cannot be read. Running status is
// followed; a chunk or an event that runs past the end of the file refuses the file.
morvane::Result<SmfFile> parse_smf(std::span<const uint8_t> bytes);

// ---- Parts ------------------------------------------------------------------------------------

struct MidiNote {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t key = 0;
  auto operator<=>(const MidiNote&) const = default;
};

struct MidiBend {
  uint32_t tick = 0;
  int16_t value = 0;  // the 14-bit wheel less 8192
  bool operator==(const MidiBend&) const = default;
};

struct MidiPart {
  std::string name;
  uint64_t notes = 0;
  uint64_t polyphony = 0;
  uint64_t bends = 0;
  bool has_range = false;
  uint8_t range = 0;
  bool chords = false;
  uint8_t lowest_key = 0;
  uint8_t highest_key = 0;
  bool operator==(const MidiPart&) const = default;
};

struct MidiFile {
  // The first track's name: by the standard, the name of the whole song (format 0 and 1).
  std::string title;
  std::vector<MidiPart> parts;
  std::vector<std::vector<MidiNote>> notes;
  std::vector<std::vector<MidiBend>> bends;
  double bpm = 120.0;
  uint64_t tempo_changes = 0;
  uint32_t ticks_per_beat = 1;
  std::array<uint8_t, 2> time_sig{4, 4};  // the file's first
  uint64_t time_sig_changes = 0;          // how many times the later ones change it
  // Program changes, controllers (but the pitch-bend range's registered parameter) and
  // pressure events: no voice takes them.
  uint64_t dropped_events = 0;
};

struct MidiSummary {
  std::vector<MidiPart> parts;
  double bpm = 120.0;
  uint64_t tempo_changes = 0;
  std::array<uint8_t, 2> time_sig{4, 4};
};

morvane::Result<MidiFile> read_parts(std::span<const uint8_t> bytes);
// Refuses a file without notes.
morvane::Result<MidiSummary> probe(std::span<const uint8_t> bytes);

// ---- Options and the step grid ----------------------------------------------------------------

enum class ChordMode : uint8_t { Top = 0, Lowest = 1, Arpeggio = 2 };

struct MidiImportOptions {
  std::array<std::optional<std::size_t>, 3> voices{0, 1, 2};
  std::vector<uint8_t> chord_modes;      // by part; past the end: Top
  std::vector<uint8_t> arpeggio_frames;  // by part; past the end: 0
  uint32_t grid = 4;                     // steps a quarter note
  bool start_at_first_bar = true;
  uint8_t bend_range = 2;
};

// A part's mode from its option byte: any value but 1 and 2 is Top.
ChordMode chord_mode_of(const MidiImportOptions& o, std::size_t part);

// The step scale: placed position of tick t is t x grid / ticks_per_beat - offset.
struct Scale {
  uint32_t grid = 4;
  uint32_t ticks_per_beat = 1;
  int64_t offset = 0;
  double place(uint32_t tick) const;
};

// Nearest whole number, halves away from zero, held at the 64-bit limits; NaN gives 0.
int64_t round_step(double x);

struct StepEvent {
  int64_t step = 0;
  int64_t end = 0;
  uint8_t key = 0;
  std::vector<uint8_t> intervals;
  bool operator==(const StepEvent&) const = default;
};

std::vector<StepEvent> place_on_grid(const std::vector<MidiNote>& notes, const Scale& scale,
                                     ChordMode mode, uint32_t& dropped);

struct VoiceEvents {
  std::size_t voice = 0;
  std::size_t part = 0;
  std::vector<StepEvent> events;
};

// One part's slot state while its notes are shared out over two or three voices.
struct SplitSlot {
  std::vector<MidiNote> line;
  double centre = 0;
  double end = 0;
};

// The slots (ascending, one a kept note, highest note first) of the cheapest choice.
std::vector<std::size_t> choose_voices(const std::vector<uint8_t>& kept_keys,
                                       const std::vector<std::size_t>& free_slots,
                                       const std::vector<SplitSlot>& slots,
                                       const std::vector<double>& ranks, double group_start);

// Every assignment's events; `assignments` are (voice, part) pairs.
std::vector<VoiceEvents> parts_to_voices(const MidiFile& file, const MidiImportOptions& options,
                                         const Scale& scale,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& assignments,
                                         uint32_t& dropped);

// The BPM the imported song plays at for a file's BPM, grid and time signature: the nearest
// that whole frames a step come to it; the file's own BPM where the grid splits no beat evenly.
double song_bpm(double file_bpm, uint32_t grid, std::array<uint8_t, 2> time_sig);

// The whole import.
morvane::Result<ImportResult> import_midi(std::span<const uint8_t> bytes,
                                          const MidiImportOptions& options);

}  // namespace import::midi
