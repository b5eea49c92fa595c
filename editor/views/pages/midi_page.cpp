/*
 * Lays out and paints the MIDI settings from top to bottom with one running y, which each finished
 * row moves down past its tallest part. Settings are read from env and a change goes back as a
 * field of MidiPageResult, so the page applies nothing itself and the caller must act on the
 * result. Between frames only MidiPageState lives on: the picker's two open flags, and the
 * rectangles in st.drawn, which are refilled on each draw. The rows must be drawn before the
 * scroll area is sized, because its height is taken from those rectangles. With no controller, or
 * while the picker's list is open, drawing ends early and the later rows do not exist for that
 * frame.
 */
#include "views/pages/midi_page.h"

#include "views/pages/settings_kit.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pages {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// A plain button painted at `at`; its rectangle and whether it was clicked.
bool button_at(std::string_view id, std::string_view text, ImVec2 at, const deckwork::Theme& t, ImRect* drawn,
               float width = 0) {
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 ts = deckwork::measure_text(text, font);
  // A width of 0 fits the button to its text with 8 of padding on each side; a given width is used
  // as it is, and the text still starts 8 from the left edge.
  const float w = width > 0 ? width : ts.x + deckwork::scaled(16);
  const ImRect r(at, ImVec2(at.x + w, at.y + std::round(deckwork::scaled(22))));
  // The id is hashed in the current ImGui window, so two buttons drawn there in one frame need
  // different ids.
  const deckwork::Response resp = deckwork::interact(ImGui::GetID(id.data(), id.data() + id.size()), r,
                                                     deckwork::Sense::Click);
  const Painter p = Painter::window(r.Min, r.Max);
  p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(3), resp.hovered ? t.widget_hover : t.widget);
  p.text(ImVec2(r.Min.x + deckwork::scaled(8), r.GetCenter().y), Anchor::LeftCenter, text, font, t.text);
  if (drawn) *drawn = r;
  return resp.clicked;
}

// `text` cut in its middle to at most `width` in `font`: its start and its end (the longer part)
// kept around "...", cut between whole UTF-8 characters.
std::string elide_middle(std::string_view text, deckwork::FontId font, float width) {
  if (deckwork::measure_text(text, font).x <= width) return std::string(text);
  std::vector<std::size_t> starts;
  // Continuation bytes have the form 10xxxxxx; any other byte starts a character, so starts holds
  // the byte offset of each character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const std::size_t n = starts.size();
  // The end of the text is added as entry n, so that a tail of 0 characters gives a valid, empty
  // substr.
  starts.push_back(text.size());
  // Tries n - 1 kept characters first, then one fewer each time, so the first fit is the longest.
  // The test comes before the decrement, so the body also runs for 0 and the unsigned count never
  // wraps inside it.
  for (std::size_t keep = n; keep-- > 0;) {
    // An odd count gives the extra character to the end: 5 kept of "abcdefgh" is head 2 and tail
    // 3, "ab...fgh".
    const std::size_t head = keep / 2, tail = keep - head;
    std::string out =
        std::string(text.substr(0, starts[head])) + "..." + std::string(text.substr(starts[n - tail]));
    if (deckwork::measure_text(out, font).x <= width) return out;
  }
  // The dots come back even where they are wider than the width, so callers can't rely on the
  // limit in a very narrow space.
  return "...";
}

