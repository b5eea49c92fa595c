/*
 * Turns Markdown text into positioned drawing data and paints it with clickable links.
 * `parse_markdown` runs md4c, whose callbacks fill an `MdDoc` through `Parser`, and `ViewerCache`
 * keeps the result per text. `layout_doc` stacks the blocks downwards from (0, 0) into an
 * `MdLayout` of decorations, glyph runs, text pieces and link boxes; `show_layout` adds the screen
 * offset, paints and tests the links. `markdown_view` does all of this in one call, repeating the
 * layout each time while the parse is reused. Links travel as indices into `links`, so joining two
 * layouts has to shift them.
 */
#include "markdown.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <md4c.h>

#include <algorithm>
#include <cmath>

namespace help {

namespace {

using deckwork::Color32;
using deckwork::FontId;

// ---- Parsing with md4c ---------------------------------------------------------------------------

struct ListState {
  bool ordered = false;
  bool tight = false;
  unsigned next = 1;
};

// State shared by the md4c callbacks, which get it back through their `self` pointer. `target`
// points into `doc.blocks`, whose storage may move when a block is added, so it must be cleared or
// set anew whenever `open` is called.
struct Parser {
  MdDoc doc;
  std::vector<ListState> lists;
  unsigned quote_depth = 0;
  std::string marker;  // for the next block of the list item just opened
  MdSpans* target = nullptr;  // where inline text goes
  bool implicit = false;  // the target is a tight list item's paragraph opened by its text
  bool in_code_block = false;
  bool in_table = false;
  int image_depth = 0;
  uint8_t style = 0;
  // Indices into `doc.links` of the links now open; new text gets the last one.
  std::vector<int> link_stack;
  // The style before each open span, so that leaving a nested span restores it even if both set
  // the same bit.
  std::vector<uint8_t> style_stack;

  // Adds a block stamped with the present list and quote depth and hands it the waiting marker.
  // The marker is cleared at once, so of two paragraphs in one list item only the first carries
  // the bullet. The returned reference holds until the next block is added.
  MdBlock& open(MdBlock::Kind kind) {
    MdBlock b;
    b.kind = kind;
    b.list_depth = unsigned(lists.size());
    b.quote_depth = quote_depth;
    b.tight = !lists.empty() && lists.back().tight;
    b.marker = std::move(marker);
    marker.clear();
    doc.blocks.push_back(std::move(b));
    return doc.blocks.back();
  }
  // Ends a paragraph that text opened by itself. md4c sends no paragraph events inside tight list
  // items, so no leave event would end it; the start of the next block or the end of the item
  // does. A target set by a real paragraph, heading or cell is left alone.
  void close_implicit() {
    if (implicit) target = nullptr;
    implicit = false;
  }

  // Routes text by state: into the raw string of a code block, into the current target or, with
  // neither open, into a new implicit paragraph. Inside a table but outside a cell it is dropped.
  void add_text(std::string_view t, bool hard_break = false) {
    if (in_code_block) {
      doc.blocks.back().code.append(t);
      return;
    }
    if (!target) {
      if (in_table) return;
      target = &open(MdBlock::Kind::Paragraph).spans;
      implicit = true;
    }
    MdInline in;
    in.text = std::string(t);
    in.style = style;
    in.link = link_stack.empty() ? -1 : link_stack.back();
    in.hard_break = hard_break;
    // Joins text to the span before it when style and link agree, so the separate events for
    // "one", a soft break and "two" end up as the single span "one two". A hard break stays a span
    // of its own, and nothing is joined onto it.
    if (!hard_break && !target->empty()) {
      MdInline& last = target->back();
      if (!last.hard_break && last.style == in.style && last.link == in.link) {
        last.text += in.text;
        return;
      }
    }
    target->push_back(std::move(in));
  }

