// The Markdown viewer of the help: text parsed by md4c into blocks of styled runs, laid out at
// a width (word wrap, lists, quotes, code, pipe tables in a framed striped grid), painted with
// the kit's painter and sensed for link clicks. Links whose target is a registered hook are
// reported to the caller instead of being followed. The laid-out text pieces (a paragraph,
// heading or cell with its rows) are kept so that a reading position can be found again after
// the text wraps differently. UI thread.
#pragma once

#include "deckwork/color.h"
#include "deckwork/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace help {

// ---- Parsed text ---------------------------------------------------------------------------------

enum SpanStyle : uint8_t { kStrong = 1, kEmphasis = 2, kCode = 4, kStrike = 8 };

struct MdInline {
  std::string text;  // "\n" alone for a hard line break
  uint8_t style = 0;
  int link = -1;  // index into MdDoc::links
  bool hard_break = false;
};
using MdSpans = std::vector<MdInline>;

struct MdBlock {
  enum class Kind : uint8_t { Paragraph, Heading, Code, Rule, Table };
  Kind kind = Kind::Paragraph;
  unsigned level = 0;        // heading level 1 to 6
  unsigned list_depth = 0;   // lists this block stands in
  unsigned quote_depth = 0;  // block quotes it stands in
  bool tight = false;        // a paragraph of a tight list item
  std::string marker;        // "•" or "3." for the first block of a list item
  MdSpans spans;             // Paragraph, Heading
  std::string code;          // Code
  std::vector<std::vector<MdSpans>> rows;  // Table: the head row first
};

struct MdDoc {
  std::vector<MdBlock> blocks;
  std::vector<std::string> links;  // link targets as written
};

MdDoc parse_markdown(std::string_view text);

// ---- Layout ----------------------------------------------------------------------------------------

struct MdStyle {
  deckwork::FontId body{deckwork::kProportional, 15.5f};
  deckwork::FontId mono{deckwork::kMonospace, 13.5f};
  deckwork::FontId heading{deckwork::kProportional, 25.0f};
  std::optional<deckwork::FamilyId> bold;  // the bold family when the toolkit has it
  deckwork::Color32 text, strong, link, dim, code_fill, frame, stripe, rule;
  float spacing = 9.0f;   // between blocks
  float column_gap = 8.0f;  // between table columns
};

// One row of a laid-out text piece, relative to the piece's position.
struct PieceRow {
  float top = 0, height = 0, left = 0, right = 0;
  uint32_t chars = 0;       // characters on the row (a wrap's space included)
  bool line_break = false;  // the row ends with a hard line break
};

struct TextPiece {
  ImVec2 pos{0, 0};
  std::string text;  // the rows' characters, a "\n" after each row that ends a line
  std::vector<PieceRow> rows;
};

struct GlyphRun {
  ImVec2 pos{0, 0};  // top-left
  std::string text;
  deckwork::FontId font;
  deckwork::Color32 colour;
  int link = -1;
};

struct Decoration {
  enum class Kind : uint8_t { Fill, Stroke, Line };
  Kind kind = Kind::Fill;
  ImRect rect;  // a line runs from Min to Max
  deckwork::Color32 colour;
  float rounding = 0, width = 1;
};

struct LinkBox {
  ImRect rect;
  int link = -1;
  deckwork::Color32 colour;
};

struct MdLayout {
  std::vector<Decoration> decorations;
  std::vector<GlyphRun> runs;
  std::vector<TextPiece> pieces;
  std::vector<LinkBox> link_boxes;
  std::vector<std::string> links;
  float width = 0, height = 0;

  // Adds another layout's contents moved by `offset`.
  void append(const MdLayout& other, ImVec2 offset);
};

// Parsed documents by text, and the link targets that are reported rather than followed.
class ViewerCache {
 public:
  void register_hook(std::string key) { hooks_.insert(std::move(key)); }
  bool is_hook(std::string_view link) const { return hooks_.contains(std::string(link)); }
  std::size_t hook_count() const { return hooks_.size(); }
  const MdDoc& doc(std::string_view text);
  // Called for a clicked link that is no hook (an ordinary hyperlink); none does nothing.
  std::function<void(const std::string&)> on_hyperlink;

 private:
  std::set<std::string> hooks_;
  std::map<std::string, std::unique_ptr<MdDoc>, std::less<>> docs_;
};

// Lays out `text` at `width` points from (0, 0).
MdLayout layout_markdown(std::string_view text, float width, const MdStyle& style, ViewerCache& cache);
MdLayout layout_doc(const MdDoc& doc, float width, const MdStyle& style);

// The width of each column fitted into `available` (natural widths kept when they fit, the
// spare going to the widest; otherwise the wide columns share what the narrow ones leave,
// at least 120 each).
std::vector<float> fit_column_widths(const std::vector<float>& natural, float available);

// A table of cells already laid out per column width: framed, striped, `widths` wide columns.
// `cell(row, column, width)` lays out one cell.
MdLayout layout_table(std::size_t rows, const std::vector<float>& widths,
                      const std::function<MdLayout(std::size_t, std::size_t, float)>& cell,
                      const MdStyle& style);
// Outline width and inner margin of a table's frame.
inline constexpr float kTableFrame = 1.0f, kTableMargin = 6.0f;

// ---- Showing ---------------------------------------------------------------------------------------

struct ShowResult {
  std::optional<std::string> link;  // a hooked link clicked this frame
  bool hovered_link = false;
};

// Paints `layout` with its top-left at `origin` (within the current window's clip), senses the
// pointer over `area` under `id` and reports a click on a hooked link; other links go to the
// cache's hyperlink handler. Link text gets a dashed underline.
ShowResult show_layout(const MdLayout& layout, ImVec2 origin, ImGuiID id, const ImRect& area,
                       ViewerCache& cache);

// Lays out and shows `text` at the layout cursor, `width` wide (0: the available width), and
// takes its height; gives the hooked link clicked this frame.
std::optional<std::string> markdown_view(std::string_view text, std::string_view id,
                                         ViewerCache& cache, const MdStyle& style,
                                         float width = 0, MdLayout* laid_out = nullptr);

// The characters (UTF-8 code points) of a text.
uint32_t char_count(std::string_view s);

}  // namespace help
