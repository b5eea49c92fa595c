/*
 * Runs a vibrato generator on a 16-bit value one frame at a time until its whole state comes round
 * again, then turns the values into runs of equal change. simulate records the value after each
 * frame and where the repeat begins; ramps groups the differences, keeping the frames before the
 * loop apart from those inside it; vib17_rows passes the rows on with the index of the first
 * looping one. A search that finds no repeat is an error, while settings without vibrato succeed
 * with an empty optional.
 */
#include "sidcore/tables/vib17.h"

#include <algorithm>
#include "sidcore/tables/words.h"

#include <string>
#include <unordered_map>

namespace pack3 {
namespace vib17 {
namespace {

struct State {
  uint8_t lo = 0, hi = 0;
  bool rising = true;
  uint8_t step = 0, delay = 0;
  // Each field has its own bits, so equal keys mean equal states; a, c, depth and base stay fixed
  // during a run and need no place here. A new field that affects advance must join the key, or
  // loops would be found too early.
  uint64_t key() const {
    return uint64_t{lo} | uint64_t{hi} << 8 | uint64_t{rising} << 16 | uint64_t{step} << 24 |
           uint64_t{delay} << 32;
  }
};

// The step after a turn: step + c, or the base step when that is not below a or wraps to 0.
uint8_t next_step(uint8_t step, uint8_t a, uint8_t c, uint8_t base) {
  // The sum wraps at 8 bits: with a = 0x43 and c = 1 the steps go 64, 65, 66, 64, and with c = 255
  // they shrink by one down to 1, then return to 64.
  const uint8_t t = static_cast<uint8_t>(step + c);
  return (t >= a || t == 0) ? base : t;
}

void advance(State& s, uint8_t a, uint8_t c, uint8_t depth, uint8_t base) {
  if (s.delay != 0) {
    --s.delay;
    return;
  }
  if (s.rising) {
    if (s.step == 0) {
      s.step = next_step(s.step, a, c, base);
      return;
    }
    const unsigned sum = unsigned{s.lo} + s.step;
    s.lo = static_cast<uint8_t>(sum);
    s.hi = static_cast<uint8_t>(s.hi + (sum >> 8));
    // The turn at the top reads only the low byte and the sign of the high byte.
    if (s.lo < depth || (s.hi & 0x80)) return;
    s.rising = false;
    // Only the top turn changes the step, so a fall and the rise after it move at the same speed.
    s.step = next_step(s.step, a, c, base);
    return;
  }
  const bool borrow = s.lo < s.step;
  s.lo = static_cast<uint8_t>(s.lo - s.step);
  s.hi = static_cast<uint8_t>(s.hi - (borrow ? 1 : 0));
  if ((s.hi & 0x80) && static_cast<uint8_t>(~s.lo) > depth) s.rising = true;
}

}  // namespace

morvane::Result<std::optional<Simulation>> simulate(uint8_t a, uint8_t b, uint8_t c, uint32_t limit) {
  if ((a & 0x0F) == 0) return std::optional<Simulation>{};
  const uint8_t depth = static_cast<uint8_t>((a & 0x0F) * 16);
  const uint8_t base = a & 0xF0;
  State s;
  s.step = b == 0 ? base : 0;
  // For b = 0 this wraps to 255 held frames, after which the preset step moves at once; for other
  // b, one more still frame loads the step.
  s.delay = static_cast<uint8_t>(b - 1);
  std::unordered_map<uint64_t, std::size_t> seen;
  Simulation out;
  for (uint32_t f = 0; f < limit; ++f) {
    auto [it, fresh] = seen.emplace(s.key(), f);
    // The key is taken before the frame runs, so values holds exactly loop_start + loop_frames
    // entries here.
    if (!fresh) {
      out.loop_start = it->second;
      out.loop_frames = f - it->second;
      return std::optional<Simulation>{std::move(out)};
    }
    advance(s, a, c, depth, base);
    out.values.push_back(static_cast<int16_t>(static_cast<uint16_t>(s.hi << 8 | s.lo)));
  }
  return morvane::fail("the 1.7 ramp ($" + hex2(a, false) + "," + std::to_string(b) + "," +
                       std::to_string(c) + ") did not repeat in " + std::to_string(limit) +
                       " frames");
}

std::vector<Ramp> runs_to_ramps(const std::vector<std::pair<int32_t, uint32_t>>& runs) {
  std::vector<Ramp> out;
  for (auto [d, n] : runs) out.push_back({d, n});
  return out;
}

namespace {

std::vector<std::pair<int32_t, uint32_t>> runs_of(const std::vector<int16_t>& d, std::size_t from,
                                                  std::size_t to) {
  std::vector<std::pair<int32_t, uint32_t>> runs;
  for (std::size_t i = from; i < to; ++i) {
    if (!runs.empty() && runs.back().first == d[i]) ++runs.back().second;
    else runs.emplace_back(d[i], 1);
  }
  return runs;
}

}  // namespace

morvane::Result<std::optional<Ramps>> ramps(uint8_t a, uint8_t b, uint8_t c, bool keep_first) {
  auto sim = simulate(a, b, c, kFrameLimit);
  if (!sim) return morvane::fail(sim.error());
  if (!*sim) return std::optional<Ramps>{};
  Simulation s = std::move(**sim);
  if (!keep_first && !s.values.empty()) {
    s.values.erase(s.values.begin());
    if (s.loop_start > 0) --s.loop_start;
  }
  std::vector<int16_t> d(s.values.size());
  int16_t before = 0;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    // The difference wraps at 16 bits like the value. The state includes the value, so the loop's
    // first change is also right when coming from its last frame.
    d[i] = static_cast<int16_t>(static_cast<uint16_t>(s.values[i] - before));
    before = s.values[i];
  }
  if (std::all_of(d.begin(), d.end(), [](int16_t x) { return x == 0; })) return std::optional<Ramps>{};
  const std::size_t count = d.size();
  const std::size_t lead_end = std::min(count, s.loop_start);
  const std::size_t e = std::min(count, s.loop_start + s.loop_frames);
  Ramps out;
  // Lead and cycle are grouped separately so that no run crosses the loop start, which must begin
  // a row of its own.
  out.rows = runs_to_ramps(runs_of(d, 0, lead_end));
  out.lead_rows = out.rows.size();
  auto cycle = runs_to_ramps(runs_of(d, std::min(s.loop_start, e), e));
  out.rows.insert(out.rows.end(), cycle.begin(), cycle.end());
  out.loop_start = s.loop_start;
  out.loop_frames = s.loop_frames;
  return std::optional<Ramps>{std::move(out)};
}

}  // namespace vib17

morvane::Result<std::optional<CurveTriples>> vib17_rows(uint8_t b16, uint8_t b17, uint8_t b18,
                                                        bool keep_first) {
  auto r = vib17::ramps(b16, b17, b18, keep_first);
  if (!r) return morvane::fail(r.error());
  if (!*r) return std::optional<CurveTriples>{};
  CurveTriples out;
  for (const auto& row : (*r)->rows) out.rows.push_back({true, row.d, row.n});
  out.loop_row = (*r)->lead_rows;
  return std::optional<CurveTriples>{std::move(out)};
}

}  // namespace pack3
