// One GoatTracker song conversion: its working state, the operations that turn programs,
// commands and instruments into Morvane lanes, cells and slots, and the conversion itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/import/convert_common.h"
#include "sidcore/import/goattracker/gt_plan.h"
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/import/goattracker/gt_tables.h"
#include "sidcore/import/report.h"

namespace import::gt {

using GtImportResult = ImportResult;

// The kinds of table-form lanes and their flat tables, in lane-slot order.
enum LaneKind : uint8_t { PITCH = 0, WAVEFORM = 1, PULSE_LANE = 2, FILTER_LANE = 3 };

inline constexpr std::size_t kFlatRows = 4096;
inline constexpr std::size_t kSlots = 64;

// One lane in table form (rows of a flat table) or in curve form.
struct LaneDraft {
  bool curve = false;
  // table form
  std::size_t start = 0, end = 0, repeat = 0;
  uint8_t speed = 0;
  LaneKind kind = PULSE_LANE;
  // curve form (`repeat` is the curve's loop row)
  std::vector<CurveRow> rows;
  std::vector<uint8_t> ctl;
  std::vector<uint8_t> routes;
};

// A command cell (kind, p1, p2).
using Cell = std::array<uint8_t, 3>;

// vibrato parameter, vibrato delay, instrument, wave start, pulse start, filter start
using InstrumentKey = std::array<uint8_t, 6>;

struct WaveProgram {
  std::vector<WaveRow> rows;
  std::size_t loop = 0;
};

struct LaneEventRow {
  uint32_t tick = 0;
  Cell cell{};
};

struct GtConverter {
  GtSong song;
  TablePlan plan;
  // left columns of pitch, waveform, pulse, filter; right columns of pitch and filter
  std::array<std::vector<uint8_t>, 4> flat_left;
  std::vector<uint8_t> pitch_right, filter_right;
  std::array<std::size_t, 4> table_fill{1, 1, 1, 1};
  std::vector<LaneDraft> lanes;
  std::map<std::string, std::size_t> lane_cache;
  std::map<std::size_t, uint8_t> lane_routing;
  std::vector<InstrumentKey> combos;
  std::map<InstrumentKey, std::size_t> combo_slots;
  std::array<std::array<uint8_t, 19>, kSlots> instr_records{};
  std::array<std::vector<std::size_t>, kSlots> instr_lanes;
  std::array<uint8_t, kSlots> instr_glide{}, instr_gt{}, instr_fw{};
  std::array<std::optional<uint8_t>, kSlots> instr_filter;
  std::array<std::array<uint8_t, 3>, kSlots> instr_vibrato{};
  std::vector<std::string> names;
  std::map<std::pair<uint8_t, uint8_t>, WaveProgram> wave_cache;
  std::map<std::string, std::pair<std::size_t, std::size_t>> wave_lanes;
  std::vector<uint16_t> speeds;
  std::map<std::pair<uint8_t, uint8_t>, std::size_t> speed_slots;
  std::array<std::vector<std::array<uint8_t, 5>>, 4> automation;
  std::array<std::set<uint32_t>, 4> automation_ticks;
  std::vector<Note> lost, changed;
  std::size_t empty_lane = 0;
  bool second_pass = false;
  bool filter_stop = false;
  // The song has pulse programs, as curves: a note with none holds the width (`pulse_hold_lane`).
  bool pulse_hold = false;
  std::array<std::size_t, 3> filter_notes{};

  GtConverter(GtSong s, TablePlan p, bool stop);
};

// The key form of a curve program: compact JSON of its rows.
std::string write_rows_text(const std::vector<CurveRow>& rows);

// Lanes (table programs to lanes, and lanes as project values).
morvane::Result<std::size_t> add_table_lane(GtConverter& cv, LaneKind kind,
                                            const std::vector<PairRow>& rows, std::size_t loop,
                                            uint8_t speed);
morvane::Result<std::size_t> pulse_program_lane(GtConverter& cv, uint8_t start);
morvane::Result<std::size_t> filter_program_lane(GtConverter& cv, uint8_t start);
// The curve lane that holds the pulse width, for a note with no pulse program (where
// `pulse_hold` is set).
std::size_t pulse_hold_lane(GtConverter& cv);
bool lane_too_long(const GtConverter& cv, std::size_t lane);
Json lane_value(const GtConverter& cv, std::size_t lane);

// Pattern commands and speed-table effects.
std::optional<Cell> pattern_command(GtConverter& cv, uint8_t command, uint8_t xy, uint8_t ad,
                                    uint8_t sr, bool note_row);
uint8_t speed_index(GtConverter& cv, uint8_t xy);
std::array<uint8_t, 3> speed_vibrato(const GtConverter& cv, uint8_t xy, uint8_t delay);
bool add_lane_event(GtConverter& cv, std::size_t lane, uint64_t tick, const Cell& cell);

// Instrument slots.
morvane::Result<std::size_t> instrument_slot(GtConverter& cv, const InstrumentKey& key);
// The instrument a number plays: past the list, the empty instrument 0.
const GtInstrument& instrument_of(const GtSong& song, std::size_t number);
// The key of an instrument as it stands.
InstrumentKey own_key(const GtSong& song, uint8_t number);

// The conversion.
morvane::Result<GtImportResult> convert_gt_song(Bytes bytes, const ImportOptions& options);

}  // namespace import::gt
