// Cutting a table program's loop to its shortest period: shared by the importers, which flatten
// programs into lanes, and the packer, which packs them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pack3 {

// The rows kept and the loop start: the lead-in (the first min(count, loop) rows), then the loop
// part cut to its shortest repeating period; a program that never changes is one row looping to
// 0; a one-row loop takes in the equal lead-in rows right before it.
template <class Row>
std::pair<std::vector<Row>, std::size_t> split_loop_rows(const std::vector<Row>& rows,
                                                         std::size_t loop) {
  const std::size_t n = rows.size();
  if (n == 0) return {{}, loop};
  const std::size_t lead = std::min(n, loop);
  std::vector<Row> body(rows.begin() + lead, rows.end());
  for (std::size_t p = 1; p <= body.size(); ++p) {
    if (body.size() % p != 0) continue;
    bool periodic = true;
    for (std::size_t i = p; i < body.size() && periodic; ++i) periodic = body[i] == body[i % p];
    if (periodic) {
      body.resize(p);
      break;
    }
  }
  std::vector<Row> out(rows.begin(), rows.begin() + lead);
  out.insert(out.end(), body.begin(), body.end());
  if (std::all_of(out.begin(), out.end(), [&](const Row& r) { return r == out.front(); }))
    return {{out.front()}, 0};
  if (body.size() == 1) {
    std::size_t k = lead;
    while (k > 0 && rows[k - 1] == body[0]) --k;
    std::vector<Row> kept(rows.begin(), rows.begin() + k);
    kept.push_back(body[0]);
    return {kept, k};
  }
  return {out, lead};
}

// A table-program row: a value byte and an optional second byte.
struct ProgramRow {
  uint8_t value = 0;
  std::optional<uint8_t> second;
  bool operator==(const ProgramRow&) const = default;
};

// The same split for programs whose rows are one byte.
inline std::pair<std::vector<uint8_t>, std::size_t> split_loop_bytes(const std::vector<uint8_t>& rows,
                                                                     std::size_t loop) {
  return split_loop_rows(rows, loop);
}

// Every n-th row from row 0 and the loop row that sampling leaves.
template <class Row>
std::pair<std::vector<Row>, std::size_t> sample_program(const std::vector<Row>& rows,
                                                        std::size_t loop_row, std::size_t n) {
  std::vector<Row> out;
  for (std::size_t i = 0; i < rows.size(); i += n) out.push_back(rows[i]);
  const std::size_t last = out.empty() ? 0 : out.size() - 1;
  return {out, std::min(last, loop_row / n)};
}

// How many of the program's rows the program sampled at step n (at least 1) plays differently.
template <class Row>
uint64_t resample_cost(const std::vector<Row>& rows, std::size_t loop_row, std::size_t n) {
  if (n <= 1) return 0;
  if (rows.empty()) return 0;
  auto [sampled, loop] = sample_program(rows, loop_row, n);
  auto [kept, start] = split_loop_rows(sampled, loop);
  if (kept.empty()) return rows.size();
  uint64_t cost = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t g = i / n;
    if (g >= kept.size())
      g = start >= kept.size() ? kept.size() - 1 : start + (g - start) % (kept.size() - start);
    if (!(kept[g] == rows[i])) ++cost;
  }
  return cost;
}
inline uint64_t resample_cost_bytes(const std::vector<uint8_t>& rows, std::size_t loop_row,
                                    std::size_t n) {
  return resample_cost(rows, loop_row, n);
}

// Per sampling step from `first` to `last`: the rows the program keeps and the rows it plays
// differently.
struct StepCandidate {
  uint64_t rows = 0;
  uint64_t cost = 0;
  bool operator==(const StepCandidate&) const = default;
};
template <class Row>
std::vector<StepCandidate> step_candidates(const std::vector<Row>& rows, std::size_t loop_row,
                                           std::size_t first, std::size_t last) {
  std::vector<StepCandidate> out;
  for (std::size_t n = std::max<std::size_t>(first, 1); n <= last; ++n) {
    auto [sampled, loop] = sample_program(rows, loop_row, n);
    out.push_back({split_loop_rows(sampled, loop).first.size(), resample_cost(rows, loop_row, n)});
  }
  return out;
}

}  // namespace pack3
