// Search over the manual: every heading section of every page that holds all the query's words
// (A to Z compared without case), with a snippet cut around the first word; drawn as a list
// grouped under page titles. The texts searched are plain (no marks, no link targets).
#pragma once

#include "markdown.h"

#include "deckwork/fonts.h"
#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace help {

struct SearchHit {
  std::string title;    // the section's plain heading (the page heading for a preamble)
  std::string snippet;  // one plain line of the section, maybe cut; maybe empty
  unsigned page = 0;
  unsigned section = 0;
  bool operator==(const SearchHit&) const = default;
};

struct SearchState {
  std::string query;
  std::vector<SearchHit> hits;
  std::string last_query;
  bool active = false;  // the content column shows the search instead of the page
  unsigned computed = 0;  // how many times the hits were computed (a repeated query costs nothing)
};

// The query split at white space, A to Z lower-cased.
std::vector<std::string> search_terms(std::string_view query);
// The hits of a query over the manual, in page and section order.
std::vector<SearchHit> find_hits(std::string_view query);
// The snippet of a plain line for the first term (the whole line up to 180 bytes, else a window
// around the term with "..." where cut).
std::string snippet_of(std::string_view line, std::string_view first_term);
// Recomputes the hits when the query changed since the last computation.
void update_hits(SearchState& s);
// The line above the hits ("One place has "x".").
std::string results_message(const std::vector<SearchHit>& hits, std::string_view query);

// A run of a highlighted text: marked runs stand on the selection colour.
struct MarkedRun {
  std::string text;
  bool marked = false;
};
std::vector<MarkedRun> highlight_terms(std::string_view text, const std::vector<std::string>& terms);

struct HitClick {
  unsigned page = 0, section = 0;
};
// Draws the search results at the layout cursor; gives the hit clicked. `rows` gets each
// hit's row rectangle.
std::optional<HitClick> draw_search_results(const deckwork::Theme& theme, const MdStyle& style,
                                            SearchState& s, float width,
                                            std::vector<ImRect>* rows = nullptr);

}  // namespace help
