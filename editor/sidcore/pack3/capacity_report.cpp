#include "sidcore/pack3/capacity_report.h"

namespace pack3 {

const CapacityEntry* first_table_over_cap(const std::vector<CapacityEntry>& report) {
  for (const CapacityEntry& e : report)
    if (!e.soft && e.used > e.cap) return &e;
  return nullptr;
}

const PlacementRow* cost_span_at(const CapacityEntry& table, uint64_t row) {
  for (const CapacityDetail& d : table.details)
    if (d.placement && d.placement->start <= row && row - d.placement->start < d.placement->length)
      return &*d.placement;
  return nullptr;
}

}  // namespace pack3
