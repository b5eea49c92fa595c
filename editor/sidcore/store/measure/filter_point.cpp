/*
 * Measures one filter point and repacks the record as the panel's result, passing an error on;
 * resonance keeps its low four bits, so 0x10 measures as 0.
 */
#include "sidcore/store/measure/filter_point.h"

#include "sidcore/engine/control.h"

namespace lib {

morvane::Result<FilterPointResult> filter_point_job(const FilterPoint& point) {
  auto record = filtershape::measure_point(point.frequency, point.cutoff, point.model, point.resonance & 15,
                                           dac_leakage());
  if (!record) return morvane::fail(record.error());
  FilterPointResult out;
  out.response = record->gains;
  out.frequency = point.frequency;
  out.corner = record->ratio;
  return out;
}

}  // namespace lib
