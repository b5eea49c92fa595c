/*
 * Keeps the current status message, looks up the letters and title of its code, and paints the bar
 * that shows it. draw_status_bar takes the message from Status, draws the dismiss box and hands
 * the rest of the row to draw_status_code_line, which fits the text to the width and reports hover
 * and clicks. A click on either part clears the message, and the result tells the caller which it
 * was. The drawing functions measure text and take ImGui ids, so they belong inside a UI frame.
 */
#include "ui/status.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

struct CodeRow {
  std::string_view code, title;
};

// Indexed by the number of a StatusCode, so the rows must stand in the enum's order: a row
// inserted in only one of the two gives the codes after it the wrong letters and title. Too many
// rows fail to compile, but too few leave empty entries at the end without an error.
constexpr std::array<CodeRow, kStatusCodes> kCodes = {{
    {"C01", "Slot occupied"},
    {"C02", "Commands compete"},
    {"C03", "Cutoff jump wraps"},
    {"C04", "No vibrato curve"},
    {"L01", "Tick taken"},
    {"L02", "No free tick"},
    {"L03", "Placed at the next free tick"},
    {"L04", "Not moved to the other row"},
    {"L05", "Not on this lane"},
    {"V01", "No velocity here"},
    {"B02", "Slides being measured"},
    {"B03", "Slide stays as it is"},
    {"B04", "Bends stop the vibrato"},
    {"B05", "Bends thinned to fit"},
    {"I01", "Nothing pasted"},
    {"I02", "A dot joins the line"},
    {"P01", "No page on this key"},
    {"T01", "Take log kept"},
    {"T02", "Take log not written"},
    {"T03", "Take logs not shown"},
    {"M01", "Take kept without arpeggios"},
    {"R01", "Song restored"},
    {"R02", "Song not restored"},
    {"R03", "Song not kept"},
    {"K01", "Key moved"},
    {"K02", "No clip to play"},
    {"F01", "Instruments not loaded"},
    {"F02", "Instruments not saved"},
    {"F03", "Song not exported"},
    {"F04", "Not a file Morvane opens"},
    {"F05", "Audio not exported"},
    {"F06", "Song not opened"},
    {"F07", "Song not saved"},
    {"F08", "MIDI file not exported"},
    {"F09", "Keys not loaded"},
    {"F10", "Keys not saved"},
    {"A01", "Clip not on the timeline"},
    {"A02", "No room for another clip"},
    {"A03", "Clips not pasted"},
    {"D01", "Output device not found"},
    {"D02", "Nothing plays"},
    {"N01", "New instance not started"},
}};

// A byte is at most FF, so two digits and the terminator fit the buffer.
std::string hex2(uint8_t v, bool upper) {
  char buf[4];
  std::snprintf(buf, sizeof buf, upper ? "%02X" : "%02x", unsigned(v));
  return buf;
}

}  // namespace

void Status::set(StatusCode code, std::string text) { msg_ = StatusMessage{code, std::move(text)}; }
void Status::clear() { msg_.reset(); }
// Withdraws a message only while it is still the one shown, so a newer message with another code
// survives.
void Status::clear_if(StatusCode code) {
  if (msg_ && msg_->code == code) msg_.reset();
}
void Status::clear_if(std::initializer_list<StatusCode> codes) {
  for (StatusCode c : codes) clear_if(c);
}
void Status::clear_if(std::span<const StatusCode> codes) {
  for (StatusCode c : codes) clear_if(c);
}
bool Status::has(StatusCode code) const { return msg_ && msg_->code == code; }

// A value outside the table gives an empty view. Otherwise the view points into the constant table
// and stays valid.
std::string_view status_code_text(StatusCode code) {
  const auto i = std::size_t(code);
  return i < kCodes.size() ? kCodes[i].code : std::string_view();
}

std::string_view status_code_title(StatusCode code) {
  const auto i = std::size_t(code);
  return i < kCodes.size() ? kCodes[i].title : std::string_view();
}

// The match is exact, case included. Casting the index back to a code relies on the table's order
// as well.
std::optional<StatusCode> status_code_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i].code == text) return StatusCode(i);
  return std::nullopt;
}

