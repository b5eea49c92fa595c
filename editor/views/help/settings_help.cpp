/*
 * Draws a markdown help text as a settings page: the text is cut into sections, and each one is
 * laid out down the page by its heading level. Level 2 sections get a page heading, level 3
 * sections become framed entries of which the marked one is highlighted, and any others show only
 * their body. Bodies go through the shared markdown viewer, whose clicked hook links are gathered
 * into the caller's slot. Blank space at the end lets the last entry scroll to the top.
 */
#include "help_window.h"

#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace help {

namespace {

// A page section heading as the settings pages draw theirs: 12 points of space, the title in
// the bold face at 15 (scaled), then 2 points.
void section_header(const deckwork::Theme& theme, std::string_view title) {
  // The spacing that ImGui adds after the item completes the gap: with the page's 4, a dummy of 8
  // plus 4 gives 12.
  ImGui::Dummy(ImVec2(1, 12 - ImGui::GetStyle().ItemSpacing.y));
  const deckwork::FontId f = deckwork::bold_font(ImGui::GetCurrentContext(), deckwork::scaled(15))
                                 .value_or(deckwork::prop_font(15));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = deckwork::measure_text(title, f);
  deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y)).text(at, deckwork::Anchor::LeftTop, title, f, theme.text_strong);
  ImGui::ItemSize(size);
  ImGui::Dummy(ImVec2(1, 2 - ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace

void draw_settings_help(const deckwork::Theme& theme, const SettingsHelp& in, ViewerCache& cache,
                        std::optional<std::string>& link_slot) {
  const float width = std::min(deckwork::scaled(640), ImGui::GetContentRegionAvail().x);
  MdStyle st = window_style(theme);
  st.body = deckwork::prop_font(12);
  st.mono = deckwork::mono_font(11);
  st.heading = deckwork::prop_font(16);
  if (auto b = deckwork::bold_font(ImGui::GetCurrentContext(), st.body.size)) st.bold = b->family;
  st.spacing = 4;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(width, 12 - 4));
  const auto sections = help_sections(in.markdown);
  float last_entry = 0;
  const auto take = [&](std::optional<std::string> link) {
    // The first link wins: a slot that is already filled, by the caller or an earlier section, is
    // not overwritten.
    if (link && !link_slot) link_slot = std::move(link);
  };
  for (unsigned i = 0; i < sections.size(); ++i) {
    const HelpSection& sec = sections[i];
    // The id comes from the index, so two sections with the same heading stay distinct.
    const std::string id = "doc" + std::to_string(i);
    if (i > 0 && sec.level == 2) {
      section_header(theme, sec.heading);
      if (!sec.body.empty()) take(markdown_view(sec.body, id, cache, st, width));
      continue;
    }
    if (i > 0 && sec.level == 3) {
      const bool marked = in.mark && *in.mark == sec.heading;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      // The frame's height is known only after its content is laid out, so content goes to channel
      // 1 and the highlight later to channel 0, which the merge puts underneath.
      dl->ChannelsSplit(2);
      dl->ChannelsSetCurrent(1);
      ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y + 6));
      ImGui::BeginGroup();
      const deckwork::FontId hf = deckwork::prop_font(12.5f);
      const ImVec2 hs = deckwork::measure_text(sec.heading, hf);
      const ImVec2 hp = ImGui::GetCursorScreenPos();
      deckwork::Painter::window(hp, ImVec2(hp.x + width, hp.y + hs.y))
          .text(hp, deckwork::Anchor::LeftTop, sec.heading, hf, marked ? theme.accent_hi : theme.text);
      ImGui::ItemSize(ImVec2(width - 20, hs.y));
      if (!sec.body.empty()) take(markdown_view(sec.body, id, cache, st, width - 20));
      ImGui::EndGroup();
      const ImRect frame(at, ImVec2(at.x + width, ImGui::GetItemRectMax().y + 6));
      dl->ChannelsSetCurrent(0);
      const deckwork::Painter p = deckwork::Painter::window(frame.Min, frame.Max);
      if (marked) {
        p.rect_filled(frame.Min, frame.Max, deckwork::Rounding::all(3), theme.widget);
        p.rect_filled(frame.Min, ImVec2(frame.Min.x + 3, frame.Max.y), deckwork::Rounding{3, 0, 0, 3}, theme.accent);
      }
      dl->ChannelsMerge();
      // The cursor returns to the corner so that the whole frame, margins included, is laid out as
      // one item.
      ImGui::SetCursorScreenPos(frame.Min);
      ImGui::ItemSize(frame.GetSize());
      ImGui::ItemAdd(frame, ImGui::GetID(id.c_str()));
      if (marked && in.scroll_to_mark) ImGui::ScrollToRect(ImGui::GetCurrentWindow(), frame);
      last_entry = frame.GetHeight();
      continue;
    }
    if (!sec.body.empty()) take(markdown_view(sec.body, id, cache, st, width));
  }
  const float visible = ImGui::GetWindowHeight();
  // In a window 500 high, a last entry of 120 gets 380 of blank space below; one taller than the
  // window gets none.
  const float room = std::max(visible - last_entry, 0.0f);
  ImGui::Dummy(ImVec2(width, std::round(room * 32.0f) / 32.0f));
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

}  // namespace help
