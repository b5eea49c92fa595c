// The fan overlay: lane marks too close to read are laid out side by side in a band above the
// lane while the pointer is near them, each slot joined to its mark by a leader line.
#pragma once

#include "deckwork/piano_roll/piano_roll.h"

namespace fan {

struct FanParams {
  double linger = 0.6;
  float slot = 14, gap = 12, reach = 26;
};

struct FanLayout {
  ImRect rect;
  uint64_t first = 0, count = 0;
  float first_x = 0, last_x = 0, pitch = 0;
};

struct FanResult {
  uint64_t shown = 0, hovered = 0, hovered_index = 0;
};

// Half-open runs [first, end) of items that form clusters.
std::vector<std::pair<size_t, size_t>> clusters(std::span<const piano_roll::FanItem> items,
                                                const FanParams& p);
FanLayout layout(std::span<const piano_roll::FanItem> items, size_t first, size_t end,
                 const ImRect& lane, float band_top, float band_bottom, const FanParams& p);

// One frame: steps the state from the pointer (absent: none) and time, draws an open fan.
// `repaint_after` receives a delay in seconds when the fan wants another frame.
FanResult show(FanState& st, piano_roll::Canvas& c, const piano_roll::RollStyle& style,
               std::span<const piano_roll::FanItem> items, const ImRect& lane, float band_top,
               float band_bottom, const FanParams& p, std::optional<ImVec2> pointer, double now,
               std::optional<double>* repaint_after = nullptr);

}  // namespace fan