// Tells draw_status_code_line which texts may have their leading path shortened. The codes are
// listed one by one because a letter alone does not decide it: T02 and T03 count, T01 does not. A
// code that is not listed counts as no error.
bool is_error_code(StatusCode c) {
  switch (c) {
    case StatusCode::T02: case StatusCode::T03: case StatusCode::R02: case StatusCode::R03:
    case StatusCode::F01: case StatusCode::F02: case StatusCode::F03: case StatusCode::F04:
    case StatusCode::F05: case StatusCode::F06: case StatusCode::F07: case StatusCode::F08:
    case StatusCode::F09: case StatusCode::F10: case StatusCode::N01:
      return true;
    default:
      return false;
  }
}

// Spells out the first wrap and only counts the others: with three wraps the text ends in " (2
// more).". Voices are held from 0 and shown from 1.
std::string cutoff_wrap_text(const std::vector<CutoffWrap>& wraps) {
  if (wraps.empty()) return {};
  const CutoffWrap& w = wraps.front();
  std::string s = "Voice " + std::to_string(unsigned(w.voice) + 1) + ", tick " +
                  std::to_string(w.tick) + ": CTO $" + hex2(w.cto, false) + " takes instrument " +
                  hex2(w.instrument, true) + "'s jump at $" + hex2(w.jump, false) + " to $" +
                  hex2(w.lands, false);
  if (wraps.size() > 1) s += " (" + std::to_string(wraps.size() - 1) + " more)";
  return s + ".";
}

// Reports changes only. The caller keeps `last` between calls, so finding the same wraps again
// does not bring back a message that was dismissed. An empty list is remembered without touching
// the status, and the same wraps coming back after it are reported anew.
bool note_cutoff_wraps(Status& status, std::vector<CutoffWrap>& last,
                       const std::vector<CutoffWrap>& now) {
  if (now == last) return false;
  last = now;
  if (now.empty()) return false;
  status.set(StatusCode::C03, cutoff_wrap_text(now));
  return true;
}

// ---- Painting -----------------------------------------------------------------------------------

namespace {

// In UTF-8 each byte after a character's first has 10 as its top bits. Cuts move past such bytes
// so that no character is split.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the character that goes on after byte `p` ends: the first boundary after `p`.
std::size_t boundary_after(std::string_view text, std::size_t p) {
  std::size_t j = p + 1;
  while (j < text.size() && continues_character(text[j])) ++j;
  return j;
}

// Where the character before byte `p` (p > 0) starts: the last boundary before `p`.
std::size_t boundary_before(std::string_view text, std::size_t p) {
  std::size_t j = p - 1;
  while (j > 0 && continues_character(text[j])) --j;
  return j;
}

}  // namespace

// Both cuts bisect over character boundaries: a text's width only grows with its length, and a
// long line then costs a few measurements a frame, not one for each of its characters.
std::size_t fitting_prefix(std::string_view text, deckwork::FontId font, float width) {
  // `lo` fits (or is 0); every boundary after `hi` is too wide.
  std::size_t lo = 0, hi = text.size();
  // `lo` is 0 or the end of a whole character, while `hi` may fall inside one. Each branch narrows
  // the range, so the loop ends. With six one-byte characters of which three fit, end 4 is too
  // wide and sets `hi` to 3, then ends 2 and 3 fit and `lo` stops at 3.
  while (lo < hi) {
    const std::size_t probe = lo + (hi - lo) / 2;
    const std::size_t end = boundary_after(text, probe);
    if (end > hi) {
      hi = probe;  // no character ends after the probe and by `hi`
    } else if (deckwork::measure_text(text.substr(0, end), font).x > width) {
      hi = end - 1;
    } else {
      lo = end;
    }
  }
  return lo;
}

std::size_t fitting_suffix(std::string_view text, deckwork::FontId font, float width) {
  // The end from `hi` fits (or is empty); every boundary before `lo` starts one too wide.
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    // Rounding up keeps the probe above `lo`. Rounded down, it would equal `lo` once the two are
    // neighbours, `lo = probe` would change nothing and the loop would not end; it could also hand
    // 0 to boundary_before, which needs p > 0.
    const std::size_t probe = lo + (hi - lo + 1) / 2;
    const std::size_t from = boundary_before(text, probe);
    if (from < lo) {
      lo = probe;  // no character starts from `lo` and before the probe
    } else if (deckwork::measure_text(text.substr(from), font).x > width) {
      // A suffix from here is too wide, so the answer starts later. from + 1 may lie inside a
      // character, a case the first branch deals with.
      lo = from + 1;
    } else {
      hi = from;
    }
  }
  return hi;
}

