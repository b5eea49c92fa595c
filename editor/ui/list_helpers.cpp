/*
 * Builds small lists, labels and song copies from the arguments given, and picks the nearest snap
 * point. No state is kept between calls, so the order of calls does not matter.
 */
#include "ui/list_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace app {

std::vector<VoiceInstrument> armed_voice_instruments(
    uint8_t arm_mask, const std::array<std::optional<uint8_t>, 3>& own, uint8_t current) {
  std::vector<VoiceInstrument> out;
  // An armed voice without its own instrument gets the current one.
  for (uint8_t v = 0; v < 3; ++v)
    if (arm_mask & (1u << v)) out.push_back({v, own[v].value_or(current)});
  return out;
}

// Repeats are kept, ring after ring.
std::vector<VoiceInstrument> take_event_instruments(
    std::span<const std::vector<TakeEventInfo>> rings) {
  std::vector<VoiceInstrument> out;
  for (const auto& ring : rings)
    for (const TakeEventInfo& e : ring) out.push_back({e.voice, e.instrument});
  return out;
}

Song take_song(const Song& song, std::span<const RecordedClip> clips) {
  Song copy = song;
  for (const RecordedClip& c : clips) copy.add_clip(c.voice, c.start, c.steps, c.cells, 0, "Take");
  return copy;
}

std::vector<std::string> two_digit_labels(uint32_t first, uint32_t end) {
  std::vector<std::string> out;
  for (uint32_t i = first; i < end; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u", unsigned(i));
    out.emplace_back(buf);
  }
  return out;
}

std::vector<std::string> three_bit_fields(uint16_t word, uint32_t first, uint32_t end) {
  std::vector<std::string> out;
  for (uint32_t i = first; i < end; ++i) {
    const uint32_t shift = 3 * i;
    // Field 5 starts at bit 15 and has one bit left; later fields are 0. The test also keeps the
    // shift below the width of the type.
    const unsigned digit = shift < 16 ? (unsigned(word) >> shift) & 7 : 0;
    out.push_back(std::to_string(digit));
  }
  return out;
}

std::optional<std::pair<double, double>> nearest_snap(std::span<const SnapCandidate> candidates,
                                                      uint8_t kind, double target, double scale) {
  // Reach shrinks with scale but not below 0.5: scale 4 gives 1.5, scale 24 gives 0.5.
  const double r = std::max(6.0 / scale, 0.5);
  std::optional<std::pair<double, double>> best;
  for (const SnapCandidate& c : candidates) {
    if (c.kind != kind) continue;
    const double d = std::fabs(c.position - target);
    // Written this way round, it drops a NaN distance too.
    if (!(d <= r)) continue;
    // On a tie the earlier candidate stays.
    if (!best || d < best->second) best = {c.position, d};
  }
  return best;
}

}  // namespace app