  // md4c calls this as a block starts; `detail` points to the struct that belongs to `type`, and
  // returning 0 lets the parse go on. Cases that can follow loose item text call `close_implicit`
  // before they open anything, because `open` may move the block that `target` points into.
  static int enter_block(MD_BLOCKTYPE type, void* detail, void* self) {
    auto& p = *static_cast<Parser*>(self);
    switch (type) {
      case MD_BLOCK_QUOTE: p.close_implicit(); ++p.quote_depth; break;
      case MD_BLOCK_UL:
        p.close_implicit();
        p.lists.push_back({false, static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0, 1});
        break;
      case MD_BLOCK_OL: {
        p.close_implicit();
        auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
        p.lists.push_back({true, d->is_tight != 0, d->start});
        break;
      }
      case MD_BLOCK_LI:
        p.close_implicit();
        if (!p.lists.empty()) {
          ListState& l = p.lists.back();
          // A list that starts at 3 labels its items "3.", "4." and so on. The text waits in
          // `marker` until the item's first block takes it.
          p.marker = l.ordered ? std::to_string(l.next++) + "." : "\xE2\x80\xA2";
        }
        break;
      case MD_BLOCK_HR: p.close_implicit(); p.open(MdBlock::Kind::Rule); break;
      case MD_BLOCK_H: {
        p.close_implicit();
        MdBlock& b = p.open(MdBlock::Kind::Heading);
        b.level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
        p.target = &b.spans;
        break;
      }
      case MD_BLOCK_CODE:
        p.close_implicit();
        p.open(MdBlock::Kind::Code);
        p.in_code_block = true;
        break;
      case MD_BLOCK_P:
        p.close_implicit();
        if (!p.in_table) p.target = &p.open(MdBlock::Kind::Paragraph).spans;
        break;
      case MD_BLOCK_TABLE:
        p.close_implicit();
        p.open(MdBlock::Kind::Table);
        p.in_table = true;
        break;
      case MD_BLOCK_TR:
        if (p.in_table) p.doc.blocks.back().rows.emplace_back();
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        // The table is still the last block here, since cells hold only inline text. `target` is
        // set again for each cell because `emplace_back` may move the earlier ones.
        if (p.in_table && !p.doc.blocks.back().rows.empty()) {
          auto& row = p.doc.blocks.back().rows.back();
          row.emplace_back();
          p.target = &row.back();
        }
        break;
      default: break;
    }
    return 0;
  }

  static int leave_block(MD_BLOCKTYPE type, void*, void* self) {
    auto& p = *static_cast<Parser*>(self);
    switch (type) {
      case MD_BLOCK_QUOTE: p.close_implicit(); if (p.quote_depth) --p.quote_depth; break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: p.close_implicit(); if (!p.lists.empty()) p.lists.pop_back(); break;
      // An item without any block leaves its marker unused; clearing it keeps the bullet from
      // landing on a block after the item.
      case MD_BLOCK_LI: p.close_implicit(); p.marker.clear(); break;
      case MD_BLOCK_H:
      case MD_BLOCK_P: p.target = nullptr; p.implicit = false; break;
      case MD_BLOCK_CODE: {
        p.in_code_block = false;
        // md4c ends code lines with a newline; the trailing ones are cut so that `layout_doc` adds
        // no empty rows at the bottom.
        std::string& c = p.doc.blocks.back().code;
        while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
        break;
      }
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: p.target = nullptr; break;
      case MD_BLOCK_TABLE: p.in_table = false; p.target = nullptr; break;
      default: break;
    }
    return 0;
  }

  static int enter_span(MD_SPANTYPE type, void* detail, void* self) {
    auto& p = *static_cast<Parser*>(self);
    // Pushed for every span type, links and images included, since `leave_span` pops once for
    // each.
    p.style_stack.push_back(p.style);
    switch (type) {
      case MD_SPAN_STRONG: p.style |= kStrong; break;
      case MD_SPAN_EM: p.style |= kEmphasis; break;
      case MD_SPAN_CODE: p.style |= kCode; break;
      case MD_SPAN_DEL: p.style |= kStrike; break;
      case MD_SPAN_A: {
        const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
        // Each link gets an entry of its own, even when the same target occurs twice. The bytes
        // are copied because md4c owns the attribute's text.
        p.doc.links.emplace_back(href.text, href.size);
        p.link_stack.push_back(int(p.doc.links.size()) - 1);
        break;
      }
      case MD_SPAN_IMG: ++p.image_depth; break;
      default: break;
    }
    return 0;
  }

  static int leave_span(MD_SPANTYPE type, void*, void* self) {
    auto& p = *static_cast<Parser*>(self);
    if (!p.style_stack.empty()) {
      p.style = p.style_stack.back();
      p.style_stack.pop_back();
    }
    if (type == MD_SPAN_A && !p.link_stack.empty()) p.link_stack.pop_back();
    if (type == MD_SPAN_IMG && p.image_depth) --p.image_depth;
    return 0;
  }

