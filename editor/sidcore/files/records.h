// Saved-song records: the plain values a project file, an instrument file and the clip text
// carry. Fields are in declaration order (the writer's key order and the array form's element
// order); every field is named as its saved key; member initialisers are the values a reader
// gives a field whose key is missing (required fields start at 0 / empty and are never defaulted
// by a reader). Reading and writing live beside these records, not here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "sidcore/files/json.h"

// A 64-bit count (a voice, a subtune): a 64-bit unsigned type of its own, so that the record
// readers name it with a kind word apart from plain 64-bit numbers. It converts to and from
// uint64_t freely.
using count64 = std::conditional_t<std::is_same_v<uint64_t, unsigned long>, unsigned long long,
                                   unsigned long>;
static_assert(sizeof(count64) == 8 && !std::is_same_v<count64, uint64_t>);

// One curve row that jumps to a value.
struct CurveSet {
  uint16_t value = 0;
  bool operator==(const CurveSet&) const = default;
};

// One curve row that adds `d` each frame for `n` frames.
struct CurveRamp {
  int16_t d = 0;
  uint8_t n = 0;
  bool operator==(const CurveRamp&) const = default;
};

// A row of a curve: `Set` first in the variant list, `Ramp` second (the saved variant names).
using CurveRow = std::variant<CurveSet, CurveRamp>;

// A program or a curve of the shared lane pool; a lane with `rows` is a curve.
struct Lane {
  uint8_t start = 0;   // required
  uint8_t end = 0;     // required
  uint8_t repeat = 0;  // required
  uint8_t speed = 0;   // required
  uint8_t len = 0;
  std::vector<uint8_t> data;  // required
  std::vector<uint8_t> fixed;
  std::vector<uint8_t> ctl;
  uint8_t routing = 0;
  std::vector<uint8_t> routes;
  std::vector<CurveRow> rows;
  std::string name;
  // 0 none yet, 2 pulse, 3 cutoff, 4 vibrato, 5 arpeggio (the slot the lane was made for).
  uint8_t kind = 0;
  bool operator==(const Lane&) const = default;
};

// A clip placed on a voice or kept in the clip list.
struct ClipInst {
  uint32_t start = 0;     // required
  uint8_t transpose = 0;  // required; two's complement semitones (254 is -2)
  uint8_t seq = 0;        // required; pattern number
  std::string name;
  uint32_t offset = 0;
  uint32_t len = 0;  // 0: up to the pattern's end
  bool operator==(const ClipInst&) const = default;
};

// A timeline marker.
struct Marker {
  uint32_t tick = 0;  // required
  std::string name;
  bool operator==(const Marker&) const = default;
};

// One line of an import report.
struct Note {
  std::string what;    // required
  uint32_t count = 0;  // required
  bool operator==(const Note&) const = default;
};

// Where an imported song came from; the key `module_changed` reads as `file_changed`.
struct Record {
  std::string file;    // required
  std::string format;  // required
  count64 subtune = 0;
  uint32_t multispeed = 0;
  std::string imported;  // required
  std::optional<std::string> file_changed;
  std::vector<Note> lost;
  std::vector<Note> changed;
  bool operator==(const Record&) const = default;
};

// The song settings.
// `Params{}` holds the reader's defaults. `Song::new_song()` differs from them in the required
// fields (volume 15, speed 6, barlength 4, tunelength 1) and in `origin` (1 there, 0 here).
struct Params {
  uint8_t volume = 0;        // required
  uint8_t filter = 0;        // required
  uint8_t speed = 0;         // required
  uint8_t barlength = 0;     // required
  uint8_t filter_voice = 0;  // required
  uint8_t tunestart = 0;     // required
  uint8_t tunelength = 0;    // required
  uint8_t tunerestart = 0;   // required
  uint8_t constant = 0;      // required
  uint16_t swing = 0;
  bool hard_restart = true;
  uint16_t hr_adsr = 0x0F00;
  uint8_t hr_window = 0;
  uint8_t adsr_sf2 = 0;
  uint8_t write_order = 0;
  uint8_t pulse_fetch = 0;
  uint8_t fx_tick0 = 0;
  uint8_t arp_lane = 0;
  uint8_t vib_centre = 0;
  uint8_t arp_first = 0;
  uint8_t arp_sticky = 0;
  uint8_t cutoff_bits = 0;
  uint8_t sid_model = 2;
  uint8_t origin = 0;
  uint8_t multispeed = 1;
  uint8_t multispeed_mode = 0;
  std::array<uint8_t, 3> voice_rates{1, 1, 1};
  uint8_t filter_law = 0;
  uint8_t cutoff_seed = 0;
  uint8_t glide_law = 0;
  uint8_t filt_last = 0;
  uint8_t cut_start = 0;
  uint8_t pack_freq_gen = 0;
  uint8_t pack_fold = 0;
  uint8_t pack_clipstagger = 0;
  uint8_t pack_gstagger = 0;
  uint8_t low_raster = 0;
  uint8_t freq_table = 0;
  int16_t tuning = 0;
  uint8_t bend_rule = 0;
  uint8_t pitch_layer = 0;
  uint8_t buffered_writes = 0;
  uint8_t buffer_form = 0;
  uint8_t note_delay = 0;
  std::array<uint8_t, 2> time_sig{4, 4};
  uint8_t beat_ticks = 4;
  uint8_t count_in = 0;
  uint8_t count_song = 0;
  uint8_t rec_click = 1;
  uint8_t loop_take = 0;
  bool last_clip_wins = false;
  bool operator==(const Params&) const = default;
};

