// Small drawing helpers several views share, so one control looks the same everywhere: the pill
// button, the "Oct" caption's metrics, the Tracker icon and the level box. UI thread.
#pragma once

#include "deckwork/color.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The colour with all four channels times f, rounded (x f + 0.5, at most 255).
deckwork::Color32 fade(deckwork::Color32 c, float f);

// Whether the pointer rests on `r` in the window being drawn, with no window, popup or child
// window in front of it there (a hover text of a view behind the Preferences window stays away).
bool pointer_over(const ImRect& r);

// The pill's size for a label: its width in the proportional font at 11 (scaled) plus 12
// (scaled), 18 (scaled) high.
ImVec2 pill_size(std::string_view label);
// The small rounded text button; `partial` fills its lower half (some, not all, are on).
// Takes its rectangle at the layout cursor; faded by 0.45 in a disabled region.
deckwork::Response pill_button(std::string_view id, const deckwork::Theme& theme,
                               std::string_view label, bool selected, bool partial);
// The same, painted and sensed in a given rectangle.
deckwork::Response pill_button_at(const ImRect& rect, std::string_view id,
                                  const deckwork::Theme& theme, std::string_view label,
                                  bool selected, bool partial);

struct OctLabelLayout {
  float control_height = 0;  // the octave field's height
  float gap = 0;             // 4 (scaled)
  ImRect bounds;             // the ink of "Oct" relative to the text's origin
};
// The metrics of the caption "Oct" above an octave field.
OctLabelLayout layout_oct_label();

// The ink rectangle of text laid out in `font` from `origin`, grown from `start` (spaces add
// nothing; the empty rectangle is min +inf, max -inf).
ImRect glyph_ink_bounds(std::string_view text, deckwork::FontId font, ImVec2 origin, ImRect start);
inline ImRect empty_rect() { return ImRect(ImVec2(INFINITY, INFINITY), ImVec2(-INFINITY, -INFINITY)); }

// Text broken into lines at its spaces to `width` (a word wider than the width stands on a line
// of its own).
std::vector<std::string> word_lines(std::string_view text, deckwork::FontId font, float width);

// Text broken into lines as word_lines does and painted from the layout cursor down, each line
// taking its height there.
void paint_wrapped_text(std::string_view text, deckwork::FontId font, deckwork::Color32 colour, float width);

// The Tracker view's icon: "C-3" over "D#3" in the monospace font, fitted into `rect`.
void paint_tracker_icon(const deckwork::Painter& p, const ImRect& rect, deckwork::Color32 colour);

// A box with a level line (0 bottom to 1 top); the piano bar's bend and controller boxes.
void paint_level_box(const deckwork::Painter& p, const deckwork::Theme& theme, const ImRect& box,
                     bool on, float level, bool centre_line, bool highlight);

}  // namespace app