  static int text(MD_TEXTTYPE type, const MD_CHAR* t, MD_SIZE size, void* self) {
    auto& p = *static_cast<Parser*>(self);
    const std::string_view s(t, size);
    switch (type) {
      case MD_TEXT_BR: p.add_text("\n", true); break;
      // A line end in the source becomes a space, so a paragraph wraps by the view's width and not
      // by its source lines.
      case MD_TEXT_SOFTBR: p.add_text(" "); break;
      case MD_TEXT_NULLCHAR: p.add_text("\xEF\xBF\xBD"); break;
      case MD_TEXT_HTML: break;
      case MD_TEXT_ENTITY: {
        static const std::pair<std::string_view, std::string_view> kEntities[] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "},
            {"&#39;", "'"}, {"&times;", "\xC3\x97"}, {"&mdash;", "\xE2\x80\x94"},
            {"&ndash;", "\xE2\x80\x93"}, {"&hellip;", "\xE2\x80\xA6"}};
        // Entities outside the table are kept as written: "&copy;" is shown as these six
        // characters.
        std::string_view out = s;
        for (const auto& [name, value] : kEntities)
          if (name == s) out = value;
        p.add_text(out);
        break;
      }
      default: p.add_text(s); break;
    }
    return 0;
  }
};

// ---- Inline layout ------------------------------------------------------------------------------------

float line_height(FontId f) { return deckwork::measure_text("Ag", f).y; }
float text_width(std::string_view s, FontId f) { return s.empty() ? 0.0f : deckwork::measure_text(s, f).x; }

struct InlineStyle {
  FontId font;
  Color32 colour;
  bool code = false;
  bool strike = false;
  int link = -1;
};

// Resolves a span's style bits against the base font. Code wins over bold for the font, and its
// size follows the base: mono 12 beside body 14 becomes 18 under a base of 21. Emphasis changes
// the colour alone, as does strong text when the style has no bold font. A link's colour replaces
// any other.
InlineStyle style_of(const MdInline& in, const MdStyle& st, FontId base, Color32 base_colour) {
  InlineStyle s{base, base_colour, false, false, in.link};
  if (in.style & kCode) {
    s.font = FontId{st.mono.family, st.mono.size * base.size / std::max(st.body.size, 1.0f)};
    s.code = true;
  } else if ((in.style & kStrong) && st.bold) {
    s.font = FontId{*st.bold, base.size};
  }
  if (in.style & (kStrong | kEmphasis)) s.colour = st.strong;
  if (in.link >= 0) s.colour = st.link;
  s.strike = (in.style & kStrike) != 0;
  return s;
}

// A word or a run of spaces of one style.
struct Token {
  std::string text;
  InlineStyle style;
  float width = 0;
  bool space = false;
  bool hard_break = false;
};

// Splits spans into runs of spaces and of other characters, each measured in its own font; a hard
// break becomes an empty token. Tokens never cross a span, so "(" followed by the link "here"
// gives two tokens, which `layout_inline` then treats as one word.
std::vector<Token> tokenize(const MdSpans& spans, const MdStyle& st, FontId base, Color32 colour) {
  std::vector<Token> out;
  for (const MdInline& in : spans) {
    const InlineStyle s = style_of(in, st, base, colour);
    if (in.hard_break) {
      out.push_back(Token{{}, s, 0, false, true});
      continue;
    }
    std::size_t i = 0;
    const std::string& t = in.text;
    while (i < t.size()) {
      const bool sp = t[i] == ' ' || t[i] == '\t';
      std::size_t j = i;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\t') == sp) ++j;
      Token tok{t.substr(i, j - i), s, 0, sp, false};
      // A tab takes the width of one space.
      if (sp) tok.text = std::string(j - i, ' ');
      tok.width = text_width(tok.text, s.font);
      out.push_back(std::move(tok));
      i = j;
    }
  }
  return out;
}

// Lays out spans as wrapped rows from (x0, y0) within `width`; adds one text piece. Returns the
// height taken.
float layout_inline(const MdSpans& spans, float x0, float y0, float width, const MdStyle& st,
                    FontId base, Color32 colour, MdLayout& out, std::size_t link_base) {
  // Three passes follow: measure whole words, assign tokens to rows, then turn the rows into runs,
  // boxes and text. Empty spans still give one empty row, so the block keeps a line's height.
  const std::vector<Token> tokens = tokenize(spans, st, base, colour);
  TextPiece piece;
  piece.pos = ImVec2(x0, y0);
  struct Placed {
    const Token* tok;
    float x;
  };
  // Tokens with no space between them (a link and the bracket or punctuation around it, a bold
  // word and its colon) wrap as one word: the width of the word each token starts, -1 inside one.
  std::vector<float> word_width(tokens.size(), -1.0f);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].space || tokens[i].hard_break) continue;
    if (i > 0 && !tokens[i - 1].space && !tokens[i - 1].hard_break) continue;
    float w = 0;
    for (std::size_t j = i; j < tokens.size() && !tokens[j].space && !tokens[j].hard_break; ++j)
      w += tokens[j].width;
    word_width[i] = w;
  }
  std::vector<std::vector<Placed>> rows(1);
  std::vector<bool> breaks(1, false);
  float x = 0;
  float word = 0;  // the width of the word being placed
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& tok = tokens[k];
    if (tok.hard_break) {
      breaks.back() = true;
      rows.emplace_back();
      breaks.push_back(false);
      x = 0;
      continue;
    }
    if (word_width[k] >= 0) word = word_width[k];
    // A word wraps whole; only one wider than the row breaks between its tokens.
    const bool wraps = word_width[k] >= 0 ? x + word > width : word > width && x + tok.width > width;
    // Spaces never wrap, so the one before a wrapped word stays at the end of its row, past the
    // width if need be. `x > 0` spares a too wide first word an empty row above it.
    if (!tok.space && x > 0 && wraps) {
      rows.emplace_back();
      breaks.push_back(false);
      x = 0;
    }
    if (tok.space && x == 0 && rows.back().empty() && rows.size() > 1 && !breaks[rows.size() - 2]) {
      // a wrap's space belongs to the row before
      rows[rows.size() - 2].push_back(Placed{&tok, -1});
      continue;
    }
    rows.back().push_back(Placed{&tok, x});
    x += tok.width;
  }
  const float base_h = line_height(base);
  float y = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    float h = base_h;
    for (const Placed& p : rows[r]) h = std::max(h, line_height(p.tok->style.font));
    PieceRow row;
    row.top = y;
    row.height = h;
    row.left = 0;
    row.line_break = breaks[r];
    float right = 0;
    std::string row_text;
    for (std::size_t k = 0; k < rows[r].size();) {
      const Placed& p = rows[r][k];
      row_text += p.tok->text;
      if (p.x < 0) {
        ++k;
        continue;
      }
      // Merge tokens of one style into one run.
      GlyphRun run;
      run.font = p.tok->style.font;
      run.colour = p.tok->style.colour;
      run.link = p.tok->style.link < 0 ? -1 : int(link_base) + p.tok->style.link;
      const float run_x = p.x;
      run.text = p.tok->text;
      float run_w = p.tok->width;
      std::size_t m = k + 1;
      while (m < rows[r].size() && rows[r][m].x >= 0 && rows[r][m].tok->style.font == run.font &&
             rows[r][m].tok->style.colour == run.colour && rows[r][m].tok->style.link == p.tok->style.link &&
             rows[r][m].tok->style.code == p.tok->style.code) {
        run.text += rows[r][m].tok->text;
        row_text += rows[r][m].tok->text;
        run_w = rows[r][m].x + rows[r][m].tok->width - run_x;
        ++m;
      }
      // Trailing spaces of a run are not painted.
      std::string shown = run.text;
      float shown_w = run_w;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      // Only the painted width shrinks. The next run has an `x` of its own and does not move, and
      // `row_text` keeps the spaces, so the row's `chars` still counts them.
      if (shown.size() != run.text.size()) shown_w = text_width(shown, run.font);
      const float fh = line_height(run.font);
      // Smaller fonts are set against the bottom of the row: a run 12 high in a row 16 high starts
      // 4 lower.
      run.pos = ImVec2(x0 + run_x, y0 + y + (h - fh));
      if (p.tok->style.code && !shown.empty())
        out.decorations.push_back({Decoration::Kind::Fill,
                                   ImRect(ImVec2(run.pos.x - 2, run.pos.y), ImVec2(run.pos.x + shown_w + 2, run.pos.y + fh)),
                                   st.code_fill, 2.0f, 1.0f});
      if (p.tok->style.strike && !shown.empty()) {
        const float my = run.pos.y + fh * 0.55f;
        out.decorations.push_back({Decoration::Kind::Line, ImRect(ImVec2(run.pos.x, my), ImVec2(run.pos.x + shown_w, my)),
                                   run.colour, 0, 1.0f});
      }
      if (run.link >= 0 && !shown.empty())
        out.link_boxes.push_back({ImRect(run.pos, ImVec2(run.pos.x + shown_w, run.pos.y + fh)), run.link, run.colour});
      right = std::max(right, run_x + shown_w);
      run.text = std::move(shown);
      if (!run.text.empty()) out.runs.push_back(std::move(run));
      k = m;
    }
    row.right = right;
    // Counts without the newline that a line break adds to the piece's text just below.
    row.chars = char_count(row_text);
    piece.text += row_text;
    if (row.line_break) piece.text += '\n';
    piece.rows.push_back(row);
    y += h;
  }
  out.pieces.push_back(std::move(piece));
  return y;
}

