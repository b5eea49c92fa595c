// One point of the Filter panel's response measurement, run as a thread body: a chip of its own
// for the point's model with the engine's DAC leakage preference, the response measured at the
// point's cutoff, the chip destroyed, the response's corner found.
//
// Thread contract: any thread; the point's threads share nothing (each makes its own chip).
#pragma once

#include <cstdint>

#include "sidcore/base/result.h"
#include "sidcore/render/analysis/filter_response.h"

namespace lib {

struct FilterPoint {
  float frequency = 0;    // the cutoff table's frequency of the register, in Hz
  uint16_t cutoff = 0;    // the 11-bit cutoff register
  uint8_t model = 1;      // 1 the 6581, 0 the 8580
  uint8_t resonance = 0;  // 0 to 15
};

struct FilterPointResult {
  filtershape::Gains response{};  // the three pass modes' gains, divided by the low pass at index 0
  float frequency = 0;            // the point's frequency unchanged
  float corner = 1;               // the band-pass centre relative to the frequency
};

// Any thread: measures one point; the refusal when no measuring chip can be made.
morvane::Result<FilterPointResult> filter_point_job(const FilterPoint& point);

}  // namespace lib
