/*
 * Splits pipe table lines into trimmed cells, finds how wide each column must be, and gives the
 * rectangles of a text's drawn rows. The general width function takes its measuring as a
 * parameter, and the font overload only supplies one. Rows may differ in length: a column past a
 * row's end is measured as an empty cell.
 */
#include "ui/pipe_table.h"

#include "ui/text_util.h"

#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Outer bars are dropped however many there are, so "||x||" is one cell, but an empty cell between
// inner bars stays: "a||b" gives three. A blank line gives one empty cell.
TableRow row_of(std::string_view line) {
  std::string_view s = ui_text::trim_unicode(line);
  while (!s.empty() && s.front() == '|') s.remove_prefix(1);
  while (!s.empty() && s.back() == '|') s.remove_suffix(1);
  TableRow row;
  for (;;) {
    // With no bar left, substr takes the whole remainder as the last cell, and the loop ends
    // before bar + 1 is used.
    const std::size_t bar = s.find('|');
    row.emplace_back(ui_text::trim_unicode(s.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    s.remove_prefix(bar + 1);
  }
  return row;
}

}  // namespace

std::vector<TableRow> pipe_table_rows(std::span<const std::string_view> lines) {
  std::vector<TableRow> rows;
  // The second line is left out by position alone; its content is not looked at.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i != 1) rows.push_back(row_of(lines[i]));
  return rows;
}

std::vector<TableRow> pipe_table_rows(const std::vector<std::string>& lines) {
  // The views borrow from `lines`, which outlives this call, and row_of copies each cell into its
  // own string.
  std::vector<std::string_view> views(lines.begin(), lines.end());
  return pipe_table_rows(std::span<const std::string_view>(views));
}

std::vector<float> pipe_table_column_widths(const std::vector<TableRow>& rows, std::size_t first,
                                            std::size_t end, const CellText& cell_text,
                                            const TextWidth& width) {
  std::vector<float> out;
  for (std::size_t i = first; i < end; ++i) {
    float widest = 0;
    for (const TableRow& row : rows) {
      const std::string_view raw = i < row.size() ? std::string_view(row[i]) : std::string_view();
      const std::string shown = cell_text ? cell_text(raw).value_or(std::string()) : std::string(raw);
      const auto ticks = std::count(raw.begin(), raw.end(), '`');
      // Halving as integers counts whole pairs: four backticks add 16, a single stray one adds 0.
      const float w = width(shown) + 4 + 8 * float(ticks / 2);
      if (!std::isnan(w) && w > widest) widest = w;
    }
    out.push_back(widest);
  }
  return out;
}

std::vector<float> pipe_table_column_widths(const std::vector<TableRow>& rows, std::size_t first,
                                            std::size_t end, const CellText& cell_text,
                                            deckwork::FontId font) {
  return pipe_table_column_widths(rows, first, end, cell_text, [font](std::string_view t) {
    return deckwork::measure_text(t, font).x;
  });
}

void text_shape_row_rects(std::string_view text, deckwork::FontId font, ImVec2 pos,
                          std::vector<ImRect>& out) {
  float line_h = deckwork::measure_text("", font).y;
  // Written as a negation so that a NaN height falls back to the font size too.
  if (!(line_h > 0)) line_h = font.size;
  float y = pos.y;
  for (std::string_view line : ui_text::lines_of(text)) {
    const ImVec2 size = deckwork::measure_text(line, font);
    const float h = std::max(size.y, line_h);
    if (!line.empty()) out.emplace_back(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y + h));
    // Empty lines advance y as well, which keeps the later rectangles on their rows.
    y += h;
  }
}

}  // namespace app
