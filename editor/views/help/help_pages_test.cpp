// The manual as text: its page table, sections, anchors, the link index and plain lines, and the
// manual's own pages: every link resolves and the error page has one entry per status code.
#include "help_pages.h"
#include "markdown.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace help {
namespace {

TEST(HelpPages, TableHoldsTheTwentyOnePagesInTheirOrder) {
  const std::pair<const char*, const char*> want[] = {
      {"Overview", "overview.md"}, {"DAW view", "daw.md"}, {"Clip editor", "clips.md"},
      {"Instrument", "instrument.md"}, {"Signal path", "signal.md"}, {"Tracker view", "retro.md"},
      {"Follow modes", "follow.md"}, {"Toolbar", "toolbar.md"}, {"Commands", "commands.md"},
      {"Keyboard", "keyboard.md"}, {"Song settings", "settings.md"}, {"Capacity", "caps.md"},
      {"Export", "export.md"}, {"Import", "import.md"}, {"MIDI", "midi.md"},
      {"Error messages", "errors.md"}, {"Keys", "input.md"}, {"8-bit basics", "eightbit.md"},
      {"Preferences", "preferences.md"}, {"Glossary", "glossary.md"}, {"Option costs", "costs.md"}};
  // Asserted, not expected, because the loop below reads want[i] for each page.
  ASSERT_EQ(pages().size(), std::size(want));
  for (std::size_t i = 0; i < pages().size(); ++i) {
    EXPECT_EQ(pages()[i].title, want[i].first) << i;
    EXPECT_EQ(pages()[i].file_name, want[i].second) << i;
    EXPECT_TRUE(pages()[i].markdown.starts_with("# ")) << want[i].second << " begins with its title line";
    // A floor on the size catches a page built in empty or cut short, which the title check alone
    // would let through.
    EXPECT_GT(pages()[i].markdown.size(), 200u) << want[i].second;
  }
  // The list title of this page is "Overview", so this shows that the heading is read from the
  // text. The "x" below would come back if no title line were found.
  EXPECT_EQ(page_heading(pages()[0].markdown, pages()[0].title), "Morvane");
  EXPECT_EQ(page_heading(pages()[kCapsPage].markdown, "x"), "Capacity");
  // The glossary has no sub-headings: its preamble alone, and only its own key in the index.
  EXPECT_EQ(help_sections(pages()[kGlossaryPage].markdown).size(), 1u);
  std::size_t glossary_keys = 0;
  // The comparison adds 1 for each key of the glossary page, its sections' keys included.
  for (const HelpLink& l : build_page_index()) glossary_keys += l.page == kGlossaryPage;
  EXPECT_EQ(glossary_keys, 1u);
}

TEST(HelpPages, SectionsSplitAtSecondAndThirdLevelHeadings) {
  // Carriage returns, a heading with a trailing space and a last heading without a line end are
  // all in one text, so the trimming is tested along with the splitting.
  const std::string md = "# Title\r\nintro line\r\n\r\n## One\r\nbody one\r\n#### not a heading\r\n#alone\r\n"
                         "### Two \r\nbody two\r\n## Three";
  const auto s = help_sections(md);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].level, 1u);
  EXPECT_EQ(s[0].heading, "");
  EXPECT_EQ(s[0].body, "intro line");
  EXPECT_EQ(s[1].heading, "One");
  EXPECT_EQ(s[1].level, 2u);
  // Only the ends of a body are trimmed; the line ends inside it keep their carriage returns.
  EXPECT_EQ(s[1].body, "body one\r\n#### not a heading\r\n#alone");
  EXPECT_EQ(s[2].heading, "Two");
  EXPECT_EQ(s[2].level, 3u);
  EXPECT_EQ(s[2].body, "body two");
  EXPECT_EQ(s[3].heading, "Three");
  // A heading that ends the text still makes a section, with an empty body.
  EXPECT_EQ(s[3].body, "");
  // The last "# " line before the first heading ends the title; a lone "#" line is body text.
  const auto t = help_sections("# A\n# B\nrest\n## X\n");
  // Both title lines are gone, since each "# " line met before the first section heading moves the
  // start of the preamble's body.
  EXPECT_EQ(t[0].body, "rest");
}

