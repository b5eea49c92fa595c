/*
 * Checks how tables are split, how wide their columns come out and where drawn rows land. The
 * width cases use a fixed width for each byte and a small cell reader, so their numbers can be
 * worked out by hand; the rectangle case measures a real font inside a headless frame.
 */
#include "ui/pipe_table.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"
#include "deckwork/painter.h"

#include <gtest/gtest.h>

namespace {

// Seven points a byte stands in for the font in the width tests.
float seven(std::string_view t) { return 7.0f * float(t.size()); }

// Gives none for a cell made only of dashes and colons, and otherwise the text without its
// backticks. The check for empty is needed because the search finds nothing in an empty cell
// either.
std::optional<std::string> shown(std::string_view raw) {
  if (raw.find_first_not_of("-:") == std::string_view::npos && !raw.empty()) return std::nullopt;
  std::string out;
  for (char c : raw)
    if (c != '`') out.push_back(c);
  return out;
}

using Rows = std::vector<app::TableRow>;

TEST(PipeTable, RowsSkipTheSeparatorLine) {
  EXPECT_EQ(app::pipe_table_rows(std::vector<std::string>{"| A | B |", "|---|---|", "| 1 | 2 |"}),
            (Rows{{"A", "B"}, {"1", "2"}}));
  EXPECT_EQ(app::pipe_table_rows(std::vector<std::string>{"| only |"}), (Rows{{"only"}}));
  // "c|d" is dropped although it is no separator, since only its position counts.
  EXPECT_EQ(app::pipe_table_rows(std::vector<std::string>{"a|b", "c|d", "e|f"}),
            (Rows{{"a", "b"}, {"e", "f"}}));
  EXPECT_EQ(app::pipe_table_rows(std::vector<std::string>{"a||b", "-", ""}),
            (Rows{{"a", "", "b"}, {""}}));
  EXPECT_EQ(app::pipe_table_rows(std::vector<std::string>{"||x||", "-", "  |  y  |z"}),
            (Rows{{"x"}, {"y", "z"}}));
}

TEST(PipeTable, ColumnWidths) {
  const Rows rows = {{"Key", "What"}, {"`F1` and `F2`", "`"}, {"x"}};
  const auto w = app::pipe_table_column_widths(rows, 0, 3, shown, seven);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], 7 * 9 + 4 + 16);  // "F1 and F2" plus two code spans
  EXPECT_EQ(w[1], 7 * 4 + 4);       // "What"; the stray backtick adds nothing
  EXPECT_EQ(w[2], 4);               // no row reaches it
  EXPECT_TRUE(app::pipe_table_column_widths(rows, 1, 1, shown, seven).empty());
  // With no rows at all, not even the padding of 4 is added, unlike a column that the existing
  // rows fail to reach.
  EXPECT_EQ(app::pipe_table_column_widths({}, 0, 2, shown, seven), (std::vector<float>{0, 0}));
  // A separator cell shows nothing.
  EXPECT_EQ(app::pipe_table_column_widths({{"---"}}, 0, 1, shown, seven), (std::vector<float>{4}));
}

TEST(PipeTable, RowRectsOfADrawnText) {
  deckwork::Headless h;
  h.frame([] {});
  h.frame([] {
    std::vector<ImRect> rects;
    const deckwork::FontId font = deckwork::prop_font(12);
    app::text_shape_row_rects("one\n\nthree", font, ImVec2(10, 20), rects);
    // A failed ASSERT leaves this lambda, which keeps rects[1] from being read when it is not
    // there.
    ASSERT_EQ(rects.size(), 2u);  // the empty line adds nothing
    EXPECT_EQ(rects[0].Min.x, 10.0f);
    EXPECT_EQ(rects[0].Min.y, 20.0f);
    EXPECT_FLOAT_EQ(rects[0].GetWidth(), deckwork::measure_text("one", font).x);
    // The empty line still takes a row's height, so "three" starts two rows below "one".
    EXPECT_FLOAT_EQ(rects[1].Min.y - rects[0].Min.y, 2 * rects[0].GetHeight());
    EXPECT_FLOAT_EQ(rects[1].GetWidth(), deckwork::measure_text("three", font).x);
  });
}

}  // namespace
