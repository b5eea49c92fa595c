/*
 * Measures and paints small controls straight through the painter, taking layout space separately
 * where a control needs it. The pill goes from `pill_size` through `pill_button` to
 * `pill_button_at`, which senses the click first because the colours depend on the hovered and
 * disabled state. Wrapped text is split by `word_lines` before any of it is painted. The caption
 * metrics and the Tracker icon both rest on `glyph_ink_bounds`, which measures the visible ink and
 * not the line box, and hands back an inverted rectangle when it starts from the empty one and
 * finds no ink.
 */
#include "ui/view_helpers.h"

#include "deckwork/style.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace app {

namespace {

// Paints with the toolkit's global alpha at 1 while alive: the pill fades itself by 0.45 in a
// disabled region, so the toolkit's own disabled fade must not come on top.
struct FullAlpha {
  float saved;
  FullAlpha() : saved(ImGui::GetStyle().Alpha) { ImGui::GetStyle().Alpha = 1.0f; }
  ~FullAlpha() { ImGui::GetStyle().Alpha = saved; }
};

// Decodes one UTF-8 character at s[i], moving i past it (a bad byte reads as U+FFFD).
unsigned next_char(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow, each adding six bits: C3 A9 starts
  // with 3, then (3 << 6) | 0x29 gives E9.
  std::size_t n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  unsigned cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
  ++i;
  for (std::size_t k = 0; k < n; ++k, ++i) {
    // `i` stays on the byte that broke the sequence, so that byte is decoded next as a character
    // of its own. The lead byte is already passed, so a caller's loop always moves on.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return cp;
}

}  // namespace

deckwork::Color32 fade(deckwork::Color32 c, float f) {
  auto ch = [f](uint8_t v) {
    // Adding a half before the cut to an integer rounds to nearest: 111 * 0.45 is 49.95 and gives
    // 50. The clamp comes before the cast because a float outside the byte's range has no defined
    // conversion.
    const float x = float(v) * f + 0.5f;
    return uint8_t(std::clamp(x, 0.0f, 255.0f));
  };
  return deckwork::Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

bool pointer_over(const ImRect& r) {
  // The flag keeps this true while a mouse button holds some item active, as during a drag.
  return ImGui::IsMouseHoveringRect(r.Min, r.Max) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

ImVec2 pill_size(std::string_view label) {
  const float w = deckwork::measure_text(label, deckwork::prop_font(11)).x;
  return ImVec2(w + deckwork::scaled(12), deckwork::scaled(18));
}

deckwork::Response pill_button_at(const ImRect& rect, std::string_view id,
                                  const deckwork::Theme& theme, std::string_view label,
                                  bool selected, bool partial) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The id is hashed by its two ends because a string_view need not end in a null.
  deckwork::Response r = deckwork::interact(w->GetID(id.data(), id.data() + id.size()), rect,
                                            deckwork::Sense::Click);
  const float f = r.disabled ? 0.45f : 1.0f;
  deckwork::Color32 fill = selected ? theme.accent : r.hovered ? theme.widget_hover : theme.widget;
  // Stands before the first paint call and lives to the end of the function, so the whole pill is
  // painted at full alpha and `f` is its only fade.
  const FullAlpha full;
  const deckwork::Painter p = deckwork::Painter::window(rect.Min, rect.Max);
  p.rect_filled(rect.Min, rect.Max, deckwork::Rounding::all(3), fade(fill, f));
  if (!selected && partial) {
    const float mid = (rect.Min.y + rect.Max.y) * 0.5f;
    p.rect_filled(ImVec2(rect.Min.x, mid), rect.Max, deckwork::Rounding{0, 0, 3, 3},
                  fade(fade(theme.accent, 0.7f), f));
  }
  p.rect_stroke(rect.Min, rect.Max, deckwork::Rounding::all(3), 1.0f, fade(theme.border, f),
                deckwork::StrokeKind::Inside);
  p.text(rect.GetCenter(), deckwork::Anchor::Center, label, deckwork::prop_font(11),
         fade(selected ? theme.text_strong : theme.text, f));
  return r;
}

deckwork::Response pill_button(std::string_view id, const deckwork::Theme& theme,
                               std::string_view label, bool selected, bool partial) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 size = pill_size(label);
  // The rectangle is taken before ItemSize, which moves the cursor past it.
  const ImRect rect(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + size.x, w->DC.CursorPos.y + size.y));
  ImGui::ItemSize(size);
  return pill_button_at(rect, id, theme, label, selected, partial);
}

