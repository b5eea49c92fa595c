// Test support for the capacity report: a table of a report by name, and the sequence entries
// of a packed orderlist.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sidcore/pack3/packed.h"

namespace pack3::testing {

inline const CapacityEntry& table_named(const std::vector<CapacityEntry>& report, const std::string& name) {
  for (const CapacityEntry& e : report)
    if (e.name == name) return e;
  ADD_FAILURE() << "no table " << name;
  return report.front();
}

// The orderlist's sequence entries: every byte but a transpose pair and the closing jump.
inline std::size_t orderlist_entries(const Bytes& ol) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < ol.size(); ++i) {
    if (ol[i] == 0xFF) break;
    if (ol[i] == 0xFE)
      ++i;
    else
      ++n;
  }
  return n;
}

}  // namespace pack3::testing
