/*
 * Draws the chooser for a file with several instruments: two lines of text, a scrolling list of
 * rows, a button that takes them all, and an error if there is one. instrument_file_popup lays
 * this out and leaves the rows to instrument_file_rows; both go through pick_button, which paints
 * its own look over an invisible button. Hover and choice are written into the caller's inputs and
 * nothing is loaded here. Neither is reset here, so the caller has to clear them before each
 * frame.
 */
#include "views/instrument/instrument_file_popup.h"

#include "deckwork/fonts.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/style.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace app {
namespace {

// Two upper-case hex digits.
std::string pick_hex2(std::size_t v) {
  char b[8];
  // The mask keeps this at two digits, so 256 reads "00".
  std::snprintf(b, sizeof b, "%02zX", v & 0xFF);
  return b;
}

// A line of text at `size` points (times the text size) in `colour`, painted where the layout places it.
void popup_text(const std::string& text, float size, deckwork::Color32 colour) {
  const deckwork::FontId font = deckwork::prop_font(size);
  // Taken before Dummy, which reserves the space and moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 box = deckwork::measure_text(text, font);
  ImGui::Dummy(box);
  deckwork::Painter::window(at, ImVec2(at.x + box.x, at.y + box.y))
      .text(at, deckwork::Anchor::LeftTop, text, font, colour);
}

// A button `width` wide (its text's width when 0), greyed while not `enabled`. Whether it was
// clicked: a click, or a press on it released this frame.
bool pick_button(const std::string& label, float width, bool enabled, const deckwork::Theme& t) {
  const deckwork::FontId font = deckwork::prop_font(13);
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 text = deckwork::measure_text(label, font);
  const ImVec2 size(std::max(width, text.x + st.FramePadding.x * 2), text.y + st.FramePadding.y * 2);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton(label.c_str(), size);
  ImGui::EndDisabled();
  const ImRect bb(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const deckwork::Look& l = deckwork::look();
  // Asks about the last item, so it has to stay behind the InvisibleButton with no other item
  // between. The painting below adds none, which lets callers ask for the hover after the call
  // too.
  const bool hovered = enabled && ImGui::IsItemHovered();
  // The order matters: a button held down is usually hovered as well, so active is tested before
  // hovered, and disabled before both.
  const deckwork::StateLook& s = !enabled ? l.noninteractive
                                 : ImGui::IsItemActive() ? l.active
                                 : hovered ? l.hovered
                                           : l.inactive;
  const deckwork::Painter p = deckwork::Painter::window(bb.Min, bb.Max);
  p.rect_filled(bb.Min, bb.Max, deckwork::Rounding::all(s.rounding), s.fill);
  p.rect_stroke(bb.Min, bb.Max, deckwork::Rounding::all(s.rounding), s.outline_width, s.outline);
  p.text(ImVec2(bb.Min.x + st.FramePadding.x, bb.GetCenter().y), deckwork::Anchor::LeftCenter, label, font,
         enabled ? s.fg : t.text_dim);
  return enabled && (clicked || (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left)));
}

}  // namespace

std::string instrument_file_row_label(std::size_t index, const std::string& name) {
  // Index 10 named "Bass" gives "0A  Bass".
  return pick_hex2(index) + "  " + (name.empty() ? std::string("(unnamed)") : name);
}

std::string instrument_file_all_label(std::size_t count, uint8_t target) {
  // Five instruments over target 16 give "All 5, from 10 on": the count is decimal, the slot
  // hexadecimal.
  return "All " + std::to_string(count) + ", from " + pick_hex2(target) + " on";
}

void instrument_file_rows(const std::vector<std::string>& names, const std::vector<std::optional<std::string>>& refusals,
                          std::optional<std::size_t>& hover, InstrumentFileChoice& choice, const deckwork::Theme& t) {
  const float width = deckwork::scaled(292);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A refusals list shorter than the names counts as no refusal for the rest. The conditional
    // yields a temporary copy, which the const reference keeps alive to the end of the pass.
    const std::optional<std::string>& refusal = i < refusals.size() ? refusals[i] : std::nullopt;
    ImGui::PushID(int(i));
    const bool clicked = pick_button(instrument_file_row_label(i, names[i]), width, !refusal, t);
    if (refusal) {
      // A greyed item does not count as hovered without this flag, and the reason could not be
      // shown. Such a row sets neither hover nor choice.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        deckwork::tooltip("It cannot go over this one: " + *refusal + ".");
    } else {
      if (ImGui::IsItemHovered()) hover = i;
      if (clicked) choice = {InstrumentFileChoice::Kind::One, i};
    }
    ImGui::PopID();
  }
}

bool instrument_file_popup(InstrumentFilePopupInputs& in) {
  const deckwork::Theme& t = in.theme ? *in.theme : deckwork::THEMES[0].theme;
  // No height, only width: it keeps the popup at least this wide when its texts are short.
  ImGui::Dummy(ImVec2(deckwork::scaled(300), 0));
  popup_text(in.file_name + ": over " + pick_hex2(in.target) + " " + in.target_name, 13, t.text);
  popup_text("Hover one to hear it, click to put it there.", 11, t.text_dim);
  const float row_h = ImGui::GetFrameHeightWithSpacing();
  const float rows_h = row_h * float(in.names.size()) + ImGui::GetStyle().WindowPadding.y * 2;
  // The list takes its rows' height between 64 and 360 scaled points, and scrolls beyond that. The
  // inner max keeps the upper bound from falling below 64, since std::clamp needs its bounds in
  // order. The scrollbar's width is added so that it does not cover the rows.
  const ImVec2 area(std::max(deckwork::scaled(292) + ImGui::GetStyle().WindowPadding.x * 2 +
                                 ImGui::GetStyle().ScrollbarSize, 64.0f),
                    std::clamp(rows_h, 64.0f, std::max(deckwork::scaled(360), 64.0f)));
  ImGui::BeginChild("instr_pick_rows", area, false, 0);
  instrument_file_rows(in.names, in.refusals, in.hover, in.choice, t);
  ImGui::EndChild();
  const std::size_t count = in.names.size();
  // Target 60 with 4 instruments ends exactly at 64 and fits; with 5 it does not.
  const bool fits = std::size_t{in.target} + count <= 64;
  const bool clicked = pick_button(instrument_file_all_label(count, in.target), 0, fits, t);
  // The text built for the refusal is a temporary, which lives until the tooltip call returns.
  // Keeping its c_str() in a variable first would leave it dangling.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    deckwork::tooltip(
        fits ? "Put every one in, slot for slot from this one on, adding slots past the end of the list."
             : (std::to_string(count) + " from " + pick_hex2(in.target) +
                " on would pass the 64 instruments a song holds.")
                   .c_str());
  if (clicked) in.choice = {InstrumentFileChoice::Kind::All, 0};
  if (in.error) popup_text(*in.error, 11, t.warn);
  // Reads the choice itself, so one left over from an earlier frame would be reported again.
  return in.choice.kind != InstrumentFileChoice::Kind::None;
}

}  // namespace app
