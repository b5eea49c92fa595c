/*
 * Each bit's share of the output is found by circuit reduction in build, and output then sums
 * those shares for a code, so build must run first.
 */
#include "csrc/sidchip/dac.h"

namespace sidchip {

namespace {
constexpr double kOpen = 1000000.0;  // the 6581 ladder's open tail counts as this resistance
}

void LadderDac::build(ChipModel model, double leakage_scale) {
  const bool is6581 = model == ChipModel::MOS6581;
  leakage_ = leakage_scale * (is6581 ? 0.0075 : 0.0035);
  const double r = 1.0;
  const double r2 = is6581 ? 2.2 : 2.0;
  const unsigned n = static_cast<unsigned>(weights_.size());
  double sum = 0.0;
  for (unsigned b = 0; b < n; ++b) {
    double tail = is6581 ? kOpen : r2;
    // Resistance below bit b: with the 6581's open end, bit 1 sees 1 + 2.2 = 3.2.
    for (unsigned i = 0; i < b; ++i) tail = tail == kOpen ? r + r2 : r + (r2 * tail) / (r2 + tail);
    double vn;
    if (tail == kOpen) {
      tail = r2;
      vn = 1.0;
    } else {
      tail = (r2 * tail) / (r2 + tail);
      vn = tail / r2;
    }
    // Each higher rung adds r in series and r2 in parallel, dividing the bit's voltage further.
    for (unsigned i = b + 1; i < n; ++i) {
      tail += r;
      const double current = vn / tail;
      tail = (r2 * tail) / (r2 + tail);
      vn = tail * current;
    }
    weights_[b] = vn;
    sum += vn;
  }
  for (double& w : weights_) w /= sum;
}

double LadderDac::output(unsigned code, bool compress) const {
  double s = 0.0;
  // Cleared bits still add their leaked fraction.
  for (unsigned b = 0; b < weights_.size(); ++b) s += (code >> b) & 1u ? weights_[b] : weights_[b] * leakage_;
  if (compress) return 1.1 * s - 0.11000000000000011 * s * s * s;
  return s;
}

}  // namespace sidchip
