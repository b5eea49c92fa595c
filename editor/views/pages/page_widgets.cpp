/*
 * Draws small ImGui widgets at the current window's cursor and measures texts and controls so that
 * a caller can lay out a row before drawing it. Nothing is kept here between frames: selections,
 * switch values and edit buffers belong to the caller, who passes them in and learns of a change
 * from the return value. The sized texts, headings and switch labels all go through text_sized.
 * Calls depend on ImGui's running state, such as the cursor, the last item and the window's font
 * scale, so their order matters. Optional `drawn` arguments hand back the screen rectangles.
 */
#include "page_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sidcore/base/utf8.h"
#include "ui/keys.h"
#include "ui/view_helpers.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

namespace pages {

// Formats into a stack buffer first and goes to the heap only when the text is longer. A
// formatting error gives an empty string.
std::string strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  // `n` leaves out the ending zero, so 255 characters still fit here and 256 take the second pass.
  if (std::size_t(n) < sizeof small) return std::string(small, std::size_t(n));
  std::string out(std::size_t(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started again before the
  // second.
  va_start(ap, fmt);
  std::vsnprintf(out.data(), out.size(), fmt, ap);
  va_end(ap);
  // Drops the extra byte that vsnprintf needed for its ending zero.
  out.resize(std::size_t(n));
  return out;
}

// Turns a colour whose channels are already multiplied by alpha into the straight colour ImGui
// expects: red 64 at alpha 128 becomes about 0.5 at alpha 0.5. Alpha 0 returns early because it
// would be a divisor.
ImVec4 to_vec4(deckwork::Color32 c) {
  if (c.a == 0) return ImVec4(0, 0, 0, 0);
  const float a = c.a / 255.0f;
  return ImVec4(c.r / 255.0f / a, c.g / 255.0f / a, c.b / 255.0f / a, a);
}

// Draws at another size by scaling the window's font for this one text. `points` is used as given,
// so callers pass it through deckwork::scaled first where it should follow the display scale.
void text_sized(std::string_view text, float points, deckwork::Color32 colour, bool wrap) {
  ImFont* font = ImGui::GetFont();
  // The face is baked for the display's pixels; its size in points is FontSize times Scale.
  const float scale = points / std::max(1.0f, font->FontSize * font->Scale);
  ImGui::SetWindowFontScale(scale);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  // Wraps at the wrap position in force, else at the window's edge.
  const bool push = wrap && ImGui::GetCurrentWindow()->DC.TextWrapPos < 0;
  if (push) ImGui::PushTextWrapPos(0.0f);
  // The text goes in as an argument with its length, so a percent sign in it is not read as a
  // format and it needs no ending zero.
  if (wrap) ImGui::TextWrapped("%.*s", int(text.size()), text.data());
  else ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (push) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  // The scale belongs to the window and would carry on to later items. It returns to 1, not to a
  // value the caller may have set before.
  ImGui::SetWindowFontScale(1.0f);
}

// Word-wrapped lines, at most `max_lines`, the last cut with "..." when text is left.
std::vector<std::string> wrap_lines(std::string_view text, deckwork::FontId font, float width,
                                    std::size_t max_lines) {
  std::vector<std::string> lines = app::word_lines(text, font, width);
  if (max_lines == 0) max_lines = 1;
  if (lines.size() > max_lines) {
    // The last line kept holds the rest of the text, cut to the width.
    std::string rest = lines[max_lines - 1];
    // With four lines and a limit of two, the second becomes lines two, three and four joined by
    // spaces, which fit_text then cuts to the width.
    for (std::size_t k = max_lines; k < lines.size(); ++k) rest += " " + lines[k];
    lines.resize(max_lines);
    lines.back() = deckwork::fit_text(rest, font, width);
  } else if (!lines.empty()) {
    // Nothing was left out here, but the last line is still fitted; the lines before it stay as
    // word_lines gave them.
    lines.back() = deckwork::fit_text(lines.back(), font, std::max(width, 1.0f));
  }
  return lines;
}

bool manual_moved_line(std::string_view link_id, const deckwork::Theme& theme, float width, ImRect& link) {
  static constexpr const char* kMoved = "The manual of this page stands beside it in a wider window.";
  static constexpr const char* kLink = "Open it in the help window";
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const deckwork::FontId f = deckwork::prop_font(11);
  const float line_h = deckwork::measure_text("Ag", f).y;
  const float x = origin.x + 12, text_w = std::max(width - 24, 1.0f);
  const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  const deckwork::Painter p = deckwork::Painter::window(wmin, ImVec2(wmin.x + wsize.x, wmin.y + wsize.y));
  float y = origin.y + 8;
  for (const std::string& l : wrap_lines(kMoved, f, text_w, 2)) {
    p.text(ImVec2(x, y), deckwork::Anchor::LeftTop, l, f, theme.text_dim);
    y += line_h;
  }
  // Without a shortcut for the help the key is empty, and the link shows no brackets.
  const std::string key = keys::shortcut_text(keys::Action{keys::kind::Help, 0}).value_or("");
  std::string text = kLink;
  if (!key.empty()) text.append(" (").append(key).append(")");
  text = deckwork::fit_text(text, f, text_w);
  // The link is measured after the cut, so the clickable area and the underline match the text
  // shown.
  link = ImRect(ImVec2(x, y), ImVec2(x + deckwork::measure_text(text, f).x, y + line_h));
  const deckwork::Response r = deckwork::interact(
      ImGui::GetID(link_id.data(), link_id.data() + link_id.size()), link, deckwork::Sense::Click);
  p.text(link.Min, deckwork::Anchor::LeftTop, text, f, theme.accent_hi);
  if (r.hovered) {
    p.line(ImVec2(link.Min.x, link.Max.y), link.Max, 1, theme.accent_hi);
    deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
  }
  // The texts were painted at computed positions, so one Dummy from the starting point claims the
  // whole height, from the 8 units above the first line to the link's foot, and moves the cursor
  // below.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), y + line_h - origin.y));
  return r.clicked;
}

void small_text(std::string_view text, const deckwork::Theme& theme) {
  text_sized(text, deckwork::scaled(11), theme.text_dim, true);
}

void section_heading(std::string_view text, const deckwork::Theme& theme) {
  // The space is rounded to the nearest 1/32: 7.51 becomes 7.5.
  ImGui::Dummy(ImVec2(0, std::round(deckwork::scaled(6) * 32) / 32));
  text_sized(text, deckwork::scaled(10), theme.text_dim);
}

void colored_label(std::string_view text, deckwork::Color32 colour) {
  text_sized(text, ImGui::GetFontSize(), colour, true);
}

bool link_button(std::string_view text) {
  return ImGui::Button(std::string(text).c_str());
}

bool same_line_if_fits(float next_width, float wrap_x) {
  // Measures from the last submitted item, so this must be called right after the item the next
  // one should follow. An item ending at 200 with spacing 8 and a next width of 92 needs an edge
  // at 300, give or take half a pixel.
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + next_width;
  const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (right <= edge + 0.5f) {
    ImGui::SameLine();
    return true;
  }
  if (wrap_x >= 0) ImGui::SetCursorPosX(wrap_x);
  return false;
}

bool beside_label_or_below(float width, float x0, float label_bottom) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (at.x + width <= edge + 0.5f) return true;
  // The control goes below the lower of the label's foot and 24 units under the cursor, plus 2.
  // Where scaled changes nothing, a cursor at 100 and a label ending at 130 give 132.
  ImGui::SetCursorScreenPos(
      ImVec2(x0, std::max(label_bottom, at.y + deckwork::scaled(24)) + deckwork::scaled(2)));
  return false;
}

// Scrolling is added back because SetCursorPosX counts from the unscrolled content: screen x 150
// in a window at 100 scrolled by 20 gives 70.
float window_x(float x) { return x - ImGui::GetWindowPos().x + ImGui::GetScrollX(); }

float segmented_width(const std::vector<std::string>& labels) {
  // An index past the end means no segment is selected; the width needs only the labels. The 24
  // below has to stay equal to the one in segmented, or the measure no longer fits what is drawn.
  std::size_t none = labels.size();
  return deckwork::Segmented{none, labels, {}, {}, 24}.width();
}

float text_width(std::string_view text, float points) {
  // Scales the width at the current font size in proportion: 80 wide at size 16 is 55 at 11.
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x * points / ImGui::GetFontSize();
}

float button_width(std::string_view label) {
  // The last argument leaves out what follows "##", which a button does not show.
  return ImGui::CalcTextSize(label.data(), label.data() + label.size(), true).x +
         2 * ImGui::GetStyle().FramePadding.x;
}

bool switch_row(std::string_view label, bool on, const deckwork::Theme& theme, std::string_view hover,
                ImRect* drawn) {
  // The id takes the whole label, so two switches with the same visible text stay apart by what
  // follows "##".
  const std::string id = std::string("sw_") + std::string(label);
  const float w = deckwork::scaled(34), h = deckwork::scaled(18);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  deckwork::Response r = deckwork::Switch::show(id, w, h, theme, on);
  bool flip = r.clicked;
  bool hovered = r.hovered;
  // The text before "##" shows, at 11 points in the dim colour; a click on it flips the switch too.
  const std::string_view shown = label.substr(0, label.find("##"));
  if (!shown.empty()) {
    ImGui::SameLine();
    const ImVec2 lat = ImGui::GetCursorScreenPos();
    // Broken between words where the row is too narrow for it.
    text_sized(shown, deckwork::scaled(11), theme.text_dim, true);
    const ImRect lr(lat, ImGui::GetItemRectMax());
    // Goes back over the text just drawn to lay an invisible button on it. Its size is kept to at
    // least 1 because ImGui does not accept an empty one.
    ImGui::SetCursorScreenPos(lr.Min);
    flip |= ImGui::InvisibleButton((id + "_label").c_str(), ImVec2(std::max(lr.GetWidth(), 1.0f),
                                                                   std::max(lr.GetHeight(), 1.0f)));
    hovered |= ImGui::IsItemHovered();
    // The next row starts under the text's click area, which at large text is shorter than the
    // switch beside it: hold it down to the switch's foot, where only the switch's 1-pixel
    // outline meets it, as at 100 %.
    const float foot = std::floor(at.y + h) - 1;
    if (ImGui::GetCursorScreenPos().y < foot) {
      ImGui::SetCursorScreenPos(
          ImVec2(ImGui::GetCursorScreenPos().x, foot - ImGui::GetStyle().ItemSpacing.y));
      // The empty item adds the ItemSpacing.y taken off just above: a switch at y 100 and 18 high
      // puts the next row at 117.
      ImGui::Dummy(ImVec2(0, 0));
    }
  }
  if (!hover.empty() && hovered) deckwork::tooltip(hover);
  if (flip) on = !on;
  // Covers the switch alone, without the label's click area.
  if (drawn) *drawn = ImRect(at, ImVec2(at.x + w, at.y + h));
  return on;
}

bool segmented(std::string_view id, std::size_t& selected, const std::vector<std::string>& labels,
               const deckwork::Theme& theme, ImRect* drawn) {
  const std::size_t before = selected;
  deckwork::Segmented seg{selected, labels, {}, {}, 24};
  deckwork::Response r = seg.show(id, theme);
  if (drawn) *drawn = r.rect;
  // Clicking the segment already selected counts as no change.
  return selected != before;
}

bool drop_down(std::string_view id, std::size_t& selected, const std::vector<std::string>& labels, float width,
               const deckwork::Theme& theme, std::map<std::string, ImRect>* drawn) {
  const std::size_t before = selected;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
  if (drawn) (*drawn)[std::string(id)] = box;
  ImGui::SetNextItemWidth(width);
  // The box's text goes into the page's own list (an open list is a window of its own).
  ImDrawList* page = ImGui::GetWindowDrawList();
  const bool open = ImGui::BeginCombo(("##" + std::string(id)).c_str(), "");
  // The texts are painted, so the frame's paint record holds them as a user reads them.
  const float pad = ImGui::GetStyle().FramePadding.x;
  const deckwork::FontId font = deckwork::prop_font(13);
  // An index past the end leaves the box empty. This runs before the list below handles a click,
  // so a new choice shows in the box from the next frame.
  if (selected < labels.size())
    deckwork::Painter(page, box.Min, box.Max)
        .text(ImVec2(box.Min.x + pad, box.GetCenter().y), deckwork::Anchor::LeftCenter, labels[selected], font, theme.text);
  if (open) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // The options all share one label, so the index in the id stack tells them apart, even when
      // two texts are equal.
      ImGui::PushID(int(i));
      if (ImGui::Selectable("##option", i == selected)) selected = i;
      ImGui::PopID();
      const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      deckwork::Painter::window(r.Min, r.Max)
          .text(ImVec2(r.Min.x + pad, r.GetCenter().y), deckwork::Anchor::LeftCenter, labels[i], font, theme.text);
      if (drawn) (*drawn)[std::string(id) + ": " + labels[i]] = r;
    }
    ImGui::EndCombo();
  }
  return selected != before;
}