TEST(HelpPages, SlugsKeepLettersDigitsHyphensAndUnderscores) {
  // In the first case the hyphen and the spaces on both sides give three hyphens, while the
  // apostrophe vanishes. In the last the long dash is dropped but its two spaces stay, giving
  // "--". The literals are split after the escapes because "b" and "e" are hex digits and would be
  // read as part of them.
  const std::pair<const char*, const char*> cases[] = {
      {"Slides - what they can't do", "slides---what-they-cant-do"},
      {"C02 Commands compete", "c02-commands-compete"},
      {"A/B test: (x)", "ab-test-x"},
      {"\xC3\x9C" "ber", "\xC3\xBC" "ber"},
      {"`Tempo` (frames/tick)", "tempo-framestick"},
      {"snake_case and \xE2\x80\x94 dash", "snake_case-and--dash"},
  };
  for (const auto& [heading, slug] : cases) EXPECT_EQ(page_slug(heading), slug) << heading;
}

TEST(HelpPages, RepeatedHeadingsGetNumberedAnchorsAndTheEarlierEqualKeyWins) {
  // The third heading already ends in "1", so its own slug equals the numbered anchor of the
  // second. Each slug has its own count: "low-rastertime-1" is new at the third heading and stays
  // bare, and the fourth heading repeats it and becomes "low-rastertime-1-1".
  const std::vector<HelpPage> table = {
      {"A", "# A\n## Low rastertime\n### Low rastertime\n## Low rastertime 1\n### low-rastertime-1\n", "a.md"},
      {"B", "# B\nno headings\n", "b.md"}};
  const auto index = build_page_index(table);
  std::vector<std::string> keys;
  for (const HelpLink& l : index) keys.push_back(l.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a.md", "a.md#low-rastertime", "a.md#low-rastertime-1",
                                            "a.md#low-rastertime-1", "a.md#low-rastertime-1-1", "b.md"}));
  // Of the two equal keys the one at index 2 stands first and leads to section 2, so a search from
  // the front stops there. The other, at index 3, belongs to section 3.
  EXPECT_EQ(index[2].section, 2u);
  // A page's own key names no section, which sets it apart from a link to section 0.
  EXPECT_FALSE(index[0].section);
}

TEST(HelpPages, LinksResolveExactlyAndCaseSensitively) {
  EXPECT_EQ(resolve_help_link("caps.md"), (LinkTarget{kCapsPage, std::nullopt}));
  EXPECT_FALSE(resolve_help_link("Caps.md"));
  EXPECT_FALSE(resolve_help_link("caps.md#nothing-here"));
  // Index keys begin with a file name, so an empty link finds nothing instead of falling back to a
  // first page.
  EXPECT_FALSE(resolve_help_link(""));
  // The links other parts of the program name.
  const auto rows = resolve_help_link("caps.md#command-rows-past-64");
  ASSERT_TRUE(rows);
  EXPECT_EQ(help_sections(pages()[kCapsPage].markdown)[*rows->section].heading, "Command rows past 64");
  // The "-1" is a repeat's number, not part of a heading, so adding or removing an equal heading
  // earlier on that page would change where this link leads.
  const auto low = resolve_help_link("export.md#low-rastertime-1");
  ASSERT_TRUE(low && low->section);
  EXPECT_EQ(low->page, kExportPage);
  const auto ex = help_sections(pages()[kExportPage].markdown);
  EXPECT_EQ(ex[*low->section].heading, "Low rastertime");
  EXPECT_EQ(ex[*low->section].level, 3u) << "the second heading of that name";
  EXPECT_TRUE(resolve_help_link("export.md#the-file"));
}

// Every link target written in the manual, as the Markdown parser finds it.
TEST(HelpPages, EveryLinkInEveryPageResolves) {
  std::size_t links = 0;
  for (const HelpPage& p : pages()) {
    // A target has to equal an index key to pass, so a link out of the manual, or one with only
    // "#" and an anchor, fails here too.
    for (const std::string& target : parse_markdown(p.markdown).links) {
      ++links;
      EXPECT_TRUE(resolve_help_link(target)) << p.file_name << " links to " << target;
    }
  }
  // Without this floor the loop would pass unnoticed if the parser found no links at all.
  EXPECT_GT(links, 40u);
  // Every key of the index is unique in the manual as written (no anchor is shadowed).
  std::set<std::string> keys;
  // insert reports false for a key already present. Such a second key could never be reached,
  // because resolve_help_link returns the first match.
  for (const HelpLink& l : build_page_index()) EXPECT_TRUE(keys.insert(l.key).second) << l.key;
}

