// The Shortcuts page's body: ten rows, their name and x buttons, the name field.
#include "shortcuts_page.h"

#include "ui/actions.h"
#include "ui/keys.h"
#include "ui/text_util.h"

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/svg/icon_paint.h"

#include <algorithm>
#include <cstring>

namespace pages {

namespace {

using deckwork::Color32;

// A flat button at the layout cursor: its frame and text in the monospace style.
deckwork::Response flat_button(const std::string& id, ImVec2 size, const deckwork::Theme& t) {
  // The frame is painted here, before the caller adds a label or icon, so that whatever the caller
  // draws into r.rect lands on top of it.
  const deckwork::Response r = deckwork::area(id, size, deckwork::Sense::Click);
  const deckwork::Painter p = deckwork::Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
  return r;
}

void tip(const deckwork::Response& r, const std::string& text) {
  if (r.hovered) deckwork::tooltip(text);
}

}  // namespace

std::string page_key_text(uint8_t slot) {
  return keys::shortcut_text(keys::page_action(slot)).value_or("no key");
}

// "Ctrl+1" has six characters, so it gets one padding space and then the separator, and the title
// starts at the ninth character. A key text longer than seven is not cut; it pushes its title to
// the right.
std::string shortcut_row_label(uint8_t slot, std::string_view title) {
  std::string k = page_key_text(slot);
  while (k.size() < 7) k.push_back(' ');
  return k + " " + std::string(title);
}

// Blank typed text also comes out empty, which leaves the page unnamed. Only the typed side is
// trimmed before the comparison.
std::string renamed_page_name(std::string_view typed, std::string_view page_title) {
  const std::string_view t = ui_text::trim_unicode(typed);
  return t == page_title ? std::string() : std::string(t);
}

std::optional<std::pair<uint8_t, std::string>> end_rename(ShortcutsPageState& state) {
  auto r = std::move(state.rename);
  // Moving out of an optional leaves it engaged with a moved-from pair, so without the reset the
  // row would still count as being named.
  state.rename.reset();
  state.focus_field = false;
  return r;
}

// The first pass builds the labels and finds the common width, the second draws the rows and
// collects requests. Nothing is stored or emptied here: the caller acts on the returned slots, and
// env is only read.
ShortcutsPageResult shortcuts_page(ShortcutsPageState& st, const ShortcutsPageEnv& env) {
  ShortcutsPageResult out;
  const deckwork::Theme& t = env.theme;
  const ImGuiStyle& style = ImGui::GetStyle();
  const deckwork::FontId mono = deckwork::mono_font(12);
  // Titles and labels first, to size the label column.
  std::array<std::string, 10> titles;
  float widest = 0;
  for (uint8_t i = 0; i < 10; ++i) {
    // The row being named is measured with its typed text, so the column widens as the text grows
    // beyond the other labels.
    if (st.rename && st.rename->first == i) titles[i] = st.rename->second;
    else if (!env.titles[i]) titles[i] = "empty";
    else if (!env.names[i].empty()) titles[i] = env.names[i];
    else titles[i] = *env.titles[i];
    st.labels[i] = shortcut_row_label(i, titles[i]);
    widest = std::max(widest, deckwork::measure_text(st.labels[i], mono).x);
  }
  const float w = std::max(deckwork::scaled(214), widest + 2 * style.FramePadding.x);
  const float r = std::max(ImGui::GetFrameHeight(),
                           deckwork::measure_text("Ag", mono).y + 2 * style.FramePadding.y);
  // This runs before the rows, so the name field is not drawn in this frame and its deactivation
  // cannot hand the dropped text back as a result.
  if (st.rename && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
      !ImGui::GetIO().KeyCtrl && !ImGui::GetIO().KeyShift && !ImGui::GetIO().KeyAlt) {
    st.rename.reset();  // dropped: the name stays as it was
  }
  for (uint8_t i = 0; i < 10; ++i) {
    const bool stored = env.titles[i].has_value();
    // Slots run from 0 to 9, so a current_page of 10 accents no row.
    const Color32 colour = stored && i == env.current_page ? t.accent : stored ? t.text : t.text_dim;
    const std::string key = page_key_text(i);
    ImGui::PushID(i);
    const deckwork::Response row = flat_button("row", ImVec2(w, r), t);
    st.rows[i] = row.rect;
    deckwork::Painter::window(row.rect.Min, row.rect.Max)
        .text(ImVec2(row.rect.Min.x + style.FramePadding.x, row.rect.GetCenter().y),
              deckwork::Anchor::LeftCenter, st.labels[i], mono, colour);
    tip(row, "Store what is on screen on " + key);
    if (row.clicked) out.store = i;
    // Cleared first so that a slot emptied since the last frame does not keep its old button
    // rectangles.
    st.names[i] = ImRect();
    st.xs[i] = ImRect();
    if (stored) {
      ImGui::SameLine(0, 6);
      const deckwork::Response nb = flat_button("name", ImVec2(r, r), t);
      st.names[i] = nb.rect;
      if (env.pencil) {
        const float inset = 0.22f * r;
        deckwork::svg_icon::paint_inset(*env.pencil, deckwork::Painter::window(nb.rect.Min, nb.rect.Max),
                                        nb.rect, t.text, r / 14, inset);
      }
      tip(nb, "Name the page on " + key);
      if (nb.clicked) {
        if (st.rename && st.rename->first == i) {
          out.rename = end_rename(st);
        } else {
          // The other row's text goes out before its place is taken. With row 2 being named, a
          // click on row 0's pencil returns (2, its text) and starts (0, name or title).
          if (st.rename) out.rename = std::move(st.rename);
          st.rename = std::pair{i, env.names[i].empty() ? *env.titles[i] : env.names[i]};
          st.focus_field = true;
        }
      }
      ImGui::SameLine(0, 4);
      const deckwork::Response xb = flat_button("x", ImVec2(r, r), t);
      st.xs[i] = xb.rect;
      deckwork::Painter::window(xb.rect.Min, xb.rect.Max)
          .text(xb.rect.GetCenter(), deckwork::Anchor::Center, "x", mono, t.text);
      tip(xb, "Empty " + key);
      if (xb.clicked) out.empty = i;
    }
    if (st.rename && st.rename->first == i) {
      std::string pad = key;
      while (pad.size() < 7) pad.push_back(' ');
      // The field starts where the title does, less 4 points, leaving the key readable. The
      // padding must match shortcut_row_label, or the field drifts off the title.
      const float kx = row.rect.Min.x + style.FramePadding.x + deckwork::measure_text(pad + " ", mono).x - 4;
      // The field is laid over a row that is already placed; putting the cursor back keeps the
      // next row from starting at the field.
      const ImVec2 after = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(kx, row.rect.Min.y + 1));
      ImGui::SetNextItemWidth(std::max(1.0f, row.rect.Max.x - 2 - kx));
      char buf[256];
      std::strncpy(buf, st.rename->second.c_str(), sizeof buf - 1);
      // strncpy writes no terminator when the text fills its limit, so the last byte is set by
      // hand and at most 255 bytes are shown.
      buf[sizeof buf - 1] = 0;
      if (st.focus_field) {
        ImGui::SetKeyboardFocusHere();
        st.focus_field = false;
      }
      const std::string fid = "##page_name" + std::to_string(i);
      if (ImGui::InputText(fid.c_str(), buf, sizeof buf)) st.rename->second = buf;
      // This asks about the last item, so it must directly follow the InputText. The edit is
      // copied back first, so the result includes the final keystroke.
      if (ImGui::IsItemDeactivated()) out.rename = end_rename(st);
      ImGui::SetCursorScreenPos(after);
    }
    ImGui::PopID();
  }
  return out;
}

}  // namespace pages
