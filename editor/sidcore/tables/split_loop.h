// Cutting a table program's loop to its shortest period: shared by the importers, which flatten
// programs into lanes, and the packer, which packs them.
#pragma once

#include <algorithm>
#include <cstddef>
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

}  // namespace pack3
