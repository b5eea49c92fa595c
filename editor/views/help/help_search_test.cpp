// Search over the manual: terms, which sections match, snippets, the results line and marking.
#include "help_pages.h"
#include "help_search.h"

#include <gtest/gtest.h>

#include <set>

namespace help {
namespace {

TEST(HelpSearch, TermsSplitAtWhiteSpaceAndLowerCaseAsciiOnly) {
  EXPECT_EQ(search_terms("  Filter \t cutoff  "), (std::vector<std::string>{"filter", "cutoff"}));
  EXPECT_EQ(search_terms("\xC3\x9C" "ber"), (std::vector<std::string>{"\xC3\x9C" "ber"}));
  EXPECT_TRUE(search_terms("   ").empty());
  EXPECT_TRUE(find_hits("  ").empty());
}

TEST(HelpSearch, ASectionMatchesOnlyWhenItHoldsEveryTerm) {
  const auto both = find_hits("  Filter   cutoff ");
  ASSERT_FALSE(both.empty());
  for (const SearchHit& h : both) {
    const auto s = help_sections(pages()[h.page].markdown)[h.section];
    std::string hay = ascii_lower(std::string(s.heading) + "\n" + std::string(s.body));
    EXPECT_NE(hay.find("filter"), std::string::npos) << h.title;
    EXPECT_NE(hay.find("cutoff"), std::string::npos) << h.title;
  }
  // Either word alone finds more places than both together.
  EXPECT_GT(find_hits("filter").size(), both.size());
  std::set<unsigned> pages_hit;
  for (const SearchHit& x : both) pages_hit.insert(x.page);
  ASSERT_GT(pages_hit.size(), 1u);
  EXPECT_EQ(results_message(both, "  Filter   cutoff "),
            std::to_string(both.size()) + " places on " + std::to_string(pages_hit.size()) +
                " pages have \"Filter   cutoff\".")
      << "the query trimmed, its inner spaces kept";
}

TEST(HelpSearch, AWordOfOnePageListsThatPage) {
  // "rasterlines" stands on the Toolbar page alone.
  const auto hits = find_hits("RASTERLINES");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].page, kToolbarPage);
  EXPECT_EQ(hits[0].title, "Raster box");
  EXPECT_NE(hits[0].snippet.find("rasterlines"), std::string::npos);
  EXPECT_EQ(results_message(hits, "RASTERLINES"), "One place has \"RASTERLINES\".");
}

TEST(HelpSearch, HeadingsCountAndLinkTargetsNever) {
  // A term only in a heading: its snippet is the section's first plain line.
  const auto h = find_hits("Glossary");
  bool preamble = false;
  for (const SearchHit& x : h)
    if (x.page == kGlossaryPage && x.section == 0) {
      preamble = true;
      EXPECT_EQ(x.title, "Glossary");
      EXPECT_EQ(x.snippet, plain_lines(help_sections(pages()[kGlossaryPage].markdown)[0].body)[0]);
    }
  EXPECT_TRUE(preamble);
  // The errors page links to settings.md#layered-pitch; the link's target is not searched.
  for (const SearchHit& x : find_hits("settings.md")) ADD_FAILURE() << "link target matched in " << x.title;
  EXPECT_TRUE(find_hits("\xC3\xBC" "ber").empty());
  EXPECT_EQ(results_message({}, " zzz "), "Nothing in the help has \"zzz\".");
}

TEST(HelpSearch, MessagesForOnePlaceAndOnePage) {
  std::vector<SearchHit> two = {{"a", "", 2, 1}, {"b", "", 2, 3}};
  EXPECT_EQ(results_message(two, "x"), "2 places on one page have \"x\".");
  two.push_back({"c", "", 15, 4});
  EXPECT_EQ(results_message(two, "x"), "3 places on 2 pages have \"x\".");
}

TEST(HelpSearch, LongLinesAreCutAroundTheFirstTerm) {
  std::string words;
  while (words.size() < 400) words += "word" + std::to_string(words.size() % 97) + " ";
  words.resize(400);
  // The term at byte 10: from the start to the last space before byte 180, then "...".
  std::string line = words;
  line.replace(10, 6, "target");
  const std::string early = snippet_of(line, "target");
  const std::size_t last_space = line.substr(0, 180).rfind(' ');
  EXPECT_EQ(early, line.substr(0, last_space) + "...");
  // Far in: starts after the first space past m - 50, with "..." at both ends.
  line = words;
  line.replace(250, 6, "target");
  const std::string late = snippet_of(line, "target");
  EXPECT_TRUE(late.starts_with("..."));
  EXPECT_TRUE(late.ends_with("...") || late.size() < 190);
  EXPECT_NE(late.find("target"), std::string::npos);
  const std::size_t start = line.find(' ', 200) + 1;
  EXPECT_EQ(late.substr(3, 10), line.substr(start, 10));
  EXPECT_EQ(snippet_of("short line", "x"), "short line");
}

TEST(HelpSearch, HitsAreComputedOncePerQuery) {
  SearchState s;
  s.query = "hard restart";
  update_hits(s);
  update_hits(s);
  EXPECT_EQ(s.computed, 1u);
  EXPECT_FALSE(s.hits.empty());
  s.query.clear();  // Escape empties the query and keeps the hits
  s.query = "hard restart";
  update_hits(s);
  EXPECT_EQ(s.computed, 1u);
}

TEST(HelpSearch, MarkingCoversEveryOccurrenceOfEveryTerm) {
  const auto runs = highlight_terms("Cutoff and the CUTOFF filter", {"cutoff", "filt"});
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& r : runs) got.emplace_back(r.text, r.marked);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"Cutoff", true}, {" and the ", false}, {"CUTOFF", true}, {" ", false}, {"filt", true}, {"er", false}}));
}

}  // namespace
}  // namespace help
