/*
 * Turns the row at the top of the view into an anchor that does not depend on the layout, and
 * turns that anchor back into a height once the page is laid out again. The anchor names its piece
 * by text, block and relative position, and its row by characters counted from the piece's start.
 * Both directions give nothing when a step finds no match.
 */
#include "help_reading.h"

#include <cmath>

namespace help {

std::optional<ReadingAnchor> record_reading_anchor(const std::vector<TextPiece>& pieces,
                                                   const std::vector<ImRect>& blocks,
                                                   float t, float width) {
  const TextPiece* best = nullptr;
  std::size_t best_row = 0;
  float best_top = 0, best_left = 0;
  for (const TextPiece& p : pieces) {
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      const PieceRow& row = p.rows[r];
      if (row.chars == 0) continue;
      const float top = p.pos.y + row.top, left = p.pos.x + row.left;
      if (top + row.height <= t) continue;
      // Rows at the same height, such as neighbouring table cells, are settled by the leftmost.
      if (!best || top < best_top || (top == best_top && left < best_left)) {
        best = &p, best_row = r, best_top = top, best_left = left;
      }
    }
  }
  if (!best) return std::nullopt;
  std::optional<unsigned> block;
  for (unsigned i = 0; i < blocks.size(); ++i)
    if (blocks[i].Min.y - 0.5f <= best->pos.y && blocks[i].Max.y > best->pos.y) {
      block = i;
      break;
    }
  if (!block) return std::nullopt;
  unsigned before = 0;
  // A hard line break counts as one character here and in locate_anchor; the offsets agree only
  // while both count alike.
  for (std::size_t r = 0; r < best_row; ++r) before += best->rows[r].chars + (best->rows[r].line_break ? 1 : 0);
  const ImRect& b = blocks[*block];
  return ReadingAnchor{best->text, *block, before, width,
                       (best->pos.y - b.Min.y) / std::max(b.GetHeight(), 1.0f), best_top - t};
}

std::optional<float> locate_anchor(const ReadingAnchor& a, const std::vector<TextPiece>& pieces,
                                   const std::vector<ImRect>& blocks) {
  if (a.block >= blocks.size() || pieces.empty()) return std::nullopt;
  const float top = blocks[a.block].Min.y, bottom = blocks[a.block].Max.y;
  const TextPiece* best = nullptr;
  float best_d = 0;
  for (const TextPiece& p : pieces) {
    if (p.text != a.text || p.pos.y < top - 0.5f || p.pos.y >= bottom) continue;
    const float d = std::fabs((p.pos.y - top) / std::max(bottom - top, 1.0f) - a.fraction);
    if (!best || d < best_d) best = &p, best_d = d;
  }
  if (!best) return std::nullopt;
  unsigned total = 0;
  for (const PieceRow& row : best->rows) {
    total += row.chars + (row.line_break ? 1 : 0);
    // The first row whose running total passes the offset holds the character: with rows of 7 and
    // offset 20 the totals 7, 14, 21 choose the third.
    if (total > a.char_offset) return best->pos.y + row.top;
  }
  return std::nullopt;
}

}  // namespace help