std::vector<std::string> word_lines(std::string_view text, deckwork::FontId font, float width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    const std::string word(text.substr(i, j - i));
    const std::string tried = line.empty() ? word : line + " " + word;
    // The test for an empty line lets an overlong word stand alone and keeps an empty line from
    // being pushed before it. If "a b" fits and "a b c" does not, "a b" is pushed and "c" starts
    // the next line.
    if (!line.empty() && deckwork::measure_text(tried, font).x > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = tried;
    }
    // Steps over the space; after the last word this passes the end and stops the loop.
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void paint_wrapped_text(std::string_view text, deckwork::FontId font, deckwork::Color32 colour, float width) {
  const std::vector<std::string> lines = word_lines(text, font, width);
  for (const std::string& l : lines) {
    const ImVec2 at = ImGui::GetCurrentWindow()->DC.CursorPos;
    const float h = deckwork::measure_text(l, font).y;
    ImGui::ItemSize(ImVec2(width, h));
    deckwork::Painter::window(at, ImVec2(at.x + width, at.y + h)).text(at, deckwork::Anchor::LeftTop, l, font, colour);
  }
}

OctLabelLayout layout_oct_label() {
  OctLabelLayout out;
  const ImGuiStyle& st = ImGui::GetStyle();
  const float r = ImGui::GetFontSize();
  out.control_height = std::max(deckwork::look().min_control.y, r + 2 * st.FramePadding.y);
  out.gap = deckwork::scaled(4);
  out.bounds = glyph_ink_bounds("Oct", deckwork::prop_font(11), ImVec2(0, 0), empty_rect());
  return out;
}

ImRect glyph_ink_bounds(std::string_view text, deckwork::FontId font, ImVec2 origin, ImRect start) {
  const deckwork::FontUse use = deckwork::font_use(font);
  if (!use.font) return start;
  // Glyph metrics are in the font's baked size: baked at 20 and used at 10, they are halved.
  const float scale = use.size / use.font->FontSize;
  ImRect out = start;
  float x = 0, y = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned c = next_char(text, i);
    if (c == '\n') {
      x = 0;
      y += use.size;
      continue;
    }
    const ImFontGlyph* g = use.font->FindGlyph(ImWchar(c <= 0xFFFF ? c : 0xFFFD));
    if (!g) continue;
    // A glyph without area, such as a space, adds no ink but still advances the pen below.
    if (g->X1 != g->X0 && g->Y1 != g->Y0) {
      const ImVec2 a(origin.x + x + g->X0 * scale, origin.y + y + g->Y0 * scale);
      const ImVec2 b(origin.x + x + g->X1 * scale, origin.y + y + g->Y1 * scale);
      if (!std::isnan(a.x) && !std::isnan(a.y) && !std::isnan(b.x) && !std::isnan(b.y)) {
        out.Min.x = std::min(out.Min.x, a.x);
        out.Min.y = std::min(out.Min.y, a.y);
        out.Max.x = std::max(out.Max.x, b.x);
        out.Max.y = std::max(out.Max.y, b.y);
      }
    }
    x += g->AdvanceX * scale;
  }
  return out;
}

void paint_tracker_icon(const deckwork::Painter& p, const ImRect& rect, deckwork::Color32 colour) {
  const float m = 0.1f * rect.GetHeight();
  const float inner_w = rect.GetWidth() - 2 * m;
  const float w100 = deckwork::measure_text("D#3", {deckwork::kMonospace, 100}).x;
  if (!(w100 > 0) || !(inner_w > 0)) return;
  // Text width grows in proportion to font size, so one measurement at 100 gives the size that
  // fits: an inner width of 33.6 and a measured 168 give 20. The height counts only through the
  // margin.
  const float s = inner_w * 100 / w100;
  const deckwork::FontId font{deckwork::kMonospace, s};
  const ImRect i0 = glyph_ink_bounds("C-3", font, ImVec2(0, 0), empty_rect());
  const ImRect i1 = glyph_ink_bounds("D#3", font, ImVec2(0, 0), empty_rect());
  // Inverted bounds mean that no ink was found, so there is nothing to centre.
  if (i0.Min.y > i0.Max.y || i1.Min.y > i1.Max.y) return;
  const float h0 = i0.GetHeight();
  const float g = 0.3f * h0;
  const float total = h0 + g + i1.GetHeight();
  const float t = rect.GetCenter().y - total / 2;
  // Subtracting the ink's own top puts the visible edge, not the line box, at `t`. With ink
  // heights of 10 and a gap of 3, the 23 high block is centred in the rectangle.
  const float y0 = t - i0.Min.y;
  const float y1 = t + h0 + g - i1.Min.y;
  const float d = 0.06f * s;
  const float x0 = rect.GetCenter().x - (deckwork::measure_text("C-3", font).x + d) / 2;
  // Three copies across a shift of `d` thicken the strokes; `x0` already counts `d` in the width,
  // so the thickened text stays centred.
  for (float dx : {0.0f, d / 2, d}) {
    p.text(ImVec2(x0 + dx, y0), deckwork::Anchor::LeftTop, "C-3", font, colour);
    p.text(ImVec2(x0 + dx, y1), deckwork::Anchor::LeftTop, "D#3", font, colour);
  }
}

void paint_level_box(const deckwork::Painter& p, const deckwork::Theme& theme, const ImRect& box,
                     bool on, float level, bool centre_line, bool highlight) {
  p.rect_filled(box.Min, box.Max, deckwork::Rounding::all(3), on ? theme.inset : theme.panel);
  p.rect_stroke(box.Min, box.Max, deckwork::Rounding::all(3), 1.0f,
                highlight ? theme.accent : theme.border, deckwork::StrokeKind::Inside);
  const float cy = (box.Min.y + box.Max.y) * 0.5f;
  if (centre_line) p.line(ImVec2(box.Min.x + 4, cy), ImVec2(box.Max.x - 4, cy), 1.0f, theme.border);
  // Below a height of 2 the limits of the second clamp would cross, which std::clamp does not
  // allow.
  if (!on || box.GetHeight() < 2) return;
  float l = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
  float y = box.Max.y - box.GetHeight() * l;
  // Keeps the line, 2 thick, inside the box: for a box from 10 to 50, level 0 gives 50 and is
  // moved to 49.
  y = std::clamp(y, box.Min.y + 1, box.Max.y - 1);
  p.line(ImVec2(box.Min.x + 2, y), ImVec2(box.Max.x - 2, y), 2.0f, theme.accent);
}

}  // namespace app
