#pragma once
// Process-wide waveform tables: the tri/saw rows and each model's combined-waveform pull-down rows.

#include "csrc/sidchip/chip_model.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sidchip {

// rows x 4096 twelve-bit values.
template <int Rows>
using WaveMatrix = std::array<std::array<uint16_t, 4096>, Rows>;

using TriSawTable = WaveMatrix<4>;
// Rows: 0 tri+saw, 1 pulse+tri, 2 pulse+saw, 3 pulse+tri+saw, 4 noise+pulse.
using PulldownTable = WaveMatrix<5>;

enum class Distance { Exponential, Linear, Quadratic };

struct CombinedWaveConfig {
  Distance distance;
  float threshold;
  float top_bit;
  float pulse_strength;
  float distance1;
  float distance2;
};

namespace wave_tables {
// Built once on first use (thread-safe) and kept for the life of the process.
const TriSawTable& tri_saw();
// Built under the cache's lock on first request for the model, then shared read-only.
std::shared_ptr<const PulldownTable> pulldown(ChipModel model);
// One pull-down row for one configuration (exposed for tests).
std::array<uint16_t, 4096> build_pulldown_row(const CombinedWaveConfig& config);
const CombinedWaveConfig& config(ChipModel model, int row);
}  // namespace wave_tables

}  // namespace sidchip
