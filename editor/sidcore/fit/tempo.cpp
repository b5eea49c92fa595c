/*
 * Searches the playable tick patterns, a base length v with n of every u ticks one call longer,
 * for an average tick length that matches a BPM. packed_bpm turns a packed word back into a BPM,
 * and tempo_choices keeps the tempos that fit_bpm maps back to the same word. Both searches must
 * therefore build their words alike.
 */
#include "sidcore/fit/tempo.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace tempo {
namespace {

struct Candidate {
  uint32_t packed = 0;
  double error = 0;
  uint32_t cycle = 0;
};

// The swing word of a cycle of u ticks with n long ticks spread evenly over it.
uint32_t spread_fields(uint32_t u, uint32_t n) {
  // d starts half a period in, so a lone long tick lands inside the cycle: for u = 4, n = 1 it
  // runs 4, 6, 8, and reaching 8 marks tick 1, giving fields 8.
  uint32_t fields = 0;
  uint64_t d = u;
  for (uint32_t k = 0; k < u; ++k) {
    const uint64_t next = d + 2 * uint64_t(n);
    if (next / (2 * u) - d / (2 * u) == 1) fields |= 1u << (3 * k);
    d = next;
  }
  return fields;
}

}  // namespace

double packed_bpm(uint32_t packed, uint32_t b) {
  const uint32_t m = std::max<uint32_t>(packed >> 24, 1);
  const uint32_t v = (packed >> 16) & 0xFF;
  uint32_t u = (packed >> 12) & 0xF;
  u = u == 0 ? 1 : std::min<uint32_t>(u, 4);
  uint64_t s = 0;
  for (uint32_t k = 0; k < u; ++k) s += v + ((packed >> (3 * k)) & 7);
  if (s == 0 || b == 0) return 0;
  return m * kCallsAMinute / ((double(s) / u) * b);
}

uint32_t fit_bpm(double bpm, uint32_t b, uint32_t ticks_per_beat, uint8_t max_calls) {
  const uint32_t calls = max_calls < 2 ? 1 : max_calls;
  if (b == 0 || !(bpm > 0) || !std::isfinite(bpm)) return kDefaultTempo;
  std::vector<Candidate> remembered;
  for (uint32_t m = 1; m <= calls; ++m) {
    const double target = m * kCallsAMinute / (bpm * b);
    std::optional<Candidate> best, near;
    for (uint32_t u = 1; u <= 4; ++u) {
      if (ticks_per_beat % u != 0) continue;
      for (uint32_t n = 0; n < std::max<uint32_t>(u, 1); ++n) {
        if (u == 1 && n > 0) break;
        // 2 long ticks in 4 average the same as 1 in 2, which the shorter cycle has already tried.
        if (u > 1 && (n == 0 || std::gcd(n, u) != 1)) continue;
        const double lo = std::floor(target - double(n) / u);
        // With long ticks v stops at 254, so v + 1 stays within 255.
        const double top = n == 0 ? 255 : 254;
        for (double base : {lo, lo + 1}) {
          const double v = std::min(std::max(base, 2.0), top);
          const uint32_t fields = u == 1 ? 0 : spread_fields(u, n);
          const uint32_t word = (u == 1 ? 0 : u << 12) | fields;
          const double total = v * u + n;
          const double got = m * kCallsAMinute / ((total / u) * b);
          Candidate c{(m << 24) | (uint32_t(v) << 16) | word, std::abs(got - bpm), u};
          if (!best || c.error < best->error) best = c;
          // Within 0.5 BPM a shorter cycle beats a smaller error; error decides only between equal
          // cycles.
          if (c.error <= 0.5 &&
              (!near || c.cycle < near->cycle || (c.cycle == near->cycle && c.error < near->error)))
            near = c;
        }
      }
    }
    // More calls a frame are tried only while nothing has come within 0.5 BPM.
    if (near) return near->packed;
    if (best) remembered.push_back(*best);
  }
  if (remembered.empty()) return kDefaultTempo;
  double least = remembered[0].error;
  for (const Candidate& c : remembered) least = std::min(least, c.error);
  // Entries stand in rising m, so near ties go to fewer calls.
  for (const Candidate& c : remembered)
    if (c.error <= least + 0.5) return c.packed;
  return kDefaultTempo;
}

std::vector<double> tempo_choices(uint32_t b, uint32_t ticks_per_beat, double lo, double hi) {
  std::vector<double> out;
  if (b == 0) return out;
  for (uint32_t u = 1; u <= 4; ++u) {
    if (ticks_per_beat % u != 0) continue;
    for (uint32_t n = 0; n < std::max<uint32_t>(u, 1); ++n) {
      if (u == 1 && n > 0) break;
      if (u > 1 && (n == 0 || std::gcd(n, u) != 1)) continue;
      const uint32_t fields = u == 1 ? 0 : spread_fields(u, n);
      const uint32_t word = (u == 1 ? 0 : u << 12) | fields;
      for (uint32_t v = 2; v <= (n == 0 ? 255u : 254u); ++v) {
        const uint32_t packed = (1u << 24) | (v << 16) | word;
        const double e = kCallsAMinute / ((double(v * u + n) / u) * b);
        // At b = 4 a tick of 40.25 calls (18.68 BPM) is dropped: fit_bpm takes the unswung 40
        // (18.80).
        if (e >= lo && e <= hi && fit_bpm(e, b, ticks_per_beat, 1) == packed) out.push_back(e);
      }
    }
  }
  std::sort(out.begin(), out.end());  // finite, positive values: < is a total order
  return out;
}

}  // namespace tempo
