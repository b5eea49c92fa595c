// One help page laid out for the help window: each heading section a block of its own (so it can
// be scrolled to and lit), pipe tables laid out by the page itself in a framed, striped grid fitted
// to the width, every cell and every other run through the Markdown viewer. UI thread.
#pragma once

#include "markdown.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

namespace help {

// The Markdown of section `i` of a page as its block shows it: the page heading as "# " for the
// preamble, else the section's own "## " or "### " heading, a blank line and the body.
std::string block_text(std::string_view markdown, std::string_view title, unsigned section);

// Runs of a block's lines: all table lines (non-empty, beginning with "|") or all other lines.
struct BlockRun {
  bool table = false;
  std::vector<std::string_view> lines;
};
std::vector<BlockRun> split_runs(std::string_view block);

// A table run's cells: the rule line dropped, outer "|" stripped, cells trimmed.
std::vector<std::vector<std::string>> table_cells(const std::vector<std::string_view>& lines);
// How many columns the rows need (at least 1).
std::size_t column_count(const std::vector<std::vector<std::string>>& rows);
// Each column's natural width in `font`: the widest cell's plain text, plus 8 for each pair of
// backticks in the raw cell, plus 4.
std::vector<float> natural_column_widths(const std::vector<std::vector<std::string>>& rows,
                                         deckwork::FontId font);

struct PageLayout {
  MdLayout layout;            // the whole page from (0, 0)
  std::vector<ImRect> blocks;  // one per section, in the layout's coordinates
};

// Lays out a page's text at width `w`; the Error messages page keeps the item spacing between
// its blocks, the others let blocks touch (a block ending in a table gets one spacing after it).
PageLayout layout_page(std::string_view markdown, std::string_view title, bool spaced_blocks,
                       float w, const MdStyle& style, ViewerCache& cache);

// The last page laid out, kept while page, width, style and fonts stay the same.
struct PageCache {
  unsigned page = ~0u;
  float width = -1;
  float body_size = 0;
  bool bold = false;
  int faces = -1;
  PageLayout laid_out;
};
const PageLayout& page_layout(PageCache& cache, ViewerCache& viewer, unsigned page, float w,
                              const MdStyle& style);

}  // namespace help
