/*
 * Turns one page of the manual into a positioned layout. layout_page splits the text into heading
 * sections, rebuilds the Markdown of each with block_text, cuts that into table and other runs
 * with split_runs, and stacks the results downwards from y = 0. Table runs pass through
 * table_cells and the column width functions; other runs go to the Markdown viewer whole.
 * page_layout stands in front and repeats this work only when a value its cache is keyed by has
 * changed.
 */
#include "help_page.h"

#include "help_pages.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace help {

std::string block_text(std::string_view md, std::string_view title, unsigned i) {
  const auto sections = help_sections(md);
  if (i >= sections.size()) return {};
  if (i == 0) return "# " + std::string(page_heading(md, title)) + "\n\n" + std::string(sections[0].body);
  return std::string(sections[i].level, '#') + " " + std::string(sections[i].heading) + "\n\n" +
         std::string(sections[i].body);
}

// The lines are views into `block`, so that text must outlive the runs.
std::vector<BlockRun> split_runs(std::string_view block) {
  std::vector<BlockRun> runs;
  std::size_t pos = 0;
  // With `<=` an empty block, or one ending in a newline, still gives a last empty line: "a\n"
  // becomes "a" and "".
  while (pos <= block.size()) {
    const std::size_t nl = block.find('\n', pos);
    std::string_view line = block.substr(pos, (nl == std::string_view::npos ? block.size() : nl) - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const bool table = !line.empty() && line.front() == '|';
    if (runs.empty() || runs.back().table != table) runs.push_back(BlockRun{table, {}});
    runs.back().lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return runs;
}

std::vector<std::vector<std::string>> table_cells(const std::vector<std::string_view>& lines) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The rule line is known by its place, not its content, so rows[1] comes from the table's
    // third line.
    if (i == 1) continue;
    std::string_view t = trim(lines[i]);
    while (!t.empty() && t.front() == '|') t.remove_prefix(1);
    while (!t.empty() && t.back() == '|') t.remove_suffix(1);
    std::vector<std::string> row;
    std::size_t pos = 0;
    while (true) {
      const std::size_t bar = t.find('|', pos);
      row.emplace_back(trim(t.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos)));
      if (bar == std::string_view::npos) break;
      pos = bar + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Starting at 1 keeps `cols - 1` in layout_table_run from wrapping below zero.
std::size_t column_count(const std::vector<std::vector<std::string>>& rows) {
  std::size_t n = 1;
  for (const auto& r : rows) n = std::max(n, r.size());
  return n;
}

std::vector<float> natural_column_widths(const std::vector<std::vector<std::string>>& rows, deckwork::FontId font) {
  const std::size_t cols = column_count(rows);
  std::vector<float> w(cols, 0.0f);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string raw = c < row.size() ? row[c] : std::string();
      const std::string plain = plain_line(raw).value_or("");
      const float text = plain.empty() ? 0.0f : deckwork::measure_text(plain, font).x;
      const float ticks = float(std::count(raw.begin(), raw.end(), '`') / 2);
      // A cell of one code word whose text measures 30 gives 30 + 8 + 4 = 42; a column of empty
      // cells ends up 4 wide.
      w[c] = std::max(w[c], text + 8.0f * ticks + 4.0f);
    }
  return w;
}

namespace {

MdLayout layout_table_run(const BlockRun& run, float w, const MdStyle& st, ViewerCache& cache) {
  const auto rows = table_cells(run.lines);
  const std::size_t cols = column_count(rows);
  const float avail = w - 2 * (kTableFrame + kTableMargin) - float(cols - 1) * st.column_gap;
  const auto widths = fit_column_widths(natural_column_widths(rows, st.body), avail);
  return layout_table(rows.size(), widths, [&](std::size_t r, std::size_t c, float cw) {
    if (c >= rows[r].size() || rows[r][c].empty()) return MdLayout{};
    return layout_markdown(rows[r][c], cw, st, cache);
  }, st);
}

}  // namespace

PageLayout layout_page(std::string_view md, std::string_view title, bool spaced, float w,
                       const MdStyle& st, ViewerCache& cache) {
  PageLayout out;
  out.layout.width = w;
  const auto sections = help_sections(md);
  float y = 0;
  for (unsigned i = 0; i < sections.size(); ++i) {
    if (spaced && i > 0) y += st.spacing;
    const float top = y;
    const std::string text = block_text(md, title, i);
    const auto runs = split_runs(text);
    bool first = true;
    for (const BlockRun& run : runs) {
      MdLayout part;
      if (run.table) {
        part = layout_table_run(run, w, st, cache);
      } else {
        std::string joined;
        for (std::size_t k = 0; k < run.lines.size(); ++k) {
          if (k) joined += '\n';
          joined += run.lines[k];
        }
        // Blank runs are skipped before any spacing is added, so two tables parted by a blank line
        // get one gap between them, not two.
        if (trim(joined).empty()) continue;
        part = layout_markdown(joined, w, st, cache);
      }
      if (!first) y += st.spacing;
      first = false;
      out.layout.append(part, ImVec2(0, y));
      y += part.height;
    }
    // Pushed for each section, even an empty one, so blocks[i] belongs to section i. The gap after
    // a table is added later and stays outside the rectangle.
    out.blocks.push_back(ImRect(ImVec2(0, top), ImVec2(w, y)));
    const std::string_view body = sections[i].body;
    const std::size_t last_nl = body.rfind('\n');
    const std::string_view last = trim(body.substr(last_nl == std::string_view::npos ? 0 : last_nl + 1));
    // The gap is rounded to a 32nd: a spacing of 4.7 gives 150 / 32 = 4.6875.
    if (!spaced && last.starts_with("|")) y += std::round(st.spacing * 32.0f) / 32.0f;
  }
  out.layout.height = y;
  return out;
}

const PageLayout& page_layout(PageCache& c, ViewerCache& viewer, unsigned page, float w, const MdStyle& st) {
  const deckwork::Kit& k = deckwork::kit();
  const int faces = k.fonts ? k.fonts->baked_faces() : 0;
  // A new cache holds page ~0u, so its first call lays out. The reference returned points into the
  // cache, and a later call with other keys replaces what it shows.
  if (c.page != page || c.width != w || c.body_size != st.body.size || c.bold != st.bold.has_value() ||
      c.faces != faces) {
    const HelpPage& p = pages()[page];
    c.laid_out = layout_page(p.markdown, p.title, page == kErrorsPage, w, st, viewer);
    c.page = page, c.width = w, c.body_size = st.body.size, c.bold = st.bold.has_value(), c.faces = faces;
  }
  return c.laid_out;
}

}  // namespace help
