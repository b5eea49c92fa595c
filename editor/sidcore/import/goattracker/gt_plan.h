// The pulse and filter table plan of one GoatTracker conversion: which form every program
// gets (curve or flat), its sampling step, and the most frames it can sound.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/import/goattracker/gt_flat.h"
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/import/goattracker/gt_tables.h"

namespace import::gt {

// start row -> frames; none: unbounded
using Durations = std::map<uint8_t, std::optional<uint64_t>>;

enum class ProgramKind { Pulse, Filter };

struct TablePlan {
  bool pulse_as_curves = true;
  std::vector<uint8_t> filter_curve_starts;  // ascending
  Durations pulse_durations;
  Durations filter_durations;
  StepChoice pulse_steps;
  StepChoice filter_steps;
};

inline constexpr int64_t kTableBudget = 253;

morvane::Result<TablePlan> plan_tables(Bytes bytes, uint64_t subtune,
                                       std::optional<uint32_t> multiplier, bool filter_stop);
morvane::Result<TablePlan> plan_song(const GtSong& song, bool filter_stop);

std::vector<uint8_t> program_starts(const GtSong& song, ProgramKind kind);
// GoatTracker holds the pulse width at a note whose instrument has no pulse program (where a
// Morvane instrument without one lets the program before it run on): the curve that holds it,
// a step of 0 for one frame and the end.
std::vector<CurveRow> pulse_hold_curve();
Durations program_durations(const GtSong& song, const std::vector<uint64_t>& row_frames,
                            ProgramKind kind);
std::vector<uint64_t> row_frames(const GtSong& song);
bool filter_curve_exact(Column left, Column right, std::size_t start, bool filter_stop);

// The largest offset of a swing code (0 for none).
uint32_t largest_swing_offset(uint32_t swing);

// A flat program cut to its duration: the first max(d, 1) rows when d is shorter.
template <class Row>
void cut_to_duration(std::vector<Row>& rows, std::size_t& loop, const Durations& durations,
                     uint8_t start) {
  auto it = durations.find(start);
  if (it == durations.end() || !it->second || *it->second >= rows.size()) return;
  const std::size_t keep = std::max<std::size_t>(*it->second, 1);
  rows.resize(keep);
  loop = std::min(loop, keep - 1);
}

// The flat form of a filter walk as filter rows.
std::vector<FilterRow> filter_rows(const FilterWalk& walk);

}  // namespace import::gt
