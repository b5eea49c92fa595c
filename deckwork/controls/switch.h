// On/off switch (the caller flips its flag when clicked) and the segmented switch (one of n
// joined segments selected; with two segments a click flips between them).
#pragma once

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deckwork {

struct Switch {
  static Response show(std::string_view id, float width, float height, const Theme& theme, bool on);
};

// Draws a segment's content into a square in the given colour.
using SegmentPainter = std::function<void(const Painter&, const ImRect&, Color32)>;

struct Segmented {
  size_t& selected;
  std::vector<std::string> labels;
  std::vector<bool> alerts;
  std::vector<std::optional<SegmentPainter>> painters;
  float height = 22;

  Response show(std::string_view id, const Theme& theme) const;
  // The width show() takes.
  float width() const;
};

struct TabStrip {
  std::optional<size_t>& selected;
  std::vector<std::string> labels;
  float height = 26;

  std::pair<std::vector<ImRect>, Response> show(std::string_view id, const Theme& theme) const;
};

namespace tab_strip {
std::vector<float> tab_widths(const std::vector<std::string>& labels);
}

}  // namespace deckwork
