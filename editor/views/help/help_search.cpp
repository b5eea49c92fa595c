/*
 * Splits a query into lower-cased words, finds the help sections that hold all of them, and draws
 * those sections as a clickable list. Drawing first brings the hits in SearchState up to date,
 * which searches the pages again only when the query has changed. Each title and snippet is then
 * cut into marked and plain runs, wrapped, and painted line by line. Matching and marking work on
 * byte offsets in a lower-cased copy, so they rely on lower-casing leaving every offset where it
 * was.
 */
#include "help_search.h"

#include "help_pages.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <set>

namespace help {

namespace {

// Compares with fixed characters, so the result depends neither on the locale nor on the sign of
// char.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Moves `i` back to the start of a UTF-8 character.
std::size_t char_start(std::string_view s, std::size_t i) {
  while (i > 0 && i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) --i;
  // An index equal to the size comes back unchanged, so the end of the text can be passed in.
  return i;
}

}  // namespace

// Repeated words are kept, and a query of white space alone gives an empty list, which find_hits
// answers with no hits.
std::vector<std::string> search_terms(std::string_view q) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < q.size()) {
    // U+00A0 and U+3000 count as white space too
    const auto white_at = [&](std::size_t k) -> std::size_t {
      if (is_white(q[k])) return 1;
      if (q.substr(k, 2) == "\xC2\xA0") return 2;
      if (q.substr(k, 3) == "\xE3\x80\x80") return 3;
      return 0;
    };
    if (const std::size_t w = white_at(i)) {
      i += w;
      continue;
    }
    const std::size_t start = i;
    while (i < q.size() && !white_at(i)) ++i;
    out.push_back(ascii_lower(q.substr(start, i - start)));
  }
  return out;
}

std::string snippet_of(std::string_view line, std::string_view first) {
  if (line.size() <= 180) return std::string(line);
  const std::string low = ascii_lower(line);
  std::size_t m = low.find(first);
  // The term may stand only in the heading or in another line; the snippet is then cut from the
  // line's start.
  if (m == std::string::npos) m = 0;
  std::size_t start = 0;
  if (m > 50) {
    start = char_start(line, m - 50);
    // Only the part before the term is searched for a space, so moving the start to a whole word
    // cannot skip the term. With the term at 250 the window opens at 200, and a space at 204 moves
    // the start to 205.
    const std::size_t sp = line.substr(start, m - start).find(' ');
    if (sp != std::string_view::npos) start = start + sp + 1;
  }
  std::size_t end = std::min(start + 180, line.size());
  // The end first steps back to a whole character, which holds even if the window has no space to
  // cut at.
  end = char_start(line, end);
  if (end < line.size()) {
    const std::size_t sp = line.substr(start, end - start).rfind(' ');
    if (sp != std::string_view::npos) end = start + sp;
  }
  std::string out;
  if (start > 0) out += "...";
  out += line.substr(start, end - start);
  if (end < line.size()) out += "...";
  return out;
}

std::vector<SearchHit> find_hits(std::string_view query) {
  std::vector<SearchHit> hits;
  const auto terms = search_terms(query);
  if (terms.empty()) return hits;
  for (unsigned p = 0; p < kPageCount; ++p) {
    const HelpPage& page = pages()[p];
    const auto sections = help_sections(page.markdown);
    for (unsigned i = 0; i < sections.size(); ++i) {
      // Section 0 is the text before the first subheading and takes the page's heading as its
      // title.
      const std::string_view heading = i == 0 ? page_heading(page.markdown, page.title) : sections[i].heading;
      const std::string title = plain_line(heading).value_or("");
      const auto lines = plain_lines(sections[i].body);
      // Title and lines are joined by newlines. A term never contains white space, so it cannot
      // match across two of them.
      std::string hay = title + "\n";
      for (std::size_t k = 0; k < lines.size(); ++k) hay += (k ? "\n" : "") + lines[k];
      hay = ascii_lower(hay);
      // The terms may stand in different lines of the section, or some in its title only.
      if (!std::all_of(terms.begin(), terms.end(), [&](const std::string& t) { return hay.find(t) != std::string::npos; }))
        continue;
      std::string snippet;
      if (!lines.empty()) {
        // The first line holding the first term gives the snippet; if none does, as when the term
        // is only in the title, the section's first line is used.
        const std::string* src = &lines[0];
        for (const std::string& l : lines)
          if (ascii_lower(l).find(terms[0]) != std::string::npos) {
            src = &l;
            break;
          }
        snippet = snippet_of(*src, terms[0]);
      }
      hits.push_back(SearchHit{title, snippet, p, i});
    }
  }
  return hits;
}

