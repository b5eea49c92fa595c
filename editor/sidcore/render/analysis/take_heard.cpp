/*
 * Turns register histories into delays in milliseconds and completes a heard table that has gaps.
 * first_divergence and release_delay read a delay out of histories, which must be in cycle order;
 * median and lower_quartile reduce many delays to one, with NaN for an empty list. fill_table then
 * replaces what is not finite, from a neighbouring entry or from live_default_row and
 * song_default. No state is kept between calls.
 */
#include "sidcore/render/analysis/take_heard.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "sidcore/base/siphash.h"

namespace takeheard {
namespace {

float nan() { return std::numeric_limits<float>::quiet_NaN(); }

float ms(uint64_t cycles) { return float(double(cycles) * 1000.0 / kClock); }

void sort_total(std::vector<float>& v) {
  // A plain < is no valid sort order once a NaN is among the values; the total order places a
  // positive NaN after infinity.
  std::sort(v.begin(), v.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
}

}  // namespace

std::array<float, 9> live_default_row(std::size_t row) {
  std::array<float, 9> r{};
  if (row == 4) return r;
  for (std::size_t k = 0; k < 9; ++k) r[k] = 0.6f + float(k) * 2.4937867f;
  return r;
}

float song_default(std::size_t row, const PlayerSettings& s) {
  switch (row) {
    case 0: {
      float base = (s.multispeed_mode == 1 || s.multispeed < 2) ? 33.85861f : float(0.6 + kFrameMs / s.multispeed);
      // Buffering adds one more play interval: at multispeed 2 in mode 0 the base 10.58 ms becomes
      // 20.55 ms. The max keeps a multispeed of 0 from dividing by zero.
      if (s.buffered_writes && s.buffer_form != 1)
        base += s.multispeed_mode == 1 ? float(kFrameMs) : float(kFrameMs / std::max<int>(s.multispeed, 1));
      return base;
    }
    case 2: return 0.0f;
    default: return 0.6f;
  }
}

HeardTable fill_table(const HeardTable& m, const PlayerSettings& settings) {
  HeardTable out = m;
  for (std::size_t row = 0; row < 5; ++row) {
    auto& r = out.live[row];
    const bool any = std::any_of(r.begin(), r.end(), [](float v) { return std::isfinite(v); });
    if (!any) {
      r = live_default_row(row);
      continue;
    }
    // In index order; entries filled already count, so a gap takes the value before it.
    for (std::size_t k = 0; k < 9; ++k) {
      if (std::isfinite(r[k])) continue;
      std::optional<std::size_t> best;
      for (std::size_t j = 0; j < 9; ++j) {
        if (!std::isfinite(r[j])) continue;
        const std::size_t d = j > k ? j - k : k - j;
        // 99 exceeds the largest distance, 8, so the first finite entry is taken. The strict <
        // keeps the lower index on a tie: with 5 at 0 and 9 at 3, entry 1 takes 5, and so does
        // entry 2.
        const std::size_t bd = best ? (*best > k ? *best - k : k - *best) : 99;
        if (d < bd) best = j;
      }
      r[k] = r[*best];
    }
  }
  for (std::size_t row = 0; row < 5; ++row)
    if (!std::isfinite(out.song[row])) out.song[row] = song_default(row, settings);
  return out;
}

float median(std::vector<float> v) {
  if (v.empty()) return nan();
  sort_total(v);
  // An even count gives the upper middle: element 2 of four.
  return v[v.size() / 2];
}

float lower_quartile(std::vector<float> v) {
  if (v.empty()) return nan();
  sort_total(v);
  return v[v.size() / 4];
}

std::optional<float> first_divergence(const History& a, const History& b, uint64_t start) {
  std::vector<uint64_t> times;
  for (const History* h : {&a, &b})
    for (const auto& [t, v] : *h)
      if (t >= start) times.push_back(t);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  auto state = [](const History& h, uint64_t t) -> std::optional<uint16_t> {
    // Finds the last entry at or before t, so of several entries in one cycle the last one counts.
    auto it = std::upper_bound(h.begin(), h.end(), t, [](uint64_t x, const auto& e) { return x < e.first; });
    if (it == h.begin()) return std::nullopt;
    return std::prev(it)->second;
  };
  for (uint64_t t : times)
    if (state(a, t) != state(b, t)) return ms(t - start);
  return std::nullopt;
}

std::optional<float> release_delay(const History& gates, uint64_t window_open, uint64_t released) {
  const uint64_t close = released + 58968;
  bool gate = false;
  for (const auto& [t, v] : gates) {
    // Entries before the window only set the gate state that the first entry inside is compared
    // with.
    if (t < window_open) {
      gate = v & 1;
      continue;
    }
    if (t > close) break;
    const bool now = v & 1;
    // The subtraction is unsigned, so a gate that closes before the release is subtracted the
    // other way round and negated: 100 cycles early gives about -0.1 ms.
    if (gate && !now) return t >= released ? ms(t - released) : -ms(released - t);
    gate = now;
  }
  return std::nullopt;
}


uint64_t digest(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> m(8);
  const uint64_t len = bytes.size();
  for (int i = 0; i < 8; ++i) m[std::size_t(i)] = uint8_t(len >> (8 * i));
  m.insert(m.end(), bytes.begin(), bytes.end());
  return morvane::siphash13(m);
}

}  // namespace takeheard
