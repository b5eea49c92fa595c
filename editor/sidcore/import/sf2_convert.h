// One SID Factory II song conversion: its working record, the routines that turn the driver's
// programs into lanes, its instruments (with the per-note overrides) into slots, and its
// sequences into patterns, and the conversion itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/import/convert_common.h"
#include "sidcore/import/report.h"
#include "sidcore/import/sf2.h"

namespace import::sf2 {

// The pool tables, 256 one-byte rows each.
enum Pool : uint8_t { POOL_PITCH = 0, POOL_WAVE = 1, POOL_PULSE = 2, POOL_FILTER = 3, POOL_FIXED = 4, POOL_FCTL = 5 };

// One lane of the pool: a slice of a pool table, or a curve read from the driver's tables.
struct LaneDesc {
  bool curve = false;
  uint8_t speed = 0;
  uint8_t kind = 2;  // slice: 0 pitch, 1 waveform, 2 pulse, 3 filter; curve: 0 pulse, 1 filter
  uint32_t start = 0, end = 1, loop = 0;
  auto operator<=>(const LaneDesc&) const = default;
};

// A pulse or filter program as read.
struct Sf2Curve {
  std::vector<CurveRow> rows;
  std::vector<uint8_t> ctl;  // one a row when the program sets its filter control; else empty
  std::size_t loop = 0;
  uint8_t routing = 0;
  uint32_t before_set = 0;  // rows that sweep before the first set row
};

// What an instrument slot stands for: an instrument with the overrides its notes play it with.
struct Sf2Combination {
  std::optional<std::pair<uint8_t, uint8_t>> arp;  // (speed byte, start row)
  bool arp_by_command = false;
  std::optional<std::pair<uint8_t, uint8_t>> vibrato;  // (leg, depth)
  std::optional<uint8_t> pulse, filter;
  uint8_t instrument = 0;
  uint8_t glide = 0;
  uint8_t wave = 0;
  auto operator<=>(const Sf2Combination&) const = default;
};

inline constexpr std::size_t kSlots = 64;
using Cell = std::array<uint8_t, 3>;

struct Sf2Conversion {
  Sf2File file;
  Sf2Memory mem;
  std::string damaged;  // the first table read that failed; the import is refused with it

  std::array<std::array<uint8_t, 256>, 6> pools{};
  uint32_t rows_used = 1;
  std::vector<LaneDesc> lanes;
  std::map<std::pair<uint8_t, uint32_t>, Sf2Curve> curves;  // (kind, start row)
  uint32_t empty_lane = 0;

  uint32_t slot_count = 0;
  std::array<std::array<uint8_t, 19>, kSlots> records{};
  std::array<std::vector<uint32_t>, kSlots> slot_lanes;
  std::array<uint8_t, kSlots> glide{}, first_frame{}, gate_lead{};
  std::array<std::array<uint8_t, 3>, kSlots> vibrato{};
  std::array<std::pair<bool, uint8_t>, kSlots> filter_program{};
  std::vector<std::string> names;
  std::vector<Sf2Combination> combinations;
  std::map<Sf2Combination, uint32_t> slot_of;

  std::vector<Cell> commands;
  std::vector<uint16_t> speeds;
  std::map<uint16_t, uint8_t> speed_numbers;
  std::vector<Note> lost, changed;

  std::map<std::pair<uint8_t, bool>, std::pair<uint32_t, uint32_t>> wave_program_cache;
  std::map<std::pair<std::vector<std::array<uint8_t, 2>>, std::size_t>, std::pair<uint32_t, uint32_t>> wave_row_cache;
  std::map<std::pair<std::vector<std::array<uint8_t, 2>>, std::size_t>, uint32_t> pitch_row_cache;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> arp_cache;
  std::map<std::tuple<std::vector<uint8_t>, std::size_t, uint8_t>, uint32_t> arp_program_cache;
  std::array<std::map<uint32_t, uint32_t>, 2> curve_cache;

