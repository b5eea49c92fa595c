// The range knob: a start value (the pointer) and a range between two handles (an arc on the
// ring). A press on the face drags the start, a press on the ring the nearer handle.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>
#include <string_view>

namespace deckwork {

enum class RangeKnobTarget : uint8_t { Start = 0, Min = 1, Max = 2, Undecided = 3 };

struct RangeKnob {
  std::optional<float> step;
  float& start;
  float& min;
  float& max;
  std::string label;
  float lo = 0, hi = 255;
  float diameter = 54;
  bool hex = true;

  Response show(std::string_view id, const Theme& theme) const;
};

namespace range_knob {
// What a press at p drags (no press position: the start).
RangeKnobTarget target_for(std::optional<ImVec2> p, ImVec2 centre, float face_radius, float min,
                           float max, float lo, float span);
// Applies the typed entries (start, min, max) to the three values.
void apply_typed(const std::vector<std::optional<float>>& typed, float& start, float& min,
                 float& max);
}  // namespace range_knob

}  // namespace deckwork
