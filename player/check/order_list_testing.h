// The small song the order-list tests share: voice 0 reads the list under test, the other two
// rest.
#pragma once

#include "player/check/frames_testing.h"

#include <utility>

namespace player::testing {

// The compact export's song whose voice 0 reads `list0`: sequence 0 plays note 30 for two ticks,
// sequence 2 note 33; sequence 1, on which voices 1 and 2 rest, is a long rest.
inline pack3::Packed two_notes(pack3::Bytes list0) {
  pack3::Packed p = simple_song({0x81, 0xA0, 30, 0x00});
  p.sequences.push_back({0x81, 0xA0, 33, 0x00});
  p.compact = true;
  p.orderlists[0] = std::move(list0);
  return p;
}

}  // namespace player::testing
