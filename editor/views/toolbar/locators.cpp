/*
 * Applies a new tick to the locator points or the record range and stores the result. The rules at
 * the top compute new values from old ones; the setters at the bottom read the current state from
 * lib, pass it through a rule, write it back and then record one undo step.
 */
#include "locators.h"

#include "sidcore/store/lib.h"

#include <algorithm>
#include <cmath>

namespace toolbar {

// Keeps start <= loop <= end, given points already in that order. From {0, 16, 64}, setting the
// start to 32 gives {32, 32, 64}.
LocatorPoints locator_take_along(LocatorPoints p, uint8_t which, uint32_t t) {
  switch (which) {
    case 0: return {t, std::max(p.loop, t), std::max(p.end, t)};
    case 1: return {std::min(p.start, t), t, std::max(p.end, t)};
    default: return {std::min(p.start, t), std::min(p.loop, t), t};
  }
}

std::string_view locator_label(uint8_t which) {
  switch (which) {
    case 0: return "Set locator start point";
    case 1: return "Set locator loop point";
    default: return "Set locator end point";
  }
}

Range range_with_start(std::optional<Range> range, uint32_t t, uint32_t bar) {
  if (range && (*range)[1] > t) return {t, (*range)[1]};
  // A bar of 0 counts as 1 here, so the range gets some length. With {32, 64} and a bar of 16, a
  // start of 64 gives {64, 80}.
  const uint64_t end = uint64_t(t) + std::max<uint32_t>(bar, 1);
  return {t, uint32_t(std::min<uint64_t>(end, UINT32_MAX))};
}

std::optional<Range> range_with_end(std::optional<Range> range, uint32_t t, uint32_t bar) {
  if (range && (*range)[0] < t) return Range{(*range)[0], t};
  if (t == 0) return std::nullopt;
  return Range{t > bar ? t - bar : 0, t};
}

uint32_t snap_position(double position, bool snap, uint32_t step) {
  // NaN or infinity becomes 0 first, since NaN would pass through the clamp and converting it to
  // an integer is undefined.
  if (!std::isfinite(position)) position = 0;
  if (snap) {
    const double s = std::max<uint32_t>(step, 1);
    // Halves round up: position 10 with step 4 gives 2.5, then 3, so 12.
    position = std::round(position / s) * s;
  }
  return uint32_t(std::clamp(std::round(position), 0.0, double(UINT32_MAX)));
}

namespace {
bool have_song() { return lib::with_song([](const Song* s) { return s != nullptr; }); }
uint32_t bar_of_song() {
  const auto p = lib::song_transport_params();
  if (!p) return 16;
  return std::max<uint32_t>(p->beat_ticks, 1) * std::max<uint32_t>(p->time_sig[0], 1);
}
}  // namespace

void set_locator_point(uint8_t which, uint32_t t, bool keep_switch) {
  if (!have_song()) return;
  const lib::Locators now = lib::locators();
  // All three points are written back, because moving one can move the others.
  const LocatorPoints p = locator_take_along({now.loop_a, now.loop_r, now.loop_b}, which, t);
  lib::set_locators(p.start, p.loop, p.end, keep_switch ? now.loop_on : true);
  lib::record_undo_step(locator_label(which));
}

void set_record_range_start(uint32_t t) {
  if (!have_song()) return;
  lib::set_record_range(range_with_start(lib::record_range(), t, bar_of_song()));
  lib::record_undo_step("Set record range start");
}

void set_record_range_end(uint32_t t) {
  if (!have_song()) return;
  const auto r = range_with_end(lib::record_range(), t, bar_of_song());
  // Leaves before the write, so an end at tick 0 with no usable start adds no empty undo step.
  if (!r) return;
  lib::set_record_range(r);
  lib::record_undo_step("Set record range end");
}

}  // namespace toolbar