void update_hits(SearchState& s) {
  // Both strings start empty, so a fresh state with no query computes nothing and has no hits.
  if (s.query == s.last_query) return;
  s.hits = find_hits(s.query);
  s.last_query = s.query;
  ++s.computed;
}

std::string results_message(const std::vector<SearchHit>& hits, std::string_view query) {
  const std::string q(trim(query));
  // The set counts each page once: hits on pages 2, 2 and 15 are three places on two pages.
  std::set<unsigned> pages_hit;
  for (const SearchHit& h : hits) pages_hit.insert(h.page);
  const std::size_t n = hits.size(), g = pages_hit.size();
  if (n == 0) return "Nothing in the help has \"" + q + "\".";
  if (n == 1) return "One place has \"" + q + "\".";
  if (g == 1) return std::to_string(n) + " places on one page have \"" + q + "\".";
  return std::to_string(n) + " places on " + std::to_string(g) + " pages have \"" + q + "\".";
}

// Marks single bytes first and builds runs afterwards, so overlapping or touching terms merge into
// one marked run. Joined in order, the runs give back the whole text, which paint_marked needs to
// find their offsets.
std::vector<MarkedRun> highlight_terms(std::string_view text, const std::vector<std::string>& terms) {
  const std::string low = ascii_lower(text);
  std::vector<bool> mark(text.size(), false);
  for (const std::string& t : terms) {
    // An empty term would match without moving forward, and the loop below would never end.
    if (t.empty()) continue;
    std::size_t at = 0;
    while ((at = low.find(t, at)) != std::string::npos) {
      for (std::size_t k = at; k < at + t.size(); ++k) mark[k] = true;
      at += t.size();
    }
  }
  std::vector<MarkedRun> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool m = mark[i];
    // Continuation bytes join the run whatever their mark, so no run ends inside a UTF-8
    // character.
    std::size_t j = i + 1;
    while (j < text.size() && ((uint8_t(text[j]) & 0xC0) == 0x80 || mark[j] == m)) ++j;
    runs.push_back(MarkedRun{std::string(text.substr(i, j - i)), m});
    i = j;
  }
  return runs;
}

namespace {

// Where the lines of `text` start when it is wrapped to `width`: a line breaks after a space, and
// a word wider than the whole width breaks between its characters.
std::vector<std::size_t> wrap_starts(std::string_view text, deckwork::FontId font, float width) {
  // Offset 0 is in the list from the beginning, so even an empty text counts as one line and the
  // list's size is the number of lines.
  std::vector<std::size_t> starts{0};
  const auto measure = [&](std::size_t a, std::size_t b) {
    return deckwork::measure_text(text.substr(a, b - a), font).x;
  };
  float x = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    std::size_t k = j;
    while (k < text.size() && text[k] == ' ') ++k;
    const float word = measure(i, j);
    // A line that is still empty is never broken before its word. At width 100, a word of 60 and a
    // space of 5 leave x at 65; a following word of 35 still fits and one of 40 starts a new line.
    if (x > 0 && x + word > width) {
      starts.push_back(i);
      x = 0;
    }
    if (x == 0 && word > width) {
      // Character by character: each line takes as many as fit, at least one.
      std::size_t line = starts.back();
      for (std::size_t c = i; c < j;) {
        std::size_t next = c + 1;
        while (next < j && (uint8_t(text[next]) & 0xC0) == 0x80) ++next;
        // Requiring c > line leaves at least one character on each line, even when the width is
        // smaller than that character.
        if (c > line && measure(line, next) > width) {
          starts.push_back(c);
          line = c;
        }
        c = next;
      }
      // The last part of the split word stays on the open line, and the words after it continue
      // from there.
      x = measure(line, j);
    } else {
      x += word;
    }
    // Spaces are added without a width check, so they may hang over the edge but never start a
    // line of their own after a word.
    x += measure(j, k);
    i = k;
  }
  return starts;
}

