/*
 * Builds and measures the program forms that the planner chooses between. The two walks turn each
 * start row into a flat program, a list of frames with a loop index, and cut it to its duration;
 * the size functions price the same programs as curves or as flat rows, and the ordering helper
 * ranks starts by the gap between two such prices. Results follow the order of the starts passed
 * in, except where sorting is the purpose. The rest converts rows and pulse widths to bytes and
 * counts notes.
 */
#include "sidcore/import/goattracker/gt_routines.h"

#include <algorithm>

namespace import {

// One way only: a row with no right byte and a row whose right byte is 0 both end as (left, 0).
std::vector<PairRow> rows_to_pairs(const std::vector<FilterRow>& rows) {
  std::vector<PairRow> out;
  out.reserve(rows.size());
  for (const FilterRow& r : rows) out.push_back({r[0], uint8_t(r[1] != 0 ? r[2] : 0)});
  return out;
}

namespace gt {

std::vector<FlatProgram<FilterRow>> walk_and_cut(Column left, Column right,
                                                 std::span<const uint8_t> starts,
                                                 const CutTable& cuts) {
  std::vector<FlatProgram<FilterRow>> out;
  for (uint8_t s : starts) {
    const FilterWalk w = walk_table(left, right, s);
    FlatProgram<FilterRow> p{filter_rows(w), s, w.loop};
    // Cutting also pulls the loop back to the last kept row: four rows looping to index 1, cut to
    // one row, loop to 0.
    cut_to_duration(p.rows, p.loop, cuts, s);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<FlatProgram<PulseRow>> walk_and_cut_pulse(Column left, Column right,
                                                      std::span<const uint8_t> starts,
                                                      const CutTable& cuts) {
  std::vector<FlatProgram<PulseRow>> out;
  for (uint8_t s : starts) {
    PulseFrames f = pulse_frames(left, right, s);
    FlatProgram<PulseRow> p{std::move(f.rows), s, f.loop};
    cut_to_duration(p.rows, p.loop, cuts, s);
    out.push_back(std::move(p));
  }
  return out;
}

// Every row counts 3 bytes, set rows too, unlike the pulse count in the planner. Two set rows and
// a closing hold row give 3 * 3 + 2 = 11.
StartSizes filter_program_size(Column left, Column right, std::span<const uint8_t> starts,
                               bool filter_stop) {
  StartSizes out;
  for (uint8_t s : starts)
    out.emplace_back(s, 3 * int64_t(filter_curve(left, right, s, filter_stop).rows.size()) + 2);
  return out;
}

StartSizes looped_program_size(Column left, Column right, std::span<const uint8_t> starts,
                               const CutTable& cuts) {
  StartSizes out;
  // Measured after the cut and with repeated periods folded: cutoffs 1, 2, 3, 2, 3 looping to the
  // second row keep 1, 2, 3, so the size is 3 + 2 = 5.
  for (const FlatProgram<FilterRow>& p : walk_and_cut(left, right, starts, cuts))
    out.emplace_back(p.start, int64_t(split_loop_rows(p.rows, p.loop).first.size()) + 2);
  return out;
}

std::vector<uint8_t> sort_by_difference(std::vector<uint8_t> starts,
                                        const std::map<uint8_t, int64_t>& first,
                                        const std::map<uint8_t, int64_t>& second) {
  // Both maps must hold every start, as at() throws on a missing key.
  auto d = [&](uint8_t s) { return first.at(s) - second.at(s); };
  std::stable_sort(starts.begin(), starts.end(), [&](uint8_t x, uint8_t y) { return d(x) < d(y); });
  return starts;
}

std::vector<uint8_t> pulse_to_bytes(const std::vector<uint16_t>& widths) {
  std::vector<uint8_t> out;
  out.reserve(widths.size());
  for (uint16_t v : widths) {
    // Drops the low four bits: $7FF gives $7F and is stored as $7E, while $80F gives $80.
    const uint8_t b = uint8_t(v >> 4);
    out.push_back(b == 0x7F ? 0x7E : b);
  }
  return out;
}

std::size_t count_note_rows(const std::vector<std::vector<uint8_t>>& patterns,
                            std::span<const std::vector<GtOrderEntry>> lists,
                            std::size_t running) {
  for (const auto& list : lists)
    for (const GtOrderEntry& e : list) {
      if (e.pattern >= patterns.size()) continue;
      const auto& p = patterns[e.pattern];
      // Stops at the end mark or when fewer than four bytes remain, so a partial last row is never
      // read as a note.
      for (std::size_t i = 0; i + 4 <= p.size() && p[i] != 0xFF; i += 4)
        if (is_note(p[i])) ++running;
    }
  return running;
}

}  // namespace gt
}  // namespace import
