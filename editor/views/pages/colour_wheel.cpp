/*
 * Turns a pointer press or drag into a new hue and saturation or a new value, then paints both
 * controls. The two pick functions do only arithmetic on offsets; colour_wheel lays out the areas,
 * chooses between them and writes through `colour`.
 */
#include "colour_wheel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "deckwork/painter.h"

namespace pages {

deckwork::Hsv wheel_pick(deckwork::Hsv c, float dx, float dy, float side) {
  // The angle comes as -0.5 to 0.5 of a turn and negatives gain 1: with side 112, the offset (0,
  // -28) gives -0.25, so hue 0.75, and saturation 28 / 56 = 0.5.
  float h = std::atan2(dy, dx) / (2 * std::numbers::pi_v<float>);
  h = std::fmod(h, 1.0f);
  if (h < 0) h += 1.0f;
  c.h = h;
  c.s = side > 0 ? std::min(1.0f, std::hypot(dx, dy) / (side / 2)) : 0.0f;
  return c;
}

deckwork::Hsv bar_pick(deckwork::Hsv c, float y, float top, float height) {
  const float v = height > 0 ? 1.0f - (y - top) / height : 0.0f;
  c.v = std::max(0.0f, std::min(1.0f, v));
  return c;
}

deckwork::Response colour_wheel(float side, deckwork::Hsv& colour, const deckwork::Theme& theme) {
  const deckwork::Response wheel = deckwork::area("colour_wheel", ImVec2(side, side), deckwork::Sense::ClickAndDrag);
  ImGui::SameLine();
  const deckwork::Response bar = deckwork::area("colour_value", ImVec2(14, side), deckwork::Sense::ClickAndDrag);
  // While the button pressed on the square or the bar is held, the pointer sets the colour.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDown[0] && ImGui::IsMousePosValid()) {
    // The press position chooses the control for the whole drag: a pointer that leaves the square
    // keeps turning the hue at saturation 1, and crossing the bar does not switch to it.
    const ImVec2 from = io.MouseClickedPos[0];
    if (wheel.rect.Contains(from)) {
      const ImVec2 c = wheel.rect.GetCenter();
      colour = wheel_pick(colour, io.MousePos.x - c.x, io.MousePos.y - c.y, side);
    } else if (bar.rect.Contains(from)) {
      colour = bar_pick(colour, io.MousePos.y, bar.rect.Min.y, bar.rect.GetHeight());
    }
  }
  deckwork::paint_hue_wheel(deckwork::Painter::window(wheel.rect.Min, wheel.rect.Max), theme, wheel.rect, colour);
  deckwork::paint_value_bar(deckwork::Painter::window(bar.rect.Min, bar.rect.Max), theme, bar.rect, colour);
  return wheel;
}

}  // namespace pages
