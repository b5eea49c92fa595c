// Small widgets the export, import and settings pages share: headings, small and coloured
// texts, a switch with its label, segmented choices, a one-line text field that commits when it
// loses the focus, and the hex parser of the address fields. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/theme.h"

namespace pages {

// printf-style text.
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The red of refusals and errors (204, 70, 70).
inline constexpr deckwork::Color32 kErrorRed = deckwork::Color32::rgb(204, 70, 70);

ImVec4 to_vec4(deckwork::Color32 c);
void text_sized(std::string_view text, float points, deckwork::Color32 colour, bool wrap = false);
// 11 points in the dim text colour, wrapping.
void small_text(std::string_view text, const deckwork::Theme& theme);
// A space of 6 points, then the heading at 10 points in the dim text colour.
void section_heading(std::string_view text, const deckwork::Theme& theme);
void colored_label(std::string_view text, deckwork::Color32 colour);
// A plain button with 12-point text; true when clicked.
bool link_button(std::string_view text);

// Puts the next item, `next_width` wide, on the row of the last one when it fits there before
// the window's right edge and returns true; else it starts a new row, at `wrap_x` (a position in
// the window, as ImGui::SetCursorPosX takes it) when that is not negative.
bool same_line_if_fits(float next_width, float wrap_x = -1);
// For a row's control `width` wide whose label stands at the row's left from `x0`: the cursor
// stays beside the label where the control fits before the window's right edge; else it goes to
// the row's left on a line of its own under the label, whose last line ends at `label_bottom`.
// True when beside.
bool beside_label_or_below(float width, float x0, float label_bottom);
// The window position (as ImGui::SetCursorPosX takes it) of the screen position `x`.
float window_x(float x);
// The width of segments with these labels (as segmented draws them).
float segmented_width(const std::vector<std::string>& labels);
// The width of a text at `points` (as text_sized draws it).
float text_width(std::string_view text, float points);
// The width of a button with this label.
float button_width(std::string_view label);

// A switch and its label on one row; returns the new value. The label is also the id.
bool switch_row(std::string_view label, bool on, const deckwork::Theme& theme,
                std::string_view hover = {}, ImRect* drawn = nullptr);
// One of the segments; true when the user chose another. `selected` may be past the end (none).
bool segmented(std::string_view id, std::size_t& selected, const std::vector<std::string>& labels,
               const deckwork::Theme& theme, ImRect* drawn = nullptr);
// A drop-down `width` wide showing the selected label, its list offering every label; true when
// the user chose another. `drawn` gets the box under `id` and each option under "id: label"
// while the list is open.
bool drop_down(std::string_view id, std::size_t& selected, const std::vector<std::string>& labels, float width,
               const deckwork::Theme& theme, std::map<std::string, ImRect>* drawn = nullptr);

// A one-line field over `buffer`: when it loses the focus with a text other than `stored`,
// returns the text trimmed; while it is not focused the buffer follows `stored`.
std::optional<std::string> committed_text_field(std::string_view id, std::string& buffer,
                                                const std::string& stored, std::string_view hint,
                                                std::size_t limit, float width);

// Word-wrapped lines, at most `max_lines`, the last cut with "..." when text is left.
std::vector<std::string> wrap_lines(std::string_view text, deckwork::FontId font, float width,
                                    std::size_t max_lines);

// For a page whose manual stands beside it when the help is on, while the page is too narrow
// for it: at the cursor, a line `width` wide that says the manual moved, and a link (its
// rectangle in `link`, under the id `link_id`) to open it in the help window. The cursor goes
// below them. True when the link was clicked.
bool manual_moved_line(std::string_view link_id, const deckwork::Theme& theme, float width, ImRect& link);

// A typed hex value: leading "$" and "0x" skipped; empty gives none; above `max` or not hex
// gives "`T` is not a hex address up to $MAX".
morvane::Result<std::optional<uint32_t>> parse_hex_field(std::string_view text, uint32_t max);

}  // namespace pages