namespace {

constexpr deckwork::Color32 kBadge = deckwork::Color32::hex(0xCC4646);
constexpr deckwork::Color32 kBadgeText = deckwork::Color32::hex(0x141414);

// A failure's text names its file first ("{path}: {reason}"). When the line is too wide, the
// path gives way in its middle, keeping its start and its end (the file's name), so that the
// reason stays in view; empty when there is no such head or the reason alone does not fit.
std::string with_head_shortened(std::string_view line, deckwork::FontId font, float width) {
  // Only a colon followed by a space splits the line, so the colon of a drive letter, as in "C:\",
  // stays part of the path.
  const std::size_t head_end = line.find(": ");
  if (head_end == std::string_view::npos || head_end == 0) return {};
  const std::string_view head = line.substr(0, head_end);
  const std::string_view rest = line.substr(head_end);
  const float dots_w = deckwork::measure_text("...", font).x;
  // What remains for both pieces of the path once the reason and the dots have their place. It is
  // negative when the reason alone is too wide, and the check below refuses that as well.
  const float room = width - deckwork::measure_text(rest, font).x - dots_w;
  // Too little of the path would show to tell one file from another.
  if (room < 4 * dots_w) return {};
  // The end of the path is fitted first, into half the room, and the start then gets whatever the
  // end left over: of 100, an end that takes 46 leaves 54. The start is cut only from what lies
  // before end_from, so the two pieces cannot overlap.
  const std::size_t end_from = fitting_suffix(head, font, room * 0.5f);
  const float end_w = deckwork::measure_text(head.substr(end_from), font).x;
  const std::size_t start_len = fitting_prefix(head.substr(0, end_from), font, room - end_w);
  std::string out(head.substr(0, start_len));
  out += "...";
  out += head.substr(end_from);
  out += rest;
  return out;
}

}  // namespace

deckwork::Response draw_status_code_line(const ImRect& rect, std::string_view id,
                                         StatusCode code, std::string_view text,
                                         const deckwork::Theme& theme) {
  const deckwork::FontId mono = deckwork::mono_font(11);
  const deckwork::FontId prop = deckwork::prop_font(11.5f);
  const std::string_view letters = status_code_text(code);
  const ImVec2 code_size = deckwork::measure_text(letters, mono);
  const float cy = (rect.Min.y + rect.Max.y) * 0.5f;
  const ImVec2 badge_min(rect.Min.x, cy - code_size.y * 0.5f - 1);
  const ImVec2 badge_max(rect.Min.x + code_size.x + 8, badge_min.y + code_size.y + 2);

  const float dots_w = deckwork::measure_text("...", prop).x;
  // The dots' width is taken off beforehand, because whether they are needed is known only after
  // fitting. On a very narrow rectangle the width is held at 40.
  const float avail = std::max(40.0f, rect.Max.x - badge_max.x - 8 - dots_w);
  // One row: a line feed in the text ends what is shown.
  std::string_view line = text.substr(0, text.find('\n'));
  const bool cut_by_line = line.size() < text.size();
  std::size_t shown = line.size();
  std::string shortened;
  if (deckwork::measure_text(line, prop).x > avail) {
    // The shortened form has its dots inside, so it gets their width back. If it comes back empty,
    // the text is cut at its end like any other.
    if (is_error_code(code)) shortened = with_head_shortened(line, prop, avail + dots_w);
    if (shortened.empty()) shown = fitting_prefix(line, prop, avail);
  }
  const bool cut = cut_by_line || shown < line.size() || !shortened.empty();
  // Dots after the text only where its end was cut off.
  const bool dots_after = cut && shortened.empty();
  // A view into either `shortened` or `text`; both live until the painting below is done.
  const std::string_view visible = !shortened.empty() ? std::string_view(shortened) : line.substr(0, shown);
  const float text_w = deckwork::measure_text(visible, prop).x;
  const float text_x = badge_max.x + 8;
  const float end_x = text_x + text_w + (dots_after ? dots_w : 0);

  // The clickable area ends with the text and its dots, so the empty rest of the row does not
  // react.
  ImRect hit(ImVec2(badge_min.x - 4, std::min(badge_min.y, cy - code_size.y * 0.5f) - 2),
             ImVec2(end_x + 4, std::max(badge_max.y, cy + code_size.y * 0.5f) + 2));
  // Comes before the painting of the text, since hovering decides on the underline, cursor and
  // tooltip. The id is passed as a range because a string_view need not end in a zero byte.
  deckwork::Response r = deckwork::interact(ImGui::GetID(id.data(), id.data() + id.size()), hit,
                                            deckwork::Sense::Click);

  const deckwork::Painter p = deckwork::Painter::window(rect.Min, rect.Max);
  p.rect_filled(badge_min, badge_max, deckwork::Rounding::all(2), kBadge);
  p.text(ImVec2(badge_min.x + 4, badge_min.y + 1), deckwork::Anchor::LeftTop, letters, mono,
         kBadgeText);
  const ImRect t = p.text(ImVec2(text_x, cy), deckwork::Anchor::LeftCenter, visible, prop, theme.text);
  if (dots_after) p.text(ImVec2(text_x + text_w, cy), deckwork::Anchor::LeftCenter, "...", prop, theme.text);
  if (r.hovered) {
    const float y = std::round(t.Max.y) + 0.5f;
    p.line(ImVec2(text_x, y), ImVec2(end_x, y), 1.0f, theme.text);
    deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    // A cut text is shown whole in the tooltip, including lines after the first. A text already in
    // full view gets a hint about the help page instead.
    if (cut)
      deckwork::tooltip(text);
    else
      deckwork::tooltipf("What %.*s means, in full, on the Error messages page", int(letters.size()),
                         letters.data());
  }
  return r;
}

