/*
 * Measures how late the chip's output follows a register write: a fresh chip is settled, held at a
 * steady level and given a step, and the first sample at half the step's height marks the delay.
 * Results are cached by rate alone, so the model and leakage of the first successful measurement
 * hold for later calls at that rate. The lock covers the cache accesses but not the measurement
 * itself.
 */
#include "sidcore/render/analysis/latency.h"

#include "csrc/sidchip/sidchip.h"
#include "sidcore/render/analysis/filter_response.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace onsets {
namespace {

std::mutex g_lock;
std::vector<std::pair<uint32_t, float>> g_cache;

// `chunk` must be at least 1: with 0, n stays 0 and the loop never ends.
void clock_for(sid_chip* chip, uint32_t cycles, uint32_t chunk, std::vector<int16_t>* keep) {
  int16_t buf[4096];
  while (cycles > 0) {
    const uint32_t n = std::min(cycles, chunk);
    const int got = sid_clock(chip, int(n), buf, 4096);
    if (keep) keep->insert(keep->end(), buf, buf + std::max(got, 0));
    cycles -= n;
  }
}

}  // namespace

// 44100 gives 91464 cycles, about 4094 samples, which fits the 4096-sample buffer in `clock_for`.
uint32_t clock_chunk(uint32_t rate) { return uint32_t(4033605312u / std::max(rate, 1u)); }

void settle_chip(sid_chip* chip, uint32_t chunk) {
  chunk = std::max(chunk, 1u);
  for (int v = 0; v < 3; ++v) {
    sid_write(chip, 7 * v + 0, 0xFF);
    sid_write(chip, 7 * v + 1, 0xFF);
    sid_write(chip, 7 * v + 4, 0x81);
  }
  clock_for(chip, 235872, chunk, nullptr);
  for (int r = 0; r < 25; ++r) sid_write(chip, r, 0);
  clock_for(chip, 393120, chunk, nullptr);
}

std::optional<float> cached_latency(uint32_t rate) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const auto& [r, ms] : g_cache)
    if (r == rate) return ms;
  return std::nullopt;
}

float output_latency(uint32_t rate, uint8_t chip_model, uint8_t dac_leakage) {
  if (auto hit = cached_latency(rate)) return *hit;
  const uint32_t r = std::max(rate, 1u);
  filtershape::Chip chip(sid_create());
  if (!chip) return 0;
  sid_chip* c = chip.get();
  sid_set_noise_bits(c, 2);
  sid_set_dac_flag(c, filtershape::dac_flag(chip_model, dac_leakage));
  sid_set_chip_model(c, chip_model);
  if (sid_set_sampling(c, filtershape::kClock, double(r), 1) != 0) return 0;
  const uint32_t chunk = clock_chunk(r);
  settle_chip(c, chunk);
  // Voice 1 held high-or-low on a still pulse (frequency 0), then its pulse width flipped: a step.
  const std::pair<int, int> setup[] = {{0, 0}, {1, 0}, {2, 0xFF}, {3, 0x0F}, {5, 0}, {6, 0xF0}, {24, 0x0F}, {4, 0x41}};
  // Control register 4 is written last, so the gate opens with sustain, volume and pulse width
  // already set.
  for (auto [reg, v] : setup) sid_write(c, reg, v);
  std::vector<int16_t> s;
  clock_for(c, 100000, chunk, &s);
  const std::size_t f = s.size();
  // Too few samples before the step to take a baseline from.
  if (f < 50) return 0;
  sid_write(c, 2, 0);
  sid_write(c, 3, 0);
  clock_for(c, 20000, chunk, &s);
  float baseline = 0;
  for (std::size_t i = f - 50; i < f; ++i) baseline += float(s[i]);
  baseline /= 50.0f;
  float peak = 0;
  for (std::size_t i = f; i < s.size(); ++i) peak = std::max(peak, std::abs(float(s[i]) - baseline));
  std::size_t e = 0;
  for (std::size_t k = 0; f + k < s.size(); ++k)
    if (std::abs(float(s[f + k]) - baseline) >= 0.5f * peak) {
      e = k;
      break;
    }
  // 101.497 ms is the length of the 100000 cycles clocked before the step. At 44100 with f = 4476
  // and e = 10, 4486 samples last 101.723 ms, which leaves about 0.226 ms.
  const float ms = float(double(f + e) * 1000.0 / double(r) - 101.4972250376738);
  std::lock_guard<std::mutex> lock(g_lock);
  g_cache.push_back({rate, ms});
  return ms;
}

}  // namespace onsets