// The audio export's settings; `AudioExport{}` is the default the writer leaves out.
struct AudioExport {
  bool flac = false;
  uint32_t rate = 44100;
  bool mix = true;
  uint8_t voices = 0;
  uint64_t instruments = 0;  // bit i: instrument i
  bool each = false;
  bool minus_chip = false;
  bool noise_file = false;
  uint32_t passes = 0;
  bool between_locators = false;
  float tail = 2.0f;
  float fade = 0.0f;
  std::optional<float> bpm;
  bool export_image = false;
  bool operator==(const AudioExport&) const = default;
};

// The MIDI export's settings.
struct MidiExport {
  std::optional<std::array<uint8_t, 2>> time_sig;
  std::optional<uint8_t> beat_ticks;
  uint8_t arps = 0;
  bool operator==(const MidiExport&) const = default;
};

// The export page's settings saved with the song; `ExportSettings{}` is also what a new song gets.
struct ExportSettings {
  std::string title;
  std::string author;
  std::string released;
  bool compact = true;
  uint16_t search = 16;
  std::optional<uint16_t> base;  // none: $0800
  std::optional<uint8_t> zp;     // none: $fc
  bool manifest = false;
  AudioExport audio;
  MidiExport midi;
  bool operator==(const ExportSettings&) const = default;
};

// One instrument whole, with copies of the lanes of its six slots (none: no lane or an empty one).
struct InstrData {
  std::string name;
  std::vector<uint8_t> record;  // required; 19 bytes when sound
  uint8_t glide = 0;
  std::array<uint16_t, 4> pw12{};
  uint8_t gt = 0;
  uint8_t fw = 0;
  std::array<uint8_t, 3> vibrato{};
  std::array<uint8_t, 5> vibgen{};
  std::array<uint8_t, 5> sweepgen{};
  std::array<uint8_t, 5> rates{};
  std::array<uint8_t, 3> drum{};
  std::vector<std::optional<Lane>> lanes;
  bool operator==(const InstrData&) const = default;
};

// The saved song.
struct SaveFile {
  uint32_t version = 0;              // required
  Params params;                     // required
  std::vector<uint8_t> instruments;  // required; 19 bytes an instrument
  std::vector<uint8_t> instr_glide;
  std::vector<std::array<uint16_t, 4>> instr_pw12;
  std::vector<uint8_t> instr_gt;
  std::vector<uint8_t> instr_fw;
  std::vector<std::array<uint8_t, 3>> instr_vibrato;
  std::vector<std::array<uint8_t, 2>> instr_vib;  // older files only; never written non-empty
  std::vector<std::array<uint8_t, 5>> instr_vibgen;
  std::vector<std::array<uint8_t, 5>> instr_sweepgen;
  std::vector<std::array<uint8_t, 5>> instr_rates;
  std::vector<std::array<uint8_t, 3>> instr_drum;
  std::vector<std::array<uint8_t, 2>> speeds;
  std::vector<Lane> lanes;
  std::vector<std::vector<uint16_t>> instr_lanes;
  std::vector<uint8_t> arp;  // the four legacy tables of format 1
  std::vector<uint8_t> wave;
  std::vector<uint8_t> filt;
  std::vector<uint8_t> pulse;
  std::vector<std::vector<uint8_t>> pool;             // required
  std::vector<std::vector<uint8_t>> cmds;             // required
  std::vector<std::vector<ClipInst>> arrangement;     // required
  std::vector<ClipInst> kept;
  std::vector<std::string> names;
  uint32_t loop_a = 0;
  uint32_t loop_r = 0;
  uint32_t loop_b = 0;
  bool loop_on = false;
  std::optional<std::array<uint32_t, 2>> rec_range;
  std::vector<Marker> markers;
  std::optional<Json> ui;
  std::optional<Record> import;
  std::vector<std::vector<std::array<uint8_t, 5>>> automation;  // tick lo, tick hi, kind, p1, p2
  // The saved key is "export" (a C++ keyword).
  ExportSettings export_;
  bool operator==(const SaveFile&) const = default;
};

// An instrument file.
struct InstrFile {
  uint32_t sidins = 0;                 // required
  std::vector<InstrData> instruments;  // required
  bool operator==(const InstrFile&) const = default;
};

// One copied clip of the clip text.
struct CopiedClip {
  count64 voice = 0;  // required
  uint32_t start = 0;  // required
  uint8_t transpose = 0;
  std::string name;
  std::vector<uint8_t> steps;  // required; 4 bytes a step
  std::vector<uint8_t> cmds;   // 3 bytes a step
  bool operator==(const CopiedClip&) const = default;
};

// A copied instrument: `number`, then the fields of `instr` at the same level of the object.
struct CopiedInstr {
  uint8_t number = 0;  // required
  InstrData instr;
  bool operator==(const CopiedInstr&) const = default;
};

// A copied lane: `number` and `slot`, then the fields of `lane` at the same level of the object.
struct CopiedLane {
  uint16_t number = 0;  // required
  uint8_t slot = 0;     // required; 0 pitch to 5 arp
  Lane lane;
  bool operator==(const CopiedLane&) const = default;
};

// A copied speed-table entry, numbered from 1.
struct CopiedSpeed {
  uint8_t number = 0;                // required
  std::array<uint8_t, 2> speed{};    // required
  bool operator==(const CopiedSpeed&) const = default;
};

// The clip text.
struct Clips {
  uint32_t sidclips = 0;            // required
  uint32_t version = 0;             // required
  std::vector<CopiedClip> clips;    // required
  std::vector<CopiedInstr> instruments;
  std::vector<CopiedLane> lanes;
  std::vector<CopiedSpeed> speeds;
  bool operator==(const Clips&) const = default;
};