float status_bar_height() { return deckwork::scaled(20); }

StatusBarResult draw_status_bar(const ImRect& area, Status& status, const deckwork::Theme& theme) {
  StatusBarResult result;
  const float h = status_bar_height();
  const ImRect bar(ImVec2(area.Min.x, area.Max.y - h), area.Max);
  const deckwork::Painter p = deckwork::Painter::window(bar.Min, bar.Max);
  p.rect_filled(bar.Min, bar.Max, {}, theme.header);
  p.line(ImVec2(bar.Min.x, bar.Min.y + 0.5f), ImVec2(bar.Max.x, bar.Min.y + 0.5f), 1.0f,
         theme.border);
  // The bar's background and top border are painted without a message too; only the box and the
  // line are left out.
  if (!status.message()) return result;
  // Copied because status.clear() below empties the message, while msg.code is still read after
  // it.
  const StatusMessage msg = *status.message();

  const float s = deckwork::scaled(16);
  const float cy = (bar.Min.y + bar.Max.y) * 0.5f;
  const ImRect xbox(ImVec2(bar.Min.x + 8, cy - s * 0.5f), ImVec2(bar.Min.x + 8 + s, cy + s * 0.5f));
  const deckwork::Response x =
      deckwork::interact(ImGui::GetID("status_x"), xbox, deckwork::Sense::Click);
  p.rect_filled(xbox.Min, xbox.Max, deckwork::Rounding::all(3),
                x.hovered ? theme.widget_hover : theme.widget);
  p.rect_stroke(xbox.Min, xbox.Max, deckwork::Rounding::all(3), 1.0f, theme.border);
  const ImVec2 c = xbox.GetCenter();
  const float d = deckwork::scaled(3);
  p.line(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), 1.2f, theme.text_dim);
  p.line(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), 1.2f, theme.text_dim);
  if (x.hovered) deckwork::tooltip("Dismiss");

  // Starts 6 to the right of the box. The line's clickable area reaches 4 further left than its
  // badge, which leaves 2 between the two click targets.
  const ImRect line(ImVec2(xbox.Max.x + 6, bar.Min.y), ImVec2(bar.Max.x - 8, bar.Max.y));
  const deckwork::Response r = draw_status_code_line(line, "status_bar", msg.code, msg.text, theme);
  // The box is asked first, so one frame gives either a dismissal or a help request, not both.
  if (x.clicked) {
    status.clear();
    result.dismissed = true;
  } else if (r.clicked) {
    status.clear();
    result.open_help = msg.code;
  }
  return result;
}

}  // namespace app
