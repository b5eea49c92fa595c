#include "sidcore/render/analysis/take_heard.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

namespace takeheard {
namespace {

float nan() { return std::numeric_limits<float>::quiet_NaN(); }

float ms(uint64_t cycles) { return float(double(cycles) * 1000.0 / kClock); }

void sort_total(std::vector<float>& v) {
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
    if (t < window_open) {
      gate = v & 1;
      continue;
    }
    if (t > close) break;
    const bool now = v & 1;
    if (gate && !now) return t >= released ? ms(t - released) : -ms(released - t);
    gate = now;
  }
  return std::nullopt;
}

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sipround(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
  v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
  v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
  v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
}

}  // namespace

uint64_t digest(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> m(8);
  const uint64_t len = bytes.size();
  for (int i = 0; i < 8; ++i) m[std::size_t(i)] = uint8_t(len >> (8 * i));
  m.insert(m.end(), bytes.begin(), bytes.end());
  uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
           v3 = 0x7465646279746573ull;  // keys zero
  const std::size_t whole = m.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w |= uint64_t(m[i + std::size_t(j)]) << (8 * j);
    v3 ^= w;
    sipround(v0, v1, v2, v3);
    v0 ^= w;
  }
  uint64_t last = uint64_t(m.size() & 0xFF) << 56;
  for (std::size_t j = 0; whole + j < m.size(); ++j) last |= uint64_t(m[whole + j]) << (8 * j);
  v3 ^= last;
  sipround(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sipround(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace takeheard
