// The small table and program helpers of the GoatTracker conversion: sampling a program
// coarser, two-byte rows, walking programs from their starts and cutting them to their
// durations, program sizes, ordering starts, pulse widths as bytes and counting note rows.
// Each is a pure function of its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "sidcore/import/goattracker/gt_flat.h"
#include "sidcore/import/goattracker/gt_plan.h"
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/import/goattracker/gt_tables.h"

namespace import {

// Program rows (left, presence flag, right) as two-byte rows, an absent right byte written 0.
std::vector<PairRow> rows_to_pairs(const std::vector<FilterRow>& rows);

namespace gt {

// start row -> (cut to that many rows) or none (not cut); a start missing is not cut.
using CutTable = Durations;

// For each start: the program walked from it (filter rows) and cut to the table's count.
std::vector<FlatProgram<FilterRow>> walk_and_cut(Column left, Column right,
                                                 std::span<const uint8_t> starts,
                                                 const CutTable& cuts);
// The same over the pulse walk, one byte a frame.
std::vector<FlatProgram<PulseRow>> walk_and_cut_pulse(Column left, Column right,
                                                      std::span<const uint8_t> starts,
                                                      const CutTable& cuts);

using StartSizes = std::vector<std::pair<uint8_t, int64_t>>;

// For each start: 3 bytes a curve row of its filter program, plus 2.
StartSizes filter_program_size(Column left, Column right, std::span<const uint8_t> starts,
                               bool filter_stop);
// For each start: the rows its cut filter program keeps once its loop is one period, plus 2.
StartSizes looped_program_size(Column left, Column right, std::span<const uint8_t> starts,
                               const CutTable& cuts);

// The starts ordered by first[s] - second[s], ascending; equal differences keep their order.
std::vector<uint8_t> sort_by_difference(std::vector<uint8_t> starts,
                                        const std::map<uint8_t, int64_t>& first,
                                        const std::map<uint8_t, int64_t>& second);

// 12-bit pulse widths as pulse bytes: the top eight bits, $7F lowered to $7E.
std::vector<uint8_t> pulse_to_bytes(const std::vector<uint16_t>& widths);

// `running` plus the note rows ($60-$BC) that the entries of the order lists play, each entry
// counting the rows of its pattern before the end mark; entries past the patterns count 0.
std::size_t count_note_rows(const std::vector<std::vector<uint8_t>>& patterns,
                            std::span<const std::vector<GtOrderEntry>> lists,
                            std::size_t running);

}  // namespace gt
}  // namespace import