// A folder's path in lines at most `width` wide in `font`, broken after its separators; a name
// wider than the width alone is cut in its middle.
std::vector<std::string> wrap_path(std::string_view path, deckwork::FontId font, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find_first_of("/\\", i);
    // The separator stays with the name before it: "/home/takes" gives "/", "home/" and "takes".
    // Each piece has at least one character, so the loop moves on even over doubled separators.
    end = end == std::string_view::npos ? path.size() : end + 1;
    const std::string_view piece = path.substr(i, end - i);
    i = end;
    if (deckwork::measure_text(line + std::string(piece), font).x <= width) {
      line += piece;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // A piece that fits on a line of its own comes back whole. The next pieces may still join this
    // line, even after a cut.
    line = elide_middle(piece, font, width);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

namespace {
MidiPageResult draw_midi_rows(MidiPageState& st, const MidiPageEnv& env, const ImRect& rect,
                              SettingsRows* rows);
}  // namespace

MidiPageResult draw_midi_page(MidiPageState& st, const MidiPageEnv& env, const ImRect& rect, SettingsRows* rows) {
  const MidiPageResult out = draw_midi_rows(st, env, rect, rows);
  // The rows are painted: the page's scroll area learns how far down they reach.
  float bottom = rect.Min.y;
  // "page" is the whole area handed in, not something a row painted, and would hide the real
  // extent. The height test drops empty rectangles, such as the inverted one left when a folder
  // has no lines.
  for (const auto& [name, r] : st.drawn)
    if (name != "page" && r.Max.y > r.Min.y) bottom = std::max(bottom, r.Max.y);
  ImGui::SetCursorScreenPos(rect.Min);
  // Painting alone does not grow an ImGui window's content; an item laid out from the top of the
  // page down to bottom does.
  ImGui::Dummy(ImVec2(1, bottom - rect.Min.y));
  return out;
}

namespace {

MidiPageResult draw_midi_rows(MidiPageState& st, const MidiPageEnv& env, const ImRect& rect,
                              SettingsRows* rows) {
  MidiPageResult out;
  const deckwork::Theme& t = env.theme;
  // Cleared first, so a row left out of this frame leaves no old rectangle behind.
  st.drawn.clear();
  st.drawn["page"] = rect;
  const Painter p = Painter::window(rect.Min, rect.Max);
  const deckwork::FontId heading = deckwork::prop_font(15), label = deckwork::prop_font(13),
                         small = deckwork::prop_font(11);
  float y = rect.Min.y;
  p.text(ImVec2(rect.Min.x, y), Anchor::LeftTop, "MIDI", heading, t.text_strong);
  y += deckwork::scaled(24);
  // The description wraps at the page's width, but at most 720.
  const std::vector<std::string> lines =
      wrap_words(kMidiPageDescription, small, std::min(rect.GetWidth(), 720.0f));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ImRect r = p.text(ImVec2(rect.Min.x, y), Anchor::LeftTop, lines[i], small, t.text_dim);
    // y stays at the top of the last line, so the fixed step below is measured from there whether
    // the description takes one line or several.
    if (i + 1 < lines.size()) y = r.Max.y;
  }
  y += deckwork::scaled(28);
  // The button height is rounded just as button_at rounds it, plus a gap of 8: 30 at scale 1.
  const float row_h = std::round(deckwork::scaled(22)) + deckwork::scaled(8);
  const float label_w = label_column(rect.GetWidth(), 160);
  const float value_x = rect.Min.x + label_w + deckwork::scaled(16);
  // A label wider than its column wraps; the row then reaches down to its last line.
  float label_end = 0;
  // Call it before the row moves y. The bottom it records is that of a plain row, and taller rows
  // overwrite it later. label_end holds only the latest label's end; with y at 100 and scale 1, a
  // label ending at 140 puts the next row at 148 instead of 130.
  auto row_label = [&](std::string_view text) {
    if (rows) rows->rows.push_back({std::string(text), y, y + row_h});
    label_end = column_label(text, rect.Min.x, y, deckwork::scaled(11), label_w, t);
  };
  // Gives the wanted new value on a click and nothing otherwise, so "unchanged" stays distinct
  // from "off". The 18 high switch sits 2 down, which centres it at 11, level with the row's text.
  auto switch_at = [&](std::string_view id, bool on, const char* name) -> std::optional<bool> {
    ImGui::SetCursorScreenPos(ImVec2(value_x, y + deckwork::scaled(2)));
    const deckwork::Response r = deckwork::Switch::show(id, deckwork::scaled(34), deckwork::scaled(18), t, on);
    st.drawn[name] = r.rect;
    if (r.clicked) return !on;
    return std::nullopt;
  };

  // Pitch bend range: dragged, or clicked and typed, 1 to 24.
  row_label("Pitch bend range");
  {
    ImGui::SetCursorScreenPos(ImVec2(value_x, y));
    int v = env.bend_range;
    if (drag_value("##bend_range", v, 1, 24, 0, "", " semitones", deckwork::scaled(140))) {
      v = std::clamp(v, 1, 24);
      if (v != env.bend_range) out.bend_range = uint8_t(v);
    }
    // Reads the rectangle of ImGui's last item, so no other item may come between this and
    // drag_value.
    st.drawn["bend"] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  y = std::max(y + row_h, label_end + deckwork::scaled(8));

  // Take logs: the switch, its words, the folder button and the folder. What does not fit the
  // page's width goes onto lines below: the words wrapped beside the switch, then the button,
  // then the folder, broken after its separators.
  row_label("Take logs");
  {
    if (auto on = switch_at("take_logs", env.take_logs, "take_logs")) out.take_logs = *on;
    const float sx = value_x + deckwork::scaled(42);
    // Starts inverted, so the first Add takes over the line's rectangle exactly.
    ImRect lr(ImVec2(INFINITY, INFINITY), ImVec2(-INFINITY, -INFINITY));
    float words_y = y + deckwork::scaled(11);
    for (const std::string& line :
         wrap_words("Keep a log of each take", small, std::max(rect.Max.x - sx, deckwork::scaled(40)))) {
      const ImRect r = p.text(ImVec2(sx, words_y), Anchor::LeftCenter, line, small, t.text_dim);
      lr.Add(r);
      words_y += r.GetHeight();
    }
    // The words act as part of the switch. Both set the opposite of env.take_logs, so they can't
    // cancel each other out.
    if (deckwork::interact(ImGui::GetID("take_logs_label"), lr, deckwork::Sense::Click).clicked)
      out.take_logs = !env.take_logs;
    float bottom = std::max({y + row_h, lr.Max.y + deckwork::scaled(4), label_end + deckwork::scaled(8)});
    const char* show = "Show take logs";
    const float button_w = deckwork::measure_text(show, deckwork::prop_font(12)).x + deckwork::scaled(16);
    ImVec2 at(lr.Max.x + deckwork::scaled(12), y);
    // The button stays beside the words only while label and words fit in one plain row and its
    // right edge stays on the page; otherwise it gets a row of its own under the words.
    if (bottom > y + row_h || at.x + button_w > rect.Max.x) {
      at = ImVec2(sx, bottom);
      bottom += row_h;
    }
    ImRect b;
    if (button_at("show_take_logs", show, at, t, &b)) out.show_take_logs = true;
    st.drawn["show_take_logs"] = b;
    if (env.takes_folder) {
      const std::string& folder = *env.takes_folder;
      ImRect shown(ImVec2(INFINITY, INFINITY), ImVec2(-INFINITY, -INFINITY));
      if (b.Max.x + deckwork::scaled(10) + deckwork::measure_text(folder, small).x <= rect.Max.x) {
        shown = p.text(ImVec2(b.Max.x + deckwork::scaled(10), b.GetCenter().y), Anchor::LeftCenter, folder,
                       small, t.text_dim);
      } else {
        // Under the switch, where the line is widest.
        float line_y = bottom;
        for (const std::string& line :
             wrap_path(folder, small, std::max(rect.Max.x - value_x, deckwork::scaled(40)))) {
          const ImRect r = p.text(ImVec2(value_x, line_y), Anchor::LeftTop, line, small, t.text_dim);
          shown.Add(r);
          line_y = r.Max.y;
        }
        bottom = std::max(bottom, line_y + deckwork::scaled(8));
      }
      st.drawn["takes_folder"] = shown;
      // The tooltip gives the full path, since a long name may have been cut above.
      if (ImGui::IsMouseHoveringRect(shown.Min, shown.Max)) deckwork::tooltip(folder);
    }
    // The last entry is still the Take logs row, so its bottom is stretched over the button and
    // folder lines.
    if (rows && !rows->rows.empty()) rows->rows.back().bottom = bottom;
    y = bottom;
  }

  // Controller: the picker, or the line that says none is there.
  row_label("Controller");
  if (env.entries.empty()) {
    const ImRect lr = p.text(ImVec2(value_x, y + deckwork::scaled(11)), Anchor::LeftCenter, kNoMidiInput, small,
                             t.text_dim);
    // The button under the line when it would pass the page's edge.
    const float w = deckwork::measure_text("Look again", deckwork::prop_font(12)).x + deckwork::scaled(16);
    ImVec2 at(lr.Max.x + deckwork::scaled(12), y);
    if (at.x + w > rect.Max.x) at = ImVec2(value_x, y + row_h);
    ImRect b;
    if (button_at("look_again", "Look again", at, t, &b)) out.look_again = true;
    st.drawn["look_again"] = b;
    // Closes the list, so it does not spring open again when a controller appears.
    st.picker_open = st.picker_was_open = false;
    return out;
  }
  // The entries are not empty here, so the subtraction can't wrap. An index past the end falls
  // back to the last entry: 5 of 3 entries gives 2.
  const std::size_t sel = std::min(env.selected, env.entries.size() - 1);
  const deckwork::FontId badge_font = deckwork::prop_font(11);
  // Badge numbers start at 1. env.badge is handed the vertical middle of the 18 high badge;
  // without it a square with corners of 9, a disc, is painted.
  auto badge = [&](std::size_t i, ImVec2 at) {
    if (env.badge) {
      (void)env.badge(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + deckwork::scaled(9)), i + 1);
      return;
    }
    const ImRect r(at, ImVec2(at.x + deckwork::scaled(18), at.y + deckwork::scaled(18)));
    p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(9), t.accent);
    p.text(r.GetCenter(), Anchor::Center, std::to_string(i + 1), badge_font, t.text_strong);
  };
  badge(sel, ImVec2(value_x, y + deckwork::scaled(2)));
  const float picker_x = value_x + deckwork::scaled(26);
  ImRect face;
  if (button_at("midi_ctl", env.entries[sel], ImVec2(picker_x, y), t, &face, deckwork::scaled(240)))
    st.picker_open = !st.picker_open;
  st.drawn["picker"] = face;
  y = std::max(y + row_h, label_end + deckwork::scaled(8));
  // The open list: one line per controller with its badge; a click picks it.
  std::optional<std::size_t> picked;
  float list_y = y;
  if (st.picker_open) {
    for (std::size_t i = 0; i < env.entries.size(); ++i) {
      const ImRect line(ImVec2(picker_x, list_y), ImVec2(picker_x + deckwork::scaled(240), list_y + deckwork::scaled(22)));
      const deckwork::Response r = deckwork::interact(ImGui::GetID(("midi_ctl_line" + std::to_string(i)).c_str()), line,
                                                      deckwork::Sense::Click);
      const Painter fp = Painter::foreground(rect.Min, rect.Max);
      fp.rect_filled(line.Min, line.Max, deckwork::Rounding::all(0),
                     i == sel ? t.accent : r.hovered ? t.widget_hover : t.panel);
      if (env.badge) {
        (void)env.badge(fp.list(), ImVec2(line.Min.x + deckwork::scaled(4), line.GetCenter().y), i + 1);
      } else {
        const ImRect b(ImVec2(line.Min.x + deckwork::scaled(4), line.Min.y + deckwork::scaled(2)),
                       ImVec2(line.Min.x + deckwork::scaled(22), line.Min.y + deckwork::scaled(20)));
        fp.rect_filled(b.Min, b.Max, deckwork::Rounding::all(9), t.accent_alt);
        fp.text(b.GetCenter(), Anchor::Center, std::to_string(i + 1), badge_font, t.text_strong);
      }
      fp.text(ImVec2(line.Min.x + deckwork::scaled(28), line.GetCenter().y), Anchor::LeftCenter, env.entries[i], label,
              i == sel ? t.text_strong : t.text);
      if (r.clicked) picked = i;
      list_y = line.Max.y;
    }
  }
  // Compares with the last frame's flag, so the request goes out once on opening and not on each
  // frame the list is open.
  if (st.picker_open && !st.picker_was_open) out.look_again = true;
  st.picker_was_open = st.picker_open;
  if (picked) {
    // Set even when the line clicked is the one already selected.
    out.select = *picked;
    st.picker_open = false;
    return out;  // the rows under the list are the next controller's from the next frame
  }
  // Rows not drawn can't take the clicks meant for the list, and their names are missing from
  // st.drawn meanwhile.
  if (st.picker_open) return out;  // the list covers the rows below

  row_label("Listen");
  if (auto on = switch_at("listen", env.listen, "listen")) out.listen = *on;
  y = std::max(y + row_h, label_end + deckwork::scaled(8));
  row_label("Keys play notes");
  if (auto on = switch_at("notes", env.notes, "notes")) out.notes = *on;
  y = std::max(y + row_h, label_end + deckwork::scaled(8));
  row_label("Bindings");
  if (env.bindings.empty()) {
    // The sentence wraps inside the page's column, the first line where a binding's text stands.
    const std::vector<std::string> words =
        wrap_words(kNoBindings, small, std::max(rect.Max.x - value_x, deckwork::scaled(40)));
    ImRect shown;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const ImRect r = i == 0 ? p.text(ImVec2(value_x, y + deckwork::scaled(11)), Anchor::LeftCenter, words[i], small,
                                       t.text_dim)
                              : p.text(ImVec2(value_x, shown.Max.y), Anchor::LeftTop, words[i], small, t.text_dim);
      // A default ImRect is a point at 0, 0; adding the first line to it would stretch the
      // rectangle to the screen's corner.
      if (i == 0) shown = r;
      else shown.Add(r);
    }
    st.drawn["no_bindings"] = shown;
    if (rows && !rows->rows.empty()) rows->rows.back().bottom = std::max(y + row_h, shown.Max.y + deckwork::scaled(8));
  } else {
    for (std::size_t i = 0; i < env.bindings.size(); ++i) {
      // button_at stands first in the condition because it also paints: the other way round, the
      // buttons after a clicked one would vanish for a frame. The index counts in env.bindings as
      // handed in for this frame.
      if (button_at("midi_binding_x" + std::to_string(i), "x", ImVec2(value_x, y), t, nullptr) && !out.remove_binding)
        out.remove_binding = i;
      p.text(ImVec2(value_x + deckwork::scaled(30), y + deckwork::scaled(11)), Anchor::LeftCenter, env.bindings[i],
             label, t.text);
      y += row_h;
    }
  }
  return out;
}

}  // namespace

}  // namespace pages
