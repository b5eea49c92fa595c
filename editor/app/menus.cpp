// The menu bar and its four menus. No entry does its work inside the menu: it calls one
// operation of the App or sets a request field, and every entry that acts closes the menu.
#include "app/frame_parts.h"
#include "app/hosts/keys_bridge.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/lib.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include "ui/env_flags.h"

#include <cstdio>
#include <functional>

namespace app {

namespace {

using deckwork::Anchor;
using deckwork::Painter;
using deckwork::Rounding;

// The position in this array is the menu's number: show_menu_bar stores it in menu.open,
// menu_buttons is indexed by it and entries_of turns it into the entries. Reordering the names
// means reordering that switch too.
constexpr std::array<const char*, 4> kMenus{"File", "Edit", "View", "Help"};

// One row of a menu. The entries below fill it by position (label, key, enabled, on, separator,
// act), so a new field belongs at the end or every brace list has to change. A separator uses none
// of the other fields.
struct Entry {
  std::string label;
  // Without a value the row shows no key text and adds nothing to the width of the key column.
  std::optional<std::string> key;
  // False draws the row disabled and makes draw_open_menu drop clicks on it, so act may rely on
  // the condition that enabled it.
  bool enabled = true;
  // Lights the row in the accent colour, for a state that is on now.
  bool on = false;
  bool separator = false;
  std::function<void()> act;
};

// An entry's work: its action through the executor.
std::function<void()> run(App& a, uint8_t kind, uint8_t param = 0) {
  // The App is held by reference and frame_time is read when the entry is chosen, not when the
  // list is built. The function must not outlive the App; draw_open_menu builds and drops its
  // entries within one call.
  return [&a, kind, param] { run_action(a, kind, param, a.frame_time); };
}

Entry sep() {
  Entry e;
  e.separator = true;
  return e;
}

std::string capitalize_first(std::string s) {
  // Changes a plain ASCII a to z and leaves any other first character, and an empty string, as it
  // is.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// Names the step the verb would act on when `flag` is set and `i` is a valid index: the verb
// "Undo" with the label "move note" gives "Undo Move note". Otherwise the bare verb is returned,
// so an index past the end is harmless.
std::string menu_item_label(const std::vector<std::string>& labels, const char* verb, bool flag, size_t i) {
  if (flag && i < labels.size()) return std::string(verb) + " " + capitalize_first(labels[i]);
  return verb;
}

std::vector<Entry> file_entries(App& a) {
  namespace k = keys::kind;
  std::vector<Entry> e;
  e.push_back({"New Project", shortcut_text(k::New), true, false, false, run(a, k::New)});
  e.push_back({"New Instance", shortcut_text(k::NewInstance), true, false, false, run(a, k::NewInstance)});
  e.push_back({"Open", shortcut_text(k::Open), true, false, false, run(a, k::Open)});
  // Only leaves a request in a.files; the menu itself opens no file dialog.
  e.push_back({"Import...", {}, true, false, false, [&a] { a.files.file_request = FileRequestField{FileRequest::Import, 0}; }});
  e.push_back({"Save", shortcut_text(k::Save), true, false, false, run(a, k::Save)});
  e.push_back({"Save As", shortcut_text(k::SaveAs), true, false, false, run(a, k::SaveAs)});
  e.push_back({"Export...", {}, true, false, false, [&a] { a.files.export_window_requested = true; }});
  e.push_back({"Load instruments...", {}, true, false, false, [&a] {
                 // The current entry instrument is read when the entry is chosen and goes along
                 // with the request; the import and save-all requests pass 0 in its place.
                 a.files.file_request = FileRequestField{FileRequest::LoadInstruments, a.transport.entry_instrument};
               }});
  e.push_back({"Save all instruments...", {}, true, false, false, [&a] {
                 a.files.file_request = FileRequestField{FileRequest::SaveInstruments, 0};
               }});
  e.push_back(sep());
  e.push_back({"Quit", shortcut_text(k::Quit), true, false, false, run(a, k::Quit)});
  return e;
}

std::vector<Entry> edit_entries(App& a) {
  // labels[cursor] names the step Undo takes back and labels[cursor + 1] the one Redo brings. With
  // three labels and cursor 1, Undo names labels[1] and Redo labels[2]; at cursor 2 Redo is
  // disabled, because 3 < 3 fails, and at cursor 0 Undo is.
  const auto [labels, cursor] = lib::history_labels();
  const std::optional<size_t> prev = lib::history_previous();
  std::vector<Entry> e;
  e.push_back({menu_item_label(labels, "Undo", cursor > 0, cursor), shortcut_text(keys::kind::Undo), cursor > 0, false, false,
               run(a, keys::kind::Undo)});
  e.push_back({menu_item_label(labels, "Redo", cursor + 1 < labels.size(), cursor + 1), shortcut_text(keys::kind::Redo),
               cursor + 1 < labels.size(), false, false, run(a, keys::kind::Redo)});
  // Flip needs a previous history position. Without one the entry keeps its plain name and is
  // disabled, and the conditional keeps *prev from being read.
  e.push_back({prev ? menu_item_label(labels, "Flip to", true, *prev) : std::string("Flip"),
               shortcut_text(keys::kind::Flip), prev.has_value(), false, false, run(a, keys::kind::Flip)});
  e.push_back({"History", shortcut_text(keys::kind::History), true, a.windows.history_shown, false, run(a, keys::kind::History)});
  e.push_back(sep());
  e.push_back({"Copy", shortcut_text(keys::kind::Copy), true, false, false, run(a, keys::kind::Copy)});
  e.push_back({"Cut", shortcut_text(keys::kind::Cut), true, false, false, run(a, keys::kind::Cut)});
  e.push_back({"Paste", shortcut_text(keys::kind::Paste), true, false, false, run(a, keys::kind::Paste)});
  e.push_back(sep());
  // The state is written into the label as a tick box, not through `on`, so the row is not lit.
  // The entries are rebuilt on each draw of the open menu, which keeps the box current.
  e.push_back({std::string(a.settings.snap ? "[x]" : "[ ]") + " Snap to grid", {}, true, false, false,
               [&a] { a.settings.snap = !a.settings.snap; }});
  e.push_back({"Reset chip", {}, true, false, false, [] { lib::reset_chip(); }});
  // A developer's switch: the engine plays the packed PSID file the export would write.
  if (debug())
    e.push_back({std::string(lib::export_audition_on() ? "[x]" : "[ ]") + " Audition the export (packed .sid, playback only)",
                 {}, true, false, false, [] {
                   // A returned value is the reason the switch was refused, and it goes to stderr;
                   // no value means it took effect.
                   if (const auto why = lib::set_export_audition(!lib::export_audition_on()))
                     std::fprintf(stderr, "audition the export: %s\n", why->c_str());
                 }});
  e.push_back({"Song settings...", {}, true, false, false, [&a] {
                 // The view is set to Daw before the tab is opened, so the entry works from
                 // whichever view is on.
                 a.tabs.view = EditorMode::Daw;
                 a.open_tab(kTabSettings);
               }});
  e.push_back({"Preferences...", shortcut_text(keys::kind::Preferences), true, false, false,
               run(a, keys::kind::Preferences)});
  return e;
}

// The entries at the top depend on which page slots are filled, so the row number of a page is not
// its slot number. Each page entry carries its own slot as the action's parameter.
std::vector<Entry> view_entries(App& a) {
  std::vector<Entry> e;
  for (uint8_t slot = 0; slot < 10; ++slot) {
    // Empty slots get no entry. The dereference in the next statement depends on this check.
    if (!a.tabs.pages[slot]) continue;
    // A name given to the slot wins over the title worked out from the page.
    const std::string name = a.tabs.page_names[slot].empty() ? page_title(*a.tabs.pages[slot]) : a.tabs.page_names[slot];
    e.push_back({name, key_or_no_key(keys::kind::Page, slot), true, a.tabs.current_page == slot, false,
                 run(a, keys::kind::Page, slot)});
  }
  // The window request takes the menu's own anchor as its position. That is why menu.at has to be
  // intact when the entry runs. The key shown is that of the Pages action, though the click sets
  // the field directly.
  e.push_back({"Shortcuts page...", shortcut_text(keys::kind::Pages), true, false, false,
               [&a] { a.windows.shortcuts_page = a.windows.menu.at; }});
  e.push_back(sep());
  const bool daw = a.tabs.view == EditorMode::Daw;
  // Filling applies in the Daw view alone: elsewhere the entry is disabled, and it is not lit even
  // when fill_page is still set.
  e.push_back({"Fill the window", shortcut_text(keys::kind::Fill), daw, daw && a.tabs.fill_page, false, run(a, keys::kind::Fill)});
  e.push_back({"Detach transport", shortcut_text(keys::kind::TransportWindow), true, a.windows.transport_detached, false,
               run(a, keys::kind::TransportWindow)});
  e.push_back({"Signal Path", {}, true, a.windows.signal_window, false, [&a] {
                 a.windows.signal_window = !a.windows.signal_window;
                 // The store is told the new state only when the layout has no signal part of its
                 // own; with one, the window toggles and the store's flag is left alone.
                 if (!a.tabs.layout.signal) lib::set_signal_path_open(a.windows.signal_window);
               }});
  e.push_back({"Spectrum", {}, true, a.windows.spectrum_window, false, [&a] {
                 a.windows.spectrum_window = !a.windows.spectrum_window;
                 // Opening the window takes over the view shown in the output: with output_view 2,
                 // spectrum_view becomes 2 and output_view 0. Closing it does not move the view
                 // back, and an output_view of 0 leaves spectrum_view as it was.
                 if (a.windows.spectrum_window && a.settings.output_view != 0) {
                   a.settings.spectrum_view = a.settings.output_view;
                   a.settings.output_view = 0;
                 }
               }});
  e.push_back({"Inspector", shortcut_text(keys::kind::Inspector), true, a.windows.inspector_open, false,
               run(a, keys::kind::Inspector)});
  e.push_back({"Back", shortcut_text(keys::kind::PageBack), a.tabs.view_history_pos != 0, false, false, run(a, keys::kind::PageBack)});
  // Written as pos + 1 < size, not pos < size - 1, so an empty history cannot wrap the unsigned
  // size. With three views and position 2 there is nothing ahead and the entry is disabled.
  e.push_back({"Forward", shortcut_text(keys::kind::PageFwd), a.tabs.view_history_pos + 1 < a.tabs.view_history.size(), false, false,
               run(a, keys::kind::PageFwd)});
  e.push_back(sep());
  e.push_back({"Restore default pages", {}, true, false, false, [&a] { a.restore_default_pages(); }});
  return e;
}

std::vector<Entry> help_entries(App& a) {
  std::vector<Entry> e;
  // Sets the help to shown and never hides it, so choosing the entry again while the help is up
  // changes nothing.
  e.push_back({"Help", shortcut_text(keys::kind::Help), true, false, false, [&a] {
                 if (!a.windows.help_shown) a.windows.help_shown = true;
               }});
  e.push_back({"Help lens", shortcut_text(keys::kind::Lens), true, a.windows.lens_on, false,
               run(a, keys::kind::Lens)});
  e.push_back({"About Morvane", {}, true, false, false, [&a] {
                 a.windows.about_open = true;
                 // Starts at the first page, whatever page was showing when the window was last
                 // used.
                 a.windows.about_page = 0;
                 a.windows.splash_up = false;  // asked for: it waits for its own close
               }});
  return e;
}

// Follows the order of kMenus, with Help as the default. Called on each draw of an open menu, so
// labels, ticks and enabled states come from the App as it is then.
std::vector<Entry> entries_of(App& a, int menu) {
  switch (menu) {
    case 0: return file_entries(a);
    case 1: return edit_entries(a);
    case 2: return view_entries(a);
    default: return help_entries(a);
  }
}

}  // namespace

const deckwork::Theme& theme_of(const App& app) {
  // The mask keeps the index at 0 or 1, whatever theme_index returns.
  return deckwork::THEMES[size_t(app.theme_index() & 1)].theme;
}

// Draws the bar and decides which menu is open; draw_open_menu then shows that menu. It has to run
// first in a frame, since it resets opened_this_frame and stores the button rectangles that the
// other reads.
void show_menu_bar(App& a, const ImRect& bar, WindowHost&) {
  const deckwork::Theme& t = theme_of(a);
  const Painter p = Painter::window(bar.Min, bar.Max);
  p.rect_filled(bar.Min, bar.Max, {}, t.header);
  const deckwork::FontId font = deckwork::prop_font(13);
  float x = bar.Min.x + 6;
  a.windows.menu.opened_this_frame = false;
  for (int i = 0; i < 4; ++i) {
    const ImVec2 size = deckwork::measure_text(kMenus[size_t(i)], font);
    const ImRect r(ImVec2(x, bar.Min.y), ImVec2(x + size.x + 2 * deckwork::scaled(8), bar.Max.y));
    // Kept for draw_open_menu, which must tell a press on the bar from a press elsewhere.
    a.menu_buttons[size_t(i)] = r;
    const deckwork::Response resp = deckwork::interact(ImGui::GetID(kMenus[size_t(i)]), r, deckwork::Sense::Click);
    const bool open = a.windows.menu.open == i;
    if (open || resp.hovered) p.rect_filled(r.Min, r.Max, Rounding::all(3), open ? t.widget_hover : t.widget);
    p.text(r.GetCenter(), Anchor::Center, kMenus[size_t(i)], font, t.text);
    if (resp.clicked) {
      // A click on the button of the open menu closes it (-1); on another button it switches to
      // that menu.
      a.windows.menu.open = open ? -1 : i;
      // The menu hangs from the lower left corner of its button.
      a.windows.menu.at = ImVec2(r.Min.x, r.Max.y);
      a.windows.menu.opened_this_frame = true;
    } else if (a.windows.menu.open >= 0 && !open && resp.hovered) {
      a.windows.menu.open = i;  // moving along the bar with a menu open opens the one under the pointer
      a.windows.menu.at = ImVec2(r.Min.x, r.Max.y);
    }
    x = r.Max.x;
  }
}

// Closes the open menu on Escape and returns true, which tells the caller that the key was used.
// With no menu open it returns false and leaves the key to others. Repeats of a held key do not
// count.
bool menu_escape(App& a) {
  if (a.windows.menu.open < 0) return false;
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses)
    if (k.key == SDLK_ESCAPE && !k.repeat) {
      a.windows.menu.open = -1;
      return true;
    }
  return false;
}

// Works in passes: measure the entries, place them in columns, draw them while noting the chosen
// one, then run it after the window has ended. The measuring and drawing passes have to agree on
// row, sep_h and pad.
void draw_open_menu(App& a, WindowHost&) {
  if (a.windows.menu.open < 0) return;
  const deckwork::Theme& t = theme_of(a);
  const std::vector<Entry> entries = entries_of(a, a.windows.menu.open);
  const deckwork::FontId font = deckwork::prop_font(13);
  const float row = deckwork::scaled(22), pad = deckwork::scaled(10), sep_h = deckwork::scaled(7);
  float label_w = 0, key_w = 0, height = 2 * deckwork::scaled(4);
  for (const Entry& e : entries) {
    if (e.separator) {
      height += sep_h;
      continue;
    }
    label_w = std::max(label_w, deckwork::measure_text(e.label, font).x);
    if (e.key) key_w = std::max(key_w, deckwork::measure_text(*e.key, font).x);
    height += row;
  }
  // The width of a single column. The gap of 28 between label and key is added only when some
  // entry has a key.
  const float col_w = pad + label_w + (key_w > 0 ? deckwork::scaled(28) + key_w : 0) + pad;
  // A menu taller than the room under its button goes on in further columns beside the first
  // (none headed by a separator), and one too wide for the room right of its button moves left,
  // so that every entry stays in the window.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float top = deckwork::scaled(4);
  // The space from the button to the window's bottom edge, but never less than one row with its
  // two margins, so each column can hold at least one entry.
  const float room = std::max(display.y - a.windows.menu.at.y - top, 2 * top + row);
  std::vector<int> column_of(entries.size(), -1);  // -1: not shown (no separator heads a column)
  std::vector<float> top_of(entries.size(), 0);
  int column = 0;
  float y0 = top;
  for (size_t i = 0; i < entries.size(); ++i) {
    const float h = entries[i].separator ? sep_h : row;
    // The second condition keeps an entry at the head of a column from starting yet another one.
    // With row 22, top 4 and room 100, rows start at 4, 26, 48 and 70; the next would start at 92
    // and need 118, so it opens a new column.
    if (y0 + h + top > room && y0 > top) {
      ++column;
      y0 = top;
    }
    // The skipped separator takes no height and keeps its -1, which the drawing loop uses to pass
    // over it.
    if (entries[i].separator && y0 == top && column > 0) continue;
    column_of[i] = column;
    top_of[i] = y0;
    y0 += h;
  }
  // One column keeps the menu's width; more are each as wide as their own entries, and leave
  // out the keys where the window is too narrow for them.
  std::vector<float> col_x(size_t(column) + 2, 0);
  bool keys_shown = true;
  auto lay_columns = [&](bool with_keys) {
    for (int c = 0; c <= column; ++c) {
      float lw = 0, kw = 0;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (column_of[i] != c || entries[i].separator) continue;
        lw = std::max(lw, deckwork::measure_text(entries[i].label, font).x);
        if (with_keys && entries[i].key) kw = std::max(kw, deckwork::measure_text(*entries[i].key, font).x);
      }
      // col_x holds running edges: column c reaches from col_x[c] to col_x[c + 1], so the last
      // element is the whole width. That is why the vector has one element more than there are
      // columns.
      col_x[size_t(c) + 1] = col_x[size_t(c)] + pad + lw + (kw > 0 ? deckwork::scaled(28) + kw : 0) + pad;
    }
  };
  if (column == 0) {
    col_x[1] = col_w;
  } else {
    // The sum made above was for one column; with several, each has the full room.
    height = room;
    lay_columns(true);
    if (col_x[size_t(column) + 1] > display.x) {
      keys_shown = false;
      lay_columns(false);
    }
  }
  const float width = col_x[size_t(column) + 1];
  ImVec2 at = a.windows.menu.at;
  // The menu moves left just far enough: with a display 800 wide, an anchor at 700 and a width of
  // 180 it starts at 620. A menu wider than the window starts at 0.
  if (at.x + width > display.x) at.x = std::max(0.0f, display.x - width);
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##menu_popup", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar();
  // Done on each draw, so that a window raised since then does not cover the menu.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ImRect box(at, ImVec2(at.x + width, at.y + height));
  const Painter p = Painter::window(box.Min, box.Max);
  p.rect_filled(box.Min, box.Max, Rounding::all(4), t.inset);
  p.rect_stroke(box.Min, box.Max, Rounding::all(4), 1, t.border);
  // The choice is only noted in the loop and runs after ImGui::End, so an action that opens
  // windows or changes the App does not do so in the middle of the popup.
  std::function<void()> chosen;
  int index = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (column_of[i] < 0) continue;
    const size_t c = size_t(column_of[i]);
    const float x0 = box.Min.x + col_x[c], x1 = box.Min.x + col_x[c + 1], y = box.Min.y + top_of[i];
    if (e.separator) {
      p.line(ImVec2(x0 + 4, y + sep_h / 2), ImVec2(x1 - 4, y + sep_h / 2), 1, t.border);
      continue;
    }
    const ImRect r(ImVec2(x0 + 2, y), ImVec2(x1 - 2, y + row));
    if (!e.enabled) ImGui::BeginDisabled();
    // The ID comes from the position among the drawn rows, not from the label, because labels such
    // as Undo's change with the history.
    const deckwork::Response resp =
        deckwork::interact(ImGui::GetID(("entry" + std::to_string(index++)).c_str()), r, deckwork::Sense::Click);
    // A lit entry keeps its accent colour under the pointer; the hover colour is for enabled
    // entries that are not lit.
    if (e.on || (resp.hovered && e.enabled))
      p.rect_filled(r.Min, r.Max, Rounding::all(3), e.on ? t.accent : t.widget_hover);
    const deckwork::Color32 fg = e.on ? t.text_strong : t.text;
    p.text(ImVec2(r.Min.x + pad - 2, r.GetCenter().y), Anchor::LeftCenter, e.label, font, fg);
    if (e.key && keys_shown)
      p.text(ImVec2(r.Max.x - pad + 2, r.GetCenter().y), Anchor::RightCenter, *e.key, font, t.text_dim);
    if (!e.enabled) ImGui::EndDisabled();
    // A right-click on an entry of an open menu acts as a click.
    if ((resp.clicked || resp.secondary_clicked) && e.enabled) chosen = e.act;
  }
  ImGui::End();
  if (chosen) {
    // Runs before the menu is closed, so the entry still finds menu.at and menu.open as they were.
    // The closing after it has the last word on menu.open.
    chosen();
    a.windows.menu.open = -1;
    return;
  }
  // A press anywhere but on the popup or the bar's buttons closes the menu.
  const ImGuiIO& io = ImGui::GetIO();
  // The press that opened the menu must not close it again in the same frame. Left and right
  // presses count, the middle button does not.
  if (!a.windows.menu.opened_this_frame && (io.MouseClicked[0] || io.MouseClicked[1])) {
    bool on_bar = false;
    // A press on a bar button is left to show_menu_bar, which closes or switches the menu itself.
    for (const ImRect& b : a.menu_buttons) on_bar = on_bar || b.Contains(io.MousePos);
    if (!box.Contains(io.MousePos) && !on_bar) a.windows.menu.open = -1;
  }
}

}  // namespace app
