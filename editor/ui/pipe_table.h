// Markdown pipe tables as the help viewer draws them itself: rows of cells, column widths, and
// where the rows of a drawn text landed. UI thread for the measuring parts.
#pragma once

#include "deckwork/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using TableRow = std::vector<std::string>;

// The table's lines as rows of trimmed cells; the second line (the separator) is skipped.
std::vector<TableRow> pipe_table_rows(const std::vector<std::string>& lines);
std::vector<TableRow> pipe_table_rows(std::span<const std::string_view> lines);

// What a cell shows: none for a separator cell, else the cell's text with its marks resolved
// (the help viewer's own function is passed in).
using CellText = std::function<std::optional<std::string>(std::string_view raw)>;
// How wide a text is in the table's font (the kit's measure_text by default).
using TextWidth = std::function<float(std::string_view text)>;

// One width a column for columns first..end-1: the widest cell's shown text plus 4, plus 8 for
// each pair of backticks in its raw text; 0 for no rows.
std::vector<float> pipe_table_column_widths(const std::vector<TableRow>& rows, std::size_t first,
                                            std::size_t end, const CellText& cell_text,
                                            const TextWidth& width);
std::vector<float> pipe_table_column_widths(const std::vector<TableRow>& rows, std::size_t first,
                                            std::size_t end, const CellText& cell_text,
                                            deckwork::FontId font);

// The rectangles of the rows of `text` (lines with glyphs; empty lines add nothing) as drawn
// at `pos` in `font`, appended to `out`.
void text_shape_row_rects(std::string_view text, deckwork::FontId font, ImVec2 pos,
                          std::vector<ImRect>& out);

}  // namespace app
