// Curves for the player: vibrato curves (Ramp rows only) and cutoff programs (curve lanes and
// table lanes) packed into their byte tables, with the bookkeeping the row maps read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/tables/curve.h"

namespace pack3::curve {

struct FrameRun {
  std::size_t position = 0;
  std::size_t first_frame = 0;
  std::size_t frames = 0;
  bool operator==(const FrameRun&) const = default;
};

// What a packed curve or cutoff program hands back; lists a builder does not fill stay empty.
struct PackedCurve {
  std::vector<std::size_t> row_starts;                  // curve programs
  std::vector<std::optional<uint16_t>> source_rows;     // curve programs, one per row start
  std::vector<FrameRun> frame_runs;                     // table programs
  std::vector<uint16_t> frame_rows;                     // table programs: the step of each frame
  std::vector<std::pair<std::size_t, uint32_t>> runs;   // curve programs: (position, frames)
  std::size_t entry = 0;  // the pointer a caller starts at
  std::size_t base = 0;   // the pointer of the first byte
  std::size_t size = 0;   // bytes, terminator included
  std::size_t end = 0;    // position of the terminator
  bool second_page = false;
  bool operator==(const PackedCurve&) const = default;
};

// What a cutoff program puts on the frame a voice seizes the filter.
enum class CutoffSeed { Head, Fold, Hold, NoHead };

// A lane's curve rows as triples.
std::vector<CurveTriple> curve_rows(const Lane& lane);

// A vibrato curve, written with Ramp rows only, into its table.
morvane::Result<PackedCurve> pack_curve(const Lane& lane, CurveTable& table, bool hold,
                                        std::optional<std::size_t> entry_row);

// A table program's frames as cutoff rows.
struct TableRows {
  std::vector<uint8_t> bytes;               // terminator included
  std::optional<std::size_t> jump_operand;  // position of the jump's target byte when it loops
  std::vector<FrameRun> frame_runs;
  bool operator==(const TableRows&) const = default;
};
morvane::Result<TableRows> frames_to_rows(const std::vector<uint8_t>& values,
                                          const std::vector<std::pair<bool, uint8_t>>& controls,
                                          std::optional<std::size_t> loop_frame, bool holds,
                                          uint8_t routing, bool fine);

// A cutoff program into the cutoff table (or its second page). `notes` gathers report lines.
// `stop_switch` is whether the developer's filter-stop switch is set.
morvane::Result<PackedCurve> build_curves(const Lane& lane, uint8_t start, uint8_t routing,
                                          CurveTable& first, CurveTable* second, bool hold,
                                          CutoffSeed seed, std::vector<std::string>& notes,
                                          bool fine, bool stop_switch);
// The same with the switch as set for this run (PKX_FILT_STOP).
morvane::Result<PackedCurve> build_curves(const Lane& lane, uint8_t start, uint8_t routing,
                                          CurveTable& first, CurveTable* second, bool hold,
                                          CutoffSeed seed, std::vector<std::string>& notes,
                                          bool fine);

}  // namespace pack3::curve
