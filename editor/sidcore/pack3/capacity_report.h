// The queries on a capacity report that the Capacity page and the status box ask: the first
// table over its cap, and the span of a table that holds a row.
//
// Thread contract: any thread (pure).
#pragma once

#include <cstdint>
#include <vector>

#include "sidcore/pack3/packed.h"

namespace pack3 {

// The first table, in report order, that is not soft and fills more than its cap; none when
// every hard table fits.
const CapacityEntry* first_table_over_cap(const std::vector<CapacityEntry>& report);
// The first span of the table with start <= row < start + length; none when no span holds it.
const PlacementRow* cost_span_at(const CapacityEntry& table, uint64_t row);

}  // namespace pack3
