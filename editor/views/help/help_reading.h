// The reading position of a help page: which laid-out row of which text piece stands at the top
// of the view and how far from it, so that after the text wraps at another width the same row
// can be brought back to the same place.
#pragma once

#include "markdown.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

namespace help {

struct ReadingAnchor {
  std::string text;        // the whole text of the piece that holds the row
  unsigned block = 0;      // the page block (section) the piece lies in
  unsigned char_offset = 0;  // characters before the row within the piece
  float width = 0;         // the content width the page was laid out at
  float fraction = 0;      // the piece's top within its block, 0 to 1
  float row_offset = 0;    // the row's top minus the visible top (negative above it)
};

// The anchor for a layout seen from `visible_top` (all in one coordinate space), or none.
std::optional<ReadingAnchor> record_reading_anchor(const std::vector<TextPiece>& pieces,
                                                   const std::vector<ImRect>& blocks,
                                                   float visible_top, float width);
// The anchor row's top in a new layout, or none when it is not found.
std::optional<float> locate_anchor(const ReadingAnchor& a, const std::vector<TextPiece>& pieces,
                                   const std::vector<ImRect>& blocks);

}  // namespace help