// Gives the width a cell asks for before `fit_column_widths` shares out the space. Code spans get
// 4 more, matching the 2 units by which their fill reaches out on either side.
float natural_width(const MdSpans& spans, const MdStyle& st) {
  float w = 0;
  for (const MdInline& in : spans) {
    const FontId f = (in.style & kCode) ? st.mono : st.body;
    w += text_width(in.text, f) + ((in.style & kCode) ? 4.0f : 0.0f);
  }
  return w + 4.0f;
}

}  // namespace

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is two
// bytes and counts as 1.
uint32_t char_count(std::string_view s) {
  uint32_t n = 0;
  for (char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
  return n;
}

// Copies `o` in, moved by `d`. Link indices shift by the number of links held before the insert,
// so `base` has to be read first: with 2 links here, index 1 of `o` becomes 3. The rows inside a
// piece stay as they are, because they are relative to the piece's `pos`.
void MdLayout::append(const MdLayout& o, ImVec2 d) {
  const auto move = [&](ImVec2 p) { return ImVec2(p.x + d.x, p.y + d.y); };
  const int base = int(links.size());
  links.insert(links.end(), o.links.begin(), o.links.end());
  for (Decoration x : o.decorations) {
    x.rect = ImRect(move(x.rect.Min), move(x.rect.Max));
    decorations.push_back(x);
  }
  for (GlyphRun r : o.runs) {
    r.pos = move(r.pos);
    if (r.link >= 0) r.link += base;
    runs.push_back(std::move(r));
  }
  for (TextPiece p : o.pieces) {
    p.pos = move(p.pos);
    pieces.push_back(std::move(p));
  }
  for (LinkBox b : o.link_boxes) {
    b.rect = ImRect(move(b.rect.Min), move(b.rect.Max));
    b.link += base;
    link_boxes.push_back(b);
  }
  width = std::max(width, o.width + d.x);
  height = std::max(height, o.height + d.y);
}

MdDoc parse_markdown(std::string_view text) {
  Parser p;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;
  parser.enter_block = &Parser::enter_block;
  parser.leave_block = &Parser::leave_block;
  parser.enter_span = &Parser::enter_span;
  parser.leave_span = &Parser::leave_span;
  parser.text = &Parser::text;
  md_parse(text.data(), MD_SIZE(text.size()), &parser, &p);
  // `p.doc` is a member and not a local of its own, so without the move it would be copied.
  return std::move(p.doc);
}

// Parses a text once and then finds it by content. Beyond 4096 entries the whole cache is dropped
// before the next new text goes in, so a returned reference must not be kept across another call.
const MdDoc& ViewerCache::doc(std::string_view text) {
  auto it = docs_.find(text);
  if (it == docs_.end()) {
    if (docs_.size() > 4096) docs_.clear();
    it = docs_.emplace(std::string(text), std::make_unique<MdDoc>(parse_markdown(text))).first;
  }
  return *it->second;
}

// Narrow columns keep their natural width and the others share the rest equally. With 50, 300 and
// 400 in 500, 50 is below a third and leaves 450 for two columns; 300 is above 225, so the share
// is 225 and the result 50, 225, 225. No shortened column goes below 120, so the sum can exceed
// `available`.
std::vector<float> fit_column_widths(const std::vector<float>& natural, float available) {
  std::vector<float> out = natural;
  if (natural.empty()) return out;
  float sum = 0;
  for (float w : natural) sum += w;
  if (sum <= available) {
    // Spare width goes to the widest column, the last one on a tie, so the table fills its space.
    std::size_t widest = 0;
    for (std::size_t i = 0; i < natural.size(); ++i)
      if (natural[i] >= natural[widest]) widest = i;
    out[widest] += available - sum;
    return out;
  }
  // Taken from the narrowest up, each column that fits an equal part passes what it leaves over to
  // the wider ones.
  std::vector<float> sorted = natural;
  std::sort(sorted.begin(), sorted.end());
  float rest = available;
  float share = 0;
  std::size_t left = sorted.size();
  for (float w : sorted) {
    if (w <= rest / float(left)) {
      rest -= w;
      --left;
      continue;
    }
    share = rest / float(left);
    break;
  }
  for (float& w : out)
    if (w > share) w = std::max(share, 120.0f);
  return out;
}

// Lays out a grid whose contents come from `cell`, called with row, column and width and returning
// a layout at its own origin. A whole row is collected before any of it is placed, as its tallest
// cell sets the height: cells of 14 and 28 with 2 of padding above and below give a row of 32.
MdLayout layout_table(std::size_t rows, const std::vector<float>& widths,
                      const std::function<MdLayout(std::size_t, std::size_t, float)>& cell,
                      const MdStyle& st) {
  MdLayout out;
  const float inset = kTableFrame + kTableMargin;
  const float pad_y = 2.0f;
  float y = inset;
  float grid_w = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) grid_w += widths[c] + (c ? st.column_gap : 0.0f);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<MdLayout> cells;
    float h = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      cells.push_back(cell(r, c, widths[c]));
      h = std::max(h, cells.back().height);
    }
    h += 2 * pad_y;
    // The stripe goes in before the row's cells, so that a cell's own fills are painted over it.
    if (r % 2 == 1)
      out.decorations.push_back({Decoration::Kind::Fill, ImRect(ImVec2(inset, y), ImVec2(inset + grid_w, y + h)),
                                 st.stripe, 0, 1});
    float x = inset;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      out.append(cells[c], ImVec2(x, y + pad_y));
      x += widths[c] + st.column_gap;
    }
    y += h;
  }
  out.width = grid_w + 2 * inset;
  out.height = y + inset;
  // The frame's size is known only now, yet it goes to the front so that it is painted before the
  // stripes and cells.
  out.decorations.insert(out.decorations.begin(),
                         {Decoration::Kind::Stroke, ImRect(ImVec2(0, 0), ImVec2(out.width, out.height)),
                          st.frame, 3.0f, kTableFrame});
  return out;
}

