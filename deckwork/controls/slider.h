// The slider: a trough, a fill from the range's zero point to the value and a shaded thumb;
// dragged sideways (one to one along the track, a third with Shift), typed into on a double click.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>
#include <string_view>

namespace deckwork {

struct Slider {
  std::optional<float> step;
  float& value;
  std::string label;
  std::string unit;
  float min = 0, max = 1;
  float width = 200;

  Response show(std::string_view id, const Theme& theme) const;
};

namespace slider {
// A value dragged by dx points along a track of `length` points.
std::pair<float, float> drag_value(float reference, float dx, bool shift, float length, float lo,
                                   float hi, std::optional<float> step);
}

}  // namespace deckwork