namespace {
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Counts the characters of UTF-8 text (the bytes that start one).
std::size_t utf8_chars(const char* s, std::size_t bytes) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
  // counts once.
  for (std::size_t i = 0; i < bytes; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

// After an edit that leaves more than `limit` characters, takes the last typed or pasted ones
// back out, those just before the cursor, as a full field refuses them.
int keep_char_limit(ImGuiInputTextCallbackData* data) {
  // UserData points at committed_text_field's own `limit`, which lives long enough because the
  // callback runs inside the InputText call.
  const std::size_t limit = *static_cast<const std::size_t*>(data->UserData);
  std::size_t over = utf8_chars(data->Buf, std::size_t(data->BufTextLen));
  if (over <= limit) return 0;
  over -= limit;
  int from = data->CursorPos;
  while (from > 0 && over > 0) {
    --from;
    // Only a starting byte counts as a character, so the cut never splits one. With limit 4,
    // "abXYZcd" and the cursor after Z, three are too many: XYZ goes and "abcd" stays.
    if ((static_cast<unsigned char>(data->Buf[from]) & 0xC0) != 0x80) --over;
  }
  data->DeleteChars(from, data->CursorPos - from);
  return 0;
}
}  // namespace

std::optional<std::string> committed_text_field(std::string_view id, std::string& buffer,
                                                const std::string& stored, std::string_view hint,
                                                std::size_t limit, float width) {
  // `limit` counts characters: room for that many of UTF-8's longest.
  std::vector<char> buf(limit * 4 + 1, 0);
  // Cutting the buffer to `limit` characters first is what makes the copy below fit.
  const std::string shown = morvane::first_utf8_chars(buffer, limit);
  std::memcpy(buf.data(), shown.data(), shown.size());
  // Never narrower than its hint or its value, as far as the row has room: a field sized in
  // points of 100 % text would cut "$0800" at large text.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text_w = std::max(ImGui::CalcTextSize(hint.data(), hint.data() + hint.size()).x,
                                ImGui::CalcTextSize(shown.c_str()).x);
  const float need = std::ceil(text_w + 2 * style.FramePadding.x + 1);
  // Grows the field only. For width 60 and need 75, a row with 70 free gives 70 and one with 50
  // free keeps 60.
  if (need > width) width = std::max(width, std::min(need, ImGui::GetContentRegionAvail().x));
  ImGui::SetNextItemWidth(width);
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), buf.data(), buf.size(),
                           ImGuiInputTextFlags_CallbackEdit, keep_char_limit, &limit);
  buffer = buf.data();
  // Has to come before the reset below, since a field that just lost the focus is no longer active
  // and its text would be overwritten. The comparison is made untrimmed, so a trailing space alone
  // can return a text equal to `stored`.
  if (ImGui::IsItemDeactivated() && buffer != stored) {
    std::string out = trimmed(buffer);
    return out;
  }
  // If the caller did not take over the returned text, the next frame puts the stored one back
  // here.
  if (!ImGui::IsItemActive() && buffer != stored) buffer = stored;
  return std::nullopt;
}