  explicit Sf2Conversion(Sf2File f, std::span<const uint8_t> bytes);
};

// Tables and lanes.
uint8_t table_cell(Sf2Conversion& cv, const char* name, uint32_t row, uint32_t column);
std::pair<std::vector<std::array<uint8_t, 2>>, std::size_t> read_wave_program(Sf2Conversion& cv, uint8_t start);
morvane::Result<std::pair<uint32_t, uint32_t>> wave_lanes(Sf2Conversion& cv, uint8_t start, bool reset);
morvane::Result<uint32_t> arp_lane(Sf2Conversion& cv, uint8_t speed, uint8_t start);
Sf2Curve read_curve_program(Sf2Conversion& cv, const char* table, uint8_t start);
uint32_t curve_lane(Sf2Conversion& cv, uint8_t kind, uint8_t start);
uint32_t intern_lane(Sf2Conversion& cv, const LaneDesc& d);
Json lane_record(Sf2Conversion& cv, uint32_t lane);
std::vector<uint8_t> lane_bytes(const Sf2Conversion& cv, uint32_t lane);

// Instruments.
struct InstrumentPrograms {
  uint8_t pulse = 0;
  std::optional<uint8_t> filter;
  uint8_t wave = 0;
};
InstrumentPrograms instrument_programs(Sf2Conversion& cv, uint8_t instrument);
morvane::Result<uint32_t> instrument_for(Sf2Conversion& cv, Sf2Combination c);
// The Vibrato's leg byte (rate | $80) for a T1 leg: leg + 1, brought into the 2 to 127 frames
// the Vibrato takes, with a changed note for a leg outside them.
uint8_t vibrato_rate_byte(Sf2Conversion& cv, uint8_t leg);
void sync_ring_instruments(const Sf2Conversion& cv, uint32_t first, uint32_t end, std::set<uint32_t>& out);

// Sequences.
struct SequenceState {
  uint8_t instrument = 0;
  uint8_t effect = 0;  // 0 none, 1 arpeggio, 2 vibrato, 3 portamento
  uint8_t e1 = 0, e2 = 0;
  bool arp_by_command = false, slide_running = false, vib_by_command = false;
  bool envelope = false;
  uint8_t env_ad = 0, env_sr = 0;
  bool has_last = false;
  uint8_t last_note = 0;
  bool instrument_set = false;
  auto operator<=>(const SequenceState&) const = default;
};
using SequenceKey = std::pair<uint8_t, SequenceState>;
struct Sf2Sequences {
  std::map<SequenceKey, std::vector<uint8_t>> converted;
  std::vector<std::vector<SequenceKey>> tracks;
};
morvane::Result<Sf2Sequences> convert_sequences(Sf2Conversion& cv, bool first_pass);
morvane::Result<uint8_t> intern_command(Sf2Conversion& cv, uint8_t kind, uint8_t p1, uint8_t p2);
struct DecodedPattern {
  std::vector<uint8_t> steps;  // four bytes a step
  std::vector<uint8_t> cmds;   // three bytes a step
};
DecodedPattern decode_sequence(std::span<const uint8_t> seq, const std::vector<Cell>& commands);

// The conversion.
struct Sf2Clip {
  uint32_t start = 0;
  uint8_t transpose = 0;
  uint32_t pattern = 0;
};
// Parks the ring/sync source of every placed voice whose ring or sync notes come before that
// source has played: the source's first clip plays a copy of its pattern that starts on an
// "init-park" slot at the driver's start note. Reports the voice when there is no room.
void park_sources(Sf2Conversion& cv, std::vector<DecodedPattern>& patterns,
                  std::array<std::vector<Sf2Clip>, 3>& clips, std::size_t placed);
morvane::Result<ImportResult> convert_sf2_song(std::span<const uint8_t> bytes);

}  // namespace import::sf2
