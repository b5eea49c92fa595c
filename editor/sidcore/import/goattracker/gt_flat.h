// Flat programs (one row a frame and a loop row): cutting the loop to one period, sampling a
// program coarser, and choosing a sampling step for every program of a table so all fit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/tables/split_loop.h"

namespace import {

// Row forms: a pulse byte, a (left, right) pair, and a filter row (cutoff, control present,
// control byte; the control byte is 0 when absent), all compared whole.
using PulseRow = uint8_t;
using PairRow = std::array<uint8_t, 2>;
using FilterRow = std::array<uint8_t, 3>;

template <class Row>
struct FlatProgram {
  std::vector<Row> rows;
  uint8_t start = 0;      // the GoatTracker start row that names the program
  std::size_t loop = 0;   // at or past the row count: no loop
};

// start row -> sampling step 1 to 16
using StepChoice = std::map<uint8_t, uint8_t>;

using pack3::split_loop_rows;
using pack3::split_loop_bytes;
using pack3::resample_cost;
using pack3::resample_cost_bytes;
using pack3::step_candidates;

// Row 0 and every n-th row after it (n at least 1); rows are copied whole, so a filter row's
// absent control byte stays absent.
template <class Row>
std::vector<Row> collect_rows_step_by(const std::vector<Row>& rows, std::size_t n) {
  std::vector<Row> out;
  if (n == 0) n = 1;
  out.reserve((rows.size() + n - 1) / n);
  for (std::size_t i = 0; i < rows.size(); i += n) out.push_back(rows[i]);
  return out;
}

// Every step-th row from row 0, with its loop row.
template <class Row>
std::pair<std::vector<Row>, std::size_t> sample_rows(const std::vector<Row>& rows,
                                                     std::size_t loop, std::size_t step) {
  std::vector<Row> out = collect_rows_step_by(rows, step);
  const std::size_t l = out.empty() ? 0 : std::min(out.size() - 1, loop / step);
  return {out, l};
}

// The row a program plays at frame f with rows, loop row and step.
template <class Row>
const Row& played_row(const std::vector<Row>& rows, std::size_t loop, std::size_t step,
                      std::size_t f) {
  const std::size_t g = f / step;
  if (g < rows.size()) return rows[g];
  if (loop >= rows.size()) return rows.back();
  return rows[loop + (g - loop) % (rows.size() - loop)];
}

// Frames that come out different when the program is sampled at `step` (at least 1).
template <class Row>
uint64_t sampling_error(const std::vector<Row>& rows, std::size_t loop, std::size_t step) {
  if (step <= 1 || rows.empty()) return 0;
  auto [sampled, sl] = sample_rows(rows, loop, step);
  auto [r2, l2] = split_loop_rows(sampled, sl);
  uint64_t err = 0;
  for (std::size_t f = 0; f < rows.size(); ++f)
    if (!(rows[f] == played_row(r2, l2, step, f))) ++err;
  return err;
}

// A step for every program so that their sizes sum to at most `budget`, raising the step of
// the cheapest program first. Refusal (quiet clear) or none (quiet set) when they cannot fit.
template <class Row>
morvane::Result<std::optional<StepChoice>> fit_flat_table(
    const std::vector<FlatProgram<Row>>& programs, int64_t budget, bool quiet) {
  StepChoice choice;
  if (programs.empty()) return std::optional<StepChoice>(choice);
  const std::size_t m = programs.size();
  std::vector<std::array<int64_t, 17>> size(m), cost(m);
  for (std::size_t p = 0; p < m; ++p)
    for (std::size_t s = 1; s <= 16; ++s) {
      auto [rows, l] = sample_rows(programs[p].rows, programs[p].loop, s);
      size[p][s] = int64_t(split_loop_rows(rows, l).first.size());
      cost[p][s] = int64_t(sampling_error(programs[p].rows, programs[p].loop, s));
    }
  std::vector<std::size_t> step(m, 1);
  int64_t total = 0;
  while (true) {
    total = 0;
    for (std::size_t p = 0; p < m; ++p) total += size[p][step[p]];
    if (total <= budget) break;
    std::optional<std::size_t> best;
    double best_rate = 0;
    for (std::size_t p = 0; p < m; ++p) {
      const std::size_t s = step[p];
      if (s > 15 || size[p][s + 1] >= size[p][s]) continue;
      const double rate = double(cost[p][s + 1] - cost[p][s]) / double(size[p][s] - size[p][s + 1]);
      if (!best || rate < best_rate) best = p, best_rate = rate;
    }
    if (!best) break;
    ++step[*best];
  }
  if (total > budget) {
    if (quiet) return std::optional<StepChoice>();
    return morvane::fail("flat table overflow: " + std::to_string(total) +
                         " rows at the coarsest sampling, budget " + std::to_string(budget));
  }
  for (std::size_t p = 0; p < m; ++p) choice[programs[p].start] = uint8_t(step[p]);
  return std::optional<StepChoice>(choice);
}

}  // namespace import
