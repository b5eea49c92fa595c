#pragma once
// An R-2R resistor ladder with mismatched resistors and leaking switches: code -> relative voltage.

#include "csrc/sidchip/chip_model.h"

#include <vector>

namespace sidchip {

class LadderDac {
 public:
  explicit LadderDac(unsigned bits) : weights_(bits, 0.0) {}

  // Leakage scale 0.0 .. 1.0; the weights are normalised to sum to 1.
  void build(ChipModel model, double leakage_scale);
  // The 6581's waveform path compresses toward its top when compress is set.
  double output(unsigned code, bool compress) const;

  const std::vector<double>& weights() const { return weights_; }

 private:
  double leakage_ = 0.0;
  std::vector<double> weights_;
};

}  // namespace sidchip
