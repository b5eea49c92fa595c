/*
 * Replaces the bend commands between the outermost picked ones with points fitted to the take's
 * recorded wheel. It reads and writes in pattern steps, but receives and returns steps relative to
 * first.
 */
#include "mapping/refit.h"

#include <algorithm>

#include "mapping/note_moves.h"
#include "sidcore/fit/bendfit.h"

namespace app {

std::vector<uint64_t> refit_bend_dots(Song& song, uint8_t pattern, uint64_t first, const std::vector<uint64_t>& picked,
                                      float tolerance) {
  if (pattern >= song.wheels.size() || !song.wheels[pattern] || pattern >= song.pool.size() ||
      pattern >= song.cmds.size())
    return picked;
  std::vector<uint64_t> dots;
  for (const uint64_t s : picked)
    if (const auto c = song.pattern_command(pattern, first + s); c && c->kind == CMD_BND) dots.push_back(first + s);
  if (dots.empty()) return picked;
  const uint64_t l = *std::min_element(dots.begin(), dots.end());
  const uint64_t m = *std::max_element(dots.begin(), dots.end());
  // Signed whole part plus 256ths: p1 255 and p2 128 read as -1 + 0.5 = -0.5. The dereference
  // holds because l and m come from steps found to have a command.
  auto value = [&](uint64_t s) {
    const auto c = *song.pattern_command(pattern, s);
    return float(int8_t(c.p1)) + float(c.p2) / 256.0f;
  };
  const float vl = value(l), vm = value(m);
  std::vector<uint32_t> starts;
  for (uint64_t s = 0; s < m; ++s)
    if (const auto st = song.pattern_step(pattern, s); st && st->note >= 1 && st->note <= 95) starts.push_back(uint32_t(s));
  const std::shared_ptr<const TakeWheel> wheel = song.wheels[pattern];
  std::vector<bendfit::BendSample> samples;
  for (const auto& [t, v] : wheel->points) samples.push_back({t, v});
  const auto fitted = bendfit::fit_bend_span(samples, starts, uint32_t(l), vl, uint32_t(m), vm, tolerance);
  auto& cells = song.cmds[pattern];
  // The two end dots stay. Bends strictly between them are cleared before the fitted points go in,
  // since a point is written only to an empty cell.
  for (uint64_t s = l + 1; s < m && 3 * s + 2 < cells.size(); ++s)
    if (cells[3 * s] == CMD_BND) std::fill_n(cells.begin() + std::ptrdiff_t(3 * s), 3, 0);
  std::vector<uint64_t> out{l - first, m - first};
  for (const bendfit::BendPoint& d : fitted) {
    const std::size_t at = std::size_t(d.step) * 3;
    // A point that lands on another command is dropped, so that command survives.
    if (at + 3 > cells.size() || cells[at] != 0 || d.step < first) continue;
    const auto [p1, p2] = bnd_operands(d.value);
    cells[at] = CMD_BND, cells[at + 1] = p1, cells[at + 2] = p2;
    out.push_back(d.step - first);
  }
  // The shared wheel is const, so the new tolerance goes into a copy.
  auto kept = std::make_shared<TakeWheel>(*wheel);
  kept->tolerance = tolerance;
  song.set_take_wheel(pattern, std::move(kept));
  std::sort(out.begin(), out.end());
  // A single picked dot makes l equal m and would be listed twice.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace app
