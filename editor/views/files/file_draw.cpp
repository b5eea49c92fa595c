/*
 * Paints the labels, buttons, rows and text fields of an ImGui window, with ImGui holding layout,
 * item state and text editing while deckwork measures and draws. Button and flat_button share one
 * body, framed, and the fitted and wrapped labels both end in label, which reserves the space and
 * paints. Calls need a current ImGui window, and hover_text and hold_text_focus act on the item
 * submitted last, so they belong directly after it. The define has to stand before the ImGui
 * headers, since the ImVec2 sums below use the operators it switches on.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "views/files/file_draw.h"

#include "deckwork/interact.h"

#include <algorithm>

namespace browser::draw {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::FontId;
using deckwork::Painter;
using deckwork::Response;
using deckwork::Rounding;
using deckwork::Sense;

Painter painter() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return Painter::window(w->ClipRect.Min, w->ClipRect.Max);
}

FontId body_font() { return FontId{deckwork::kProportional, ImGui::GetFontSize()}; }

ImRect label(std::string_view text, FontId font, Color32 colour) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // An empty text is measured as one space, so the line keeps its height and the rows below do not
  // move up.
  const ImVec2 size = deckwork::measure_text(text.empty() ? std::string_view(" ") : text, font);
  // The base offset lowers the text to line up with framed widgets already placed on the same
  // line.
  const ImVec2 at = w->DC.CursorPos + ImVec2(0, w->DC.CurrLineTextBaseOffset);
  const ImRect r(at, at + size);
  ImGui::ItemSize(size, 0);
  // ItemSize has already moved the cursor, so a label scrolled out of view skips the painting and
  // still takes its space.
  if (!ImGui::ItemAdd(r, 0)) return r;
  if (!text.empty()) painter().text(r.Min, Anchor::LeftTop, text, font, colour);
  return r;
}

ImRect fitted_label(std::string_view text, FontId font, Color32 colour) {
  bool cut = false;
  const std::string shown =
      deckwork::fit_text(text, font, std::max(ImGui::GetContentRegionAvail().x, 1.0f), &cut);
  const ImRect r = label(shown, font, colour);
  // This works because label has just submitted its rectangle as the last item; an item added in
  // between would take over the hover test.
  if (cut && ImGui::IsItemHovered()) deckwork::tooltip(text);
  return r;
}

void wrapped_label(std::string_view text, FontId font, Color32 colour) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  std::string line;
  // The bound is <= so that an empty text still makes one pass; it then yields one blank line.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A line's first word is taken whatever its width, or a long word would never be placed;
    // fitted_label then cuts it.
    if (!line.empty() && deckwork::measure_text(longer, font).x > width) {
      fitted_label(line, font, colour);
      longer = std::string(word);
    }
    line = std::move(longer);
    at = end + 1;
  }
  fitted_label(line, font, colour);
}

void hover_text(const char* text) {
  if (text && ImGui::IsItemHovered()) deckwork::tooltip(text);
}

namespace {

Response framed(std::string_view id, std::string_view text, const deckwork::Theme& t, bool enabled, bool on,
                const char* hover, bool frame) {
  const FontId font = body_font();
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 ts = deckwork::measure_text(text, font);
  // The height is at least ImGui's own frame height, so a smaller text still gives a button level
  // with the other widgets on its line.
  const ImVec2 size(ts.x + 2 * pad.x, std::max(ts.y + 2 * pad.y, ImGui::GetFrameHeight()));
  if (!enabled) ImGui::BeginDisabled();
  const Response r = deckwork::area(id, size, Sense::Click);
  const Painter p = painter();
  // The fade is multiplied into the colours by hand; the hover fill of the unframed form goes
  // without it, as flat_button passes enabled as true.
  const float fade = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
  if (frame) {
    Color32 fill = on ? t.accent.times(0.6f) : r.hovered ? t.widget_hover : t.widget;
    p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(3), fill.times(fade));
    p.rect_stroke(r.rect.Min, r.rect.Max, Rounding::all(3), 1, (r.hovered ? t.border_hi : t.border).times(fade));
  } else if (r.hovered) {
    p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(3), t.widget_hover);
  }
  p.text(r.rect.GetCenter(), Anchor::Center, text, font, (on ? t.text_strong : t.text).times(fade));
  if (!enabled) ImGui::EndDisabled();
  if (enabled && r.hovered && hover) deckwork::tooltip(hover);
  return r;
}

struct FieldData {
  std::string* s;
  bool caret_to_end;
};

int field_callback(ImGuiInputTextCallbackData* d) {
  auto* f = static_cast<FieldData*>(d->UserData);
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    // ImGui asks for room here before it writes: the string takes the new length, and Buf must be
    // pointed at its data again because resize may have moved it.
    f->s->resize(size_t(d->BufTextLen));
    d->Buf = f->s->data();
  } else if (d->EventFlag == ImGuiInputTextFlags_CallbackAlways && f->caret_to_end) {
    // Setting all three positions alike also drops the selection, on every frame the field is
    // active.
    d->CursorPos = d->SelectionStart = d->SelectionEnd = d->BufTextLen;
  }
  return 0;
}

}  // namespace

Response button(std::string_view id, std::string_view text, const deckwork::Theme& t, bool enabled, bool on,
                const char* hover) {
  return framed(id, text, t, enabled, on, hover, true);
}

Response flat_button(std::string_view id, std::string_view text, const deckwork::Theme& t, const char* hover) {
  return framed(id, text, t, true, false, hover, false);
}

Response selectable(std::string_view id, std::string_view text, bool selected, const deckwork::Theme& t,
                    FontId font) {
  const ImVec2 ts = deckwork::measure_text(text, font);
  const float h = ts.y + 4;
  const Response r = deckwork::area(id, ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), h), Sense::Click);
  const Painter p = painter();
  if (selected) p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(2), t.accent.times(0.45f));
  else if (r.hovered) p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(2), t.widget_hover);
  // A text wider than the row ends in "..." (the rows' hover texts name the whole).
  const std::string shown = deckwork::fit_text(text, font, std::max(r.rect.GetWidth() - 8, 1.0f));
  p.clipped(r.rect.Min, r.rect.Max)
      .text(ImVec2(r.rect.Min.x + 4, r.rect.GetCenter().y), Anchor::LeftCenter, shown, font, t.text);
  return r;
}

bool text_field(const char* id, std::string& s, const char* hint, float width, bool caret_to_end) {
  // A local is enough for the callback data, as ImGui runs the callback within the InputText call.
  FieldData data{&s, caret_to_end};
  ImGui::SetNextItemWidth(width);
  const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways;
  if (hint)
    return ImGui::InputTextWithHint(id, hint, s.data(), s.capacity() + 1, flags, field_callback, &data);
  return ImGui::InputText(id, s.data(), s.capacity() + 1, flags, field_callback, &data);
}

void hold_text_focus() {
  if (ImGui::GetIO().AppFocusLost) return;
  // A field deactivated this frame is passed over; the -1 names the item just submitted.
  if (!ImGui::IsItemActive() && !ImGui::IsItemDeactivated()) ImGui::SetKeyboardFocusHere(-1);
}

void forget_text_field_state() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // An ID of 0 matches no field, so the next edit starts from fresh state; the active field is
  // spared because its edit lives in this state.
  if (g.InputTextState.ID != 0 && g.InputTextState.ID != g.ActiveId) g.InputTextState.ID = 0;
}

}  // namespace browser::draw