// Prefixes are taken off in a fixed order, "$" before "0x": "$0x1F" gives 31, while "0x$1F" is
// refused at the "$". An uppercase "0X" is not a prefix and is refused too.
morvane::Result<std::optional<uint32_t>> parse_hex_field(std::string_view text, uint32_t max) {
  while (text.starts_with("$")) text.remove_prefix(1);
  while (text.starts_with("0x")) text.remove_prefix(2);
  // A prefix alone, such as "$", also counts as empty and gives none instead of an error.
  if (text.empty()) return std::optional<uint32_t>{};
  auto refuse = [&] { return morvane::fail("`" + std::string(text) + "` is not a hex address up to " + strf("$%X", max)); };
  std::string_view digits = text;
  // One plus sign is allowed before digits; a "+" alone stays and is refused in the loop.
  if (digits.starts_with("+") && digits.size() > 1) digits.remove_prefix(1);
  uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return refuse();
    v = v * 16 + uint64_t(d);
    // Checked after each digit, so `v` is at most 32 bits before the next multiplication by 16 and
    // cannot overflow its 64, however long the input.
    if (v > 0xFFFFFFFFull) return refuse();
  }
  if (v > max) return refuse();
  return std::optional<uint32_t>(uint32_t(v));
}

}  // namespace pages
