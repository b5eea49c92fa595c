/*
 * Holds the manual's text and answers lookups in it. help_sections is the base of the rest:
 * build_page_index turns its headings into anchors through page_slug, resolve_help_link searches
 * that index, and error_entry_section searches the headings themselves. The section numbers they
 * give are positions in the help_sections result for the same text. Sections and index are built
 * anew on each call, and section headings and bodies are views into the Markdown passed in, so
 * that text must outlive them.
 */
#include "help_pages.h"

#include "sidcore/base/utf8.h"

#include <cstdint>
#include <map>

// The manual's files, built in by the folder's CMakeLists (manual/*.md).
#define HELP_PAGE_SYMBOLS(X)                                                                   \
  X(overview) X(daw) X(clips) X(instrument) X(signal) X(retro) X(follow) X(toolbar) X(commands) \
  X(keyboard) X(settings) X(caps) X(export) X(import) X(midi) X(errors) X(input) X(eightbit)    \
  X(preferences) X(glossary) X(costs)

extern "C" {
// Each page is a pair of symbols, its first byte and the one past its last; the length is their
// difference, so no closing zero is needed.
#define HELP_DECLARE(name) extern const char help_md_##name[]; extern const char help_md_##name##_end[];
HELP_PAGE_SYMBOLS(HELP_DECLARE)
#undef HELP_DECLARE
}

namespace help {

namespace {

#define HELP_TEXT(name) std::string_view(help_md_##name, std::size_t(help_md_##name##_end - help_md_##name)),

// The order comes from HELP_PAGE_SYMBOLS, and pages() picks texts by number. A page added or moved
// must change in the symbol list, in pages() and in the header's constants alike, or titles and
// texts no longer match.
const std::array<std::string_view, kPageCount> kTexts = {HELP_PAGE_SYMBOLS(HELP_TEXT)};
#undef HELP_TEXT

// Plain comparisons, free of the locale: no byte of a multi-byte UTF-8 character matches, so
// trimming can't cut one apart.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One UTF-8 character at `i` (moved past it); a broken byte reads as itself.
uint32_t next_char(std::string_view s, std::size_t& i) {
  const auto b = uint8_t(s[i]);
  // `n` is how many bytes follow the first one: 0 for ASCII, -1 for a byte that can't begin a
  // character.
  const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (n <= 0 || i + std::size_t(n) >= s.size()) {
    ++i;
    return b;
  }
  // The mask keeps the first byte's payload, 5, 4 or 3 bits for n = 1, 2 or 3. For C3 9C that is
  // 3, and (3 << 6) | 0x1C gives 0xDC.
  uint32_t c = b & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto t = uint8_t(s[i + std::size_t(k)]);
    if ((t & 0xC0) != 0x80) {
      // Only the first byte is used up, so the next call starts at the byte that broke the
      // sequence.
      ++i;
      return b;
    }
    c = (c << 6) | (t & 0x3F);
  }
  i += std::size_t(n) + 1;
  return c;
}


// Lower case for the scripts a heading may use (Latin, Greek, Cyrillic); others unchanged.
uint32_t lower(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Capitals here are mostly even with the small letter one above, so 0x100 becomes 0x101. In the
  // two inner ranges capitals are odd: 0x141 becomes 0x142. The code points left out don't follow
  // either pattern.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x178)
    return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) ? (c & 1 ? c + 1 : c) : (c | 1);
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Letters and digits: ASCII ones and the letters of the Latin, Greek, Cyrillic and later
// blocks; punctuation and symbols (general punctuation, arrows, dashes, quotes) are not.
bool is_alnum(uint32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xB2 || c == 0xB3 || c == 0xB9) return true;
  if (c >= 0xBC && c <= 0xBE) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x52F) return c != 0x37E && c != 0x387;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  // This accepts whatever is left from 0x530 up, so the refusals of symbol ranges must come before
  // it.
  return c >= 0x530;
}

bool is_rule_line(std::string_view t) {
  // An empty line is no rule line, which lets plain_line answer "" for it instead of none.
  if (t.empty()) return false;
  for (char c : t)
    if (c != ' ' && c != '-' && c != ':' && c != '|') return false;
  return true;
}

}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

const std::array<HelpPage, kPageCount>& pages() {
  static const std::array<HelpPage, kPageCount> table = {{
      {"Overview", kTexts[0], "overview.md"},
      {"DAW view", kTexts[1], "daw.md"},
      {"Clip editor", kTexts[2], "clips.md"},
      {"Instrument", kTexts[3], "instrument.md"},
      {"Signal path", kTexts[4], "signal.md"},
      {"Tracker view", kTexts[5], "retro.md"},
      {"Follow modes", kTexts[6], "follow.md"},
      {"Toolbar", kTexts[7], "toolbar.md"},
      {"Commands", kTexts[8], "commands.md"},
      {"Keyboard", kTexts[9], "keyboard.md"},
      {"Song settings", kTexts[10], "settings.md"},
      {"Capacity", kTexts[11], "caps.md"},
      {"Export", kTexts[12], "export.md"},
      {"Import", kTexts[13], "import.md"},
      {"MIDI", kTexts[14], "midi.md"},
      {"Error messages", kTexts[15], "errors.md"},
      {"Keys", kTexts[16], "input.md"},
      {"8-bit basics", kTexts[17], "eightbit.md"},
      {"Preferences", kTexts[18], "preferences.md"},
      {"Glossary", kTexts[19], "glossary.md"},
      {"Option costs", kTexts[20], "costs.md"},
  }};
  return table;
}

