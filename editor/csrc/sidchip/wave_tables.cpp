/*
 * Builds lookup tables indexed by a 12-bit value and keeps them for the life of the process. For a
 * combined-waveform row, distance turns the spacing between two bits into a weight,
 * build_pulldown_row uses those weights to decide which set bits survive, and pulldown gathers
 * five such rows per model. tri_saw needs no configuration. Both caches fill on first request, so
 * callers have no setup call to make.
 */
#include "csrc/sidchip/wave_tables.h"

#include <cmath>
#include <map>
#include <mutex>

namespace sidchip::wave_tables {

namespace {

constexpr CombinedWaveConfig kConfigs[2][5] = {
    {
        {Distance::Exponential, 0.79111582f, 1.06053483f, 0.0f, 1.97922957f, 2.67848182f},
        {Distance::Linear, 0.941692829f, 1.0f, 1.80072665f, 0.033124879f, 0.232303441f},
        {Distance::Linear, 1.09394681f, 1.42332006f, 3.44251633f, 0.0797301158f, 0.102444135f},
        {Distance::Linear, 1.53609717f, 0.0391017497f, 1.67601228f, 1.44580793f, 1.42448807f},
        {Distance::Exponential, 0.96f, 1.0f, 2.5f, 1.1f, 1.2f},
    },
    {
        {Distance::Exponential, 0.853578329f, 1.09615636f, 0.0f, 1.8819375f, 6.80794907f},
        {Distance::Exponential, 0.929835618f, 1.0f, 1.12836814f, 1.10453653f, 1.48065746f},
        {Distance::Quadratic, 0.911938608f, 0.996440411f, 1.2278074f, 0.000117214302f, 0.18948476f},
        {Distance::Exponential, 0.938004673f, 1.04827631f, 1.21178246f, 0.915959001f, 1.42698038f},
        {Distance::Exponential, 0.95f, 1.0f, 1.15f, 1.0f, 1.45f},
    },
};

// At k = 0 each formula would give 1, the value the caller puts at the centre. With d = 2 and k =
// 2, the weights are 0.25, 0.2 and about 0.11 in enum order.
float distance(Distance kind, float d, int k) {
  const float kf = static_cast<float>(k);
  switch (kind) {
    case Distance::Exponential: return std::pow(d, -kf);
    case Distance::Linear: return 1.0f / (1.0f + kf * d);
    case Distance::Quadratic: return 1.0f / (1.0f + kf * kf * d);
  }
  return 0.0f;
}

TriSawTable make_tri_saw() {
  TriSawTable t{};
  for (unsigned i = 0; i < 4096; ++i) {
    t[0][i] = 0xFFF;
    // The upper half is mirrored before doubling, so 0x7FF and 0x800 both give 0xFFE. Bit 0 is
    // clear throughout.
    t[1][i] = static_cast<uint16_t>((((i & 0x800) ? i ^ 0xFFF : i) << 1) & 0xFFF);
    t[2][i] = static_cast<uint16_t>(i);
    // A bit stays only if the one below it is set too: 0x006 gives 0x004.
    t[3][i] = static_cast<uint16_t>(i & (i << 1));
  }
  return t;
}

}  // namespace

const CombinedWaveConfig& config(ChipModel model, int row) { return kConfigs[model_slot(model)][row]; }

const TriSawTable& tri_saw() {
  static const TriSawTable table = make_tri_saw();
  return table;
}

std::array<uint16_t, 4096> build_pulldown_row(const CombinedWaveConfig& c) {
  // Indexed by j - k + 12, so distance1 weighs bits above j and distance2 bits below it.
  float dist[25];
  dist[12] = 1.0f;
  for (int k = 1; k <= 12; ++k) {
    dist[12 - k] = distance(c.distance, c.distance1, k);
    dist[12 + k] = distance(c.distance, c.distance2, k);
  }
  // Bit j's pull from the other bits, summed over k in order for all 4096 values side by side: bit
  // k adds (1 - level) * w, level 1 (top_bit for the top bit) where it is set, else 0, so w. The
  // same float operations as one value at a time, so the same bits, in loops without a branch that
  // the compiler runs several values wide.
  auto set_level = [&c](int k) { return k == 11 ? 1.0f * c.top_bit : 1.0f; };
  std::array<uint16_t, 4096> row{};
  std::array<float, 4096> avg;
  for (int j = 0; j < 12; ++j) {
    avg.fill(0.0f);
    float total = 0.0f;
    for (int k = 0; k < 12; ++k) {
      if (k == j) continue;
      const float w = dist[j - k + 12];
      const float set = (1.0f - set_level(k)) * w, clear = (1.0f - 0.0f) * w;
      for (uint32_t a = 0; a < 4096; ++a) avg[a] += (a >> k) & 1u ? set : clear;
      total += w;
    }
    if (!(set_level(j) > 0.0f)) continue;
    const auto bit = static_cast<uint16_t>(1u << j);
    for (uint32_t a = 0; a < 4096; ++a) {
      // With avg 2, pulse_strength 1 and total 4, pull is 0.25, and a set bit survives a threshold
      // below 0.75. A clear bit is never turned on.
      const float pull = (avg[a] - c.pulse_strength) / total;
      const bool on = ((a >> j) & 1u) && (1.0f - pull) > c.threshold;
      row[a] = static_cast<uint16_t>(row[a] | (on ? bit : uint16_t{0}));
    }
  }
  return row;
}

std::shared_ptr<const PulldownTable> pulldown(ChipModel model) {
  static std::mutex lock;
  static std::map<ChipModel, std::shared_ptr<const PulldownTable>> cache;
  std::lock_guard guard(lock);
  auto& slot = cache[model];
  if (!slot) {
    auto table = std::make_shared<PulldownTable>();
    for (int r = 0; r < 5; ++r) (*table)[r] = build_pulldown_row(config(model, r));
    // Stored only once complete, so an exception during the build leaves the slot empty and the
    // next call tries again.
    slot = std::move(table);
  }
  return slot;
}

}  // namespace sidchip::wave_tables
