/*
 * Turns one page of the window's layout into a line of key=value words and back, and derives its
 * title and its match against a stored page. Reading starts from a base view and lays each valid
 * word over it, so missing, unknown or malformed words leave the base's value. Writing leaves out
 * some words when their option is unset, so what those read back as depends on the base. The
 * functions share only constant tables, whose positions are the numbers stored in the view.
 */
#include "app/view_state.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace app {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Indexed by tab number, so the order has to follow the Tab enum; read_tab returns the position it
// finds.
constexpr std::array<std::string_view, 8> kTabWords{
    "clip", "instrument", "live", "cliplist", "settings", "capacity", "export", "import"};
constexpr std::array<std::string_view, 6> kLaneWords{"pitch", "waveform", "pulse",
                                                     "filter", "vibrato", "arp"};
constexpr std::array<std::string_view, 6> kLaneTitles{"Pitch", "Waveform", "Pulse",
                                                      "Filter", "Vibrato", "Arp"};

// The shortest fixed-point text that reads back to the same 32-bit value.
std::string number_text(float v) {
  // Room for the longest fixed form: the largest float takes 39 digits.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string tab_word(uint8_t t) { return t < kTabWords.size() ? std::string(kTabWords[t]) : "none"; }

std::optional<uint8_t> read_tab(std::string_view w) {
  // Two further words also mean no tab. tab_word never writes them, so such a page is written back
  // as "none".
  if (w == "none" || w == "midi" || w == "input") return kNoTab;
  for (size_t i = 0; i < kTabWords.size(); ++i)
    if (kTabWords[i] == w) return uint8_t(i);
  return std::nullopt;
}

std::optional<float> read_float(std::string_view s) {
  // from_chars does not accept a leading plus sign, so it is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word has to be a number, so "12x" is refused. Infinity gets through here, and
  // callers limit the range themselves.
  if (ec != std::errc() || p != s.data() + s.size() || std::isnan(v)) return std::nullopt;
  return v;
}

std::optional<uint64_t> read_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

float round_to(float v, float step) {
  // Divides and multiplies in double, narrowing once at the end; halves go away from zero. With
  // step 0.1, 56.26 becomes 563 steps, about 56.3.
  return float(std::round(double(v) / double(step)) * double(step));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Applies one word to the view. A bad value returns or falls through without a change, and when a
// key is repeated the last valid value wins.
void read_word(ViewState& v, std::string_view key, std::string_view val) {
  if (key == "view") {
    if (val == "daw") v.view = EditorMode::Daw;
    else if (val == "retro") v.view = EditorMode::Tracker;
  } else if (key == "tab") {
    if (auto t = read_tab(val)) v.tab = *t;
  } else if (key == "beside") {
    // Naming a second tab, even "none", also turns the split on. No key turns it off, so without
    // this word the base decides.
    if (auto t = read_tab(val)) v.beside = *t, v.side_by_side = true;
  } else if (key == "scopes" || key == "signal" || key == "frames") {
    if (val != "0" && val != "1") return;
    bool& f = key == "scopes" ? v.scopes : key == "signal" ? v.signal : v.frames;
    f = val == "1";
  } else if (key == "framesform") {
    if (val == "list") v.framesform = false;
    else if (val == "graph") v.framesform = true;
  } else if (key == "max") {
    // Voices count from 1 in the text and from 0 in the view: "max=2" stores 1.
    if (val == "-") v.max.reset();
    else if (auto n = read_unsigned(val); n && *n >= 1 && *n <= 3) v.max = uint8_t(*n - 1);
  } else if (key == "auto") {
    if (val.size() != 4) return;
    // All four characters are checked before any is stored, so a bad value never changes just some
    // rows.
    for (char c : val)
      if (c != '0' && c != '1') return;
    for (size_t i = 0; i < 4; ++i) v.auto_rows[i] = val[i] == '1';
  } else if (key == "folds") {
    // Values up to 255 are accepted but only the low seven bits are kept: 200 is stored as 72.
    if (auto n = read_unsigned(val); n && *n <= 255) v.folds = uint8_t(*n & 0x7F);
  } else if (key == "panels") {
    // The bar marks where the second column begins: "012|345" gives the order 0 to 5 and
    // column_break 3. No bar, or one at either end, gives 6, meaning no break.
    const size_t bar = val.find('|');
    std::string digits(val.substr(0, bar));
    if (bar != std::string_view::npos) digits += val.substr(bar + 1);
    if (digits.size() != 6) return;
    std::array<uint8_t, 6> p{};
    unsigned seen = 0;
    for (size_t i = 0; i < 6; ++i) {
      const int d = digits[i] - '0';
      // The range test comes first so that the shift is never negative or too large. With six
      // digits, all in range and none repeated, the result is a permutation of the panels.
      if (d < 0 || d > 5 || (seen >> d & 1)) return;
      seen |= 1u << d;
      p[i] = uint8_t(d);
    }
    v.panels = p;
    v.column_break = bar != std::string_view::npos && bar != 0 && bar != 6 ? uint8_t(bar) : 6;
  } else if (key == "lane") {
    const std::string w = lower(val);
    for (size_t i = 0; i < kLaneWords.size(); ++i)
      if (kLaneWords[i] == w) v.lane = uint8_t(i);
  } else if (key == "rows") {
    // The minimum is tested before rounding, and a spelled-out infinity is refused; only "fit"
    // gives the infinite value.
    if (val == "fit") v.rows = kInf;
    else if (auto f = read_float(val); f && std::isfinite(*f) && *f >= 12) v.rows = round_to(*f, 0.1f);
  } else if (key == "zoom") {
    // Unlike rows and divide, zoom is kept unrounded. The upper limit also keeps out infinity.
    if (val == "fit") v.zoom = kInf;
    else if (auto f = read_float(val); f && *f >= 0.05f && *f <= 240) v.zoom = *f;
  } else if (key == "clipfit") {
    if (val.size() != 2 || (val[0] != '0' && val[0] != '1') || (val[1] != '0' && val[1] != '1'))
      return;
    v.clipfit = std::array<bool, 2>{val[0] == '1', val[1] == '1'};
  } else if (key == "fill") {
    if (val == "0") v.fill = false, v.fill_timeline = false;
    else if (val == "1") v.fill = true, v.fill_timeline = false;
    else if (val == "timeline") v.fill = true, v.fill_timeline = true;
  } else if (key == "divide") {
    if (auto f = read_float(val); f && *f >= 0 && *f <= 1) v.divide = round_to(*f, 0.001f);
  }
}

}  // namespace

ViewState ViewState::from_page_text(std::string_view text, const ViewState& base) {
  ViewState v = base;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !is_space(text[j])) ++j;
    // After trailing space this word is empty; it has no equals sign and is skipped.
    const std::string_view word = text.substr(i, j - i);
    i = j;
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos) continue;
    read_word(v, word.substr(0, eq), word.substr(eq + 1));
  }
  return v;
}