// Walks the blocks with `y` as the running bottom edge, to which each case adds its height. The
// links are copied first, so inline text can use the document's indices unchanged, with a
// `link_base` of 0. The result can be wider than `width` when a table's columns do not fit.
MdLayout layout_doc(const MdDoc& doc, float width, const MdStyle& st) {
  MdLayout out;
  out.links = doc.links;
  out.width = width;
  float y = 0;
  bool first = true;
  for (const MdBlock& b : doc.blocks) {
    // A block in a second level list inside one quote starts at 2 * 20 + 14 = 54. The floor of 40
    // on `w` lets deep nesting run past the right edge rather than leave no width.
    const float indent = float(b.list_depth) * 20.0f + float(b.quote_depth) * 14.0f;
    const float x = indent;
    const float w = std::max(width - indent, 40.0f);
    // The gap is 2 for a further block in a tight item, 3 for the block that carries a tight
    // item's marker, and the style's spacing otherwise.
    if (!first) y += b.tight && b.marker.empty() ? 2.0f : (b.tight ? 3.0f : st.spacing);
    first = false;
    switch (b.kind) {
      case MdBlock::Kind::Paragraph: {
        if (!b.marker.empty()) {
          const float mw = text_width(b.marker, st.body);
          // The marker hangs in the indent and ends 6 left of the text, so numbers of different
          // length line up on their right. It is a run only and does not enter the text pieces.
          out.runs.push_back({ImVec2(x - 6.0f - mw, y), b.marker, st.body, st.dim, -1});
        }
        y += layout_inline(b.spans, x, y, w, st, st.body, st.text, out, 0);
        break;
      }
      case MdBlock::Kind::Heading: {
        // Sub-headings keep a space above them even at the top of a section's block.
        if (b.level >= 2 && out.runs.empty()) y += st.spacing;
        const float sizes[] = {1.0f, 0.8f, 0.68f, 0.62f, 0.62f, 0.62f};
        // md4c levels run from 1 to 6: level 3 with a heading size of 20 gives 13.6.
        const float size = st.heading.size * sizes[std::min(b.level, 6u) - 1];
        FontId f{st.bold && b.level >= 3 ? *st.bold : st.heading.family, size};
        y += layout_inline(b.spans, x, y, w, st, f, st.strong, out, 0);
        if (b.level <= 2) {
          y += 3.0f;
          out.decorations.push_back({Decoration::Kind::Line, ImRect(ImVec2(x, y), ImVec2(x + w, y)), st.rule, 0, 1});
          y += 1.0f;
        }
        break;
      }
      case MdBlock::Kind::Code: {
        const float lh = line_height(st.mono);
        TextPiece piece;
        piece.pos = ImVec2(x + 6, y + 4);
        float cy = 0;
        std::size_t pos = 0;
        // `<=` gives even an empty block one row. "a\n\nb" gives three rows, the middle one
        // without a run. Long lines are not wrapped.
        while (pos <= b.code.size()) {
          const std::size_t nl = b.code.find('\n', pos);
          std::string line = b.code.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          const float lw = text_width(line, st.mono);
          if (!line.empty()) out.runs.push_back({ImVec2(x + 6, y + 4 + cy), line, st.mono, st.text, -1});
          piece.rows.push_back({cy, lh, 0, lw, char_count(line), nl != std::string::npos});
          piece.text += line;
          if (nl != std::string::npos) piece.text += '\n';
          cy += lh;
          if (nl == std::string::npos) break;
          pos = nl + 1;
        }
        // Added after the text because its height depends on the rows; `show_layout` still paints
        // it behind, as it draws the decorations before the runs.
        out.decorations.push_back({Decoration::Kind::Fill, ImRect(ImVec2(x, y), ImVec2(x + w, y + cy + 8)),
                                   st.code_fill, 3.0f, 1});
        out.pieces.push_back(std::move(piece));
        y += cy + 8;
        break;
      }
      case MdBlock::Kind::Rule:
        y += 4;
        out.decorations.push_back({Decoration::Kind::Line, ImRect(ImVec2(x, y), ImVec2(x + w, y)), st.rule, 0, 1});
        y += 5;
        break;
      case MdBlock::Kind::Table: {
        std::size_t cols = 1;
        for (const auto& row : b.rows) cols = std::max(cols, row.size());
        std::vector<float> natural(cols, 4.0f);
        for (const auto& row : b.rows)
          for (std::size_t c = 0; c < row.size(); ++c) natural[c] = std::max(natural[c], natural_width(row[c], st));
        // What the columns can share once the frame and margin on both sides and the gaps are
        // taken off; three columns have two gaps.
        const float avail = w - 2 * (kTableFrame + kTableMargin) - float(cols - 1) * st.column_gap;
        const auto widths = fit_column_widths(natural, avail);
        const MdLayout t = layout_table(b.rows.size(), widths, [&](std::size_t r, std::size_t c, float cw) {
          MdLayout cell;
          // A cell carries a copy of all the document's links, so indices hold inside it until
          // `append` shifts them. With 2 links in the document, link 1 in the second cell of the
          // first table becomes 3 in the table and 5 in the final layout, where the same target
          // stands.
          cell.links = doc.links;
          if (c < b.rows[r].size()) {
            const FontId f = r == 0 && st.bold ? FontId{*st.bold, st.body.size} : st.body;
            cell.height = layout_inline(b.rows[r][c], 0, 0, cw, st, f, r == 0 ? st.strong : st.text, cell, 0);
          }
          return cell;
        }, st);
        out.append(t, ImVec2(x, y));
        y += t.height;
        break;
      }
    }
  }
  out.height = y;
  return out;
}

