// Table runs, column fitting and the reading anchor, on small hand-made layouts.
#include "help_page.h"
#include "help_reading.h"
#include "markdown.h"

#include <gtest/gtest.h>

namespace help {
namespace {

TEST(HelpTables, ColumnsFitTheWidthAsTheRulesSay) {
  // The spare 80 goes to the widest column, 70 + 80 = 150.
  EXPECT_EQ(fit_column_widths({50, 70}, 200), (std::vector<float>{50, 150}));
  // The column of 40 keeps its width and the other two share the remaining 360 equally.
  EXPECT_EQ(fit_column_widths({300, 40, 500}, 400), (std::vector<float>{180, 40, 180}));
  // No column shrinks below 120 here, so the table becomes 240 wide in a space of 150.
  EXPECT_EQ(fit_column_widths({300, 500}, 150), (std::vector<float>{120, 120}));
  EXPECT_EQ(fit_column_widths({60, 60}, 200), (std::vector<float>{60, 140})) << "the last of equal widths";
}

TEST(HelpTables, RunsCellsAndColumns) {
  // The run's four lines include the |---| separator, which table_cells leaves out, so three rows
  // of cells remain. Rows may differ in length, and the longest gives the column count.
  const auto runs = split_runs("text\n| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |\n\nafter");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(runs[0].table);
  EXPECT_TRUE(runs[1].table);
  EXPECT_EQ(runs[1].lines.size(), 4u);
  EXPECT_EQ(runs[2].lines.size(), 2u) << "the empty line ends the table";
  const auto cells = table_cells(runs[1].lines);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cells[1], (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column_count(cells), 3u);
  // Block 0 is the title with the text before the first subheading. A page without a title gets
  // the given one as its heading.
  EXPECT_EQ(block_text("# T\n\nintro\n## Sub\nbody\n", "x", 0), "# T\n\nintro");
  EXPECT_EQ(block_text("# T\n\nintro\n## Sub\nbody\n", "x", 1), "## Sub\n\nbody");
  EXPECT_EQ(block_text("no title\n", "Glossary", 0), "# Glossary\n\nno title");
}

// Builds a piece at x = 10 whose rows are 20 high and stacked without gaps, one for each character
// count and none ending in a hard line break.
TextPiece piece(float y, std::string text, std::vector<uint32_t> chars) {
  TextPiece p;
  p.pos = ImVec2(10, y);
  p.text = std::move(text);
  float t = 0;
  for (uint32_t c : chars) {
    p.rows.push_back({t, 20, 0, 100, c, false});
    t += 20;
  }
  return p;
}

TEST(HelpReading, AnchorRecordsTheFirstRowBelowTheTopAndIsFoundAgain) {
  const std::vector<ImRect> blocks = {ImRect(ImVec2(0, 0), ImVec2(500, 100)), ImRect(ImVec2(0, 100), ImVec2(500, 400))};
  const std::vector<TextPiece> pieces = {piece(0, "head", {4}), piece(110, "para", {10, 10, 10, 5})};
  // The visible top at 155: the piece's third row (top 150) is the first whose bottom lies below.
  const auto a = record_reading_anchor(pieces, blocks, 155, 600);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "para");
  EXPECT_EQ(a->block, 1u);
  EXPECT_EQ(a->char_offset, 20u);
  EXPECT_FLOAT_EQ(a->row_offset, -5);
  // The piece starts 10 below its block's top at 100, and the block is 300 high.
  EXPECT_FLOAT_EQ(a->fraction, 10.0f / 300.0f);
  // Narrower: the same text in rows of 7 characters, lower down.
  const std::vector<ImRect> b2 = {ImRect(ImVec2(0, 0), ImVec2(300, 120)), ImRect(ImVec2(0, 120), ImVec2(300, 600))};
  const std::vector<TextPiece> p2 = {piece(0, "head", {4}), piece(130, "para", {7, 7, 7, 7, 7})};
  const auto y = locate_anchor(*a, p2, b2);
  ASSERT_TRUE(y);
  EXPECT_FLOAT_EQ(*y, 130 + 40) << "character 20 lies on the third row of 7";
  EXPECT_FALSE(locate_anchor(*a, {}, b2));
  ReadingAnchor gone = *a;
  gone.block = 5;
  EXPECT_FALSE(locate_anchor(gone, p2, b2));
  gone = *a;
  // The five rows hold 35 characters together, so no running total passes 99.
  gone.char_offset = 99;
  EXPECT_FALSE(locate_anchor(gone, p2, b2));
}

TEST(HelpReading, OfTwoEqualPiecesTheCloserPositionWins) {
  const std::vector<ImRect> blocks = {ImRect(ImVec2(0, 0), ImVec2(500, 1000))};
  ReadingAnchor a{"cell", 0, 0, 500, 0.7f, 0};
  const std::vector<TextPiece> pieces = {piece(100, "cell", {4}), piece(650, "cell", {4}), piece(900, "other", {5})};
  // The wanted height is 700: the piece at 650 is 0.05 of the block away and the one at 100 is 0.6
  // away. The piece at 900 is left out because its text differs.
  EXPECT_FLOAT_EQ(*locate_anchor(a, pieces, blocks), 650);
  a.fraction = 0.2f;
  EXPECT_FLOAT_EQ(*locate_anchor(a, pieces, blocks), 100);
  EXPECT_FALSE(record_reading_anchor(pieces, blocks, 5000, 500)) << "nothing below the top";
}

}  // namespace
}  // namespace help
