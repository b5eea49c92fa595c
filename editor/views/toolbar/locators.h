// The locator points and the record range as the toolbar's typed places and the locator and
// record-range actions set them: the take-along rule, the one-bar ranges, the heard position
// snapped to the grid, and the store writes with their one undo step each.
//
// Threads: the rules are pure; the writers run on the UI thread (they go through the store).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace toolbar {

struct LocatorPoints {
  uint32_t start = 0, loop = 0, end = 0;
  bool operator==(const LocatorPoints&) const = default;
};

// Point 0 start, 1 loop, 2 end set to t; a point set past another takes it along.
LocatorPoints locator_take_along(LocatorPoints p, uint8_t which, uint32_t t);
// "Set locator start point", "Set locator loop point", "Set locator end point".
std::string_view locator_label(uint8_t which);

using Range = std::array<uint32_t, 2>;
// The range's start set to t: t to the old end when that lies after t, else one bar from t.
Range range_with_start(std::optional<Range> range, uint32_t t, uint32_t bar);
// The range's end set to t: the old start to t when that lies before t; else a bar before t (at
// least 0) to t; none (nothing happens) for t = 0 without such a start.
std::optional<Range> range_with_end(std::optional<Range> range, uint32_t t, uint32_t bar);

// A heard position on the grid: with snap on, to the nearest multiple of `step` (at least 1);
// then rounded to a whole tick and kept within 32 bits.
uint32_t snap_position(double position, bool snap, uint32_t step);

// The store writes. set_locator_point writes the points (the on switch switched on, or kept as
// it is with `keep_switch`) and records the point's undo step; the range writers record
// "Set record range start" / "Set record range end". A range end that does nothing records
// nothing. Without a song nothing happens.
void set_locator_point(uint8_t which, uint32_t t, bool keep_switch);
void set_record_range_start(uint32_t t);
void set_record_range_end(uint32_t t);

}  // namespace toolbar