std::string ViewState::to_page_text() const {
  std::string s;
  s += view == EditorMode::Daw ? "view=daw" : "view=retro";
  s += " tab=" + tab_word(tab);
  s += std::string(" scopes=") + (scopes ? "1" : "0");
  s += std::string(" signal=") + (signal ? "1" : "0");
  s += std::string(" frames=") + (frames ? "1" : "0");
  if (framesform) s += " framesform=graph";
  s += " max=" + (max ? std::to_string(*max + 1) : std::string("-"));
  s += " auto=";
  for (bool b : auto_rows) s += b ? '1' : '0';
  s += " folds=" + std::to_string(folds);
  s += " panels=";
  for (size_t i = 0; i < 6; ++i) {
    // The bar goes in front of the panel that starts the second column; 6 writes none.
    if (i == column_break && column_break < 6) s += '|';
    s += char('0' + panels[i]);
  }
  // A lane outside the table falls back to 1, waveform, as tab_title does.
  s += " lane=" + std::string(kLaneWords[lane < 6 ? lane : 1]);
  s += " rows=" + (std::isinf(rows) ? std::string("fit") : number_text(rows));
  // An unset zoom writes no word, so reading keeps the base's zoom, and page_matches then ignores
  // zoom.
  if (zoom) s += " zoom=" + (std::isinf(*zoom) ? std::string("fit") : number_text(*zoom));
  if (clipfit) s += std::string(" clipfit=") + ((*clipfit)[0] ? '1' : '0') + ((*clipfit)[1] ? '1' : '0');
  s += std::string(" fill=") + (!fill ? "0" : fill_timeline ? "timeline" : "1");
  if (side_by_side) s += " beside=" + tab_word(beside) + " divide=" + number_text(divide);
  return s;
}

ViewState default_view() { return ViewState{}; }

std::array<std::optional<ViewState>, 10> shipped_pages() {
  // Slots 3 to 9 stay empty.
  std::array<std::optional<ViewState>, 10> pages;
  ViewState instrument;
  instrument.tab = kTabInstrument;
  instrument.signal = true;
  ViewState clip;
  clip.tab = kTabClip;
  ViewState live;
  live.tab = kTabLive;
  pages[0] = instrument;
  pages[1] = clip;
  pages[2] = live;
  return pages;
}

std::string tab_title(uint8_t tab, uint8_t lane) {
  switch (tab) {
    case kTabClip: return "Clip editor";
    case kTabInstrument: return "Instrument: " + std::string(kLaneTitles[lane < 6 ? lane : 1]);
    case kTabLive: return "Live clips";
    case kTabClipList: return "Clip list";
    case kTabSettings: return "Song settings";
    case kTabCapacity: return "Capacity";
    case kTabExport: return "Export";
    case kTabImport: return "Import";
    default: return "empty";
  }
}

std::string page_title(const ViewState& v) {
  if (v.view == EditorMode::Tracker) return "Tracker";
  // The order of these tests sets which title wins: a maximised scope hides the tabs, but only
  // while scopes are on.
  if (v.scopes && v.max) return "Scope V" + std::to_string(*v.max + 1);
  if (v.side_by_side) return tab_title(v.tab, v.lane) + " | " + tab_title(v.beside, v.lane);
  return v.tab == kNoTab ? "Song" : tab_title(v.tab, v.lane);
}

bool page_matches(const ViewState& stored, const ViewState& shown) {
  ViewState a = stored, b = shown;
  // Works on copies: where the stored page has no zoom, the shown one's is dropped so that the
  // final comparison sees two empty values. Two fitted zooms are equal, as infinity equals itself.
  if (!a.zoom) b.zoom.reset();
  else if (!b.zoom || !(*a.zoom == *b.zoom)) return false;
  if (!a.clipfit) b.clipfit.reset();
  // Floats compare exactly; a NaN never matches.
  if (!(a.rows == b.rows) || !(a.divide == b.divide)) return false;
  // These floats are already compared, so they are levelled and the last comparison decides on the
  // remaining fields.
  a.rows = b.rows = 0;
  a.divide = b.divide = 0;
  if (a.zoom) a.zoom = b.zoom = 0.0f;
  return a == b;
}

// Follows the number row of a keyboard: slot 0 gives 1, slot 8 gives 9, and slot 9 wraps to 0.
int page_key_number(int slot) { return slot == 9 ? 0 : slot + 1; }

}  // namespace app