std::vector<HelpSection> help_sections(std::string_view md) {
  std::vector<HelpSection> out;
  // The preamble goes in first, so the result has at least one section even for empty text, and
  // out.back() is valid throughout.
  out.push_back(HelpSection{{}, {}, 1});
  std::size_t body_start = 0, pos = 0;
  while (pos < md.size()) {
    const std::size_t nl = md.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? md.size() : nl + 1;
    const std::string_view line = md.substr(pos, end - pos);
    unsigned level = 0;
    if (line.starts_with("### ")) level = 3;
    else if (line.starts_with("## ")) level = 2;
    if (level) {
      // A heading closes the section before it: its body runs from body_start up to this heading's
      // line.
      out.back().body = trim(md.substr(body_start, pos - body_start));
      // `level + 1` skips the marks and their space, 3 bytes for "## " and 4 for "### "; trim
      // takes the line end off.
      out.push_back(HelpSection{trim(line.substr(level + 1)), {}, level});
      body_start = end;
    } else if (out.size() == 1 && line.size() > 1 && line.starts_with("# ")) {
      // Moves the preamble's start past the title line, leaving out whatever stood before it.
      body_start = end;
    }
    pos = end;
  }
  out.back().body = trim(md.substr(std::min(body_start, md.size())));
  return out;
}

std::string_view page_heading(std::string_view md, std::string_view title) {
  std::size_t nl = md.find('\n');
  std::string_view first = md.substr(0, nl == std::string_view::npos ? md.size() : nl);
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first.size() >= 2 && first.starts_with("# ")) return trim(first.substr(2));
  return title;
}

std::string page_slug(std::string_view heading) {
  std::string out;
  std::size_t i = 0;
  while (i < heading.size()) {
    // Lower-casing comes first, then each character is judged alone: neighbouring hyphens aren't
    // merged, and a tab is dropped, not turned into "-".
    const uint32_t c = lower(next_char(heading, i));
    if (c == ' ') out += '-';
    else if (c == '-' || c == '_') out += char(c);
    else if (is_alnum(c)) morvane::append_utf8(out, c);
  }
  return out;
}

std::vector<HelpLink> build_page_index(const std::vector<HelpPage>& table) {
  std::vector<HelpLink> index;
  for (unsigned p = 0; p < table.size(); ++p) {
    const std::string file(table[p].file_name);
    index.push_back(HelpLink{file, p, std::nullopt});
    const auto sections = help_sections(table[p].markdown);
    // Counted page by page: the same heading on two pages needs no number, as the file name
    // already tells the keys apart.
    std::map<std::string, unsigned> seen;
    for (unsigned i = 1; i < sections.size(); ++i) {
      const std::string slug = page_slug(sections[i].heading);
      // A reference into the map, starting at 0: the first use of a slug stays bare, the second
      // gets "-1".
      unsigned& n = seen[slug];
      const std::string anchor = n > 0 ? slug + "-" + std::to_string(n) : slug;
      ++n;
      index.push_back(HelpLink{file + "#" + anchor, p, i});
    }
  }
  return index;
}

std::vector<HelpLink> build_page_index() {
  return build_page_index(std::vector<HelpPage>(pages().begin(), pages().end()));
}

std::optional<LinkTarget> resolve_help_link(std::string_view link) {
  for (const HelpLink& l : build_page_index())
    if (l.key == link) return LinkTarget{l.page, l.section};
  return std::nullopt;
}

std::optional<unsigned> error_entry_section(std::string_view code) {
  const auto sections = help_sections(pages()[kErrorsPage].markdown);
  for (unsigned i = 0; i < sections.size(); ++i) {
    std::string_view h = sections[i].heading;
    const std::size_t sp = h.find(' ');
    if (sp != std::string_view::npos) h = h.substr(0, sp);
    // Skipping section 0 keeps an empty `code` from matching the preamble's empty heading.
    if (i > 0 && h == code) return i;
  }
  return std::nullopt;
}

std::optional<std::string> plain_line(std::string_view line) {
  std::string_view t = trim(line);
  if (is_rule_line(t)) return std::nullopt;
  if (t.starts_with("- ") || t.starts_with("* ")) t.remove_prefix(2);
  std::string raw;
  raw.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '*' || c == '`' || c == '[') continue;
    if (c == ']') {
      if (i + 1 < t.size() && t[i + 1] == '(') {
        const std::size_t close = t.find(')', i + 2);
        // Jumps to the ")" and lets the loop step past it. Without a closing ")" the rest of the
        // line is dropped.
        i = close == std::string_view::npos ? t.size() : close;
        continue;
      }
      raw += ']';
      continue;
    }
    // A space, not nothing, so that the words of neighbouring cells stay apart; the pass below
    // collapses the extra ones.
    raw += c == '|' ? ' ' : c;
  }
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    while (i < raw.size() && is_space(raw[i])) ++i;
    const std::size_t start = i;
    while (i < raw.size() && !is_space(raw[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(raw, start, i - start);
    }
  }
  return out;
}

std::vector<std::string> plain_lines(std::string_view body) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    const std::size_t nl = body.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? body.size() : nl;
    if (auto p = plain_line(body.substr(pos, end - pos)); p && !p->empty()) out.push_back(std::move(*p));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

}  // namespace help