// The marked runs wrapped to `width`, painted line by line from `at`; gives the height taken.
float paint_marked(const deckwork::Painter& p, ImVec2 at, std::string_view text,
                   const std::vector<MarkedRun>& runs, deckwork::FontId font, deckwork::Color32 colour,
                   const deckwork::Theme& theme, float width) {
  const float h = deckwork::measure_text("Ag", font).y;
  std::vector<std::size_t> starts = wrap_starts(text, font, width);
  // The text's end is added as a closing bound, so that the last line has an end like the others.
  starts.push_back(text.size());
  for (std::size_t l = 0; l + 1 < starts.size(); ++l) {
    // The spaces a line breaks after are not painted: they would reach past the column.
    const std::size_t a = starts[l];
    std::size_t b = starts[l + 1];
    while (b > a && text[b - 1] == ' ') --b;
    const float y = at.y + float(l) * h;
    float x = at.x;
    std::size_t run_at = 0;  // where the run starts in the text
    for (const MarkedRun& r : runs) {
      // Paints just the part of the run that lies on this line. For a line of bytes 10 to 25 and a
      // run of 20 to 30, that is 20 to 25; the rest follows on the next line.
      const std::size_t s = std::max(run_at, a), e = std::min(run_at + r.text.size(), b);
      const std::size_t offset = run_at;
      run_at += r.text.size();
      if (s >= e) continue;
      const std::string_view piece = std::string_view(r.text).substr(s - offset, e - s);
      const ImVec2 size = deckwork::measure_text(piece, font);
      if (r.marked)
        p.rect_filled(ImVec2(x, y), ImVec2(x + size.x, y + h), deckwork::Rounding::all(2), theme.accent);
      p.text(ImVec2(x, y), deckwork::Anchor::LeftTop, piece, font, r.marked ? theme.text_strong : colour);
      x += size.x;
    }
  }
  // The closing bound is not a line. The result equals wrapped_height for the same text, font and
  // width, which keeps painting inside the row measured for it.
  return float(starts.size() - 1) * h;
}

// The height of a text wrapped to `width`.
float wrapped_height(std::string_view text, deckwork::FontId font, float width) {
  return float(wrap_starts(text, font, width).size()) * deckwork::measure_text("Ag", font).y;
}

}  // namespace

std::optional<HitClick> draw_search_results(const deckwork::Theme& theme, const MdStyle& style,
                                            SearchState& s, float width, std::vector<ImRect>* rows) {
  // Must come before anything reads the hits, so that the message and rows belong to the query as
  // it stands now.
  update_hits(s);
  std::optional<HitClick> clicked;
  const auto terms = search_terms(s.query);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const deckwork::Painter p = deckwork::Painter::window(w->ClipRect.Min, w->ClipRect.Max);
  const auto line = [&](std::string_view text, deckwork::FontId font, deckwork::Color32 c) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    p.text(at, deckwork::Anchor::LeftTop, text, font, c);
    ImGui::ItemSize(ImVec2(width, deckwork::measure_text("Ag", font).y));
  };
  // The texts wrap within the column as far as it shows (a narrow window's column is cut by
  // the area's edge).
  const float text_w = std::max(std::min(width, ImGui::GetContentRegionAvail().x), 1.0f);
  line("Search", style.heading, theme.text_strong);
  line(results_message(s.hits, s.query), style.body, theme.text_dim);
  for (std::size_t k = 0; k < s.hits.size(); ++k) {
    const SearchHit& h = s.hits[k];
    // A page title is drawn whenever the page changes from the hit before, so hits must stay in
    // page order for each title to appear once.
    if (k == 0 || s.hits[k - 1].page != h.page) {
      ImGui::Dummy(ImVec2(1, 6));
      line(pages()[h.page].title, deckwork::prop_font(12), theme.text);
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const deckwork::FontId title_font{style.body.family, style.body.size * 1.05f};
    const float th = wrapped_height(h.title, title_font, text_w);
    // The 2 is the gap between title and snippet, and the snippet is painted at the same th + 2
    // below.
    const float sh = h.snippet.empty() ? 0.0f : 2.0f + wrapped_height(h.snippet, style.body, text_w);
    const ImRect row(at, ImVec2(at.x + width, at.y + th + sh));
    // The index makes each row's ID its own; the name "row" alone would be the same for all hits.
    ImGui::PushID("hit");
    ImGui::PushID(int(k));
    const deckwork::Response r = deckwork::interact(ImGui::GetID("row"), row, deckwork::Sense::Click);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::ItemSize(row.GetSize());
    // The hover colour is painted before the texts so that it lies behind them. It reaches 4
    // beyond the row on every side, while the clickable area stays the row itself.
    if (r.hovered) {
      p.rect_filled(ImVec2(row.Min.x - 4, row.Min.y - 4), ImVec2(row.Max.x + 4, row.Max.y + 4),
                    deckwork::Rounding::all(3), theme.widget_hover);
      deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    }
    paint_marked(p, at, h.title, highlight_terms(h.title, terms), title_font, theme.accent_hi, theme, text_w);
    if (!h.snippet.empty())
      paint_marked(p, ImVec2(at.x, at.y + th + 2), h.snippet, highlight_terms(h.snippet, terms), style.body,
                   theme.text, theme, text_w);
    // Rows are appended without clearing, so a caller that reuses its vector must empty it first.
    if (rows) rows->push_back(row);
    if (r.clicked && !clicked) clicked = HitClick{h.page, h.section};
  }
  return clicked;
}

}  // namespace help
