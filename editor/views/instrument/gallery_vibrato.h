// The vibrato curve gallery of a VBC command's value popup: every vibrato curve of the song,
// drawn as a plot with a dot per row (Curve view) or listed row by row (Rows view); a click on
// a dot or a row picks that curve and the row to enter it at.
#pragma once

#include "views/instrument/gallery_tabs.h"

#include "sidcore/files/records.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace instrument {

struct VibratoCurveItem {
  std::string label;
  std::vector<CurveRow> rows;
  std::size_t users = 0;  // instruments playing it
  std::size_t loop = 0;   // the row the loop comes back to
  uint16_t lane = 0;
};
// The song's vibrato curves in lane order (none without a song).
std::vector<VibratoCurveItem> vibrato_curve_items();

struct VibratoPick {
  uint16_t lane = 0;
  std::size_t row = 0;
  bool operator==(const VibratoPick&) const = default;
};
struct VibratoSpot {
  ImRect rect;
  VibratoPick at;
};
struct VibratoGallery {
  std::optional<VibratoPick> pick;
  std::vector<VibratoSpot> spots;  // every dot (Curve view) or row line (Rows view) drawn
};

// A row's caption: short (on the row) or long (in hover texts).
std::string vibrato_caption(const CurveRow& row, bool long_form);

// The list body, `columns` (1 to 3) 138-point columns wide; `view` 0 curve, 1 rows.
VibratoGallery vibrato_curve_gallery(const std::vector<VibratoCurveItem>& items, const deckwork::Theme& t,
                                     std::optional<VibratoPick> current, uint8_t view, int columns);
// The popup's body: the gallery in a scrolling list at the height budget, the tabs under it.
VibratoGallery vibrato_curve_flyout(const std::vector<VibratoCurveItem>& items, const deckwork::Theme& t,
                                    std::optional<VibratoPick> current, uint8_t& view, int columns, float height);

}  // namespace instrument
