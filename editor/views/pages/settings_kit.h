// The rows every settings page draws with (inside a page's two-column grid). UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings_page.h"

namespace pages {

// 12 points, a strip with the title at 15 points, the description, a separator.
void section_header(const deckwork::Theme& theme, std::string_view title, std::string_view description);
// A drag value that notes a change; `hex_digits` 0: always decimal, else hex while hex_data is on.
bool drag_value(std::string_view id, int& v, int lo, int hi, int hex_digits, const char* prefix = "",
                const char* suffix = "", float width = 0);
// A segmented choice over (value, label) options editing a byte; true when the user chose another.
bool choice_row(SettingsPageState& st, std::string_view id, uint8_t& value,
                const std::vector<std::pair<uint8_t, std::string>>& options, const deckwork::Theme& theme);
// A drag value shown through `format` whose typed text (after a Ctrl+click or a double-click) is
// read by `parse` once the editing ends, Enter or the focus leaving; Escape keeps the value.
bool typed_drag(std::string_view id, int& v, int lo, int hi, const std::string& format,
                const std::function<std::optional<int>(std::string_view)>& parse, float width = 0);
// The count-in, 0 to 8: "none", "1 bar", "4 bars"; "none" in any case types 0.
bool count_in_field(std::string_view id, uint8_t& count);
// The metronome's note, 1 to 95, shown and typed as a note name (1 is "C-0").
bool metronome_note_field(std::string_view id, int& note);
// Ticks a beat, 1 to 64, typed text taken when the editing ends.
bool ticks_a_beat_field(std::string_view id, uint8_t& ticks);
bool grid_begin(const char* id);
void grid_end(SettingsRows& rows);
// A new grid row with its label registered; the cursor in the control's column.
void row(SettingsRows& rows, std::string_view label);

// The width of a page's label column: `wide` (scaled) where the page has room for it, else a
// share of the page's width, so that the controls beside it keep the rest of a narrow page.
float label_column(float page_width, float wide);
// `text` cut into lines at spaces, each at most `width` wide in `font` (a word wider than that
// stands on a line of its own).
std::vector<std::string> wrap_words(std::string_view text, deckwork::FontId font, float width);
// A row's label painted in the label column from `x0`, `width` wide, its first line centred
// `centre` under `top`; wider than the column, it wraps at its spaces onto lines below. Gives the
// bottom of its last line.
float column_label(std::string_view label, float x0, float top, float centre, float width,
                   const deckwork::Theme& t);

}  // namespace pages