MdLayout layout_markdown(std::string_view text, float width, const MdStyle& style, ViewerCache& cache) {
  return layout_doc(cache.doc(text), width, style);
}

// Paints a layout with its origin at `o` and handles its links. Decorations come before runs so
// that fills lie behind the text, and what falls outside the painter's clip is skipped.
ShowResult show_layout(const MdLayout& l, ImVec2 o, ImGuiID id, const ImRect& area, ViewerCache& cache) {
  ShowResult res;
  const deckwork::Painter p = deckwork::Painter::window(area.Min, area.Max);
  const ImVec2 cmin = p.clip_min(), cmax = p.clip_max();
  const auto visible = [&](const ImRect& r) {
    return r.Max.y + o.y >= cmin.y && r.Min.y + o.y <= cmax.y && r.Max.x + o.x >= cmin.x && r.Min.x + o.x <= cmax.x;
  };
  for (const Decoration& d : l.decorations) {
    if (!visible(d.rect)) continue;
    const ImVec2 a(d.rect.Min.x + o.x, d.rect.Min.y + o.y), b(d.rect.Max.x + o.x, d.rect.Max.y + o.y);
    switch (d.kind) {
      case Decoration::Kind::Fill: p.rect_filled(a, b, deckwork::Rounding::all(d.rounding), d.colour); break;
      case Decoration::Kind::Stroke: p.rect_stroke(a, b, deckwork::Rounding::all(d.rounding), d.width, d.colour); break;
      case Decoration::Kind::Line: p.line(a, b, d.width, d.colour); break;
    }
  }
  for (const GlyphRun& r : l.runs) {
    const ImVec2 at(r.pos.x + o.x, r.pos.y + o.y);
    // A run stores no height, so 1.5 times its font size stands in for it here.
    if (at.y > cmax.y || at.y + r.font.size * 1.5f < cmin.y) continue;
    p.text(at, deckwork::Anchor::LeftTop, r.text, r.font, r.colour);
  }
  // Links: a dashed underline 1.5 points above the row's bottom, in the link colour times 0.8.
  const deckwork::Response resp = deckwork::interact(id, area, deckwork::Sense::Click);
  const ImVec2 m = ImGui::GetIO().MousePos;
  // The whole area is one ImGui item, so links have no IDs and are told apart by their boxes. A
  // link wrapped over two rows has two boxes with the same index.
  for (const LinkBox& b : l.link_boxes) {
    const ImRect r(ImVec2(b.rect.Min.x + o.x, b.rect.Min.y + o.y), ImVec2(b.rect.Max.x + o.x, b.rect.Max.y + o.y));
    if (!visible(b.rect)) continue;
    p.dashed_line(ImVec2(r.Min.x, r.Max.y - 1.5f), ImVec2(r.Max.x, r.Max.y - 1.5f), 1.0f, b.colour.times(0.8f), 3.0f, 2.0f);
    const bool over = resp.hovered && area.Contains(m) && r.Contains(m);
    if (over) {
      res.hovered_link = true;
      deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    }
    const bool hit = resp.clicked && r.Contains(resp.pointer) && area.Contains(resp.pointer);
    if (hit && !res.link && b.link >= 0 && std::size_t(b.link) < l.links.size()) {
      const std::string& target = l.links[std::size_t(b.link)];
      // Hook targets go back to the caller in `res.link`; other targets go to `on_hyperlink`, if
      // one is set.
      if (cache.is_hook(target)) res.link = target;
      else if (cache.on_hyperlink) cache.on_hyperlink(target);
    }
  }
  return res;
}

// Shows a text at the ImGui cursor and returns the clicked hook target, if any. A `width` of 0 or
// less takes the available width. `id` has to be unique in the present ID scope, or two views
// share their click state. `laid_out` receives the layout relative to the text's origin, not in
// screen coordinates.
std::optional<std::string> markdown_view(std::string_view text, std::string_view id, ViewerCache& cache,
                                         const MdStyle& style, float width, MdLayout* laid_out) {
  if (width <= 0) width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  MdLayout l = layout_markdown(text, width, style, cache);
  // Read before `ItemSize`, which moves the cursor on.
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImRect area(o, ImVec2(o.x + width, o.y + std::max(l.height, 1.0f)));
  ImGui::ItemSize(area.GetSize());
  // Both ends are passed because a `string_view` need not end in a null byte.
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  const ShowResult r = show_layout(l, o, gid, area, cache);
  if (laid_out) {
    *laid_out = std::move(l);
  }
  return r.link;
}

}  // namespace help