TEST(HelpPages, ErrorPageHasOneEntryForEachStatusCode) {
  const std::pair<const char*, const char*> codes[] = {
      {"C01", "Slot occupied"}, {"C02", "Commands compete"}, {"C03", "Cutoff jump wraps"},
      {"C04", "No vibrato curve"}, {"L01", "Tick taken"}, {"L02", "No free tick"},
      {"L03", "Placed at the next free tick"}, {"L04", "Not moved to the other row"},
      {"L05", "Not on this lane"}, {"V01", "No velocity here"}, {"B02", "Slides being measured"},
      {"B03", "Slide stays as it is"}, {"B04", "Bends stop the vibrato"}, {"B05", "Bends thinned to fit"},
      {"I01", "Nothing pasted"}, {"I02", "A dot joins the line"}, {"P01", "No page on this key"},
      {"T01", "Take log kept"}, {"T02", "Take log not written"}, {"T03", "Take logs not shown"},
      {"M01", "Take kept without arpeggios"}, {"R01", "Song restored"}, {"R02", "Song not restored"},
      {"R03", "Song not kept"}, {"K01", "Key moved"}, {"K02", "No clip to play"},
      {"F01", "Instruments not loaded"}, {"F02", "Instruments not saved"}, {"F03", "Song not exported"},
      {"F04", "Not a file Morvane opens"}, {"F05", "Audio not exported"}, {"F06", "Song not opened"},
      {"F07", "Song not saved"}, {"F08", "MIDI file not exported"}, {"F09", "Keys not loaded"},
      {"F10", "Keys not saved"}, {"A01", "Clip not on the timeline"}, {"A02", "No room for another clip"},
      {"A03", "Clips not pasted"}, {"D01", "Output device not found"}, {"D02", "Nothing plays"},
      {"N01", "New instance not started"}};
  // Ties the list to the count of level 3 headings checked below; a new code needs its row here,
  // its entry in the page and both numbers raised.
  ASSERT_EQ(std::size(codes), 42u);
  const auto sections = help_sections(pages()[kErrorsPage].markdown);
  std::map<std::string, std::vector<std::string>> entries;  // code -> headings
  std::size_t level3 = 0;
  for (const HelpSection& s : sections) {
    // Second-level headings and the preamble aren't entries and don't count towards the total.
    if (s.level != 3) continue;
    ++level3;
    const std::string h(s.heading);
    // Grouped by first word, so two entries for one code end up in the same list and fail the size
    // check below.
    entries[h.substr(0, h.find(' '))].push_back(h);
    EXPECT_FALSE(s.body.empty()) << h;
  }
  EXPECT_EQ(level3, 42u) << "no entry beyond the codes";
  for (const auto& [code, title] : codes) {
    // For a code without an entry, `[]` makes an empty list, so this fails with the code's name.
    // With 42 entries in all and one for each of the 42 codes, none can be left over.
    ASSERT_EQ(entries[code].size(), 1u) << code;
    EXPECT_EQ(entries[code][0], std::string(code) + " " + title);
    // The lookup searches the headings of all levels, so this also shows that no earlier
    // second-level heading begins with the code.
    const auto at = error_entry_section(code);
    ASSERT_TRUE(at) << code;
    EXPECT_EQ(sections[*at].heading, std::string(code) + " " + title);
  }
  EXPECT_FALSE(error_entry_section("B01"));
  // "F0" begins several codes but is no whole first word, so a match by prefix would fail here.
  EXPECT_FALSE(error_entry_section("F0"));
}

TEST(HelpPages, PlainLinesDropMarksAndLinkTargets) {
  // Backticks and stars vanish and the bars become spaces, which are then collapsed and left off
  // at both ends.
  EXPECT_EQ(plain_line("| `C01` | **Slot** |"), "C01 Slot");
  // A rule line gives none, while the empty line further down gives an empty text; callers can
  // tell the two apart.
  EXPECT_FALSE(plain_line("|---|:---:|"));
  EXPECT_FALSE(plain_line("---"));
  EXPECT_EQ(plain_line("- See [Export](export.md) first"), "See Export first");
  // "[" is always dropped, but "]" goes only when "(" follows it directly.
  EXPECT_EQ(plain_line("a[b]c"), "ab]c");
  EXPECT_EQ(plain_line("see [Export](export.md#the-file)"), "see Export");
  // "#", "_" and the backslash aren't among the marks removed.
  EXPECT_EQ(plain_line("  #keep_ \\this  "), "#keep_ \\this");
  EXPECT_EQ(plain_line(""), "");
  // Left out are the blank line, the rule line and the empty piece after the last newline.
  EXPECT_EQ(plain_lines("one\n\n|---|\n* two\n"), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace help
