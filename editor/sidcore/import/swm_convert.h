// One SID-Wizard subtune conversion: its working record, the instruments' table programs as
// lanes of the pool, the instrument slots, the row interpreter and the conversion itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/import/convert_common.h"
#include "sidcore/import/report.h"
#include "sidcore/import/swm.h"

namespace import::swm {

// The flat tables' columns.
enum Column : uint8_t { COL_PITCH = 0, COL_WAVE = 1, COL_PULSE = 2, COL_CUTOFF = 3, COL_FIXED = 4, COL_CTL = 5 };

// One lane of the pool: the empty lane, a window of a flat table, or a curve.
struct SwmLane {
  bool empty = false;
  bool curve = false;
  uint8_t kind = 0;  // window: 0 pitch, 1 waveform, 2 pulse, 3 cutoff
  uint8_t speed = 0;
  uint32_t start = 0, end = 0, repeat = 0;
  std::vector<CurveRow> rows;
  bool operator==(const SwmLane&) const = default;
};

// What a slot stands for: an instrument with the settings the pattern played it with.
struct SlotKey {
  uint32_t arp_speed = 0;
  uint8_t vibrato = 0, vibrato2 = 0, instrument = 0, chord = 0, wave = 0, pulse = 0, filter = 0;
  auto operator<=>(const SlotKey&) const = default;
};

// Rows of a program run frame by frame, with the row it loops to.
template <class Row>
struct Frames {
  std::vector<Row> rows;
  std::size_t loop = 0;
};
using WaveRow = std::array<uint8_t, 3>;  // waveform, pitch, fixed
struct WaveRun : Frames<WaveRow> {
  uint32_t detune = 0;
};
using FilterFrame = std::array<uint8_t, 2>;  // cutoff, ctl

inline constexpr std::size_t kSlots = 64;
using Cell = std::array<uint8_t, 3>;

struct SwmConversion {
  SwmFile file;
  std::array<std::array<uint8_t, 256>, 6> cols{};
  std::array<uint32_t, 3> fill{1, 1, 1};  // wave/pitch, pulse, filter
  std::array<std::array<uint8_t, 19>, kSlots> records{};
  std::array<uint8_t, kSlots> glide{};
  std::array<std::array<uint32_t, 5>, kSlots> lanes{};
  std::array<std::array<uint8_t, 5>, kSlots> rates{};
  std::array<uint8_t, kSlots> filter_status{};
  std::array<std::optional<std::pair<uint8_t, uint8_t>>, kSlots> opening;  // (pass band, resonance)
  std::vector<std::string> names;
  std::vector<SwmLane> pool;
  std::vector<std::array<uint8_t, 2>> speeds;
  std::set<SlotKey> in_use;
  std::map<SlotKey, uint32_t> slots;
  std::set<uint8_t> instruments_seen;
  std::map<std::tuple<uint8_t, uint8_t, uint8_t, uint32_t>, std::pair<uint32_t, uint32_t>> wave_programs;
  std::map<std::tuple<std::vector<WaveRow>, std::size_t, uint8_t>, std::pair<uint32_t, uint32_t>> wave_placed;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> pulse_programs, filter_programs;
  std::vector<Note> lost, changed;
  bool first_walk = true;
  bool pulse_curves = true;
};

// Table programs and lanes.
const std::vector<uint8_t>& body_of(const SwmFile& f, uint32_t instrument);
WaveRun run_wave_table(std::span<const uint8_t> body, uint8_t start, uint8_t chord, uint32_t repeat,
                       std::span<const uint8_t> chord_table);
Frames<uint8_t> run_pulse_table(std::span<const uint8_t> body, uint8_t start);
Frames<CurveRow> pulse_curve(std::span<const uint8_t> body, uint8_t start);
Frames<FilterFrame> run_filter_table(std::span<const uint8_t> body, uint8_t start);
// How many of a filter run's first frames one program of the player's filter table holds (a
// page, 255 bytes), reckoned at the most each frame can cost there.
std::size_t filter_frames_that_pack(const Frames<FilterFrame>& run);
// Runs of equal rows folded into a program speed: (rows, loop, speed byte).
template <class Row>
std::tuple<std::vector<Row>, std::size_t, uint8_t> squeeze_rows(const std::vector<Row>& rows, std::size_t loop) {
  std::vector<std::size_t> runs;  // run lengths
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && i != loop && rows[i] == rows[i - 1]) ++runs.back();
    else runs.push_back(1);
  }
  if (runs.empty()) return {rows, loop, 0};
  const std::size_t L = runs.front();
  const bool even = std::all_of(runs.begin(), runs.end(), [&](std::size_t r) { return r == L; });
  if (!even || L < 2 || L > 16 || loop % L != 0) return {rows, loop, 0};
  std::vector<Row> out;
  for (std::size_t i = 0; i < rows.size(); i += L) out.push_back(rows[i]);
  return {out, loop / L, uint8_t((L - 1) * 16)};
}
uint32_t intern_lane(SwmConversion& cv, const SwmLane& lane);
morvane::Result<std::pair<uint32_t, uint32_t>> wave_program(SwmConversion& cv, uint8_t instrument, uint8_t start,
                                                            uint8_t chord, uint32_t repeat);
morvane::Result<uint32_t> pulse_program(SwmConversion& cv, uint8_t instrument, uint8_t start);
morvane::Result<uint32_t> filter_program(SwmConversion& cv, uint8_t instrument, uint8_t start);
Json lane_json(const SwmConversion& cv, uint32_t lane);
// Whether an instrument has a pulse table.
bool has_pulse_table(std::span<const uint8_t> body);
// 0 no filter program, 1 a filter program that only switches the filter, 2 a filter program.
uint8_t filter_status_of(std::span<const uint8_t> body);

// Instrument slots.
struct VibratoFit {
  uint8_t code = 0, delay = 0;
  bool deeper = false;
};
VibratoFit vibrato_fit(uint8_t v, uint8_t d, uint8_t type);
morvane::Result<uint32_t> instrument_slot(SwmConversion& cv, const SlotKey& key);
std::string slot_name(const SwmFile& f, const SlotKey& key);

// The frequency ladder of slide speeds (203 entries).
uint16_t ladder(std::size_t j);

// The clip rows of the saved arrangement: [start, transpose byte, pattern, "", 0, 0].
struct SwmClip {
  uint32_t start = 0;
  int16_t transpose = 0;
  uint32_t pattern = 0;
};
Json clip_rows(const std::vector<SwmClip>& clips);

// The conversion.
morvane::Result<ImportResult> import_swm(std::span<const uint8_t> bytes, uint64_t subtune);

}  // namespace import::swm
