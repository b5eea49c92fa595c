// The manual the help window shows: 21 Markdown pages built into the program, how a page splits
// into heading sections, the anchor of a heading, the index that turns a link such as
// "caps.md#command-rows-past-64" into a page and a section, and the plain text of a Markdown
// line (for search and table measuring). Pure text work over constant data: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace help {

inline constexpr std::size_t kPageCount = 21;
// Pages the rules name by index.
inline constexpr unsigned kOverviewPage = 0, kDawPage = 1, kClipsPage = 2, kInstrumentPage = 3,
                          kSignalPage = 4, kTrackerPage = 5, kFollowPage = 6, kToolbarPage = 7,
                          kCommandsPage = 8, kKeyboardPage = 9, kSettingsPage = 10,
                          kCapsPage = 11, kExportPage = 12, kImportPage = 13, kMidiPage = 14,
                          kErrorsPage = 15, kKeysPage = 16, kEightBitPage = 17,
                          kPreferencesPage = 18, kGlossaryPage = 19, kCostsPage = 20;

struct HelpPage {
  std::string_view title;      // shown in the page list and search results
  std::string_view markdown;   // the page's text
  std::string_view file_name;  // the name links use ("caps.md")
};

// The page table, in its fixed order.
const std::array<HelpPage, kPageCount>& pages();

struct HelpSection {
  std::string_view heading;  // trimmed; empty for the preamble
  std::string_view body;     // trimmed
  unsigned level = 1;        // 1 the preamble, 2 a "## " heading, 3 a "### " heading
};

// A page's sections in text order; index 0 is always the preamble (the text before the first
// "## " or "### " line, less the "# " title line).
std::vector<HelpSection> help_sections(std::string_view markdown);

// The page's heading: its first line after "# " when that line is at least two bytes and
// begins with "# ", else `title`.
std::string_view page_heading(std::string_view markdown, std::string_view title);

// A heading's anchor: lower-cased, letters, digits, "-" and "_" kept, spaces become "-",
// everything else dropped ("C02 Commands compete" -> "c02-commands-compete").
std::string page_slug(std::string_view heading);

struct HelpLink {
  std::string key;                 // "caps.md" or "caps.md#command-rows-past-64"
  unsigned page = 0;
  std::optional<unsigned> section; // none for a whole page
};

// Every page's key, then its sections' keys (a repeated slug gets "-1", "-2", ...).
std::vector<HelpLink> build_page_index();
// The same over any page texts (tests build small manuals).
std::vector<HelpLink> build_page_index(const std::vector<HelpPage>& table);

struct LinkTarget {
  unsigned page = 0;
  std::optional<unsigned> section;
  bool operator==(const LinkTarget&) const = default;
};
// The first key equal to `link` (case-sensitive); none when no key is.
std::optional<LinkTarget> resolve_help_link(std::string_view link);

// The section of the Error messages page whose heading's first word is `code` exactly.
std::optional<unsigned> error_entry_section(std::string_view code);

// A Markdown line as plain text: marks, link targets and list bullets dropped, "|" as a space,
// white space collapsed; none for a table rule line (only " ", "-", ":" and "|").
std::optional<std::string> plain_line(std::string_view line);
// The plain texts of a section body's lines, leaving out rule lines and empty texts.
std::vector<std::string> plain_lines(std::string_view body);

// White space trimmed at both ends (ASCII white space).
std::string_view trim(std::string_view s);
// A copy with A to Z lower-cased; other bytes kept.
std::string ascii_lower(std::string_view s);

}  // namespace help
