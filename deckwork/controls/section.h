// Section furniture: the lane header (fold chevron, power switch, title, info text and an
// optional segmented switch), the grips between panes, and the colour wheel painters.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deckwork {

// 0 down, 1 right, 2 left, 255 none.
enum class ChevronDir : uint8_t { Down = 0, Right = 1, Left = 2, None = 255 };

void paint_chevron(const Painter& p, float x, float y, uint8_t direction, Color32 colour);

struct HeaderSegments {
  size_t& selected;
  std::vector<std::string> labels;
};

// power: 0 shown off, 1 shown on, 2 none. Sets the two flags on their clicks, never clears them.
Response header_switch(const Theme& theme, std::string_view title, uint8_t power,
                       std::string_view info, std::optional<HeaderSegments> segments,
                       uint8_t chevron, bool& power_clicked, bool& header_clicked,
                       std::optional<ImGuiID> drag_id, bool inert);

Response grip(const Theme& theme);
float grip_drag_x(const Theme& theme);
Response row_grip(const Theme& theme);
float row_grip_drag_y(const Theme& theme);

struct Hsv {
  float h = 0, s = 0, v = 0;
};
Color32 hsv_colour(Hsv c);
void paint_hue_wheel(const Painter& p, const Theme& theme, const ImRect& rect, Hsv c);
void paint_value_bar(const Painter& p, const Theme& theme, const ImRect& rect, Hsv c);

}  // namespace deckwork
